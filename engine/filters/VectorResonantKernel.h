#pragma once

#include "engine/filters/FilterKernelDrive.h"
#include "engine/filters/LinearKernelMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace velmor
{

/** Kernels 6 to 8 of the clean model, Vector Resonant A, E and M: a
    fourth-order zero-delay feedback chain of trapezoidal integrators whose
    six coefficients are interpolated over resonance from a measured table,
    one voicing per variant. Output is a blend of the last two integrators.

    Plain record owned by a filter channel (or an effect stage or a response
    graph of its own); design and process run between samples on the owner's
    thread and never allocate. */
struct VectorResonantKernel
{
    /** States below this magnitude become 0 (no denormal tails). */
    static constexpr double stateFloor = 1.0e-30;

    std::array<double, 4> states{};
    std::array<double, 6> coefficients{}; ///< c0..c5
    double f1 = 0.0;
    double f2 = 0.0;
    double f3 = 0.0;
    double sampleRate = 48000.0;
    double g = 0.0; ///< tan(pi fc / fs)
    double inverseDenominator = 1.0;
    FilterKernelDrive drive;
    float cachedCutoffHz = -1.0f;
    float cachedResonance = -1.0f;
    int32_t variant = 0; ///< 0 A, 1 E, 2 M
    /** The chain's step (stepOf) as a state-space map, built by the design. */
    LinearKernelMap<4> map;

    /** Rate at least 8 kHz; clears the states and the design caches. */
    void prepare (double rate) noexcept;

    void clearStates() noexcept { states.fill (0.0); }

    /** Variant clamped to 0..2, cutoff to 1 Hz .. 0.44 fs (1000 Hz when not
        finite), resonance to 0..1 (0 when not finite); recomputes only on a change. */
    void design (int newVariant, float cutoffHz, float resonance) noexcept;

    /** Input stage, then one step of the chain. States below 1e-30 become 0;
        a non-finite output clears the chain and gives 0. */
    float process (float input, float linearDrive) noexcept;

    /** True when `other` holds the same design and states, bit for bit, so
        that the same input gives both the same output and the same next states. */
    bool sameAs (const VectorResonantKernel& other) const noexcept;

    /** Takes over the states (and design) of a twin that has just processed
        the sample this record would have processed. */
    void followTwin (const VectorResonantKernel& leader) noexcept { *this = leader; }

    bool restsOnSilence() const noexcept
    {
        return states[0] == 0.0 && states[1] == 0.0 && states[2] == 0.0 && states[3] == 0.0;
    }

    /** The chain's sample on the shaped input x as its equations read: the
        states move on, the blend of the last two integrators is returned.
        No guard or flush (process adds them); the design builds its map from it. */
    double stepOf (std::array<double, 4>& s, double x) const noexcept;
};

inline constexpr int vectorResonantVariantCount = 3;
inline constexpr int vectorResonantBreakpointCount = 7;

/** Resonance breakpoints of the coefficient table. */
extern const std::array<double, vectorResonantBreakpointCount> vectorResonantBreakpoints;

/** Coefficients c0..c5 by variant (A, E, M) and breakpoint. */
using VectorResonantRow = std::array<double, 6>;
extern const std::array<std::array<VectorResonantRow, vectorResonantBreakpointCount>, vectorResonantVariantCount>
    vectorResonantTable;

inline double VectorResonantKernel::stepOf (std::array<double, 4>& s, double x) const noexcept
{
    const double v = (g * x + s[0] - s[1] * f1 - s[2] * f2 - s[3] * f3) * inverseDenominator;
    const double y2 = v * g + s[1];
    const double y3 = y2 * g + s[2];
    const double y4 = y3 * g + s[3];
    s[0] = 2.0 * v - s[0];
    s[1] = 2.0 * y2 - s[1];
    s[2] = 2.0 * y3 - s[2];
    s[3] = 2.0 * y4 - s[3];
    return coefficients[5] * y4 + coefficients[4] * y3;
}

inline float VectorResonantKernel::process (float input, float linearDrive) noexcept
{
    drive.follow (linearDrive);
    const double x = drive.shape (static_cast<double> (input));
    auto& s = states;
    const double y = map.advance (s, x);
    for (auto& state : s)
        if (std::abs (state) < stateFloor)
            state = 0.0;

    // A state that is not finite shows in the sum of the states times 0: 0 for finite ones, NaN otherwise.
    if (!std::isfinite (y) || !(s[0] * 0.0 + s[1] * 0.0 + s[2] * 0.0 + s[3] * 0.0 == 0.0))
    {
        // A non-finite state would silence the chain for good: start it again.
        clearStates();
        return 0.0f;
    }
    return static_cast<float> (y);
}

} // namespace velmor
