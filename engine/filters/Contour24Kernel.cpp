/*
 * Turns a cutoff and a resonance into coefficients for two state-variable sections in series, and
 * compares two such records. Both sections get the same prewarped g and differ only in damping.
 * design reads the stored sample rate, so a rate change goes through prepare first.
 */
#include "engine/filters/Contour24Kernel.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr float criticalQuality = 1.0f; // the second section never resonates above this

} // namespace

void Contour24Kernel::prepare (double rate) noexcept
{
    filterKernelLimits::prepareKernel (*this, filterKernelLimits::rateOf (rate));
}

float Contour24Kernel::design (float cutoffHz, float resonance) noexcept
{
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float r = filterKernelLimits::resonanceOf (resonance, ContourSection::maximumResonance);
    if (!filterKernelLimits::takesNewDesign (*this, fc, r))
        return secondQuality;

    // The quality in single precision, as the kernel stores it.
    quality = static_cast<float> (ContourSection::qualityFor (r));
    // A resonance of 0.5 gives a quality of about 3.14: the first section's damping is then about
    // 0.318, the second's stays at 1.
    secondQuality = std::min (quality, criticalQuality);
    const double g = std::tan (std::numbers::pi * fc / sampleRate);
    sections[0].setCoefficients (g, 1.0 / quality);
    sections[1].setCoefficients (g, 1.0 / secondQuality);
    return secondQuality;
}

bool Contour24Kernel::sameAs (const Contour24Kernel& other) const noexcept
{
    using filterBits::same;
    // quality is left out because process does not read it; secondQuality counts, as design
    // returns it even when it keeps the old design.
    return sections[0].sameAs (other.sections[0]) && sections[1].sameAs (other.sections[1]) &&
           drive.sameAs (other.drive) && same (cachedCutoffHz, other.cachedCutoffHz) &&
           same (cachedResonance, other.cachedResonance) && same (secondQuality, other.secondQuality);
}

} // namespace velmor
