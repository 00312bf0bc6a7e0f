/*
 * Pins the numeric results of the source shaping functions: the four-shape blend, the saturator
 * types and the gains of the vector corners. The functions are called with plain values, and the
 * saturator table is read through a const reference, so no test depends on another having run
 * first. Small case tables hold worked results with a label for the failure message, while loops
 * over types, levels and inputs check clamping, interpolation and finite output. The saturator
 * tests compare returned values both with written-down points and with the table's own rows.
 */
#include "engine/voice/SourceShaping.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace
{

using velmor::SaturatorTable;
using velmor::shapeSample;
using velmor::shapeSaturator;
using velmor::vectorCornerMixGains;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

//==============================================================================
// Four-shape blend

struct BlendCase
{
    const char* label;
    std::array<float, 4> weights;
    float amount;
    float input;
    float expected;
};

TEST (SourceShaping, FourShapeBlendFollowsTheWeightedShapes)
{
    // The array size must match the number of rows. A larger size would add zero-filled rows, and
    // those pass unnoticed: zero weights return the input, 0, which equals their expected 0.
    const std::array<BlendCase, 12> cases{ {
        { "cube at full amount", { 1, 0, 0, 0 }, 1.0f, 0.5f, 0.125f },
        { "cube uses the unclamped input in the difference", { 1, 0, 0, 0 }, 1.0f, 2.0f, 1.0f },
        { "half inversion cancels x", { 0, 0, 0, 1 }, 0.5f, 0.7f, 0.0f },
        { "half inversion cancels -1", { 0, 0, 0, 1 }, 0.5f, -1.0f, 0.0f },
        { "half inversion cancels 0.2", { 0, 0, 0, 1 }, 0.5f, 0.2f, 0.0f },
        { "soft cubic", { 0, 1, 0, 0 }, 1.0f, 0.5f, 0.6875f },
        { "driven soft cubic saturates at 1", { 0, 0, 1, 0 }, 1.0f, 0.6f, 1.0f },
        { "driven soft cubic below the knee",
          { 0, 0, 1, 0 },
          1.0f,
          0.25f,
          1.5f * 0.45f - 0.5f * 0.45f * 0.45f * 0.45f },
        { "amount 0 returns x", { 1, 0, 0, 0 }, 0.0f, 0.5f, 0.5f },
        { "negative amount returns x", { 1, 0, 0, 0 }, -1.0f, 0.5f, 0.5f },
        { "zero weights return x", { 0, 0, 0, 0 }, 1.0f, 3.0f, 3.0f },
        { "weights summing below 0 return x", { -1, 0, 0, 0 }, 1.0f, 0.3f, 0.3f },
    } };

    for (const auto& c : cases)
        EXPECT_NEAR (shapeSample (c.input, c.weights, c.amount), c.expected, 1.0e-6f) << c.label;
}

//==============================================================================
// Saturators

TEST (SourceShaping, RationalSaturatorAtAmountZeroPassesEveryInput)
{
    // Compared for exact equality, because amount 0 has to leave the signal untouched. The inputs
    // beyond 1 in size would also expose a clamp ahead of the curve.
    for (float x : { -7.0f, -1.5f, -0.25f, 0.0f, 0.6f, 1.0f, 3.5f })
        EXPECT_EQ (shapeSaturator (13, x, 0.0f), x) << x;
}

TEST (SourceShaping, RationalSaturatorAtFullAmountLimitsWithoutClampingTheInput)
{
    // Input 4 gives 4 / 3.97, about 1.0076. Had the input been clamped to 1 first, the result
    // would be 1, so the outer inputs prove that it is not.
    for (float x : { -4.0f, -0.5f, 0.5f, 1.0f, 4.0f })
        EXPECT_NEAR (shapeSaturator (13, x, 1.0f), x / (0.99f * std::abs (x) + 0.01f), 1.0e-6f) << x;
    // At x = 1 the divisor is 0.99 + 0.01 = 1, so full scale maps onto itself.
    EXPECT_NEAR (shapeSaturator (13, 1.0f, 1.0f), 1.0f, 1.0e-6f);
    EXPECT_EQ (shapeSaturator (13, 2.0f, 5.0f), shapeSaturator (13, 2.0f, 1.0f)) << "the amount is clamped to 1";
}

TEST (SourceShaping, TypesOutsideTheSaturatorRangePassTheSignal)
{
    // 12 and 23 lie directly beside the handled types 13 to 22 and catch a bound that is off by
    // one. For 23 the row index type - 14 would be 9, one past the last of the nine table rows.
    for (int type : { -1, 0, 1, 4, 5, 12, 23, 100 })
        EXPECT_EQ (shapeSaturator (type, 0.77f, 1.0f), 0.77f) << type;
}

// Curve values of one table type at the five shared inputs: level0 is read with amount 0, level4
// with amount 1.
struct AnchorCase
{
    int type;
    std::array<float, 5> level0;
    std::array<float, 5> level4;
};

TEST (SourceShaping, SaturatorTableHoldsTheFixedCurvePoints)
{
    const std::array<AnchorCase, 5> cases{ {
        { 14, { -0.8016f, -0.5f, 0.0f, 0.5f, 0.8333f }, { -1.2238f, -1.0935f, 0.0f, 1.0934f, 1.2726f } },
        { 15, { -0.9644f, -0.5f, 0.0f, 0.5f, 1.0f }, { -0.9585f, -0.9968f, 0.0f, 0.9968f, 0.9968f } },
        { 18, { -0.9669f, -0.5f, 0.0f, 0.5f, 1.0f }, { -1.8077f, -0.2746f, -0.112f, 0.2751f, 1.81f } },
        { 20, { -0.7618f, -0.5332f, 0.0f, 0.5252f, 0.7427f }, { -0.9684f, -0.9968f, -0.0001f, 0.6296f, 0.4688f } },
        { 22, { -0.8915f, -0.5261f, 0.0f, 0.5032f, 0.8399f }, { -0.6539f, -0.6779f, 0.0f, 0.5682f, 0.5682f } },
    } };
    // These inputs fall exactly on table points 0, 128, 256, 384 and 512, since the point is (x +
    // 1) * 256. No interpolation between points enters the comparison.
    constexpr std::array<float, 5> inputs{ -1.0f, -0.5f, 0.0f, 0.5f, 1.0f };

    for (const auto& c : cases)
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            EXPECT_NEAR (shapeSaturator (c.type, inputs[i], 0.0f), c.level0[i], 1.0e-6f)
                << "type " << c.type << " level 0 at " << inputs[i];
            EXPECT_NEAR (shapeSaturator (c.type, inputs[i], 1.0f), c.level4[i], 1.0e-6f)
                << "type " << c.type << " level 4 at " << inputs[i];
        }

    EXPECT_NEAR (shapeSaturator (15, 0.5f, 1.0f), 0.9968f, 1.0e-6f);
}

TEST (SourceShaping, AmountBetweenLevelsInterpolatesTheTwoNeighbouringLevels)
{
    // The expected values are built from the table's own rows, so this test checks how the table
    // is read and not the curves in it. The level position is amount * 4, here 1.2, and the point
    // position is (0.25 + 1) * 256 = 320.
    const auto& table = velmor::saturatorTable();
    // Amount 0.3 reads levels 1 and 2 with the level fraction 0.2; x = 0.25 is point 320.
    for (int type = 14; type <= 22; ++type)
    {
        const auto& rows = table.points[static_cast<size_t> (type - 14)];
        const float expected = rows[1][320] * 0.8f + rows[2][320] * 0.2f;
        EXPECT_NEAR (shapeSaturator (type, 0.25f, 0.3f), expected, 1.0e-6f) << type;
    }

    // Between two points the read is linear: x = 0.25 + 1/512 halfway to point 321 at level 4.
    const auto& rows = table.points[0];
    EXPECT_NEAR (shapeSaturator (14, 0.25f + 1.0f / 512.0f, 1.0f), (rows[4][320] + rows[4][321]) * 0.5f, 1.0e-6f);
}

TEST (SourceShaping, SaturatorTableInputsAreClampedAndNonFiniteInputsAreSafe)
{
    // Amount 0.6 lies between levels 2 and 3, so the clamped reads go through the level blend too.
    // NaN needs its own check because every ordered comparison with it is false: a plain clamp can
    // let it through to the index calculation.
    for (int type = 14; type <= 22; ++type)
    {
        EXPECT_EQ (shapeSaturator (type, 5.0f, 0.6f), shapeSaturator (type, 1.0f, 0.6f)) << type;
        EXPECT_EQ (shapeSaturator (type, -5.0f, 0.6f), shapeSaturator (type, -1.0f, 0.6f)) << type;
        EXPECT_TRUE (std::isfinite (shapeSaturator (type, nan, 0.6f))) << type;
        EXPECT_TRUE (std::isfinite (shapeSaturator (type, 0.3f, nan))) << type;
        EXPECT_EQ (shapeSaturator (type, 0.3f, 7.0f), shapeSaturator (type, 0.3f, 1.0f)) << type;
    }
}

TEST (SourceShaping, SaturatorCurvesKeepTheirCharacter)
{
    const auto& table = velmor::saturatorTable();
    // The assertion ends the test at the first bad point, since the curve checks below mean little
    // on a table with non-finite values.
    for (int t = 0; t < 9; ++t)
        for (int level = 0; level < SaturatorTable::levelCount; ++level)
            for (float y : table.points[static_cast<size_t> (t)][static_cast<size_t> (level)])
                ASSERT_TRUE (std::isfinite (y)) << "type " << 14 + t << " level " << level;

    // Mild at level 0: close to the identity around the middle of the range.
    for (int type = 14; type <= 22; ++type)
        for (float x : { -0.5f, -0.25f, 0.25f, 0.5f })
            EXPECT_NEAR (shapeSaturator (type, x, 0.0f), x, 0.1f) << "type " << type << " at " << x;

    // Saturating curves rise monotonically and bend below the identity at full drive.
    for (int type : { 16, 17, 19, 21 })
    {
        // Starting at minus infinity lets the first point pass without a special case.
        float previous = -infinity;
        for (int j = 0; j <= 512; ++j)
        {
            const float y = shapeSaturator (type, j / 256.0f - 1.0f, 1.0f);
            // The small tolerance accepts flat stretches and rounding, but not a real fall. The
            // step of 1/256 visits every table point from -1 to 1.
            EXPECT_GE (y, previous - 1.0e-6f) << "type " << type << " point " << j;
            previous = y;
        }
        // At full amount a small input must come out larger than it went in, which a curve left
        // near the identity would fail.
        EXPECT_GT (shapeSaturator (type, 0.25f, 1.0f), 0.25f) << type;
    }

    // The folding curve turns back inside the range; the asymmetric one differs by sign.
    bool turnsBack = false;
    // Stops at 511 because each step also reads point j + 1, and 512 is the last point. A single
    // fall anywhere is enough.
    for (int j = 0; j < 512; ++j)
        turnsBack = turnsBack ||
                    shapeSaturator (18, (j + 1) / 256.0f - 1.0f, 1.0f) < shapeSaturator (18, j / 256.0f - 1.0f, 1.0f);
    EXPECT_TRUE (turnsBack);
    // A curve symmetric about zero would sum to 0 here. The pinned ends of type 20 give 0.4688 -
    // 0.9684, about -0.5.
    EXPECT_GT (std::abs (shapeSaturator (20, 1.0f, 1.0f) + shapeSaturator (20, -1.0f, 1.0f)), 0.4f);
    // The limiter holds full-drive outputs well below 1.
    for (float x : { 0.5f, 0.75f, 1.0f })
        EXPECT_LT (std::abs (shapeSaturator (22, x, 1.0f)), 0.7f) << x;
}

//==============================================================================
// Vector corner gains

struct CornerCase
{
    const char* label;
    float x, y, amount;
    std::array<float, 4> expected;
};

TEST (SourceShaping, VectorCornerGainsFollowTheEqualPowerLawByDepth)
{
    const auto corners = velmor::defaultVectorCornerPoints;
    // The gain is 1 + (sqrt(weight) - 1) * depth. At the centre each weight is 0.25, so half depth
    // gives 1 + (0.5 - 1) * 0.5 = 0.75.
    const float half = 1.0f + (std::sqrt (0.25f) - 1.0f) * 0.5f;
    const std::array<CornerCase, 7> cases{ {
        { "centre at full depth", 0.5f, 0.5f, 1.0f, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { "corner A at full depth", 0.0f, 1.0f, 1.0f, { 1.0f, 0.0f, 0.0f, 0.0f } },
        { "corner D at full depth", 1.0f, 0.0f, 1.0f, { 0.0f, 0.0f, 0.0f, 1.0f } },
        { "depth 0 keeps every gain at 1", 0.0f, 1.0f, 0.0f, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { "half depth at the centre", 0.5f, 0.5f, 0.5f, { half, half, half, half } },
        { "position outside the pad is clamped", 1.5f, -2.0f, 1.0f, { 0.0f, 0.0f, 0.0f, 1.0f } },
        { "depth above 1 is clamped", 0.0f, 1.0f, 3.0f, { 1.0f, 0.0f, 0.0f, 0.0f } },
    } };

    for (const auto& c : cases)
    {
        // Gains come back in corner order, A at index 0 and D at index 3. The position (1.5, -2)
        // is clamped to (1, 0), which is corner D.
        const auto gains = vectorCornerMixGains (c.x, c.y, c.amount, corners);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR (gains[k], c.expected[k], 1.0e-6f) << c.label << ", corner " << k;
    }
}

TEST (SourceShaping, NonFiniteVectorInputsGiveFiniteGains)
{
    auto moved = velmor::defaultVectorCornerPoints;
    // Shifts only corner A's x, so every bad input is tried with the default layout and with a
    // changed one.
    moved[0] = 0.3f;
    for (const auto& corners : { velmor::defaultVectorCornerPoints, moved })
        for (const auto& input : { std::array<float, 3>{ nan, 0.5f, 1.0f },
                                   std::array<float, 3>{ 0.5f, infinity, 1.0f },
                                   std::array<float, 3>{ 0.5f, 0.5f, nan } })
            for (float gain : vectorCornerMixGains (input[0], input[1], input[2], corners))
                EXPECT_TRUE (std::isfinite (gain));
}

TEST (SourceShaping, MovedVectorCornersUseTheCornerWeights)
{
    auto corners = velmor::defaultVectorCornerPoints;
    corners[0] = 0.2f; // corner A to (0.2, 0.8)
    corners[1] = 0.8f;

    // A position exactly on a moved corner must give that corner everything and the others
    // nothing.
    const auto onA = vectorCornerMixGains (0.2f, 0.8f, 1.0f, corners);
    EXPECT_NEAR (onA[0], 1.0f, 1.0e-6f);
    for (size_t k = 1; k < 4; ++k)
        EXPECT_NEAR (onA[k], 0.0f, 1.0e-6f) << k;

    // Elsewhere the squared gains are weights: they sum to 1.
    const auto inside = vectorCornerMixGains (0.6f, 0.4f, 1.0f, corners);
    // At full depth each gain is the square root of its weight, so squaring recovers the weights.
    // The check below allows a wider error because four rounded squares add up.
    float sum = 0.0f;
    for (float g : inside)
        sum += g * g;
    EXPECT_NEAR (sum, 1.0f, 1.0e-5f);
}

} // namespace
