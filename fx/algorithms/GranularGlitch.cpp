/*
 * Stateless timing arithmetic for grains and slices: length from the size control, start spacing
 * from length and density, and the fade at the slice ends.
 */
#include "fx/algorithms/GranularGlitch.h"

#include <algorithm>
#include <cmath>

namespace velmor::granular
{

namespace
{
constexpr double kLongestGrainSeconds = 3.0;
constexpr double kDensityScale = 0.03;
constexpr double kEdgeShare = 0.03;
constexpr double kShortestEdge = 8.0;
} // namespace

int32_t grainLength (float sizeMs, double fs) noexcept
{
    // The same product the frame's hold decision forms, so both agree on m.
    const double samples = sizeMs * fs * 0.001;
    const auto longest = static_cast<int32_t> (kLongestGrainSeconds * fs);
    // Written as a negation so that NaN also ends here, before the cast to an integer.
    if (!(samples <= static_cast<double> (longest)))
        return longest;
    return std::max (static_cast<int32_t> (samples), kShortestGrain);
}

int32_t grainInterval (int32_t length, float densityPercent) noexcept
{
    // 24000 samples at 50 % density give 24000 / 2.5 = 9600.
    const double interval = static_cast<double> (length) / (1.0 + kDensityScale * densityPercent);
    return std::max (kGrainGap, static_cast<int32_t> (interval));
}

float sliceEdgeWindow (int32_t k, int32_t length) noexcept
{
    const double edge = std::max (kEdgeShare * length, kShortestEdge);
    // Counts from 1 at both ends, so the fade is symmetric and never quite 0: a 32-sample slice
    // starts and ends at 1/8.
    const double distance = static_cast<double> (std::min (length - k, k + 1));
    return static_cast<float> (std::min (1.0, distance / edge));
}

} // namespace velmor::granular
