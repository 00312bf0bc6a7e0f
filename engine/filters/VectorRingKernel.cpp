/*
 * Multiplies the driven input by a sine carrier whose phase is counted in cycles; `setFrequency`
 * must follow `prepare`, since the increment depends on the sample rate.
 */
#include "engine/filters/VectorRingKernel.h"

#include "engine/filters/CarrierSine.h"
#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <cmath>

namespace velmor
{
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
    // `runVectorRingPairLanes` repeats these double operations in this order, so a change here has
    // to be made there too.
    const double y = carrierSineOf (phase) * x * outputGain;
    phase += increment;
    // Wraps to the fractional part: 0.9 + 0.44 = 1.34 becomes 0.34.
    phase -= std::floor (phase);
    if (!std::isfinite (y) || !std::isfinite (phase))
    {
        // A carrier that lost its phase starts again.
        phase = startPhase;
        return 0.0f;
    }
    return static_cast<float> (y);
}

bool VectorRingKernel::sameAs (const VectorRingKernel& other) const noexcept
{
    using filterBits::same;
    return same (phase, other.phase) && same (increment, other.increment) && drive.sameAs (other.drive);
}

} // namespace velmor
