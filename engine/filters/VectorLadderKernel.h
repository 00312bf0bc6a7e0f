#pragma once

#include "engine/filters/FilterKernelDrive.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Kernels 2 to 5 of the clean model, Vector ladder: four trapezoidal
    one-pole stages in a zero-delay feedback loop, tapped after 1 to 4 stages
    (6, 12, 18 or 24 dB per octave). The loop is always solved with the
    fourth stage's feedback, so every pole count resonates alike; a measured
    table sets the frequency warp, feedback and level over resonance.

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own); design and process run between samples on the owner's
    thread and never allocate. */
struct VectorLadderKernel
{
    std::array<double, 4> states{};
    double sampleRate = 48000.0;
    double stageGain = 0.0; ///< G = g / (1 + g) of one stage
    double feedback = 0.0;  ///< k
    double solveFactor = 1.0;
    double outputGain = 1.0;
    FilterKernelDrive drive;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    int32_t poles = 4;

    /** Rate at least 8 kHz; clears the states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { states.fill (0.0); }

    /** Pole count clamped to 1..4, cutoff to 1 Hz .. 0.44 fs (1000 Hz when not
        finite), resonance to 0..1 (0 when not finite); recomputes only on a change. */
    void design (int poleCount, float cutoffHz, float resonance) noexcept;

    /** Input stage, then the solved loop; returns the tapped stage times the
        output gain. A state that turns non-finite clears the loop (output 0). */
    float process (float input, float linearDrive) noexcept;

    bool restsOnSilence() const noexcept
    {
        return states[0] == 0.0 && states[1] == 0.0 && states[2] == 0.0 && states[3] == 0.0;
    }
};

/** One point of the Vector ladder table: frequency warp, loop feedback and level (dB). */
struct VectorLadderTuningPoint
{
    double warp;
    double feedback;
    double levelDb;
};

/** Rows by pole count (1..4), each at resonance 0, 0.3, 0.6 and 0.9. */
using VectorLadderTuningRow = std::array<VectorLadderTuningPoint, 4>;
extern const std::array<VectorLadderTuningRow, 4> vectorLadderTuning;

} // namespace velmor
