#include "engine/sources/LinearRamp.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void LinearRamp::prepare (double newSampleRate, double newRampSeconds) noexcept
{
    sampleRate = std::max (1.0, newSampleRate);
    rampSeconds = std::max (0.0, newRampSeconds);
    setCurrentAndTargetValue (target);
}

void LinearRamp::setCurrentAndTargetValue (float value) noexcept
{
    current = target = value;
    step = 0.0f;
    stepsLeft = 0;
}

void LinearRamp::setTargetValue (float value) noexcept
{
    if (value == target && stepsLeft > 0)
        return;

    target = value;
    const double steps = std::floor (rampSeconds * sampleRate);

    if (steps < 1.0)
    {
        setCurrentAndTargetValue (value);
        return;
    }

    // A step count beyond the 32-bit counter is clamped rather than wrapped.
    stepsLeft = static_cast<int> (std::min (steps, 2147483647.0));
    step = static_cast<float> ((static_cast<double> (target) - current) / stepsLeft);
}

float LinearRamp::getNextValue() noexcept
{
    if (stepsLeft <= 0)
        return target;

    if (--stepsLeft == 0)
        current = target;
    else
        current += step;

    return current;
}

} // namespace velmor
