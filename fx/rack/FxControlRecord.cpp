#include "fx/rack/FxControlRecord.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
bool usesLogarithmicCurve (const FxControlSpec& spec) noexcept
{
    return spec.curve < 0.0f && spec.minimum > 0.0f;
}
} // namespace

float FxControlSpec::convertTo0to1 (float value) const noexcept
{
    if (minimum >= maximum)
        return 0.0f;

    // A value that is not a number has no place on the row; it reads as the
    // row's minimum instead of spreading into the parameter's default.
    if (std::isnan (value))
        value = minimum;

    value = std::clamp (value, minimum, maximum);

    if (usesLogarithmicCurve (*this))
        return std::log (value / minimum) / std::log (maximum / minimum);

    const float t = (value - minimum) / (maximum - minimum);

    if (curve > 0.0f)
        return std::log1p (std::expm1 (curve) * t) / curve;

    return t;
}

float FxControlSpec::convertFrom0to1 (float position) const noexcept
{
    if (!std::isfinite (position))
        position = 0.0f;

    position = std::clamp (position, 0.0f, 1.0f);

    if (usesLogarithmicCurve (*this))
    {
        const double ratio = static_cast<double> (maximum) / static_cast<double> (minimum);
        return static_cast<float> (static_cast<double> (minimum) * std::pow (ratio, static_cast<double> (position)));
    }

    if (curve > 0.0f)
        position = std::expm1 (curve * position) / std::expm1 (curve);

    return minimum + (maximum - minimum) * position;
}

} // namespace velmor
