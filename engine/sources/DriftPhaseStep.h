#pragma once

#include "engine/sources/BinadeStretch.h"

#include <array>
#include <cstring>

namespace velmor
{

/** One sample's step of a unit's four drift phases, shared by its render
    roads and its unheard advance. */
inline void stepDriftPhases (std::array<double, 4>& driftPhases, const std::array<double, 4>& driftIncrements) noexcept
{
    // Each phase steps by its increment and drops by 1 once it reaches 1;
    // x - 0.0 is x for every double, so the branch-free form is the same step.
#if defined(__GNUC__)
    using DoublePair = double __attribute__ ((vector_size (16)));
    using MaskPair = long long __attribute__ ((vector_size (16)));
    constexpr DoublePair one{ 1.0, 1.0 };
    DoublePair low, high, stepLow, stepHigh;
    std::memcpy (&low, &driftPhases[0], sizeof low);
    std::memcpy (&high, &driftPhases[2], sizeof high);
    std::memcpy (&stepLow, &driftIncrements[0], sizeof stepLow);
    std::memcpy (&stepHigh, &driftIncrements[2], sizeof stepHigh);
    low += stepLow;
    high += stepHigh;
    low -= reinterpret_cast<DoublePair> ((low >= one) & reinterpret_cast<MaskPair> (one));
    high -= reinterpret_cast<DoublePair> ((high >= one) & reinterpret_cast<MaskPair> (one));
    std::memcpy (&driftPhases[0], &low, sizeof low);
    std::memcpy (&driftPhases[2], &high, sizeof high);
#else
    for (size_t i = 0; i < driftPhases.size(); ++i)
    {
        const double x = driftPhases[i] + driftIncrements[i];
        driftPhases[i] = x - (x >= 1.0 ? 1.0 : 0.0);
    }
#endif
}

/** True when n steps of stepDriftPhases provably leave every phase below 1,
    so that each step is the addition alone. Each addition of a phase below 1
    rounds by at most 2^-53, so the phases stay below x + n (d + 2^-53); the
    test asks for x + n (d + 2^-48) < 1 in rounded arithmetic, with margin
    to spare for its own rounding. Needs 0 <= x and 0 <= d < 1. */
inline bool driftPhasesStayBelowOne (const std::array<double, 4>& driftPhases,
                                     const std::array<double, 4>& driftIncrements,
                                     int n) noexcept
{
    constexpr double margin = 0x1p-48;
#if defined(__GNUC__)
    // The same test two phases at a time.
    using DoublePair = double __attribute__ ((vector_size (16)));
    using MaskPair = long long __attribute__ ((vector_size (16)));
    constexpr DoublePair zero{ 0.0, 0.0 };
    constexpr DoublePair one{ 1.0, 1.0 };
    constexpr DoublePair margins{ margin, margin };
    const auto count = static_cast<double> (n);
    const DoublePair counts{ count, count };
    DoublePair low, high, stepLow, stepHigh;
    std::memcpy (&low, &driftPhases[0], sizeof low);
    std::memcpy (&high, &driftPhases[2], sizeof high);
    std::memcpy (&stepLow, &driftIncrements[0], sizeof stepLow);
    std::memcpy (&stepHigh, &driftIncrements[2], sizeof stepHigh);
    const MaskPair belowLow =
        (stepLow >= zero) & (stepLow < one) & (low >= zero) & (low < one - counts * (stepLow + margins));
    const MaskPair belowHigh =
        (stepHigh >= zero) & (stepHigh < one) & (high >= zero) & (high < one - counts * (stepHigh + margins));
    const MaskPair below = belowLow & belowHigh;
    return (below[0] & below[1]) != 0;
#else
    bool below = true;
    for (size_t i = 0; i < driftPhases.size(); ++i)
    {
        const double d = driftIncrements[i];
        const double x = driftPhases[i];
        const double limit = 1.0 - static_cast<double> (n) * (d + margin);
        below = below & (d >= 0.0) & (d < 1.0) & (x >= 0.0) & (x < limit);
    }
    return below;
#endif
}

/** True when n steps of phase += increment provably leave a phase below 1
    (the same bound as driftPhasesStayBelowOne, for one phase): each step is
    then the addition alone, with no wrap. */
inline bool unitPhaseStaysBelowOne (double phase, double increment, int n) noexcept
{
    constexpr double margin = 0x1p-48;
    return increment >= 0.0 && increment < 1.0 && phase >= 0.0 &&
           phase < 1.0 - static_cast<double> (n) * (increment + margin);
}

/** A guess at the longest run, up to n steps, over which the phase stays
    below 1 (0 when not even one step is likely to): a guess only, to be
    proven with unitPhaseStaysBelowOne. NaN and steps outside [0, 1) give 0. */
inline int stepsBelowOneGuess (double phase, double increment, int n) noexcept
{
    constexpr double margin = 0x1p-48;
    if (!(increment >= 0.0 && increment < 1.0 && phase >= 0.0 && phase < 1.0))
        return 0;
    const double steps = (1.0 - phase) / (increment + margin) - 1.0;
    return steps >= static_cast<double> (n) ? n : (steps >= 1.0 ? static_cast<int> (steps) : 0);
}

/** The smallest stepsBelowOneGuess of the four drift phases: a guess at
    the longest run, up to n steps, that driftPhasesStayBelowOne proves. */
inline int driftStepsBelowOneGuess (const std::array<double, 4>& driftPhases,
                                    const std::array<double, 4>& driftIncrements,
                                    int n) noexcept
{
    for (size_t i = 0; i < driftPhases.size(); ++i)
        n = stepsBelowOneGuess (driftPhases[i], driftIncrements[i], n);
    return n;
}

/** n steps of stepDriftPhases. The four phases step apart from each other,
    so each steps alone, in binade stretches of one step each where the
    closed form holds (stepDriftLaneBy), the steps between them one by one. */
inline void
stepDriftPhasesBy (std::array<double, 4>& driftPhases, const std::array<double, 4>& driftIncrements, int n) noexcept
{
    for (size_t i = 0; i < driftPhases.size(); ++i)
        driftPhases[i] = stepDriftLaneBy (driftPhases[i], driftIncrements[i], n);
}

} // namespace velmor
