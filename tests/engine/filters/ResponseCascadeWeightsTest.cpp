/*
 * Checks a table of cubic segments and the lookup that turns resonance, order and family into a
 * level in dB. The table holds six curves of ten rows, each row covering 0.1 of resonance. Curves
 * alternate between low-pass and band-pass as the order rises from 1 to 3, so band-pass of order 2
 * starts at row 30; high-pass shares the low-pass curves. Some tests read the rows directly,
 * others go through responseCascadeWeight and compare it with them.
 */
#include "engine/filters/ResponseCascadeWeights.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

// The response cascade's level law: the six measured rows stand as measured,
// every segment joins the next one (value and slope), and the levels the
// law is there for hold.

namespace
{

using velmor::responseCascadeWeight;
using velmor::responseCascadeWeightRows;
using Row = velmor::ResponseCascadeWeightRow;

constexpr int lp = static_cast<int> (velmor::ResponseCascadeFamily::lowPass);
constexpr int hp = static_cast<int> (velmor::ResponseCascadeFamily::highPass);
constexpr int bp = static_cast<int> (velmor::ResponseCascadeFamily::bandPass);
constexpr int peak = static_cast<int> (velmor::ResponseCascadeFamily::peak);
constexpr int notch = static_cast<int> (velmor::ResponseCascadeFamily::notch);

// t is the distance from the segment's start, 0 to 0.1, not the resonance itself. At t = 0 this
// leaves c[3], so c[3] is the segment's starting level and c[2] its starting slope.
double valueAt (const Row& c, double t)
{
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

double slopeAt (const Row& c, double t)
{
    return (3.0 * c[0] * t + 2.0 * c[1]) * t + c[2];
}

struct MeasuredRow
{
    int row;
    Row coefficients;
};

TEST (ResponseCascadeWeights, TheMeasuredRowsStandAsMeasured)
{
    const MeasuredRow measured[]{
        { 0, { 6.757849107, -3.435219643, -0.5748739387, -1.311193751e-06 } },
        { 9, { 1.709619936, 4.454369074, -13.43877586, -4.702389353 } },
        { 10, { 13.5165161, -6.870696669, -1.149719792, 5.999998894 } },
        { 30, { 40.55030261, -20.61232311, -3.44913084, 11.99999623 } },
        { 50, { 67.58447865, -34.35406547, -5.748524407, 19.99999256 } },
        { 49, { 392.9669568, -295.0145473, -115.2613105, -33.9167431 } },
    };
    // Exact equality is intended: any change to a stored digit of these rows must fail here,
    // however small its effect on the level.
    for (const auto& m : measured)
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ (responseCascadeWeightRows()[static_cast<std::size_t> (m.row)][i], m.coefficients[i])
                << "row " << m.row << " c" << i;
}

TEST (ResponseCascadeWeights, EachSegmentEndsWhereTheNextBeginsWithTheSameSlope)
{
    const auto& rows = responseCascadeWeightRows();
    // The inner loop stops at segment 8, because the row after segment 9 belongs to another curve.
    // Row 9 ends near -6 dB while row 10 starts at +6 dB.
    for (int curve = 0; curve < 6; ++curve)
        for (int s = 0; s + 1 < 10; ++s)
        {
            const auto& here = rows[static_cast<std::size_t> (10 * curve + s)];
            const auto& next = rows[static_cast<std::size_t> (10 * curve + s + 1)];
            const std::string where = "curve " + std::to_string (curve) + " segment " + std::to_string (s);
            EXPECT_NEAR (valueAt (here, 0.1), next[3], 1.0e-9) << where;
            // The slope tolerance grows with the slope, since the coefficients are stored with
            // about ten digits: a slope of -115 is allowed an error of about 1.2e-4.
            EXPECT_NEAR (slopeAt (here, 0.1), next[2], 1.0e-6 * (1.0 + std::abs (next[2]))) << where;
        }
}

TEST (ResponseCascadeWeights, BandPassIsLiftedAtZeroResonanceByOrder)
{
    EXPECT_NEAR (responseCascadeWeight (0.0, 1, bp), 6.0, 1.0e-5);
    EXPECT_NEAR (responseCascadeWeight (0.0, 2, bp), 12.0, 1.0e-5);
    EXPECT_NEAR (responseCascadeWeight (0.0, 3, bp), 20.0, 1.0e-5);
}

TEST (ResponseCascadeWeights, LowAndHighPassAtStrongResonanceFollowTheOrder)
{
    const std::array<double, 3> expectedDb{ -4.7, -20.4, -33.9 };
    for (int order = 1; order <= 3; ++order)
    {
        // Resonance 0.9 is the start of segment 9, so order 1 reads c[3] of row 9, -4.702, and
        // order 3 that of row 49, -33.917.
        EXPECT_NEAR (responseCascadeWeight (0.9, order, lp), expectedDb[order - 1], 0.05) << "order " << order;
        EXPECT_EQ (responseCascadeWeight (0.9, order, hp), responseCascadeWeight (0.9, order, lp));
    }
}

TEST (ResponseCascadeWeights, FallsSteadilyWithResonanceForEveryOrderAndFamily)
{
    // A generated segment that overshoots would make the level rise again.
    for (const int family : { lp, bp })
        for (int order = 1; order <= 3; ++order)
        {
            double previous = responseCascadeWeight (0.0, order, family);
            // 200 steps put 20 points in each segment, enough to see a bump between two joints
            // that the joint checks cannot show.
            for (int step = 1; step <= 200; ++step)
            {
                const double w = responseCascadeWeight (step / 200.0, order, family);
                EXPECT_LE (w, previous + 1.0e-9) << "family " << family << " order " << order << " step " << step;
                previous = w;
            }
        }
}

TEST (ResponseCascadeWeights, ResonanceOneIsTheEndOfTheLastSegment)
{
    const auto& rows = responseCascadeWeightRows();
    // Resonance 1 must stay in segment 9 with t = 0.1. Counting on to a segment 10 would read the
    // next curve's first row, or run past the table for band-pass of order 3, whose last row is
    // 59.
    EXPECT_NEAR (responseCascadeWeight (1.0, 1, lp), valueAt (rows[9], 0.1), 1.0e-12);
    EXPECT_NEAR (responseCascadeWeight (1.0, 3, bp), valueAt (rows[59], 0.1), 1.0e-12);
}

// Pairs an input outside its range with the one inside it that must give the same weight.
struct ClampCase
{
    double resonance;
    int order;
    int family;
    double sameAsResonance;
    int sameAsOrder;
};

TEST (ResponseCascadeWeights, InputsOutsideTheirRangesAreClamped)
{
    // NaN resonance counts as 0; order 0 becomes 1 and order 9 becomes 3.
    const ClampCase cases[]{
        { -0.5, 2, lp, 0.0, 2 }, { 1.7, 2, lp, 1.0, 2 }, { 0.4, 0, lp, 0.4, 1 },
        { 0.4, 9, bp, 0.4, 3 },  { NAN, 1, bp, 0.0, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (responseCascadeWeight (c.resonance, c.order, c.family),
                   responseCascadeWeight (c.sameAsResonance, c.sameAsOrder, c.family))
            << "resonance " << c.resonance << " order " << c.order;
}

TEST (ResponseCascadeWeights, PeakAndNotchAreNotWeighted)
{
    for (const double r : { 0.0, 0.35, 1.0 })
        for (int order = 1; order <= 3; ++order)
        {
            // The weight is in dB, so 0 means a factor of 1.
            EXPECT_EQ (responseCascadeWeight (r, order, peak), 0.0);
            EXPECT_EQ (responseCascadeWeight (r, order, notch), 0.0);
        }
}

} // namespace
