/*
 * Shapes one sample from the current and previous input, using the average of the curve between
 * them instead of its value at a point. The two switches form pairs: the derivative of each
 * antiderivative must equal the curve of the same name, or the quotient and the midpoint branch
 * would disagree. No state is kept here, so the caller stores the previous input.
 */
#include "fx/algorithms/AntiderivativeShaper.h"

#include "fx/algorithms/BrandedStageSupport.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{

/** Below this share of the values' size a step is evaluated at its midpoint:
    the difference quotient would lose its digits to cancellation. */
constexpr double midpointTolerance = 1.0e-7;

double curveAntiderivative (double u, ShaperCurve curve) noexcept
{
    switch (curve)
    {
        case ShaperCurve::soft:
            return std::sqrt (1.0 + u * u);
        case ShaperCurve::hard:
            // The two pieces meet at |u| = 1, where both give 0.5; a gap there would become a
            // spike in the quotient.
            return std::abs (u) <= 1.0 ? 0.5 * u * u : std::abs (u) - 0.5;
        case ShaperCurve::sine:
            return -std::cos (u);
    }
    return 0.0;
}

} // namespace

double shaperCurveValue (double x, ShaperCurve curve) noexcept
{
    switch (curve)
    {
        case ShaperCurve::soft:
            return x / std::sqrt (1.0 + x * x);
        case ShaperCurve::hard:
            return std::clamp (x, -1.0, 1.0);
        case ShaperCurve::sine:
            return std::sin (x);
    }
    return 0.0;
}

float antiderivativeShaperStep (double x, double x1, double bias, ShaperCurve curve) noexcept
{
    x = std::clamp (x, -kShaperMemoryLimit, kShaperMemoryLimit);
    x1 = std::clamp (x1, -kShaperMemoryLimit, kShaperMemoryLimit);
    const double difference = x - x1;
    double h;
    // The limit grows with the inputs, from 1e-7 near 0 to about 8e-4 at 4096. The added 1.0 keeps
    // it above zero, so equal inputs never reach the division.
    if (std::abs (difference) < (std::abs (x) + 1.0 + std::abs (x1)) * midpointTolerance)
        h = shaperCurveValue (0.5 * (x + x1) + bias, curve);
    else
        h = (curveAntiderivative (x + bias, curve) - curveAntiderivative (x1 + bias, curve)) / difference;
    return static_cast<float> (h - shaperCurveValue (bias, curve));
}

} // namespace velmor
