#include "engine/sources/LinearRamp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor
{

namespace
{

/** The longest ramp the 32-bit step counter can hold. Longer ramps (a huge
    ramp time or rate) are clamped here instead of overflowing the counter. */
constexpr double maximumRampSteps = static_cast<double> (std::numeric_limits<int32_t>::max());

} // namespace

void LinearRamp::prepare (double newSampleRate, double newRampSeconds) noexcept
{
    sampleRate = std::isnan (newSampleRate) ? 1.0 : std::max (newSampleRate, 1.0);
    rampSeconds = std::isnan (newRampSeconds) ? 0.0f : static_cast<float> (std::max (newRampSeconds, 0.0));

    if (stepsLeft > 0)
        step = (target - current) / static_cast<float> (stepsLeft);
}

void LinearRamp::setCurrentAndTargetValue (float value) noexcept
{
    current = target = value;
    step = 0.0f;
    stepsLeft = 0;
}

void LinearRamp::setTargetValue (float value) noexcept
{
    if (std::abs (value - target) < 1.0e-6f)
        return;

    target = value;

    if (!(rampSeconds > 0.0f))
    {
        setCurrentAndTargetValue (value);
        return;
    }

    const double steps =
        std::clamp (std::trunc (static_cast<double> (rampSeconds) * sampleRate), 1.0, maximumRampSteps);
    stepsLeft = static_cast<int32_t> (steps);
    step = static_cast<float> ((static_cast<double> (value) - static_cast<double> (current)) / steps);
}

} // namespace velmor
