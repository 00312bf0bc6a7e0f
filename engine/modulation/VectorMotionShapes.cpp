/*
 * Maps a shape id and a phase in cycles to one point of a curve. vectorMotionShapePoint first
 * folds the phase into one cycle, then either evaluates a formula, interpolates a corner table
 * through polygonPoint, or interpolates the sampled table returned by atomFigure(). The
 * calculations here keep no state between calls, so the caller owns and advances the phase.
 */
#include "engine/modulation/VectorMotionShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
/** A point linear between corner i and corner i + 1 (wrapping) of a closed polygon. */
template <size_t n>
VectorMotionPoint polygonPoint (const std::array<VectorMotionPoint, n>& corners, double f) noexcept
{
    const double s = (double) n * f;
    // The fold can round a tiny negative phase up to exactly 1. With n = 4 that gives s = 4; the
    // clamp picks side 3 with t = 1, which lands on corner 0 instead of reading past the table.
    const int i = std::min ((int) s, (int) n - 1);
    const auto& a = corners[(size_t) i];
    const auto& b = corners[(size_t) ((i + 1) % (int) n)];
    const double t = s - (double) i;
    return { (float) (a.x + (b.x - a.x) * t), (float) (a.y + (b.y - a.y) * t) };
}

constexpr std::array<VectorMotionPoint, 4> squareCorners{ { { 1, 1 }, { -1, 1 }, { -1, -1 }, { 1, -1 } } };
constexpr std::array<VectorMotionPoint, 3> triangleCorners{ { { 0, 1 }, { -0.95f, -0.8f }, { 0.95f, -0.8f } } };
// The wrap closes this open zigzag as well: the last sixth of the cycle runs straight from (1, 1)
// back to (-1, -1).
constexpr std::array<VectorMotionPoint, 6> zigzagCorners{
    { { -1, -1 }, { -0.65f, 1 }, { -0.2f, -1 }, { 0.2f, 1 }, { 0.65f, -1 }, { 1, 1 } }
};

constexpr double doubleOrbitOuter = 0.65; ///< weight of the slow circle of the double orbit
constexpr double doubleOrbitInner = 0.35; ///< weight of its threefold counter-turn
} // namespace

VectorMotionPoint vectorMotionShapePoint (int shape, double phase) noexcept
{
    // Floor also folds negative phases forward, so -0.25 becomes 0.75. NaN and infinity become 0
    // because the integer casts below need a finite value.
    const double f = std::isfinite (phase) ? phase - std::floor (phase) : 0.0;
    const double a = 2.0 * std::numbers::pi * f;
    const auto point = [] (double x, double y) { return VectorMotionPoint{ (float) x, (float) y }; };

    switch (shape)
    {
        case 0:
            return point (std::cos (a), std::sin (a));
        case 1:
            return point (std::sin (a), std::sin (2.0 * a));
        case 2:
        {
            const float ff = (float) f;
            float g = ff + 0.25f;
            // Both axes are triangle waves, y a quarter cycle ahead of x: f = 0 gives (-1, 0) and
            // f = 0.25 gives (0, 1).
            g -= std::floor (g);
            return { 1.0f - 4.0f * std::abs (ff - 0.5f), 1.0f - 4.0f * std::abs (g - 0.5f) };
        }
        case 5:
            return polygonPoint (squareCorners, f);
        case 6:
            return polygonPoint (triangleCorners, f);
        case 7:
            return point (std::cos (a), 0.0);
        case 8:
            return point (0.0, std::cos (a));
        case 9:
            // The two weights add up to 1, which keeps both axes within -1..1.
            return point (doubleOrbitInner * std::cos (3.0 * a) + doubleOrbitOuter * std::cos (a),
                          doubleOrbitOuter * std::sin (a) - doubleOrbitInner * std::sin (3.0 * a));
        case 10:
            return point (std::sin (2.0 * a), std::cos (3.0 * a));
        case 11:
            // The radius cos(3a) turns negative for half of the cycle and lands on the opposite
            // side, so the three petals are traced twice per cycle.
            return point (std::cos (a) * std::cos (3.0 * a), std::sin (a) * std::cos (3.0 * a));
        case 12:
            return polygonPoint (zigzagCorners, f);
        case 13:
        {
            const auto& figure = atomFigure();
            const double s = (double) atomFigurePointCount * f;
            // Same clamp and wrap as in polygonPoint, with the table's last point joined to its
            // first.
            const int i = std::min ((int) s, atomFigurePointCount - 1);
            const auto& p = figure[(size_t) i];
            const auto& q = figure[(size_t) ((i + 1) % atomFigurePointCount)];
            const double t = s - (double) i;
            return point (p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
        }
        default:
            return {};
    }
}

} // namespace velmor
