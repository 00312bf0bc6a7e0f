/*
 * Checks the weights that a pad position gives to four movable corners, and the functions that
 * build on those weights. Corners are ordered A, B, C, D and stored as flat x, y pairs, by default
 * (0, 1), (1, 1), (0, 0) and (1, 0). vectorCornerWeights is tested on convex layouts, where the
 * weights must reproduce the position, and on crossed, collinear or coincident ones, where
 * distances decide. applyVectorWeightMode then reshapes such weights, and blendCornerValues uses a
 * position and layout to mix four values per corner. Offsets and transition curves are tested on
 * single numbers.
 */
#include "engine/modulation/VectorCornerWeights.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

namespace
{

using velmor::applyModulationOffset;
using velmor::applyTransitionCurve;
using velmor::applyVectorWeightMode;
using velmor::blendCornerValues;
using velmor::VectorCornerLayout;
using velmor::vectorCornerWeights;

// Goes the opposite way to vectorCornerWeights: the corners averaged by their weights give a
// position. For a point inside a convex layout this should return the point that the weights were
// made from.
std::array<float, 2> blendedPosition (const std::array<float, 4>& w, const VectorCornerLayout& layout)
{
    std::array<float, 2> p{};
    for (size_t k = 0; k < 4; ++k)
    {
        p[0] += w[k] * layout.points[2 * k];
        p[1] += w[k] * layout.points[2 * k + 1];
    }
    return p;
}

float sum (const std::array<float, 4>& w)
{
    return w[0] + w[1] + w[2] + w[3];
}

TEST (VectorCornerWeights, DefaultLayoutIsBilinearAfterClamping)
{
    const VectorCornerLayout layout;
    for (float w : vectorCornerWeights (0.5f, 0.5f, layout))
        EXPECT_FLOAT_EQ (w, 0.25f);

    const auto onA = vectorCornerWeights (0.0f, 1.0f, layout);
    EXPECT_FLOAT_EQ (onA[0], 1.0f);

    const auto outside = vectorCornerWeights (1.5f, -2.0f, layout);
    EXPECT_FLOAT_EQ (outside[3], 1.0f) << "weighs like (1, 0), all on D";
    EXPECT_FLOAT_EQ (sum (outside), 1.0f);
}

TEST (VectorCornerWeights, MovedConvexLayoutReproducesThePosition)
{
    VectorCornerLayout layout;
    // Moving A from (0, 1) to (0.2, 0.8) keeps the quadrilateral convex. The positions tested
    // below lie inside it, which matters because non-negative weights that sum to 1 cannot reach a
    // point outside.
    layout.points[0] = 0.2f;
    layout.points[1] = 0.8f;

    const auto onA = vectorCornerWeights (0.2f, 0.8f, layout);
    EXPECT_FLOAT_EQ (onA[0], 1.0f);
    EXPECT_FLOAT_EQ (sum (onA), 1.0f);

    for (const auto& position : { std::array<float, 2>{ 0.5f, 0.5f }, { 0.7f, 0.3f }, { 0.4f, 0.6f } })
    {
        const auto w = vectorCornerWeights (position[0], position[1], layout);
        const auto p = blendedPosition (w, layout);
        EXPECT_NEAR (p[0], position[0], 1.0e-4f);
        EXPECT_NEAR (p[1], position[1], 1.0e-4f);
        EXPECT_NEAR (sum (w), 1.0f, 1.0e-5f);
    }
}

TEST (VectorCornerWeights, CoincidentCornersShareTheWeight)
{
    VectorCornerLayout layout;
    // Index 2 is the x of B. Two corners now have distance 0 from the tested position, where an
    // inverse distance would divide by zero; the weight must be split between them instead.
    layout.points[2] = 0.0f; // B onto A at (0, 1)
    const auto w = vectorCornerWeights (0.0f, 1.0f, layout);
    EXPECT_FLOAT_EQ (w[0], 0.5f);
    EXPECT_FLOAT_EQ (w[1], 0.5f);
    EXPECT_FLOAT_EQ (w[2], 0.0f);
    EXPECT_FLOAT_EQ (w[3], 0.0f);
}

TEST (VectorCornerWeights, CrossedLayoutFallsBackToInverseDistanceWeights)
{
    VectorCornerLayout layout;
    // Swap C and D: the quadrilateral A, B, D, C crosses itself.
    layout.points = { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f };
    const float x = 0.3f, y = 0.4f;
    const auto w = vectorCornerWeights (x, y, layout);

    std::array<double, 4> inverse{};
    double total = 0.0;
    for (size_t k = 0; k < 4; ++k)
    {
        const double dx = layout.points[2 * k] - x, dy = layout.points[2 * k + 1] - y;
        // The expected weight is the inverse squared distance over the sum of all four. D, now at
        // (0, 0), is 0.25 away in squared distance and gets 4 of about 8.937, or 0.448. The
        // position lies on no corner, so the division is defined here.
        inverse[k] = 1.0 / (dx * dx + dy * dy);
        total += inverse[k];
    }
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (w[k], inverse[k] / total, 1.0e-6) << k;
}

// One layout and position with the expected weights in A, B, C, D order. The name appears in
// failure messages and also becomes part of the test's name.
struct WeightCase
{
    const char* name;
    std::array<float, 8> layout;
    float x, y;
    std::array<float, 4> expected;
};

class CornerWeightCases : public ::testing::TestWithParam<WeightCase>
{
};

TEST_P (CornerWeightCases, WeighTheCorners)
{
    const auto& c = GetParam();
    VectorCornerLayout layout;
    layout.points = c.layout;
    const auto w = vectorCornerWeights (c.x, c.y, layout);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (w[k], c.expected[k], 1.0e-5f) << c.name << ", corner " << k;
}

constexpr std::array<float, 8> defaultLayout{ 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };
constexpr std::array<float, 8> allAtCentre{ 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
// A, B, C, D on one line: no convex quadrilateral, so inverse squared distances.
constexpr std::array<float, 8> collinear{ 0.0f, 0.5f, 1.0f, 0.5f, 0.25f, 0.5f, 0.75f, 0.5f };
// A stored outside the pad: its distance is taken from (0, 1), the clamped corner.
constexpr std::array<float, 8> aOutside{ -1.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nanValue = std::numeric_limits<float>::quiet_NaN();

// On the default layout the weights are (1 - x) * y, x * y, (1 - x) * (1 - y) and x * (1 - y), so
// (0.25, 0.75) gives A 0.75 * 0.75 = 0.5625. A finite coordinate outside the pad is clamped to the
// edge, but NaN or infinity counts as 0.5. In the collinear case the distances 0.5, 0.5, 0.25 and
// 0.25 have inverse squares 4, 4, 16 and 16, hence 0.1 and 0.4.
INSTANTIATE_TEST_SUITE_P (
    Layouts,
    CornerWeightCases,
    ::testing::Values (
        WeightCase{ "default centre", defaultLayout, 0.5f, 0.5f, { 0.25f, 0.25f, 0.25f, 0.25f } },
        WeightCase{ "default at A", defaultLayout, 0.0f, 1.0f, { 1.0f, 0.0f, 0.0f, 0.0f } },
        WeightCase{ "outside the pad weighs like (1, 0)", defaultLayout, 1.5f, -2.0f, { 0.0f, 0.0f, 0.0f, 1.0f } },
        WeightCase{ "bilinear", defaultLayout, 0.25f, 0.75f, { 0.5625f, 0.1875f, 0.1875f, 0.0625f } },
        WeightCase{ "NaN position at the centre", defaultLayout, nanValue, nanValue, { 0.25f, 0.25f, 0.25f, 0.25f } },
        WeightCase{ "infinite X at the centre", defaultLayout, inf, 1.0f, { 0.5f, 0.5f, 0.0f, 0.0f } },
        WeightCase{ "four corners on the position share it", allAtCentre, 0.5f, 0.5f, { 0.25f, 0.25f, 0.25f, 0.25f } },
        WeightCase{ "four corners on one point elsewhere", allAtCentre, 0.0f, 0.0f, { 0.25f, 0.25f, 0.25f, 0.25f } },
        WeightCase{ "collinear corners", collinear, 0.5f, 0.5f, { 0.1f, 0.1f, 0.4f, 0.4f } },
        WeightCase{ "a corner outside the pad is clamped", aOutside, 0.0f, 1.0f, { 1.0f, 0.0f, 0.0f, 0.0f } }),
    [] (const auto& info)
    {
        // GoogleTest accepts letters, digits and underscores in these names and needs them to be
        // unique, so "default at A" becomes default_at_A. Two case names that differ only in
        // punctuation would collide.
        std::string name = info.param.name;
        for (auto& ch : name)
            if (!std::isalnum (static_cast<unsigned char> (ch)))
                ch = '_';
        return name;
    });

struct OffsetCase
{
    float value, offset;
    int mode;
    float expected;
};

TEST (VectorCornerWeights, ModulationOffsetClampsOrMirrors)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Mode 1 folds at both ends and mode 0 clamps. 0.9 + 0.3 = 1.2 folds to 0.8, and 0.5 + 2.25 =
    // 2.75 folds twice, to -0.75 and then 0.75. An infinite or NaN offset is expected to give 0.5.
    const std::array<OffsetCase, 7> cases{ {
        { 0.9f, 0.3f, 1, 0.8f },
        { 0.9f, 0.3f, 0, 1.0f },
        { 0.2f, -0.5f, 1, 0.3f },
        { 0.2f, -0.5f, 0, 0.0f },
        { 0.5f, 2.25f, 1, 0.75f },
        { 0.5f, inf, 1, 0.5f },
        { 0.5f, std::numeric_limits<float>::quiet_NaN(), 0, 0.5f },
    } };
    for (const auto& c : cases)
        EXPECT_NEAR (applyModulationOffset (c.value, c.offset, c.mode), c.expected, 1.0e-6f)
            << c.value << " + " << c.offset << " mode " << c.mode;
}

TEST (VectorCornerWeights, NanAnchorsGiveFiniteWeights)
{
    VectorCornerLayout layout;
    layout.points[0] = std::numeric_limits<float>::quiet_NaN();
    const auto w = vectorCornerWeights (0.3f, 0.6f, layout);
    for (float v : w)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_NEAR (sum (w), 1.0f, 1.0e-5f);
}

struct CurveCase
{
    int type;
    float x, expected;
};

TEST (VectorCornerWeights, TransitionCurvesShapeTheClampedInput)
{
    // Type 1 is x * x, type 2 is 1 - (1 - x) * (1 - x), and type 3 is 3x^2 - 2x^3, so 0.25 gives
    // 0.1875 - 0.03125 = 0.15625. Type 4 steps at 0.5, with 0.5 itself already on the upper side.
    // The last two rows fail if the input is not clamped first, since 1.5 would square to 2.25.
    const std::array<CurveCase, 9> cases{ {
        { 1, 0.5f, 0.25f },
        { 2, 0.5f, 0.75f },
        { 3, 0.25f, 0.15625f },
        { 3, 0.5f, 0.5f },
        { 4, 0.49f, 0.0f },
        { 4, 0.5f, 1.0f },
        { 7, 0.7f, 1.0f }, // any other type steps
        { 1, 1.5f, 1.0f },
        { 2, -1.0f, 0.0f },
    } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (applyTransitionCurve (c.type, c.x), c.expected) << "type " << c.type << " at " << c.x;
}

TEST (VectorCornerWeights, WeightModeReshapesTheAxes)
{
    const VectorCornerLayout layout;
    const auto centre = vectorCornerWeights (0.5f, 0.5f, layout);
    // Curve 3 maps 0.5 to itself, so the centre must keep its equal weights.
    for (float w : applyVectorWeightMode (centre, 3))
        EXPECT_FLOAT_EQ (w, 0.25f);

    // Left of the centre line a step puts everything on the left corners A or C.
    for (const auto& p : { std::array<float, 2>{ 0.3f, 0.8f }, { 0.1f, 0.2f }, { 0.45f, 0.5f } })
    {
        const auto stepped = applyVectorWeightMode (vectorCornerWeights (p[0], p[1], layout), 4);
        EXPECT_FLOAT_EQ (stepped[1], 0.0f);
        EXPECT_FLOAT_EQ (stepped[3], 0.0f);
        // The y coordinate decides between A and C, so the larger of the two is compared.
        EXPECT_FLOAT_EQ (std::max (stepped[0], stepped[2]), 1.0f) << p[0] << ", " << p[1];
    }

    // Ease-in squares each axis: (0.5, 0.5) becomes (0.25, 0.25).
    const auto eased = applyVectorWeightMode (centre, 1);
    // B is x * y = 0.0625 and C is (1 - x) * (1 - y) = 0.75 * 0.75 = 0.5625.
    EXPECT_FLOAT_EQ (eased[1], 0.0625f);
    EXPECT_FLOAT_EQ (eased[2], 0.5625f);

    // Types outside 1..4 leave the weights as they are.
    const std::array<float, 4> odd{ 0.1f, 0.2f, 0.3f, 0.4f };
    EXPECT_EQ (applyVectorWeightMode (odd, 0), odd);
    EXPECT_EQ (applyVectorWeightMode (odd, 5), odd);
}

TEST (VectorCornerWeights, BlendedFrequenciesMeetGeometrically)
{
    const VectorCornerLayout layout;
    // A and B (the upper corners) at 100 and 400 Hz, halfway between them.
    std::array<float, 16> values{};
    // Values are indexed as corner * 4 + value, and value 1 is the frequency. At (0.5, 1) A and B
    // weigh 0.5 each and C and D nothing, so the zeros left there do not count.
    values[0 * 4 + 0] = 0.2f;
    values[0 * 4 + 1] = 100.0f;
    values[1 * 4 + 0] = 0.6f;
    values[1 * 4 + 1] = 400.0f;
    // With the flag set the frequency blends to sqrt(100 * 400) = 200; without it, to the plain
    // mean of 250.
    const auto blended = blendCornerValues (values, 0.5f, 1.0f, true, layout);
    EXPECT_NEAR (blended[1], 200.0f, 1.0e-3f);
    EXPECT_NEAR (blended[0], 0.4f, 1.0e-6f) << "the other values blend linearly";

    const auto linear = blendCornerValues (values, 0.5f, 1.0f, false, layout);
    EXPECT_NEAR (linear[1], 250.0f, 1.0e-3f);

    // Frequencies outside 20..20000 Hz are clamped before they blend.
    values[1] = 5.0f;
    // Index 5 is the frequency of B. The two inputs become 20 and 20000, whose geometric mean is
    // about 632.46.
    values[5] = 80000.0f;
    EXPECT_NEAR (blendCornerValues (values, 0.5f, 1.0f, true, layout)[1], std::sqrt (20.0f * 20000.0f), 0.05f);
}

} // namespace
