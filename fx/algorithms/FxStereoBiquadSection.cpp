/*
 * Computes Butterworth low-pass or high-pass coefficients by the bilinear transform, for the
 * section's per-sample step to use.
 */
#include "fx/algorithms/FxStereoBiquadSection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
/** The square root of 2 as single precision holds it: the sections' Q of 1/sqrt 2. */
constexpr double kRootTwo = 1.4142135381698608;
constexpr double kLowestHz = 10.0;
constexpr double kHighestFraction = 0.45;
} // namespace

void FxStereoBiquadSection::designButterworth (double sampleRate, float frequencyHz, bool highPass) noexcept
{
    const double f = std::clamp (static_cast<double> (frequencyHz), kLowestHz, kHighestFraction * sampleRate);
    const double w = 2.0 * std::numbers::pi * f / sampleRate;
    const double c = std::cos (w);
    // This is sin(w) / (2Q) with Q = 1/sqrt 2.
    const double s = std::sin (w) / kRootTwo;
    const double a = 1.0 + s;
    // Puts the double zero at DC for a high-pass and at half the rate for a low-pass. A low-pass
    // at a quarter of the rate has c = 0 and edge = 1, so b0 = 0.293, b1 = 0.586, a1 = 0 and a2 =
    // 0.172.
    const double edge = highPass ? 1.0 + c : 1.0 - c;
    b0 = static_cast<float> (edge * 0.5 / a);
    b1 = static_cast<float> ((highPass ? -edge : edge) / a);
    b2 = b0;
    a1 = static_cast<float> (-2.0 * c / a);
    a2 = static_cast<float> ((1.0 - s) / a);
}

} // namespace velmor
