#pragma once

#include "engine/filters/ResponseBiquadStage.h"

#include <array>

namespace velmor
{

/** Vector Tap Filter: a four-pole ladder loop whose output is taken after
    its first stage (low-pass) or as the loop input minus that stage
    (high-pass), so the resonance of a four-stage loop colours a gentle
    6 dB/octave response. One response stage per channel, designed like the
    editor's FX graph filter (no pre-warping, feedback at most 3.95), and an
    input drive gain shared by both channels.

    Held by value in the slot engine, which prepares it, clears it on reset,
    configures it every 16 samples and runs it per sample. Plain record; no
    allocation. */
struct VectorTapFilterFx
{
    /** The value vector's controls. */
    enum Control
    {
        cutoff = 0,    ///< Hz
        resonance = 1, ///< %
        drive = 2      ///< dB
    };

    /** The highest design frequency, as a share of the rate. */
    static constexpr double kMaximumCutoffShare = 0.48;
    static constexpr double kMinimumCutoffHz = 8.0;

    /** Rate at least 8 kHz; the next configure designs both channels. */
    void prepare (double rate) noexcept;

    /** Loop states and previous outputs; the design stays. */
    void clear() noexcept;

    /** CUTOFF, RESONANCE and DRIVE; mode 1 is the high-pass. A channel
        whose response, cutoff and resonance are unchanged is not redesigned. */
    void configure (const std::array<float, 32>& v, int mode) noexcept;

    void processSample (float& left, float& right) noexcept;

    std::array<ResponseBiquadStage, 2> stages{};
    float driveGain = 1.0f;
    int designCount = 0; ///< channel designs so far, so tests can see a skipped redesign

private:
    void designStage (ResponseBiquadStage& stage, double cutoffHz, double amount, int response) noexcept;
};

} // namespace velmor
