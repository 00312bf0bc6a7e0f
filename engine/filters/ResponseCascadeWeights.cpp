#include "engine/filters/ResponseCascadeWeights.h"

#include <algorithm>
#include <cmath>

// The cascade's level law is a piecewise cubic in dB over resonance, ten
// segments of 0.1 per order and family group. Six rows are measured; the
// other 54 follow from them by the rule below, evaluated at compile time so
// that the table is the same on every build:
//
// - Low- and high-pass, order n: segment 0 is the measured first-order row
//   scaled by 2n - 1 (the band-pass rows show the same 1 : 3 : 5 growth of the
//   low-resonance curve with the order). Segment 9 is measured for orders 1
//   and 3; order 2 takes the blend of those two rows that lies at -20.4 dB at
//   resonance 0.9. Segments 1 to 8 cut one cubic that runs from the end of
//   segment 0 to the start of segment 9 with the slopes of both.
// - Band-pass, order n: segment 0 is measured; from resonance 0.2 on the curve
//   is its level at resonance 0 plus 2 (2n - 1) times the first-order
//   low-pass curve (the measured rows are that to four digits), and segment 1
//   joins the measured row's end to it.
//
// Every segment is a cubic Hermite piece between knots (value and slope), so
// the value at t = 0.1 is the next row's c3 and the slope carries on.

namespace velmor
{
namespace
{

constexpr double segmentWidth = 0.1;
constexpr int segments = responseCascadeWeightSegments;
constexpr double orderTwoLevelAt09Db = -20.4;

using Row = ResponseCascadeWeightRow;

// The measured rows.
constexpr Row lowPass1Segment0{ 6.757849107, -3.435219643, -0.5748739387, -1.311193751e-06 };
constexpr Row lowPass1Segment9{ 1.709619936, 4.454369074, -13.43877586, -4.702389353 };
constexpr Row bandPass1Segment0{ 13.5165161, -6.870696669, -1.149719792, 5.999998894 };
constexpr Row bandPass2Segment0{ 40.55030261, -20.61232311, -3.44913084, 11.99999623 };
constexpr Row bandPass3Segment0{ 67.58447865, -34.35406547, -5.748524407, 19.99999256 };
constexpr Row lowPass3Segment9{ 392.9669568, -295.0145473, -115.2613105, -33.9167431 };

/** A curve's value and slope (dB per unit of resonance) at one point. */
struct Knot
{
    double value;
    double slope;
};

using Knots = std::array<Knot, segments + 1>; // at resonance 0, 0.1, ..., 1
using Curve = std::array<Row, segments>;

constexpr Knot evaluate (const Row& c, double t)
{
    return { ((c[0] * t + c[1]) * t + c[2]) * t + c[3], (3.0 * c[0] * t + 2.0 * c[1]) * t + c[2] };
}

/** The cubic over [0, width] with the given knots at both ends. */
constexpr Row hermite (Knot a, Knot b, double width)
{
    const double meanSlope = (b.value - a.value) / width;
    return { (a.slope + b.slope - 2.0 * meanSlope) / (width * width),
             (3.0 * meanSlope - 2.0 * a.slope - b.slope) / width,
             a.slope,
             a.value };
}

constexpr Row scaled (const Row& c, double factor)
{
    return { c[0] * factor, c[1] * factor, c[2] * factor, c[3] * factor };
}

constexpr Row blend (const Row& a, const Row& b, double w)
{
    return { a[0] + (b[0] - a[0]) * w, a[1] + (b[1] - a[1]) * w, a[2] + (b[2] - a[2]) * w, a[3] + (b[3] - a[3]) * w };
}

constexpr Curve curveThrough (const Knots& knots)
{
    Curve curve{};
    for (int s = 0; s < segments; ++s)
        curve[static_cast<std::size_t> (s)] =
            hermite (knots[static_cast<std::size_t> (s)], knots[static_cast<std::size_t> (s) + 1], segmentWidth);
    return curve;
}

/** Knots of a curve whose first and last segments are given; the knots
    between come from one cubic joining the two. */
constexpr Knots knotsBetween (const Row& first, const Row& last)
{
    Knots knots{};
    knots[0] = evaluate (first, 0.0);
    knots[1] = evaluate (first, segmentWidth);
    knots[segments - 1] = evaluate (last, 0.0);
    knots[segments] = evaluate (last, segmentWidth);
    const double spanWidth = (segments - 2) * segmentWidth;
    const Row span = hermite (knots[1], knots[segments - 1], spanWidth);
    for (int j = 2; j < segments - 1; ++j)
        knots[static_cast<std::size_t> (j)] = evaluate (span, (j - 1) * segmentWidth);
    return knots;
}

constexpr Row lowPassLastSegment (int order)
{
    if (order == 1)
        return lowPass1Segment9;
    if (order == 3)
        return lowPass3Segment9;
    const double w = (orderTwoLevelAt09Db - lowPass1Segment9[3]) / (lowPass3Segment9[3] - lowPass1Segment9[3]);
    return blend (lowPass1Segment9, lowPass3Segment9, w);
}

constexpr Curve lowPassCurve (int order)
{
    const Row first = order == 1 ? lowPass1Segment0 : scaled (lowPass1Segment0, 2.0 * order - 1.0);
    const Row last = lowPassLastSegment (order);
    Curve curve = curveThrough (knotsBetween (first, last));
    curve[0] = first; // the given rows stand as they are
    curve[segments - 1] = last;
    return curve;
}

constexpr Curve bandPassCurve (int order, const Row& first)
{
    const Knots lowPass1 = knotsBetween (lowPass1Segment0, lowPass1Segment9);
    const double factor = 2.0 * (2.0 * order - 1.0);
    const double levelDb = first[3];
    Knots knots{};
    knots[0] = evaluate (first, 0.0);
    knots[1] = evaluate (first, segmentWidth);
    for (int j = 2; j <= segments; ++j)
    {
        const Knot& k = lowPass1[static_cast<std::size_t> (j)];
        knots[static_cast<std::size_t> (j)] = { levelDb + factor * k.value, factor * k.slope };
    }
    Curve curve = curveThrough (knots);
    curve[0] = first;
    return curve;
}

constexpr std::array<Row, responseCascadeWeightRowCount> buildRows()
{
    std::array<Row, responseCascadeWeightRowCount> rows{};
    const std::array<Row, 3> bandPassFirst{ bandPass1Segment0, bandPass2Segment0, bandPass3Segment0 };
    for (int order = 1; order <= 3; ++order)
    {
        const auto base = static_cast<std::size_t> (20 * (order - 1));
        const Curve lowPass = lowPassCurve (order);
        const Curve bandPass = bandPassCurve (order, bandPassFirst[static_cast<std::size_t> (order - 1)]);
        for (std::size_t s = 0; s < static_cast<std::size_t> (segments); ++s)
        {
            rows[base + s] = lowPass[s];
            rows[base + 10 + s] = bandPass[s];
        }
    }
    return rows;
}

constexpr std::array<Row, responseCascadeWeightRowCount> weightRows = buildRows();

} // namespace

const std::array<ResponseCascadeWeightRow, responseCascadeWeightRowCount>& responseCascadeWeightRows() noexcept
{
    return weightRows;
}

double responseCascadeWeight (double resonance, int order, int family) noexcept
{
    if (family == static_cast<int> (ResponseCascadeFamily::peak) ||
        family == static_cast<int> (ResponseCascadeFamily::notch))
        return 0.0;
    const double x = std::isnan (resonance) ? 0.0 : std::clamp (resonance, 0.0, 1.0);
    const int segment = std::min (static_cast<int> (10.0 * x), segments - 1);
    const double t = x - segmentWidth * segment;
    const int clampedOrder = std::clamp (order, 1, 3);
    const int row =
        20 * (clampedOrder - 1) + (family == static_cast<int> (ResponseCascadeFamily::bandPass) ? 10 : 0) + segment;
    const auto& c = weightRows[static_cast<std::size_t> (row)];
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

} // namespace velmor
