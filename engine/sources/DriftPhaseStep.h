#pragma once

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

} // namespace velmor
