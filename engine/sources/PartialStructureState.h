#pragma once

#include "engine/sources/PartialDesignInputs.h"
#include "engine/sources/PartialEngineArrays.h"
#include "engine/sources/SourceControlDescriptors.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The partial-structure designer's state inside a unit: the 38 live
    controls, its rate, the per-note phase and random state, the Lumen
    harmonic source's running values, and a view of the partial phases and
    workspace that the Lumen harmonic and modal sources and the Overtone
    engine share (one of them renders a unit at a time). The arrays live
    outside the unit (PartialEngineArrays); its owner points arrays at them
    before a partial engine renders. Plain record; real-time safe. */
struct PartialStructureState
{
    using Controls = std::array<float, 38>;
    static constexpr int phaseCount = 64 * 8;

    Controls controls = defaultControls();
    double sampleRate = 44100.0;
    float levelCoefficient = 0.0f;
    /** The partials' phases and workspace; null until a partial engine first
        renders the unit. Read and write the phases through phases(), which
        carries out a pending restart first. */
    PartialEngineArrays* arrays = nullptr;
    uint32_t seed = 0;
    double phase = 0.0;
    std::array<int32_t, 6> counters{};
    double randomValue = 0.0;

    // The Lumen harmonic source's running values (renderLumenHarmonic).
    /** Source gain times mixer gain; negative until first derived. */
    float level = -1.0f;
    double lastUnitPhase = 0.0;
    double modulatorPhase = 0.0;
    /** Seconds since the note started. */
    double time = 0.0;
    double motionFraction = 0.0;
    int32_t motionStep = 0;
    int32_t note = -1;
    int32_t designCountdown = 0;
    int32_t previousCount = 0;
    bool primed = false;
    bool smoothAmplitudes = false;
    /** The harmonic source's last design, which a design for the same inputs skips. */
    PartialDesignInputs harmonicInputs;

    /** The per-partial arrays the partial engines share. */
    PartialWorkspace& workspace() noexcept { return arrays->workspace; }

    static Controls defaultControls() noexcept
    {
        Controls c{};
        for (size_t i = 0; i < c.size(); ++i)
            c[i] = partialStructureControlTable[i].defaultValue;
        return c;
    }

    /** Sets the rate (at least 1,000 Hz) and the amplitude smoothing
        coefficient levelCoefficient (a 115 ms one-pole). */
    void prepare (double rate) noexcept;

    /** Restarts the partials at a phase (0 clears them) for a seed, with
        the harmonic source's running values. The 512
        phases are filled when they are first read: every unit of every
        voice starts here, and only the partial engines read them, so a note
        start on any other engine does not write their 4 KB. */
    void startNote (double startPhase, uint32_t seedIndex) noexcept;

    /** Makes the harmonic source's next sample design anew (another
        partial engine may have used the workspace). */
    void forgetDesign() noexcept
    {
        designCountdown = 0;
        counters[0] = 0;
        harmonicInputs.forget();
    }

    /** Restarts the 512 phases alone (when they are next read). */
    void restartPhases (double startPhase) noexcept
    {
        phasesStartPhase = startPhase == 0.0 ? 0.0 : startPhase;
        phasesRestartPending = true;
    }

    /** The phases, restarted first if a note start left them pending. */
    std::array<double, phaseCount>& phases() noexcept
    {
        if (phasesRestartPending)
        {
            arrays->phases.fill (phasesStartPhase);
            phasesRestartPending = false;
        }
        return arrays->phases;
    }

private:
    bool phasesRestartPending = false;
    double phasesStartPhase = 0.0;
};

} // namespace velmor
