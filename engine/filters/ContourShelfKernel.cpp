/*
 * Prepares and designs the resonant section of a shelf whose gain is no part of the design:
 * process works it out from the balance on each sample.
 */
#include "engine/filters/ContourShelfKernel.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double fallbackRate = 48000.0;

} // namespace

void ContourShelfKernel::prepare (double rate) noexcept
{
    // NaN needs its own test, since std::max hands back a first argument that is NaN.
    filterKernelLimits::prepareKernel (
        *this, std::isnan (rate) ? fallbackRate : std::max (rate, filterKernelLimits::minimumRate));
}

void ContourShelfKernel::design (float cutoffHz, float resonance) noexcept
{
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float r = filterKernelLimits::resonanceOf (resonance, ContourSection::maximumResonance);
    if (!filterKernelLimits::takesNewDesign (*this, fc, r))
        return;

    // Resonance 0 gives a quality of 0.5 and a damping of 2; the ceiling of 0.995 gives a damping
    // of about 0.0025.
    quality = ContourSection::qualityFor (r);
    section.setCoefficients (std::tan (std::numbers::pi * fc / sampleRate), 1.0 / quality);
}

bool ContourShelfKernel::sameAs (const ContourShelfKernel& other) const noexcept
{
    using filterBits::same;
    // quality needs no comparison of its own, as its reciprocal is the section's k.
    return section.sameAs (other.section) && drive.sameAs (other.drive) &&
           same (cachedCutoffHz, other.cachedCutoffHz) && same (cachedResonance, other.cachedResonance);
}

} // namespace velmor
