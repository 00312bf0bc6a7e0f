/*
 * Checks the arithmetic behind the editor's scale without opening an editor. A wanted scale is
 * matched to the nearest of five fixed steps, an area is compared with the scaled 1600 x 1000
 * canvas, and effectiveScale combines step, fit flag and area into the scale in use. Zero sizes
 * and values that are not finite have results of their own.
 */
#include "ui/shell/editor/EditorScale.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace velmor::ui;

struct NearestCase
{
    float input;
    int expectedIndex;
};

class NearestScaleStepTest : public ::testing::TestWithParam<NearestCase>
{
};

TEST_P (NearestScaleStepTest, PicksTheNearestStepAndLowerOnTies)
{
    EXPECT_EQ (nearestScaleStep (GetParam().input), GetParam().expectedIndex) << GetParam().input;
}

// 0.825 lies midway between 0.75 and 0.9, and 1.125 midway between 1.0 and 1.25; both take the
// lower index. 9 and -2 end on the outer steps, but NaN and infinity give index 1, not an end.
INSTANTIATE_TEST_SUITE_P (Steps,
                          NearestScaleStepTest,
                          ::testing::Values (NearestCase{ 0.75f, 0 },
                                             NearestCase{ 0.825f, 0 },
                                             NearestCase{ 1.125f, 2 },
                                             NearestCase{ 1.0f, 2 },
                                             NearestCase{ 1.3f, 3 },
                                             NearestCase{ 9.0f, 4 },
                                             NearestCase{ -2.0f, 0 },
                                             NearestCase{ std::numeric_limits<float>::quiet_NaN(), 1 },
                                             NearestCase{ std::numeric_limits<float>::infinity(), 1 }));

TEST (EditorScale, FactorFitsOnlyWhenTheScaledCanvasFits)
{
    EXPECT_TRUE (scaleFitsArea (1.0f, 1600, 1000));
    EXPECT_FALSE (scaleFitsArea (1.0f, 1599, 1000));
    // At 0.9 the canvas is 1440 x 900 and fits into 1500 x 950; at 1.0 it is 100 too wide.
    EXPECT_TRUE (scaleFitsArea (0.9f, 1500, 950));
    EXPECT_FALSE (scaleFitsArea (1.0f, 1500, 950));
    EXPECT_FALSE (scaleFitsArea (1.6f, 4000, 4000)) << "above the largest scale";
    EXPECT_FALSE (scaleFitsArea (0.0f, 4000, 4000));
    EXPECT_FALSE (scaleFitsArea (1.0f, 0, 1000));
    EXPECT_FALSE (scaleFitsArea (std::numeric_limits<float>::quiet_NaN(), 4000, 4000));
}

TEST (EditorScale, FitFactorFollowsTheSmallerSideAndFallsBackWhenUnknown)
{
    // The width allows 1366 / 1600 = 0.854 and the height 728 / 1000 = 0.728; the smaller one
    // counts.
    EXPECT_FLOAT_EQ (fitFactorForArea (1366, 728), 0.728f);
    EXPECT_FLOAT_EQ (fitFactorForArea (0, 728), 0.9f);
    EXPECT_FLOAT_EQ (fitFactorForArea (10000, 10000), 1.5f);
    // 1 / 1600 is below 0.001, which is the smallest factor returned, so the result never reaches
    // zero.
    EXPECT_FLOAT_EQ (fitFactorForArea (1, 1), 0.001f);
}

TEST (EditorScale, AStepThatDoesNotFitUsesTheSmallerOfFitAndStep)
{
    // 1500 x 950 design units: only 75% and 90% fit; the stored 125% is capped by the fit factor.
    EXPECT_FLOAT_EQ (effectiveScale (false, 1.25f, 1500, 950), 0.937f);
    EXPECT_FLOAT_EQ (effectiveScale (false, 0.9f, 1500, 950), 0.9f);
    // With fit on, the step is ignored: 1500 / 1600 = 0.9375 is cut to 0.937, not rounded up, so
    // the canvas cannot exceed the area.
    EXPECT_FLOAT_EQ (effectiveScale (true, 0.9f, 1500, 950), 0.937f);
    EXPECT_FLOAT_EQ (effectiveScale (false, 1.25f, 0, 0), 1.25f) << "unknown display keeps the step";
}
} // namespace
