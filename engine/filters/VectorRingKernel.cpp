#include "engine/filters/VectorRingKernel.h"

#include "engine/filters/FilterBitEquality.h"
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

bool VectorRingKernel::sameAs (const VectorRingKernel& other) const noexcept
{
    using filterBits::same;
    return same (phase, other.phase) && same (increment, other.increment) && drive.sameAs (other.drive);
}

} // namespace velmor
