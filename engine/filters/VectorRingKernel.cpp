#include "engine/filters/VectorRingKernel.h"

#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

} // namespace

void VectorRingKernel::prepare (double rate) noexcept
{
    sampleRate = filterKernelLimits::rateOf (rate);
    phase = startPhase;
    drive.invalidate();
}

void VectorRingKernel::setFrequency (float frequencyHz) noexcept
{
    const float f = filterKernelLimits::cutoffOf (frequencyHz, sampleRate);
    increment = f / sampleRate;
}

float VectorRingKernel::process (float input, float linearDrive) noexcept
{
    drive.follow (linearDrive);
    const double x = drive.shape (static_cast<double> (input));
    const double y = std::sin (2.0 * std::numbers::pi * phase) * x * outputGain;
    phase += increment;
    phase -= std::floor (phase);
    if (!std::isfinite (y) || !std::isfinite (phase))
    {
        // A carrier that lost its phase starts again.
        phase = startPhase;
        return 0.0f;
    }
    return static_cast<float> (y);
}

} // namespace velmor
