/*
 * Chooses an oversampling factor and designs two cascaded low-pass sections that run at the raised
 * rate. prepare sets the factor, empties the filter memory and derives the coefficients; clear
 * empties the memory alone and keeps the design.
 */
#include "fx/algorithms/OversamplingFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double kCornerShareOfBaseRate = 0.45;
constexpr double kLowestCornerHz = 10.0;

/** Twice the Q of each section of a fourth-order Butterworth response
    (Q = 0.5411961 and 1.3065630). */
constexpr double kFirstSectionDivisor = 1.082392200292394;
constexpr double kSecondSectionDivisor = 2.613125929752754;

void designLowpass (OversamplingFilter::Section& s, double w, double divisor) noexcept
{
    const double cosine = std::cos (w);
    const double alpha = std::sin (w) / divisor;
    // Dividing all coefficients by a0 leaves a gain of 1 at 0 Hz; a larger divisor means a sharper
    // section.
    const double a0 = 1.0 + alpha;
    s.b0 = static_cast<float> ((1.0 - cosine) / 2.0 / a0);
    s.b1 = static_cast<float> ((1.0 - cosine) / a0);
    s.b2 = s.b0;
    s.a1 = static_cast<float> (-2.0 * cosine / a0);
    s.a2 = static_cast<float> ((1.0 - alpha) / a0);
}

} // namespace

int32_t OversamplingFilter::factorForQuality (int quality) noexcept
{
    if (quality >= 4)
        return 4;
    return quality >= 2 ? 2 : 1;
}

void OversamplingFilter::prepare (double sampleRate, int quality) noexcept
{
    factor = factorForQuality (quality);
    clear();
    // At factor 1 the coefficients keep their earlier values.
    if (factor == 1)
        return;

    const double corner = std::max (kCornerShareOfBaseRate * sampleRate, kLowestCornerHz);
    const double rate = std::max (std::max (sampleRate, 1.0) * factor, 1.0);
    // At 48 kHz and factor 2 the corner is 21600 Hz at a rate of 96000. The limit matters only for
    // tiny rates, where the 10 Hz floor could exceed half the rate.
    const double fc = std::min (corner, kCornerShareOfBaseRate * rate);
    const double w = 2.0 * std::numbers::pi * fc / rate;
    designLowpass (first, w, kFirstSectionDivisor);
    designLowpass (second, w, kSecondSectionDivisor);
}

void OversamplingFilter::clear() noexcept
{
    first.s1 = first.s2 = second.s1 = second.s2 = 0.0f;
}

} // namespace velmor
