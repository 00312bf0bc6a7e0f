/*
 * Turns rate, cutoff and resonance into the coefficients the per-sample process reads. prepare
 * comes before design, because the frequency step depends on the sample rate. design leaves the
 * output gain to process, which derives it from the cached resonance and the balance.
 */
#include "engine/filters/ContourStateKernel.h"

#include "engine/filters/ContourSection.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double maximumRate = 384000.0;
constexpr double fallbackRate = 48000.0;

} // namespace

void ContourStateKernel::prepare (double rate) noexcept
{
    // NaN is tested first because std::clamp would pass it through; infinities clamp to the
    // limits.
    filterKernelLimits::prepareKernel (
        *this, std::isnan (rate) ? fallbackRate : std::clamp (rate, filterKernelLimits::minimumRate, maximumRate));
    // -1 lies outside the 0..1 balance that process compares with, so the next sample recomputes
    // the output gain.
    cachedBalance = -1.0f;
}

void ContourStateKernel::design (int newResponse, bool newTwoSections, float cutoffHz, float resonance) noexcept
{
    // Stored before the early return, so a new response or section count takes effect even when
    // cutoff and resonance are unchanged.
    response = newResponse >= 0 && newResponse <= 2 ? newResponse : 0;
    twoSections = newTwoSections;

    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float r = filterKernelLimits::resonanceOf (resonance, ContourSection::maximumResonance);
    if (!filterKernelLimits::takesNewDesign (*this, fc, r))
        return;
    cachedBalance = -1.0f; // the output gain depends on the resonance: the next sample recomputes it

    // The divisor is twice the rate because process steps each section twice per sample.
    frequency = 2.0 * std::sin (std::numbers::pi * fc / (2.0 * sampleRate));
    const double r4 = std::pow (static_cast<double> (r), 0.25);
    // The damping never goes below what keeps the double step stable at this frequency.
    const double stableDamping = 2.0 / frequency - frequency / 2.0;
    // Resonance 0.0625 gives r4 = 0.5, so damping1 is 1.0 and damping2 1.25 unless stableDamping
    // is lower.
    damping1 = std::min (stableDamping, 2.0 * (1.0 - r4));
    damping2 = std::min (stableDamping, (1.0 - r4) * (1.0 - r4) + 1.0);
}

bool ContourStateKernel::sameAs (const ContourStateKernel& other) const noexcept
{
    using filterBits::same;
    // Both sections count even while one runs, since the second one's states are heard again once
    // twoSections is set.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!same (sections[i].low, other.sections[i].low) || !same (sections[i].band, other.sections[i].band) ||
            !same (sections[i].previous, other.sections[i].previous))
            return false;
    return same (damping1, other.damping1) && same (damping2, other.damping2) && same (frequency, other.frequency) &&
           drive.sameAs (other.drive) && same (outputGain, other.outputGain) &&
           same (cachedCutoffHz, other.cachedCutoffHz) && same (cachedResonance, other.cachedResonance) &&
           same (cachedBalance, other.cachedBalance) && response == other.response && twoSections == other.twoSections;
}

} // namespace velmor
