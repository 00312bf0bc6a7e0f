// The Atom figure of the vector motion, generated once, on first need. Three
// orbits, each an ellipse with semi-axes 1 and 0.32 rotated by 0, 120 and 240
// degrees, are followed in order: counter-clockwise from the tip at parameter
// angle 0 past the opposite tip, then a wide arc (a cubic Hermite leaving
// along the orbit) merges into the next orbit shortly before its tip. Each of
// the three parts is one third of the whole length, so the tips of the second
// and third orbits fall at a third and two thirds of the figure; the curve is
// then resampled at 1024 equal arc-length steps.

#include "engine/modulation/VectorMotionShapes.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace velmor
{

namespace
{
struct Vec
{
    double x, y;
};

constexpr double minorAxis = 0.32;                             ///< semi-axis across each orbit (the major one is 1)
constexpr double orbitTurnDegrees = 120.0;                     ///< rotation from one orbit to the next
constexpr double orbitEndDegrees[3] = { 310.0, 265.0, 285.0 }; ///< where each orbit is left for the arc
constexpr double mergeBeforeTipRadians = 0.1;                  ///< the arc joins the next orbit this far before its tip
constexpr double figureLength = 18.677;                        ///< whole curve; each of the 1024 steps is about 0.01824
constexpr int piecePoints = 4096;                              ///< dense polyline points per piece before resampling
constexpr int bisectionSteps = 60;

Vec orbitPoint (int orbit, double t) noexcept
{
    const double r = orbitTurnDegrees * orbit * std::numbers::pi / 180.0;
    const double x = std::cos (t), y = minorAxis * std::sin (t);
    return { std::cos (r) * x - std::sin (r) * y, std::sin (r) * x + std::cos (r) * y };
}

Vec orbitDirection (int orbit, double t) noexcept
{
    const double r = orbitTurnDegrees * orbit * std::numbers::pi / 180.0;
    const double x = -std::sin (t), y = minorAxis * std::cos (t);
    const double n = std::hypot (x, y);
    return { (std::cos (r) * x - std::sin (r) * y) / n, (std::sin (r) * x + std::cos (r) * y) / n };
}

Vec hermite (Vec p0, Vec m0, Vec p1, Vec m1, double t) noexcept
{
    const double t2 = t * t, t3 = t2 * t;
    const double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = 3 * t2 - 2 * t3, h11 = t3 - t2;
    return { h00 * p0.x + h10 * m0.x + h01 * p1.x + h11 * m1.x, h00 * p0.y + h10 * m0.y + h01 * p1.y + h11 * m1.y };
}

template <typename Curve>
std::vector<Vec> sampled (Curve&& curve)
{
    std::vector<Vec> points;
    points.reserve (piecePoints + 1);
    for (int i = 0; i <= piecePoints; ++i)
        points.push_back (curve ((double) i / piecePoints));
    return points;
}

double lengthOf (const std::vector<Vec>& points) noexcept
{
    double total = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        total += std::hypot (points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return total;
}

void append (std::vector<Vec>& curve, const std::vector<Vec>& piece)
{
    curve.insert (curve.end(), piece.begin() + (curve.empty() ? 0 : 1), piece.end());
}

/** One third of the figure: orbit k from its tip, the arc, and the next orbit up to its tip. */
void appendThird (std::vector<Vec>& curve, int k)
{
    const int next = (k + 1) % 3;
    const double leave = orbitEndDegrees[k] * std::numbers::pi / 180.0;
    const auto orbit = sampled ([k, leave] (double u) { return orbitPoint (k, leave * u); });
    const auto approach = sampled ([next] (double u) { return orbitPoint (next, -mergeBeforeTipRadians * (1.0 - u)); });

    const Vec p0 = orbitPoint (k, leave), d0 = orbitDirection (k, leave);
    const Vec p1 = orbitPoint (next, -mergeBeforeTipRadians), d1 = orbitDirection (next, -mergeBeforeTipRadians);
    const auto arc = [&] (double scale)
    {
        return sampled (
            [&] (double u) {
                return hermite (p0, { d0.x * scale, d0.y * scale }, p1, { d1.x * scale, d1.y * scale }, u);
            });
    };

    // The arc's tangent length is chosen so that the third has its share of the length.
    const double wanted = figureLength / 3.0 - lengthOf (orbit) - lengthOf (approach);
    double low = 0.0, high = 20.0;
    for (int step = 0; step < bisectionSteps; ++step)
    {
        const double middle = 0.5 * (low + high);
        (lengthOf (arc (middle)) < wanted ? low : high) = middle;
    }

    append (curve, orbit);
    append (curve, arc (0.5 * (low + high)));
    append (curve, approach);
}

std::array<VectorMotionPoint, atomFigurePointCount> buildAtomFigure()
{
    std::vector<Vec> curve;
    for (int k = 0; k < 3; ++k)
        appendThird (curve, k);

    std::vector<double> distance (curve.size(), 0.0);
    for (size_t i = 1; i < curve.size(); ++i)
        distance[i] = distance[i - 1] + std::hypot (curve[i].x - curve[i - 1].x, curve[i].y - curve[i - 1].y);

    std::array<VectorMotionPoint, atomFigurePointCount> figure{};
    size_t c = 0;
    for (int i = 0; i < atomFigurePointCount; ++i)
    {
        const double s = distance.back() * i / atomFigurePointCount;
        while (c + 2 < curve.size() && distance[c + 1] < s)
            ++c;
        const double span = distance[c + 1] - distance[c];
        const double f = span > 0.0 ? (s - distance[c]) / span : 0.0;
        figure[(size_t) i] = { (float) (curve[c].x + (curve[c + 1].x - curve[c].x) * f),
                               (float) (curve[c].y + (curve[c + 1].y - curve[c].y) * f) };
    }
    return figure;
}

} // namespace

const std::array<VectorMotionPoint, atomFigurePointCount>& atomFigure() noexcept
{
    // Built by the first caller (some 100 M instructions, with allocation);
    // every later call only tests the guard. The vector motion player asks
    // for it while it is prepared, so the audio thread never builds it.
    static const std::array<VectorMotionPoint, atomFigurePointCount> table = buildAtomFigure();
    return table;
}

} // namespace velmor
