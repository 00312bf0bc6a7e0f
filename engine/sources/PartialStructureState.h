#pragma once

#include "engine/sources/SourceControlDescriptors.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The partial-structure designer's state inside a unit: the 38 live
    controls, its rate and the per-note phase and random state. The Lumen
    harmonic and modal sources and the Overtone designer read and extend it.
    Plain record; real-time safe. */
struct PartialStructureState
{
    using Controls = std::array<float, 38>;
    static constexpr int phaseCount = 64 * 8;

    Controls controls = defaultControls();
    double sampleRate = 44100.0;
    float levelCoefficient = 0.0f;
    /** The partials' phases: read and write them through phases(), which
        carries out a pending restart first. */
    std::array<double, phaseCount> partialPhases{};
    uint32_t seed = 0;
    double phase = 0.0;
    std::array<int32_t, 6> counters{};
    double randomValue = 0.0;

    static Controls defaultControls() noexcept
    {
        Controls c{};
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = partialStructureControlTable[i].defaultValue;
        return c;
    }

    /** Sets the rate (at least 1,000 Hz) and the level coefficient. */
    void prepare (double rate) noexcept;

    /** Restarts the partials at a phase (0 clears them) for a seed. The 512
        phases are filled when they are first read: every unit of every
        voice starts here, and only the partial engines read them, so a note
        start on any other engine does not write their 4 KB. */
    void startNote (double startPhase, uint32_t seedIndex) noexcept;

    /** The phases, restarted first if a note start left them pending. */
    std::array<double, phaseCount>& phases() noexcept
    {
        if (phasesRestartPending)
        {
            partialPhases.fill (phasesStartPhase);
            phasesRestartPending = false;
        }
        return partialPhases;
    }

private:
    bool phasesRestartPending = false;
    double phasesStartPhase = 0.0;
};

} // namespace velmor
