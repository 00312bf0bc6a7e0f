/*
 * Converts a pad position into weights for corners A..D, reshapes such weights and blends corner
 * values with them. vectorCornerWeights tries its methods in order: the direct bilinear formula
 * for the default layout, then coincident corners, then the Newton inversion, and last inverse
 * distances. Each path yields weights in the order A, B, C, D, which the other functions index by
 * position. No state is kept between calls.
 */
#include "engine/modulation/VectorCornerWeights.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
// Compared with squared distances, so a corner counts as coincident within about 0.00001 of the
// position.
constexpr float coincidentDistance = 1.0e-10f;
constexpr float convexityEpsilon = 1.0e-6f;
constexpr double residualEpsilon = 1.0e-10;
constexpr double singularJacobian = 1.0e-8;
constexpr int newtonSteps = 8;
// The iteration may wander well outside 0..1 on its way to a solution; the limits only stop it
// from running off. The caller clamps the final result to 0..1.
constexpr double newtonLow = -8.0;
constexpr double newtonHigh = 9.0;
constexpr float lowestFrequencyHz = 20.0f;
constexpr float highestFrequencyHz = 20000.0f;
constexpr float stepThreshold = 0.5f;
constexpr float padCentre = 0.5f;

struct Point
{
    double x = 0.0;
    double y = 0.0;
};

Point corner (const VectorCornerLayout& layout, int k) noexcept
{
    return { layout.points[static_cast<size_t> (2 * k)], layout.points[static_cast<size_t> (2 * k + 1)] };
}

double cross (Point a, Point b) noexcept
{
    return a.x * b.y - a.y * b.x;
}

Point minus (Point a, Point b) noexcept
{
    return { a.x - b.x, a.y - b.y };
}

bool isDefaultLayout (const VectorCornerLayout& layout) noexcept
{
    // A NaN compares unequal, so a layout holding one is not the default.
    const VectorCornerLayout reference{};
    // The comparison is exact, so a corner moved by the smallest amount already leaves the direct
    // bilinear path.
    for (size_t i = 0; i < layout.points.size(); ++i)
        if (!(layout.points[i] == reference.points[i]))
            return false;
    return true;
}

std::array<float, 4> bilinearWeights (double u, double v) noexcept
{
    // u runs to the right and v upwards. For u = 0.25, v = 0.75 the weights are A 0.5625, B
    // 0.1875, C 0.1875 and D 0.0625.
    return { static_cast<float> ((1.0 - u) * v),
             static_cast<float> (u * v),
             static_cast<float> ((1.0 - u) * (1.0 - v)),
             static_cast<float> (u * (1.0 - v)) };
}

/** The convexity test in the order A, B, D, C on the stored coordinates. */
bool isStrictlyConvex (Point a, Point b, Point c, Point d) noexcept
{
    // Walks the outline A, B, D, C; taking the corners alphabetically would cross the default
    // square's diagonals. On the default layout all four turns are -1.
    const std::array<double, 4> turns{ cross (minus (b, a), minus (d, b)),
                                       cross (minus (d, b), minus (c, d)),
                                       cross (minus (c, d), minus (a, c)),
                                       cross (minus (a, c), minus (b, a)) };
    // Each turn must be clearly non-zero and have the sign of the first, so either winding
    // direction passes. The negated comparison also rejects NaN.
    for (double turn : turns)
        if (!(std::abs (turn) > convexityEpsilon) || (turn > 0.0) != (turns[0] > 0.0))
            return false;
    return true;
}

/** Inverts P(u, v) = C + u (D - C) + v (A - C) + u v (B - A - D + C); false without a result. */
bool invertBilinear (Point a, Point b, Point c, Point d, Point target, double& u, double& v) noexcept
{
    const Point e = minus (d, c);
    const Point f = minus (a, c);
    // The mixed term is zero for a parallelogram, which makes the map linear, so a single Newton
    // step solves it up to rounding.
    const Point g{ b.x - a.x - d.x + c.x, b.y - a.y - d.y + c.y };

    // The position itself is the first guess: exact for the default square and close for corners
    // moved a little.
    u = target.x;
    v = target.y;
    for (int step = 0; step < newtonSteps; ++step)
    {
        const Point p{ c.x + u * e.x + v * f.x + u * v * g.x, c.y + u * e.y + v * f.y + u * v * g.y };
        const Point r = minus (p, target);
        if (r.x * r.x + r.y * r.y < residualEpsilon)
            return true;

        const double dpduX = e.x + v * g.x, dpduY = e.y + v * g.y;
        const double dpdvX = f.x + u * g.x, dpdvY = f.y + u * g.y;
        const double determinant = dpduX * dpdvY - dpdvX * dpduY;
        // Near a singular point the division below would throw u and v far away, so the caller
        // falls back to distances instead.
        if (std::abs (determinant) < singularJacobian)
            return false;

        // Solves the 2 x 2 system by Cramer's rule. The residual and the derivatives were taken
        // before either update, so v does not see the new u.
        u -= (r.x * dpdvY - r.y * dpdvX) / determinant;
        v -= (dpduX * r.y - dpduY * r.x) / determinant;
        u = std::clamp (u, newtonLow, newtonHigh);
        v = std::clamp (v, newtonLow, newtonHigh);
    }
    return false;
}
} // namespace

std::array<float, 4> vectorCornerWeights (float xIn, float yIn, const VectorCornerLayout& layout) noexcept
{
    // A non-finite position sits at the pad's centre, as a non-finite
    // position plus motion offset does (applyModulationOffset).
    const double x = std::clamp (std::isfinite (xIn) ? xIn : padCentre, 0.0f, 1.0f);
    const double y = std::clamp (std::isfinite (yIn) ? yIn : padCentre, 0.0f, 1.0f);

    if (isDefaultLayout (layout))
        return bilinearWeights (x, y);

    std::array<double, 4> distances{};
    int coincident = 0;
    for (int k = 0; k < 4; ++k)
    {
        const Point p = corner (layout, k);
        // The cleaned coordinates serve the distances only; the convexity test and the inversion
        // below read the stored ones.
        const double cx = std::clamp (std::isfinite (p.x) ? p.x : 0.0, 0.0, 1.0);
        const double cy = std::clamp (std::isfinite (p.y) ? p.y : 0.0, 0.0, 1.0);
        distances[static_cast<size_t> (k)] = (cx - x) * (cx - x) + (cy - y) * (cy - y);
        if (distances[static_cast<size_t> (k)] < coincidentDistance)
            ++coincident;
    }

    std::array<float, 4> weights{};
    // Must come before the inversion and the distance weights so that a corner under the position
    // takes everything. Two corners stacked there get 0.5 each.
    if (coincident > 0)
    {
        for (size_t k = 0; k < 4; ++k)
            weights[k] = distances[k] < coincidentDistance ? 1.0f / static_cast<float> (coincident) : 0.0f;
        return weights;
    }

    const Point a = corner (layout, 0), b = corner (layout, 1), c = corner (layout, 2), d = corner (layout, 3);
    double u = 0.0, v = 0.0;
    // The inversion runs only for a convex layout. A position outside the quadrilateral can give u
    // or v beyond 0..1; clamping them keeps the weights non-negative with a sum of 1.
    if (isStrictlyConvex (a, b, c, d) && invertBilinear (a, b, c, d, { x, y }, u, v))
        return bilinearWeights (std::clamp (u, 0.0, 1.0), std::clamp (v, 0.0, 1.0));

    double sum = 0.0;
    std::array<double, 4> inverse{};
    for (size_t k = 0; k < 4; ++k)
    {
        // A corner at squared distance 0.25 gets 4 and one at 0.5 gets 2, so the nearer counts
        // double; dividing by the sum makes the weights add up to 1.
        inverse[k] = 1.0 / std::max (distances[k], static_cast<double> (coincidentDistance));
        sum += inverse[k];
    }
    for (size_t k = 0; k < 4; ++k)
        weights[k] = static_cast<float> (inverse[k] / sum);
    return weights;
}

std::array<float, 4> applyVectorWeightMode (const std::array<float, 4>& w, int curveType) noexcept
{
    // Without this early return an unknown type would reach the default branch of
    // applyTransitionCurve and turn into a step.
    if (curveType < easeIn || curveType > step)
        return w;

    // Only the two axis shares survive, so the result is always a bilinear product: A and D at 0.5
    // each come back from smoothstep as 0.25 on all four corners.
    const float u = applyTransitionCurve (curveType, std::clamp (w[1] + w[3], 0.0f, 1.0f));
    const float v = applyTransitionCurve (curveType, std::clamp (w[1] + w[0], 0.0f, 1.0f));
    return bilinearWeights (u, v);
}

float applyTransitionCurve (int curveType, float xIn) noexcept
{
    const float x = std::clamp (xIn, 0.0f, 1.0f);
    switch (curveType)
    {
        case easeIn:
            return x * x;
        case easeOut:
            return 1.0f - (1.0f - x) * (1.0f - x);
        case smoothstep:
            return (3.0f - 2.0f * x) * x * x;
        default:
            return x >= stepThreshold ? 1.0f : 0.0f;
    }
}

std::array<float, 4> blendCornerValues (
    const std::array<float, 16>& values, float x, float y, bool frequency, const VectorCornerLayout& layout) noexcept
{
    const auto w = vectorCornerWeights (x, y, layout);
    std::array<float, 4> result{};
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k)
        {
            float v = values[k * 4 + i];
            // Averaging in octaves makes the midpoint of 200 Hz and 800 Hz 400 Hz rather than 500.
            // The clamp keeps zero and negative values out of the logarithm.
            if (frequency && i == 1)
                v = std::log2 (std::clamp (v, lowestFrequencyHz, highestFrequencyHz));
            result[i] += w[k] * v;
        }
    if (frequency)
        result[1] = std::exp2 (result[1]);
    return result;
}

float applyModulationOffset (float value, float offset, int edgeMode) noexcept
{
    const float sum = value + offset;
    if (!std::isfinite (sum))
        return 0.5f;

    if (edgeMode != 1)
        return std::clamp (sum, 0.0f, 1.0f);

    // Folds with period 2: a sum of 1.3 becomes 0.7, and -0.2 first becomes 1.8 and then 0.2.
    float s = sum - 2.0f * std::floor (sum * 0.5f);
    return s <= 1.0f ? s : 2.0f - s;
}

} // namespace velmor
