/*
 * Tests how vector motion settings get from the parameters to the engine. A table first checks the
 * accessor functions alone on plain parameter values, including out-of-range input and which shape
 * setting wins. The later tests build a whole processor, change its state tree, path state or
 * parameters, and then render before they read the applied snapshot. The path state links the pad
 * to the rendering: a drag writes to it directly, while the stored path comes from a child of the
 * state tree.
 */
#include "ProcessorTestRig.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "processor/VectorMotionAccessors.h"

#include <functional>
#include <limits>

namespace
{
using velmor::VectorMotionParameterValues;

//==============================================================================
struct AccessorCase
{
    const char* name;
    // Changes only the fields the row is about; the rest keep the defaults of
    // VectorMotionParameterValues.
    std::function<void (VectorMotionParameterValues&)> set;
    std::function<double (const VectorMotionParameterValues&)> read;
    double expected;
};

class VectorMotionAccessorTable : public testing::TestWithParam<AccessorCase>
{
};

TEST_P (VectorMotionAccessorTable, ReadsTheParameters)
{
    const auto& c = GetParam();
    VectorMotionParameterValues v;
    c.set (v);
    EXPECT_NEAR (c.read (v), c.expected, 1e-6) << c.name;
}

using V = VectorMotionParameterValues;
double shapeOf (const V& v)
{
    return velmor::effectiveVectorMotionShape (v);
}

// The shape rows rank the settings: recorded gives 4 and beats Atom, which gives 13 and beats the
// extended shape, and an extended 0 leaves the legacy shape, held to 0 to 3, in charge. The
// extended rows fit the value plus 4: 3 + 4 = 7, while 11 is first limited to 8 and gives 8 + 4 =
// 12.
INSTANTIATE_TEST_SUITE_P (
    Accessors,
    VectorMotionAccessorTable,
    testing::Values (AccessorCase{ "extended 3 is Horizontal", [] (V& v) { v.shapeV84 = 3; }, shapeOf, 7 },
                     AccessorCase{ "extended 0 keeps the legacy Diamond", [] (V& v) { v.shape = 2; }, shapeOf, 2 },
                     AccessorCase{ "extended above 8 is Zigzag", [] (V& v) { v.shapeV84 = 11; }, shapeOf, 12 },
                     AccessorCase{ "Atom wins over the extended shape",
                                   [] (V& v)
                                   {
                                       v.shapeV84 = 3;
                                       v.shapeV86 = 1;
                                   },
                                   shapeOf,
                                   13 },
                     AccessorCase{ "recorded wins over Atom",
                                   [] (V& v)
                                   {
                                       v.shapeV86 = 1;
                                       v.recorded = 1;
                                   },
                                   shapeOf,
                                   4 },
                     AccessorCase{ "legacy shape clamped", [] (V& v) { v.shape = 9; }, shapeOf, 3 },
                     AccessorCase{ "legacy shape not a number",
                                   [] (V& v) { v.shape = std::numeric_limits<float>::quiet_NaN(); },
                                   shapeOf,
                                   0 },
                     AccessorCase{ "steps index 0",
                                   [] (V& v) { v.stepsV84 = 0; },
                                   [] (const V& v) { return velmor::vectorMotionStepCount (v); },
                                   4 },
                     AccessorCase{ "steps index 5",
                                   [] (V& v) { v.stepsV84 = 5; },
                                   [] (const V& v) { return velmor::vectorMotionStepCount (v); },
                                   32 },
                     AccessorCase{ "steps index clamped",
                                   [] (V& v) { v.stepsV84 = 40; },
                                   [] (const V& v) { return velmor::vectorMotionStepCount (v); },
                                   32 },
                     AccessorCase{ "window start 90 end 50: start",
                                   [] (V& v)
                                   {
                                       // The end stays at 50 percent and the start, which lies
                                       // past it, is pulled back to just below: 0.5 - 0.01 = 0.49.
                                       // The next row reads the other half of the same window.
                                       v.startPercent = 90;
                                       v.endPercent = 50;
                                   },
                                   [] (const V& v) { return velmor::vectorMotionWindowSettings (v).start; },
                                   0.49f },
                     AccessorCase{ "window start 90 end 50: end",
                                   [] (V& v)
                                   {
                                       v.startPercent = 90;
                                       v.endPercent = 50;
                                   },
                                   [] (const V& v) { return velmor::vectorMotionWindowSettings (v).end; },
                                   0.5f },
                     AccessorCase{ "smoothing in percent",
                                   [] (V& v) { v.smoothPercent = 25; },
                                   [] (const V& v) { return velmor::vectorMotionTransform (v).smooth; },
                                   0.25f },
                     AccessorCase{ "step mode has no smoothing",
                                   [] (V& v)
                                   {
                                       v.smoothPercent = 25;
                                       v.interpolationV84 = 1;
                                   },
                                   [] (const V& v) { return velmor::vectorMotionTransform (v).smooth; },
                                   0.0 },
                     AccessorCase{ "rotation in degrees",
                                   [] (V& v) { v.rotateDegrees = -120; },
                                   [] (const V& v) { return velmor::vectorMotionTransform (v).rotation; },
                                   -120 },
                     AccessorCase{ "flip Y",
                                   [] (V& v) { v.flipY = 1; },
                                   [] (const V& v) { return velmor::vectorMotionTransform (v).flipY ? 1 : 0; },
                                   1 },
                     AccessorCase{ "mirror edges",
                                   [] (V& v) { v.boundary = 1; },
                                   [] (const V& v) { return velmor::isVectorMotionBoundaryMirror (v) ? 1 : 0; },
                                   1 },
                     AccessorCase{ "step mode",
                                   [] (V& v) { v.interpolationV84 = 1; },
                                   [] (const V& v) { return velmor::isVectorMotionStepped (v) ? 1 : 0; },
                                   1 }));

//==============================================================================
velmor::VectorMotionPath threePointPath()
{
    auto path = velmor::VectorMotionPath::clear();
    path.setPoint (0, { -0.5f, 0.0f });
    path.setPoint (1, { 0.0f, 0.5f });
    path.setPoint (2, { 0.5f, 0.0f });
    path.count = 3;
    path.duration = 2.0f;
    return path;
}

TEST (VectorMotionProcessor, StoredPathReachesTheAppliedSnapshot)
{
    ProcessorTestRig rig;
    auto& state = rig.processor.getParameterTree().state;
    velmor::storeVectorMotionPath (state, threePointPath(), nullptr);
    rig.render();

    const auto& motion = rig.applied().vectorMotion;
    ASSERT_EQ (motion.path.count, 3);
    EXPECT_EQ (motion.path.x (2), 0.5f);
    EXPECT_EQ (motion.path.duration, 2.0f);
    // Copied by value, as the next render can change what motion refers to.
    const auto revision = motion.path.revision;
    EXPECT_GT (revision, 0u);

    // Removing the child is a change of path too: the count drops to 0 while the revision goes up,
    // so a reader that compares revisions can notice that the path is gone. The null argument
    // keeps the removal out of the undo history.
    state.removeChild (state.getChildWithName ("VectorMotionPath"), nullptr);
    rig.render();
    EXPECT_EQ (rig.applied().vectorMotion.path.count, 0);
    EXPECT_GT (rig.applied().vectorMotion.path.revision, revision);
}

TEST (VectorMotionProcessor, PadDragIsHeardDirectly)
{
    ProcessorTestRig rig;
    auto& pathState = rig.processor.getVectorMotionPathState();
    pathState.liveX = 0.3f;
    pathState.liveY = -0.2f;
    // Raised after both coordinates are written, the order to keep so that a drag does not start
    // at an old position.
    pathState.live = true;
    rig.setPlain ("vectorMotionAmount", 20);
    rig.render();

    const auto& motion = rig.applied().vectorMotion;
    EXPECT_TRUE (motion.live);
    EXPECT_TRUE (motion.enabled);
    // Shape 4 is the number the table gives for a recorded path. The drag also forces full amount
    // and depth: the parameter asks for 20 percent, yet 1 is applied until the drag ends, when 20
    // / 100 = 0.2 shows up below.
    EXPECT_EQ (motion.shape, 4);
    EXPECT_EQ (motion.amount, 1.0f);
    EXPECT_EQ (motion.depthX, 1.0f);
    EXPECT_FALSE (motion.pathPlay);
    EXPECT_EQ (motion.liveX, 0.3f);
    EXPECT_EQ (motion.liveY, -0.2f);

    // Seek and restart are asked for by counting up, not by setting a flag, so one increment reads
    // as 1 in the snapshot. The position is written before its counter, so that it is in place
    // when the request is noticed.
    pathState.seekPosition = 0.25f;
    ++pathState.seekRequest;
    ++pathState.restartRequest;
    pathState.live = false;
    rig.render();
    EXPECT_FALSE (rig.applied().vectorMotion.live);
    EXPECT_EQ (rig.applied().vectorMotion.seekRequest, 1u);
    EXPECT_EQ (rig.applied().vectorMotion.restartRequest, 1u);
    EXPECT_EQ (rig.applied().vectorMotion.seekPosition, 0.25f);
    EXPECT_NEAR (rig.applied().vectorMotion.amount, 0.2f, 1e-6f);
}

TEST (VectorMotionProcessor, SavedStateCarriesThePathAndARestoreEndsADrag)
{
    juce::MemoryBlock saved;
    {
        // This rig is gone before the second one starts, so the path can only arrive there through
        // the saved bytes.
        ProcessorTestRig rig;
        velmor::storeVectorMotionPath (rig.processor.getParameterTree().state, threePointPath(), nullptr);
        rig.processor.getStateInformation (saved);
    }

    ProcessorTestRig rig;
    auto& pathState = rig.processor.getVectorMotionPathState();
    pathState.liveX = 0.5f;
    // Puts a drag under way before the restore; without it, the last check would pass whatever the
    // restore does to the flag.
    pathState.live = true;
    rig.processor.setStateInformation (saved.getData(), (int) saved.getSize());
    rig.render();

    // The path must be back in the path state and, after the render, in the applied snapshot as
    // well.
    EXPECT_EQ (pathState.readPath().count, 3);
    EXPECT_EQ (rig.applied().vectorMotion.path.count, 3);
    EXPECT_FALSE (rig.applied().vectorMotion.live) << "a restored state ends the drag";
}

} // namespace
