// The vector pictures' motion outline and anchors.

#include "VisualTestReader.h"

#include "engine/modulation/VectorMotionShapes.h"
#include "ui/shell/visuals/VectorMotionRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace vp = velmor::ui::vectorpicture;

// The outline includes both its start and end point, so 128 segments need 129 points. Shape 13 is
// drawn with 512 segments and has 513.
TEST (VectorMotionRules, PointCountsOfGeneratedShapes)
{
    for (int shape : { 0, 1, 2, 5, 12, 13 })
    {
        vp::MotionSettings s;
        s.shape = shape;
        s.depth = { 0.25f, 0.25f };
        const auto outline = vp::motionOutline (s);
        EXPECT_FALSE (outline.isRectangle);
        EXPECT_EQ (outline.points.size(), shape == 13 ? 513u : 129u) << shape;
    }
}

// With four steps the phase may rest at quarters, and the end phase 1.0 is allowed too. The check
// is one-sided: each drawn point must be a permitted one, but it does not demand that each step is
// visited.
TEST (VectorMotionRules, SteppedPathVisitsOnlyTheStepPhases)
{
    vp::MotionSettings s;
    s.shape = 0;
    s.stepped = true;
    s.steps = 4;
    s.depth = { 0.5f, 0.5f };
    const auto outline = vp::motionOutline (s);
    std::vector<juce::Point<float>> allowed;
    for (const double t : { 0.0, 0.25, 0.5, 0.75, 1.0 })
    {
        // The expected point is the shape's own offset scaled by depth 0.5 around the centre 0.5.
        const auto p = velmor::vectorMotionShapePoint (0, t);
        allowed.push_back ({ 0.5f + p.x * 0.5f, 0.5f + p.y * 0.5f });
    }
    for (const auto& point : outline.points)
    {
        bool found = false;
        // The small distance allows for float rounding, as the expected point comes from a
        // separate calculation.
        for (const auto& a : allowed)
            found = found || point.getDistanceFrom (a) < 1.0e-5f;
        ASSERT_TRUE (found) << point.x << ", " << point.y;
    }
}

TEST (VectorMotionRules, RandomAndRecordedShowAClampedRectangle)
{
    for (int shape : { vp::randomSmoothShape, vp::recordedShape })
    {
        vp::MotionSettings s;
        s.shape = shape;
        s.base = { 0.9f, 0.5f };
        s.depth = { 0.5f, 0.1f };
        const auto outline = vp::motionOutline (s);
        ASSERT_TRUE (outline.isRectangle);
        ASSERT_EQ (outline.points.size(), 2u);
        EXPECT_FLOAT_EQ (outline.points[0].x, 0.4f);
        EXPECT_FLOAT_EQ (outline.points[1].x, 1.0f) << "the right edge stops at the plot's edge";
        EXPECT_FLOAT_EQ (outline.points[0].y, 0.4f);
        EXPECT_FLOAT_EQ (outline.points[1].y, 0.6f);
    }
    EXPECT_EQ (vp::title (1, vp::randomSmoothShape), "RANDOM / REACHABLE DEPTH");
    EXPECT_EQ (vp::title (1, vp::recordedShape), "MOTION TRAJECTORY");
    EXPECT_EQ (vp::title (0, vp::randomSmoothShape), "VECTOR POSITION");
}

// Bank 5 is limited to 2, and the custom switch selects bank 3 whatever the scene bank says. It is
// therefore turned off again before the NAN bank is tested, which reads as 0.
TEST (VectorMotionRules, AnchorBankAndUnclampedAnchors)
{
    velmor::test::ValueTable table;
    table.set ("homeSceneBank", 5.0f);
    EXPECT_EQ (vp::anchorBank (table.reader()), 2);
    table.set ("sceneCustomEnabled", 1.0f);
    EXPECT_EQ (vp::anchorBank (table.reader()), 3);
    table.set ("homeSceneBank", NAN).set ("sceneCustomEnabled", 0.0f);
    EXPECT_EQ (vp::anchorBank (table.reader()), 0);

    // Anchors are stored in percent, with bank and anchor index in the id. An x of 120 becomes 1.2
    // and maps to 10 + 1.2 * 100 = 130, whereas the clamped mapping stops at 110.
    table.set ("sceneAnchor31X", 120.0f).set ("sceneAnchor31Y", 50.0f);
    const auto anchors = vp::anchors (table.reader(), 3);
    const juce::Rectangle<float> plot{ 10.0f, 10.0f, 100.0f, 100.0f };
    const auto drawn = vp::mapUnclamped (plot, anchors[1]);
    EXPECT_FLOAT_EQ (drawn.x, 130.0f) << "an anchor at 120 % lies outside the plot";
    EXPECT_FLOAT_EQ (drawn.y, 60.0f);
    EXPECT_FLOAT_EQ (vp::mapClamped (plot, { 1.2f, NAN }).x, 110.0f);
}
} // namespace
