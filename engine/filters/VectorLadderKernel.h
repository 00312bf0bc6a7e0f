#pragma once

#include "engine/filters/FilterKernelDrive.h"
#include "engine/filters/LinearKernelMap.h"

#include <algorithm>
#include <array>
#include <cmath>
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
    /** States below this magnitude become 0 (no denormal tails). */
    static constexpr double stateFloor = 1.0e-30;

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
    /** The loop's step (stepOf) as a state-space map, built by the design. */
    LinearKernelMap<4> map;

    /** Rate at least 8 kHz; clears the states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { states.fill (0.0); }

    /** Pole count clamped to 1..4, cutoff to 1 Hz .. 0.44 fs (1000 Hz when not
        finite), resonance to 0..1 (0 when not finite); recomputes only on a change. */
    void design (int poleCount, float cutoffHz, float resonance) noexcept;

    /** Input stage, then the solved loop; returns the tapped stage times the
        output gain. A state that turns non-finite clears the loop (output 0). */
    float process (float input, float linearDrive) noexcept;

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const VectorLadderKernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const VectorLadderKernel& leader) noexcept { *this = leader; }

    bool restsOnSilence() const noexcept
    {
        return states[0] == 0.0 && states[1] == 0.0 && states[2] == 0.0 && states[3] == 0.0;
    }

    /** The loop's sample on the shaped input x as its equations read: the
        states move on, the tapped stage times the output gain is returned.
        No guard or flush (process adds them); the design builds its map from it. */
    double stepOf (std::array<double, 4>& s, double x) const noexcept;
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

inline double VectorLadderKernel::stepOf (std::array<double, 4>& s, double x) const noexcept
{
    const double G = stageGain;
    const double a = 1.0 - G;

    // The fourth stage's output from the states alone, then the loop solved for the input.
    const double fromStates = ((s[0] * a * G + s[1] * a) * G + s[2] * a) * G + s[3] * a;
    std::array<double, 4> y;
    y[0] = (x - feedback * fromStates) * solveFactor * G + s[0] * a;
    y[1] = s[1] * a + G * y[0];
    y[2] = s[2] * a + G * y[1];
    y[3] = s[3] * a + G * y[2];
    for (std::size_t i = 0; i < 4; ++i)
        s[i] = 2.0 * y[i] - s[i];
    return y[static_cast<std::size_t> (poles - 1)] * outputGain;
}

inline float VectorLadderKernel::process (float input, float linearDrive) noexcept
{
    drive.follow (linearDrive);
    const double x = drive.shape (static_cast<double> (input));
    auto& s = states;
    const double y = map.advance (s, x);

    // A state that is not finite shows in the sum of the states times 0: 0 for finite ones, NaN otherwise.
    if (!(s[0] * 0.0 + s[1] * 0.0 + s[2] * 0.0 + s[3] * 0.0 == 0.0))
    {
        clearStates();
        return 0.0f;
    }
    for (auto& state : s)
        if (std::abs (state) < stateFloor)
            state = 0.0;
    return static_cast<float> (y);
}

} // namespace velmor
