/*
 * Loads stored transfer curves into sanitised point tables and evaluates them segment by segment.
 * The lookup depends on what the loader guarantees: x never decreases, and each x is rounded to
 * the same 1/65535 grid on which the lookup floors its input.
 */
#include "engine/modulation/TransferShape.h"

#include "engine/modulation/ModulationCurves.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr double positionSteps = 65535.0;
constexpr float curveLimit = 1000.0f;
constexpr float jumpAtStartCurve = -999.0f;
constexpr float jumpAtEndCurve = 999.0f;

float segmentFraction (float t, float curve) noexcept
{
    // At t = 0 the segment still gives its starting y; any later t gives the end y.
    if (curve <= jumpAtStartCurve)
        return t > 0.0f ? 1.0f : 0.0f;
    if (curve >= jumpAtEndCurve)
        return t >= 1.0f ? 1.0f : 0.0f;
    return segmentCurve (t, curve);
}
} // namespace

void copyShapeTable (TransferShape& shape, const ModTransferCurve& source) noexcept
{
    constexpr int points = TransferShape::maxPoints;
    const float count = source.pointCount;
    // The finite test comes first because converting NaN to an integer is undefined. A fractional
    // count is truncated, so 3.7 loads 3 points.
    shape.count =
        std::isfinite (count) ? static_cast<int32_t> (std::clamp (count, 0.0f, static_cast<float> (points))) : 0;

    float previousX = 0.0f;
    for (size_t p = 0; p < static_cast<size_t> (shape.count); ++p)
    {
        const float rawX = source.points[p];
        const float rawY = source.points[p + points];
        const float rawCurve = source.points[p + 2 * points];

        float x = std::isfinite (rawX) ? std::clamp (rawX, 0.0f, 1.0f) : previousX;
        x = static_cast<float> (std::round (static_cast<double> (x) * positionSteps) / positionSteps);
        // A point that would go backwards is pulled up to its predecessor: x values 0.6, 0.4
        // become 0.6, 0.6, a vertical step.
        x = std::max (x, previousX);
        previousX = x;

        shape.x[p] = x;
        shape.y[p] = std::isfinite (rawY) ? std::clamp (rawY, 0.0f, 1.0f) : 0.0f;
        shape.curve[p] = std::isfinite (rawCurve) ? std::clamp (rawCurve, -curveLimit, curveLimit) : 0.0f;
    }
}

float evaluatePointShape (const TransferShape& shape, float x) noexcept
{
    const int n = std::clamp (shape.count, 0, TransferShape::maxPoints);
    x = std::isfinite (x) ? std::clamp (x, 0.0f, 1.0f) : 0.0f;

    if (n == 0)
        return x;

    const double q = std::floor (static_cast<double> (x) * positionSteps) / positionSteps;

    // Left of the first point the curve holds that point's y.
    if (shape.x[0] > q)
        return shape.y[0];

    for (int j = 1; j < n; ++j)
    {
        const auto at = static_cast<size_t> (j);
        const double x0 = shape.x[at - 1];
        const double x1 = shape.x[at];

        // Takes the first segment ending above q, so among points sharing an x the last one starts
        // the next segment. A zero-width segment is never divided by.
        if (x1 > q && x1 - x0 > 0.0)
        {
            const auto t = static_cast<float> (std::clamp ((q - x0) / (x1 - x0), 0.0, 1.0));
            const float f = segmentFraction (t, shape.curve[at - 1]);
            return std::clamp (shape.y[at - 1] + (shape.y[at] - shape.y[at - 1]) * f, 0.0f, 1.0f);
        }
    }

    return std::clamp (shape.y[static_cast<size_t> (n - 1)], 0.0f, 1.0f);
}

} // namespace velmor
