/*
 * Converts decibels and fader positions to linear gains, with exact results at 0 dB and at the
 * fader's silent end.
 */
#include "fx/rack/dsp/LevelLaws.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{
constexpr double faderRangeDb = 70.0;
constexpr double faderCurve = -1.5;
} // namespace

float decibelsToGain (float decibels) noexcept
{
    if (decibels == 0.0f)
        return 1.0f;
    return std::pow (10.0f, decibels / 20.0f);
}

float faderLawGain (float position) noexcept
{
    if (!std::isfinite (position))
        return 0.0f;
    const double x = std::clamp (static_cast<double> (position), 0.0, 1.0);
    // The curve itself would end at -70 dB, a gain of about 0.0003, so true silence needs this
    // separate case.
    if (x == 0.0)
        return 0.0f;
    const double db = faderRangeDb * std::expm1 (faderCurve * x) / std::expm1 (faderCurve) - faderRangeDb;
    return static_cast<float> (std::pow (10.0, db / 20.0));
}

} // namespace velmor
