#pragma once

#include <cmath>

namespace velmor
{

/** The contour level law: silence at position 0, then from -70 dB just above
    0 along an exponential curve up to +12 dB at 1 (unity at about
    0.669950562). Positions are fractions; callers clamp them to 0..1. Pure;
    any thread. */
inline float contourLevelGain (float position) noexcept
{
    if (!(position > 0.0f))
        return 0.0f;
    return std::pow (10.0f, (82.0f * std::expm1 (-2.0f * position) / std::expm1 (-2.0f) - 70.0f) * 0.05f);
}

} // namespace velmor
