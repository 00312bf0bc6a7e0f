/*
 * Checks the drive curves as plain functions of input, drive in dB and circuit number: circuits 1
 * to 4 against closed forms, circuits 5 to 7 against a stored table. The table tests go two ways,
 * reading stored values through row and driveTableInput and calling driveCircuitShape, so a wrong
 * table and a wrong lookup can be told apart. Further tests cover the gain that makes up for the
 * drive and the sine fold, which has a lower drive limit than the circuits. Limits, non-finite
 * input and inputs past the grid are checked as well.
 */
#include "fx/algorithms/DriveCircuits.h"
#include "fx/algorithms/DriveCircuitTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace
{

using namespace velmor;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The listed values are rounded to four decimals, so they can be off by half a unit in the last
// place, 0.00005.
constexpr float kFourDecimals = 0.5e-4f;

// Stored curve of a table circuit, 5 to 7. Rows lie 6 dB apart from 0 dB, so r = 4 is 24 dB and r
// = 8 is 48 dB. Neither index is range-checked here; callers keep to the table.
const DriveCircuitRow& row (int circuit, int r)
{
    return driveCircuitTable()[static_cast<std::size_t> (circuit - kDriveTableFirstCircuit)]
                              [static_cast<std::size_t> (r)];
}

// ---------------------------------------------------------------------------
// The generated table

struct TellingValue
{
    int circuit;
    float driveDb;
    float x;
    float value;
};

std::string label (const TellingValue& v)
{
    return "circuit " + std::to_string (v.circuit) + " at " + std::to_string (v.driveDb) +
           " dB, x = " + std::to_string (v.x);
}

// Flattens the rows into one test case for each value, 9 x 6 = 54, and adds one more at x = 2.25.
std::vector<TellingValue> tellingValues()
{
    struct Row
    {
        int circuit;
        float driveDb;
        float values[6]; // at x = -4, -1, -0.25, 0.25, 1, 4
    };
    const Row rows[] = {
        { 5, 0.0f, { -2.5818f, -1.4726f, -0.4118f, 0.4046f, 1.2440f, 2.5061f } },
        { 5, 24.0f, { -1.7386f, -1.7357f, -2.6040f, 2.5056f, 2.6871f, 2.6890f } },
        { 5, 48.0f, { -1.8946f, -1.8725f, -1.5583f, 2.9406f, 2.5124f, 2.5310f } },
        { 6, 0.0f, { -2.4924f, -2.5047f, -1.1183f, 0.3121f, 1.2397f, 1.2230f } },
        { 6, 24.0f, { -2.3437f, -1.7850f, -2.3989f, 1.4452f, 1.4526f, 2.1135f } },
        { 6, 48.0f, { -1.9185f, -1.9136f, -1.9720f, 1.9082f, 1.9136f, 1.9171f } },
        { 7, 0.0f, { -2.7882f, -0.7336f, -0.4606f, 0.4601f, 0.7336f, 2.7882f } },
        { 7, 24.0f, { -2.9769f, -2.9784f, -2.7668f, 2.7600f, 2.9784f, 2.9768f } },
        { 7, 48.0f, { -2.9757f, -2.9539f, -3.0198f, 2.9710f, 2.9537f, 2.9755f } },
    };
    // Must keep the order of the values in Row, since the loop pairs the two by index.
    constexpr float inputs[] = { -4.0f, -1.0f, -0.25f, 0.25f, 1.0f, 4.0f };
    std::vector<TellingValue> values;
    for (const auto& r : rows)
        for (int i = 0; i < 6; ++i)
            values.push_back ({ r.circuit, r.driveDb, inputs[i], r.values[i] });
    values.push_back ({ 7, 0.0f, 2.25f, 0.4529f }); // "Bark" folds: below its 0.7336 at x = 1
    return values;
}

class DriveCircuitTellingValues : public ::testing::TestWithParam<TellingValue>
{
};

TEST_P (DriveCircuitTellingValues, HitsTheValueToFourDecimals)
{
    const auto& v = GetParam();
    // The listed drives are 0, 24 and 48 dB, which all fall on a row, and the inputs fall on grid
    // points, so the lookup has nothing to blend.
    EXPECT_NEAR (driveCircuitShape (v.x, v.driveDb, v.circuit), v.value, kFourDecimals) << label (v);

    // The value sits on a grid point of its row: the table itself holds it.
    const int point =
        static_cast<int> (std::lround (std::copysign (std::sqrt (std::fabs (v.x) / 4.0f), v.x) * 1024.0f + 1024.0f));
    // Confirms that the index worked out above inverts the grid exactly; otherwise the next check
    // would read a neighbour. For x = 2.25 the root of 2.25 / 4 is 0.75, so the point is 1024 +
    // 768 = 1792.
    ASSERT_EQ (driveTableInput (point), v.x);
    EXPECT_NEAR (
        row (v.circuit, static_cast<int> (v.driveDb / 6.0f))[static_cast<std::size_t> (point)], v.value, kFourDecimals)
        << label (v);
}

INSTANTIATE_TEST_SUITE_P (Table, DriveCircuitTellingValues, ::testing::ValuesIn (tellingValues()));

TEST (DriveCircuitTable, GridRunsFromMinusFourToFourDenseNearZero)
{
    // The input at point j is 4 u |u| with u = (j - 1024) / 1024. Point 1280 has u = 0.25 and
    // gives 0.25, point 1536 has u = 0.5 and gives 1. Next to the centre the step is 4 / 1024^2 =
    // 3.8e-6, at the ends about 0.008.
    EXPECT_EQ (driveTableInput (0), -4.0f);
    EXPECT_EQ (driveTableInput (1024), 0.0f);
    EXPECT_EQ (driveTableInput (1280), 0.25f);
    EXPECT_EQ (driveTableInput (1536), 1.0f);
    EXPECT_EQ (driveTableInput (2048), 4.0f);
    EXPECT_LT (driveTableInput (1025), 4.0e-6f);
}

TEST (DriveCircuitTable, CentreIsExactlyZeroAndEveryValueInRange)
{
    for (int c = 5; c <= 7; ++c)
        for (int r = 0; r < kDriveTableRowCount; ++r)
        {
            const auto& values = row (c, r);
            // Exact, with no tolerance, so that silence stays silent at any drive.
            EXPECT_EQ (values[kDriveTableCentrePoint], 0.0f) << c << " row " << r;
            for (const float v : values)
            {
                ASSERT_TRUE (std::isfinite (v));
                // One pair of bounds for all three circuits and all rows; the positive side
                // reaches further than the negative one.
                ASSERT_GE (v, -3.1051f) << c << " row " << r;
                ASSERT_LE (v, 3.3008f) << c << " row " << r;
            }
        }
}

TEST (DriveCircuitTable, BarkIsOddWithinTheStatedMargin)
{
    float largest = 0.0f;
    for (int r = 0; r < kDriveTableRowCount; ++r)
        for (int j = 0; j <= kDriveTableCentrePoint; ++j)
        {
            const auto& values = row (7, r);
            // For an odd curve the values at equal distance from the centre cancel, so the sum is
            // the error. At 48 dB and x = 0.25, for example, 2.9710 - 3.0198 leaves -0.049.
            largest = std::max (largest,
                                std::fabs (values[static_cast<std::size_t> (kDriveTableCentrePoint + j)] +
                                           values[static_cast<std::size_t> (kDriveTableCentrePoint - j)]));
        }
    EXPECT_LE (largest, 0.0623f);
    // The lower bound matters too: a table built by mirroring one half would give 0 and fail here.
    EXPECT_GT (largest, 0.01f) << "nearly odd, not exactly";
}

/** The largest and smallest value of a row's positive and negative halves. */
struct HalfExtremes
{
    float positivePeak = 0.0f, negativePeak = 0.0f;
};

HalfExtremes extremes (const DriveCircuitRow& values)
{
    // The positive half includes the centre point, whose value is 0, and the negative half stops
    // just before it.
    const auto positive = std::max_element (values.begin() + kDriveTableCentrePoint, values.end());
    const auto negative = std::min_element (values.begin(), values.begin() + kDriveTableCentrePoint);
    return { *positive, *negative };
}

TEST (DriveCircuitTable, ValveSaturatesAsymmetrically)
{
    for (int r = 4; r < kDriveTableRowCount; ++r) // from 24 dB on the curve has settled by x = 1
    {
        const auto& values = row (5, r);
        // Points 1536 and 512 are x = 1 and x = -1, points 2048 and 0 the ends at 4 and -4. In the
        // 48 dB row the pairs are 2.5124 and 2.5310, and -1.8725 and -1.8946, so the curve is flat
        // in between.
        const float plateauPositive = values[1536], plateauNegative = values[512];
        EXPECT_NEAR (values[2048], plateauPositive, 0.05f) << "row " << r;
        EXPECT_NEAR (values[0], plateauNegative, 0.05f) << "row " << r;
        EXPECT_GT (plateauPositive, 2.4f) << "row " << r;
        EXPECT_LT (-plateauNegative, plateauPositive - 0.5f) << "the negative side settles lower, row " << r;
    }
}

TEST (DriveCircuitTable, BendPairFoldsBackTowardsTheGridEnds)
{
    for (int r = 0; r < kDriveTableRowCount; ++r)
    {
        const auto& values = row (6, r);
        const auto e = extremes (values);
        // The peak lies inside the grid, at least 0.1 beyond the value at the end. A curve that
        // merely saturates would have its extreme at or near the end and fail.
        EXPECT_GT (e.positivePeak, values.back() + 0.1f) << "row " << r;
        EXPECT_LT (e.negativePeak, values.front() - 0.1f) << "row " << r;
        // In an odd curve the two extremes would add up to 0.
        EXPECT_GT (std::fabs (e.positivePeak + e.negativePeak), 0.15f) << "asymmetric, row " << r;
    }
}

// ---------------------------------------------------------------------------
// The closed forms and the lookup

TEST (DriveCircuitShape, ClosedFormsAtChosenPoints)
{
    // The input after the drive gain, in double precision: 0.5 at 12 dB becomes 1.99.
    const auto drive = [] (double x, double db) { return x * std::pow (10.0, db / 20.0); };
    struct Case
    {
        int circuit;
        float x, driveDb;
        double expected;
    };
    // The terms below are the driven input times the scale of each circuit. Here 1.99 x 0.3085 =
    // 0.614, and 3.581 x 0.614 / 1.614 gives about 1.36.
    const double rounded = 0.3085438 * drive (0.5, 12.0);
    const double broadLow = 0.19948363 * drive (1.0, 6.0);
    // Far past the knee, at -7.94. Its case uses the form with 1/r, equal to the other one, and
    // the minus sign keeps the base positive, because a negative base with a fractional exponent
    // gives NaN.
    const double broadHigh = 0.19948363 * drive (-10.0, 12.0);
    // This term is 0.40, below 1, so the cubic applies as written. The case at x = 40 reaches
    // 7.98, and beyond 1 the curve stays at its top, 1 - 1/3 = 2/3 of the scale.
    const double cubic = 0.099936284 * drive (2.0, 6.0);
    const double exponential = drive (-0.7, 18.0);
    const Case cases[] = {
        { 1, 0.5f, 12.0f, 3.5809205 * rounded / (1.0 + rounded) },
        { 2, 1.0f, 6.0f, 2.9923348 * broadLow / std::pow (1.0 + std::pow (broadLow, 8.300921), 1.0 / 8.300921) },
        { 2, -10.0f, 12.0f, -2.9923348 / std::pow (1.0 + std::pow (-1.0 / broadHigh, 8.300921), 1.0 / 8.300921) },
        { 3, 2.0f, 6.0f, (cubic - cubic * cubic * cubic / 3.0) * 3.7740178 },
        { 3, 40.0f, 6.0f, 2.0 / 3.0 * 3.7740178 },
        { 4, -0.7f, 18.0f, -3.0110228 * (1.0 - std::exp (-0.45866755 * -exponential)) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (driveCircuitShape (c.x, c.driveDb, c.circuit), c.expected, 2.0e-6 * std::fabs (c.expected))
            << "circuit " << c.circuit << " x " << c.x;
}

TEST (DriveCircuitShape, BroadClipFollowsItsKneeAcrossTheWholeInputRange)
{
    // Both sides of the knee's turn at 0.19948363 x = 1, its flat ends and
    // inputs far past it, against the power form in double precision.
    for (int k = -4000; k <= 4000; ++k)
    {
        // Spreads the points evenly on a log scale on both sides: k = 0 gives 0, k = 1000 gives 9
        // and k = 4000 gives 9999. The knee's turn, at x = 5.01, falls near k = 779.
        const double x = std::copysign (std::pow (10.0, std::fabs (k) / 1000.0) - 1.0, static_cast<double> (k));
        // Rounded to float first, because that is the value the function receives; otherwise the
        // rounding of x would count as an error of the curve.
        const double r = 0.19948363 * static_cast<double> (static_cast<float> (x));
        const double a = std::fabs (r);
        const double knee = a / std::pow (1.0 + std::pow (a, 8.300921), 1.0 / 8.300921);
        const double expected = std::copysign (2.9923348 * knee, r);
        // The small absolute part covers x = 0, where a purely relative tolerance would be zero.
        EXPECT_NEAR (
            driveCircuitShape (static_cast<float> (x), 0.0f, 2), expected, 1.0e-6 * std::fabs (expected) + 1.0e-12)
            << "x " << x;
    }
}

TEST (DriveCircuitShape, CubicNeverExceedsItsCeiling)
{
    // The ceiling is 2/3 x 3.7740178 = 2.5160119. An unlimited cubic would turn over past its top
    // and grow without bound with the other sign, which the sweep up to two million would show.
    // The second check makes sure that the top is reached.
    float largest = 0.0f;
    for (float db = 0.0f; db <= 48.0f; db += 3.0f)
        for (float magnitude = 1.0e-3f; magnitude <= 2.0e6f; magnitude *= 1.05f)
            for (const float x : { magnitude, -magnitude })
                largest = std::max (largest, std::fabs (driveCircuitShape (x, db, 3)));
    EXPECT_LE (largest, 2.5160119f);
    EXPECT_GT (largest, 2.516f);
}

TEST (DriveCircuitShape, ZeroInputGivesZeroAndNonFiniteInputGivesZero)
{
    // 17 dB lies between two table rows, so the blended lookup is covered along with the rows
    // themselves.
    for (int c = 1; c <= 7; ++c)
        for (const float db : { 0.0f, 17.0f, 48.0f })
        {
            EXPECT_EQ (driveCircuitShape (0.0f, db, c), 0.0f) << c;
            for (const float bad : { kNaN, kInfinity, -kInfinity })
                EXPECT_EQ (driveCircuitShape (bad, db, c), 0.0f) << c;
        }
}

TEST (DriveCircuitShape, OutOfRangeCircuitsAndDrivesAreClamped)
{
    for (const float x : { -3.7f, -0.6f, 0.01f, 0.3f, 2.9f })
        for (const float db : { 0.0f, 9.0f, 33.0f })
        {
            // Exact matches, because the circuit and the drive are limited before the curve is
            // evaluated: numbers below 1 act as 1, and numbers above 7 as 7.
            EXPECT_EQ (driveCircuitShape (x, db, 0), driveCircuitShape (x, db, 1)) << x;
            EXPECT_EQ (driveCircuitShape (x, db, -3), driveCircuitShape (x, db, 1)) << x;
            EXPECT_EQ (driveCircuitShape (x, db, 9), driveCircuitShape (x, db, 7)) << x;
            for (int c = 1; c <= 7; ++c)
            {
                EXPECT_EQ (driveCircuitShape (x, 60.0f, c), driveCircuitShape (x, 48.0f, c)) << c;
                // A NaN drive compares false with both limits, so a plain range check could let it
                // through; it has to act as 0 dB.
                EXPECT_EQ (driveCircuitShape (x, kNaN, c), driveCircuitShape (x, 0.0f, c)) << c;
                EXPECT_EQ (driveCircuitShape (x, -5.0f, c), driveCircuitShape (x, 0.0f, c)) << c;
            }
        }
}

TEST (DriveCircuitShape, TableCircuitsHoldTheirEndBeyondFour)
{
    for (int c = 5; c <= 7; ++c)
        for (const float db : { 0.0f, 21.0f, 48.0f })
        {
            // The grid ends at 4 and -4, and beyond it the end value is held rather than
            // extrapolated. The drive of 21 dB checks this between two rows as well.
            EXPECT_EQ (driveCircuitShape (5.0f, db, c), driveCircuitShape (4.0f, db, c)) << c;
            EXPECT_EQ (driveCircuitShape (-1.0e5f, db, c), driveCircuitShape (-4.0f, db, c)) << c;
        }
}

TEST (DriveCircuitShape, FullDriveReadsTheLastRowAlone)
{
    // 48 dB is row 8, the last one, so there is no row above to blend with and the stored value
    // must come back unchanged. Points 3 and 2048 lie near and on the ends of the grid, where a
    // lookup could also step outside.
    for (int c = 5; c <= 7; ++c)
        for (const int point : { 3, 700, 1025, 1300, 2047, 2048 })
            EXPECT_EQ (driveCircuitShape (driveTableInput (point), 48.0f, c),
                       row (c, 8)[static_cast<std::size_t> (point)])
                << c << " at point " << point;
}

TEST (DriveCircuitShape, TableLookupInterpolatesAlongPointsAndRows)
{
    // Halfway between two grid points and between the 12 and 18 dB rows.
    const int point = 1300;
    const float x = 0.5f * (driveTableInput (point) + driveTableInput (point + 1));
    const auto& r2 = row (6, 2);
    const auto& r3 = row (6, 3);
    // The expected result is the mean of four stored values, two points in each of two rows.
    const float lower = 0.5f * (r2[point] + r2[point + 1]);
    const float upper = 0.5f * (r3[point] + r3[point + 1]);
    EXPECT_NEAR (driveCircuitShape (x, 15.0f, 6), 0.5f * (lower + upper), 1.0e-5f);
}

// ---------------------------------------------------------------------------
// Compensation

TEST (DriveCircuitCompensation, OffIsExactlyUnity)
{
    // Includes circuit numbers and drives outside the valid range and a NaN drive: when switched
    // off, none of them may affect the gain.
    for (int c = -1; c <= 9; ++c)
        for (const float db : { 0.0f, 13.7f, 48.0f, 70.0f, kNaN })
            EXPECT_EQ (driveCircuitCompensationGain (db, c, false), 1.0f) << c;
}

TEST (DriveCircuitCompensation, LooksUpAndBlendsTheTable)
{
    // Blending is done in dB and converted afterwards. Between -16.3326 and -16.6517 dB, averaging
    // the gains instead would be off by about 2.5e-5, well over the tolerance of 1e-6.
    const auto gain = [] (double db) { return std::pow (10.0, db / 20.0); };
    struct Case
    {
        int circuit;
        float driveDb;
        double expectedDb;
    };
    const Case cases[] = {
        { 1, 0.0f, -5.5306 },   { 1, 45.0f, 0.5 * (-16.3326 - 16.6517) }, { 3, 36.0f, -13.4187 },
        { 5, 0.0f, -9.0601 },   { 6, 27.0f, 0.5 * (-12.9420 - 13.0469) }, { 7, 48.0f, -15.6131 },
        { 0, 6.0f, -8.6625 },   // circuit 0 acts as "Rounded"
        { 9, 12.0f, -12.2935 }, // circuit 9 as "Bark"
        { 2, 60.0f, -15.5983 }, // drives above 48 dB as 48
        { 4, kNaN, -7.8016 },   // a NaN drive as 0 dB
    };
    for (const auto& c : cases)
        EXPECT_NEAR (driveCircuitCompensationGain (c.driveDb, c.circuit, true), gain (c.expectedDb), 1.0e-6)
            << "circuit " << c.circuit << " at " << c.driveDb;
    // The first table entry again, as a plain factor: -5.5306 dB is 0.529.
    EXPECT_NEAR (driveCircuitCompensationGain (0.0f, 1, true), 0.529f, 5.0e-4f);
}

// ---------------------------------------------------------------------------
// The sine fold

TEST (SineFold, ClosedFormAndSmallSignalGain)
{
    for (const float db : { 0.0f, 12.0f, 30.0f })
    {
        const double g = std::pow (10.0, db / 20.0);
        for (const float x : { -2.0f, 0.3f, 5.0f })
        {
            // The drive g goes into the sine as g^1.25 and the output is scaled by g^-0.25, so
            // more drive adds folds while the peak falls. The arcsine of the same sine turns the
            // curve into a triangle.
            const double s = std::sin (0.1 * std::pow (g, 1.25) * x);
            EXPECT_NEAR (sineFoldShape (x, db, false), 10.0 * std::pow (g, -0.25) * s, 1.0e-5) << db << " " << x;
            EXPECT_NEAR (sineFoldShape (x, db, true), 10.0 * std::pow (g, -0.25) * std::asin (s), 1.0e-5)
                << db << " " << x;
        }
        // For small inputs the sine equals its argument, so the factors multiply to 10 x 0.1 x
        // g^(1.25 - 0.25) = g, the plain drive gain.
        EXPECT_NEAR (sineFoldShape (1.0e-4f, db, false), 1.0e-4 * g, 1.0e-9 * g) << db;
    }
}

TEST (SineFold, TriangleStaysWithinItsPeakAndFoldsLinearly)
{
    for (const float db : { 0.0f, 18.0f, 36.0f })
    {
        const double g = std::pow (10.0, db / 20.0);
        // The arcsine is at most pi/2, which sets the peak of the triangle: 15.7 at 0 dB, and less
        // with more drive.
        const double peak = 10.0 * std::pow (g, -0.25) * std::numbers::pi / 2.0;
        float largest = 0.0f;
        for (float x = -1000.0f; x <= 1000.0f; x += 0.37f)
            largest = std::max (largest, std::fabs (sineFoldShape (x, db, true)));
        EXPECT_LE (largest, peak * (1.0 + 1.0e-6)) << db;
        EXPECT_GT (largest, peak * 0.95) << db;

        // A quarter period reaches the peak, half a period folds back to 0.
        const double quarter = std::numbers::pi / 2.0 / (0.1 * std::pow (g, 1.25));
        EXPECT_NEAR (sineFoldShape (static_cast<float> (quarter), db, true), peak, 1.0e-3 * peak) << db;
        EXPECT_NEAR (sineFoldShape (static_cast<float> (2.0 * quarter), db, true), 0.0, 1.0e-3 * peak) << db;
        // Halfway down the falling side the triangle is at exactly half its peak, where a sine
        // would still be at 0.707. This tells the straight fold from a rounded one.
        EXPECT_NEAR (sineFoldShape (static_cast<float> (1.5 * quarter), db, true), 0.5 * peak, 1.0e-3 * peak) << db;
    }
}

TEST (SineFold, DriveLimitsAndNonFiniteValues)
{
    for (const float x : { -3.0f, 0.2f, 17.0f })
        for (const bool triangle : { false, true })
        {
            // The fold limits its drive at 36 dB, not at 48 dB like the circuits.
            EXPECT_EQ (sineFoldShape (x, 40.0f, triangle), sineFoldShape (x, 36.0f, triangle));
            EXPECT_EQ (sineFoldShape (x, -6.0f, triangle), sineFoldShape (x, 0.0f, triangle));
            EXPECT_EQ (sineFoldShape (x, kNaN, triangle), sineFoldShape (x, 0.0f, triangle));
        }
    // The sine of an infinite argument is NaN, so such inputs have to be caught before the
    // formula.
    for (const float bad : { kNaN, kInfinity, -kInfinity })
        EXPECT_EQ (sineFoldShape (bad, 12.0f, true), 0.0f);
}

} // namespace
