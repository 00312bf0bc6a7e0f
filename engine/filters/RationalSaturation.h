#pragma once

#include <cmath>

namespace velmor
{

/** The saturator of the Voltage LP and the circuit models: x (x^2 + 27) /
    (9 x^2 + 27), which meets +-1 with zero slope at |x| = 3 and is held
    there. Inline: the solvers evaluate it several times per Newton pass. */
inline double rationalSaturation (double x) noexcept
{
    if (x >= 3.0)
        return 1.0;
    if (x <= -3.0)
        return -1.0;
    const double x2 = x * x;
    return x * (x2 + 27.0) / (9.0 * x2 + 27.0);
}

/** Slope of rationalSaturation: 9 (x^2 - 9)^2 / (9 x^2 + 27)^2 inside |x| < 3, else 0. */
inline double rationalSaturationSlope (double x) noexcept
{
    if (!(std::abs (x) < 3.0))
        return 0.0;
    const double x2 = x * x;
    const double numerator = x2 - 9.0;
    const double denominator = 9.0 * x2 + 27.0;
    return 9.0 * numerator * numerator / (denominator * denominator);
}

/** rationalSaturation and its slope at one point, with one division. */
struct SaturationPoint
{
    double value;
    double slope;
};

inline SaturationPoint rationalSaturationWithSlope (double x) noexcept
{
    if (!(std::abs (x) < 3.0))
        return { x >= 3.0 ? 1.0 : (x <= -3.0 ? -1.0 : 0.0), 0.0 };
    const double x2 = x * x;
    const double inverse = 1.0 / (9.0 * x2 + 27.0);
    const double numerator = x2 - 9.0;
    return { x * (x2 + 27.0) * inverse, 9.0 * numerator * numerator * inverse * inverse };
}

} // namespace velmor
