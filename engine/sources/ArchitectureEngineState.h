#pragma once

#include <cstdint>

namespace velmor
{

/** What the architecture engines (7..12) keep of their own between samples:
    the slow coefficients they refresh every 32 samples, the synced slave
    oscillator and its carried correction, and the one-pole state of the
    spectral tilt. Plain data inside the unit; the unit's own phases
    (subPhase, offsetPhase, offsetPhase2), the accent (velocitySquared) and
    the slide frequency live beside it. */
struct ArchitectureEngineState
{
    /** Samples until the next refresh of the slow coefficients; 0 refreshes at once. */
    int32_t countdown = 0;
    /** The synced slave oscillator's phase and the part of a sync step carried to the next sample. */
    double slavePhase = 0.0;
    double syncCorrection = 0.0;
    /** Clock ratios of the second and third oscillators (or the upper clock). */
    double ratioA = 1.0;
    double ratioB = 1.0;
    /** The accent's per-sample decay factor and the slide's per-sample step. */
    double accentDecay = 1.0;
    double slideCoefficient = 1.0;
    /** The tilt's one-pole low-pass: state and coefficient. */
    double lowpass = 0.0;
    double lowpassCoefficient = 0.0;
    /** The band level the table layer reads. */
    int32_t tableBandLevel = 0;

    /** Note start and reset: the first sample refreshes, the slave starts with the master. */
    void restart (double masterPhase) noexcept
    {
        countdown = 0;
        slavePhase = masterPhase;
        syncCorrection = 0.0;
        lowpass = 0.0;
    }

    /** Steps the countdown; true (restarting it at 31) when the slow coefficients are due. */
    bool refreshDue() noexcept
    {
        constexpr int32_t refreshInterval = 31;
        if (countdown-- > 0)
            return false;
        countdown = refreshInterval;
        return true;
    }
};

} // namespace velmor
