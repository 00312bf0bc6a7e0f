/*
 * Stateless maths that bends a 0..1 value along an exponential or turns a 0..1 position into a
 * tempo-synced length in beats. The two curve functions treat a nearly flat curve as a straight
 * line, since both parts of their quotient go to 0 with k.
 */
#include "engine/modulation/ModulationCurves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{
constexpr float linearCurveThreshold = 1.0e-5f;
constexpr float expCurveLimit = 20.0f;
constexpr float segmentCurveLimit = 1000.0f;

/** The division lengths of grid 0, from 12 bars down to a 1/48 triplet. */
constexpr std::array<float, 27> gridZeroBeats{ 48.0f,       32.0f,  24.0f,       21.333334f,  16.0f, 12.0f,
                                               10.666667f,  8.0f,   6.0f,        5.3333335f,  4.0f,  3.0f,
                                               2.6666667f,  2.0f,   1.5f,        1.3333334f,  1.0f,  0.75f,
                                               0.6666667f,  0.5f,   0.375f,      0.33333334f, 0.25f, 0.1875f,
                                               0.16666667f, 0.125f, 0.083333336f };

constexpr float tripletFactor = 0.6666667f;
constexpr float dottedFactor = 1.5f;
constexpr float longestBinaryDivisionBeats = 32.0f;
} // namespace

float expCurve (float x, float curve) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);

    // The negated test also catches a NaN curve, which then gives a straight line.
    if (!(std::abs (curve) >= linearCurveThreshold))
        return x;

    const float k = std::clamp (curve, -expCurveLimit, expCurveLimit);
    return std::expm1 (k * x) / std::expm1 (k);
}

float segmentCurve (float t, float curve) noexcept
{
    t = std::clamp (t, 0.0f, 1.0f);
    // With k up to 1000, exp(k) would overflow a float, so positive k uses a form whose exponents
    // are at or below 0. At t = 0.5 and k = 2 it gives about 0.269, the same as expm1(1) /
    // expm1(2).
    const float k = std::clamp (curve, -segmentCurveLimit, segmentCurveLimit);

    if (!(std::abs (k) >= linearCurveThreshold))
        return t;

    // 1 - exp(-k) as -expm1(-k), which keeps its precision for small k.
    if (k > 0.0f)
        return (std::exp ((t - 1.0f) * k) - std::exp (-k)) / -std::expm1 (-k);

    return std::expm1 (t * k) / std::expm1 (k);
}

float syncDivisionBeats (float position, int32_t grid) noexcept
{
    const double p = std::isfinite (position) ? std::clamp (static_cast<double> (position), 0.0, 1.0) : 0.0;

    if (grid == 0)
    {
        // Rounds to the nearest entry: p = 0.5 gives floor(13.5) = 13, which is 2 beats.
        const auto index = static_cast<size_t> (std::floor (26.0 * p + 0.5));
        return gridZeroBeats[std::min (index, gridZeroBeats.size() - 1)];
    }

    // p = 0.5 gives 4 halvings, so 32 / 16 = 2 beats, or 3 when dotted.
    const int halvings = static_cast<int> (std::floor (8.0 * p + 0.5));
    const float beats = longestBinaryDivisionBeats * std::ldexp (1.0f, -halvings);

    if (grid == 2)
        return beats * tripletFactor;
    if (grid == 3)
        return beats * dottedFactor;
    return beats;
}

} // namespace velmor
