// Scene target normalisation, the starting-point generator and the four
// built-in starting points of the factory scene maps.

#include "engine/modulation/SceneStartingPoints.h"
#include "engine/snapshot/SynthParameterBlocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Rounding to four places moves a value by at most half of 0.0001.
constexpr float kFourPlaces = 0.00005f; // the published corner values are rounded to four places

struct NormaliseCase
{
    const char* label;
    int code;
    float value;
    float expected;
};

class SceneTargetNormalisation : public testing::TestWithParam<NormaliseCase>
{
};

TEST_P (SceneTargetNormalisation, GivesThePositionWithinTheRange)
{
    const auto& c = GetParam();
    // A logarithmic row gives log (value / minimum) / log (maximum / minimum), so 12 kHz between
    // 20 Hz and 20 kHz is about 0.926. A linear row gives (value - minimum) / (maximum - minimum),
    // so 7 semitones in -24 to 24 is 31 / 48. Values beyond the range stop at 0 or 1 and NaN gives
    // 0.
    EXPECT_NEAR (velmor::normaliseSceneTargetValue (c.code, c.value), c.expected, 1e-5f) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    SceneTargetNormalisation,
    testing::Values (
        NormaliseCase{
            "12 kHz on the logarithmic cutoff", 10, 12000.0f, (float) (std::log (600.0) / std::log (1000.0)) },
        NormaliseCase{ "the cutoff's minimum", 10, 20.0f, 0.0f },
        NormaliseCase{ "below a logarithmic minimum", 10, 5.0f, 0.0f },
        NormaliseCase{ "a negative value on a logarithmic row", 21, -3.0f, 0.0f },
        NormaliseCase{ "above the maximum", 14, 30000.0f, 1.0f },
        NormaliseCase{ "200 ms release", 22, 200.0f, (float) (std::log (200.0) / std::log (10000.0)) },
        NormaliseCase{ "linear pitch", 1, 7.0f, 31.0f / 48.0f },
        NormaliseCase{ "linear pan centre", 4, 0.0f, 0.5f },
        NormaliseCase{ "linear level in dB", 5, -27.0f, 0.5f },
        NormaliseCase{ "index -5 reads row 0 (0..1)", -5, 0.25f, 0.25f },
        NormaliseCase{ "index 99 reads row 58 (0..1)", 99, 0.75f, 0.75f },
        NormaliseCase{ "not a number", 10, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        NormaliseCase{ "not a number on a linear row", 19, std::numeric_limits<float>::quiet_NaN(), 0.0f }));

TEST (SceneTargetNormalisation, InvertsTheTargetValueOnEveryRow)
{
    // Takes a fraction to its value and back, so the two functions have to agree on each row's
    // range and on whether it is logarithmic. Changing a row for one of them alone fails here.
    for (int code = 0; code < velmor::sceneTarget::count; ++code)
        for (const float fraction : { 0.0f, 0.2f, 0.5f, 0.93f, 1.0f })
            EXPECT_NEAR (
                velmor::normaliseSceneTargetValue (code, velmor::sceneTargetValue (code, fraction)), fraction, 2e-5f)
                << "code " << code << ", fraction " << fraction;
}

// lane is the index into customEntries, target the row the entry moves, and corners the expected
// fractions in the order A, B, C, D.
struct LaneCornerCase
{
    const char* label;
    size_t lane;
    int target;
    std::array<float, 4> corners;
};

// Besides the corners, this requires curve 3 and lane 0, which the starting points checked here
// share.
void expectLane (const velmor::SceneSetup& setup, const LaneCornerCase& c)
{
    const auto& entry = setup.customEntries[c.lane];
    EXPECT_EQ (entry.target, c.target) << c.label;
    EXPECT_EQ (entry.curve, 3) << c.label;
    EXPECT_EQ (entry.lane, 0) << c.label;
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (entry.corners[k], c.corners[k], kFourPlaces) << c.label << ", corner "
                                                                  << "ABCD"[k];
}

TEST (BuiltInSceneStarts, TheFirstHasTheWidePitchKindsCorners)
{
    const auto& start = velmor::builtInSceneStarts()[0];
    EXPECT_EQ (start.bank, 3);
    EXPECT_EQ (start.selectedDepth, 1.0f);
    EXPECT_TRUE (start.customRelativeControls);
    EXPECT_TRUE (start.globalSculpt);

    // The corners are fractions of each target's range. For the cutoff they stand for 12000, 2000,
    // 180 and 16000 Hz, and for the pitch 0, -24, +7 and +24 semitones.
    const LaneCornerCase lanes[] = {
        { "pitch", 0, 1, { 0.5f, 0.0f, 0.6458f, 1.0f } },
        { "filter 1 cutoff", 1, 10, { 0.9261f, 0.6667f, 0.3181f, 0.9677f } },
        { "filter 1 drive", 2, 12, { 0.0f, 0.2f, 0.4f, 0.6f } },
        { "WT position", 3, 2, { 0.0f, 0.45f, 0.0f, 0.7f } },
        { "unison detune", 4, 19, { 0.0f, 0.24f, 0.56f, 0.9f } },
        { "stereo spread", 5, 20, { 0.0f, 0.4f, 1.0f, 0.8f } },
        { "amp attack", 6, 21, { 0.0f, 0.189f, 0.6097f, 0.8324f } },
        { "amp release", 7, 22, { 0.5753f, 0.6747f, 0.8356f, 0.9613f } },
    };
    for (const auto& lane : lanes)
        expectLane (start, lane);
}

TEST (BuiltInSceneStarts, TheFilterKindSetsItsOwnCutoffCorners)
{
    const auto& start = velmor::builtInSceneStarts()[1];
    // Corner A is the same 12 kHz as in the first map, but B, C and D are about 70, 1100 and 19500
    // Hz here, where the first map has 2000, 180 and 16000.
    expectLane (start, { "filter 1 cutoff", 0, 10, { 0.9261f, 0.1814f, 0.5801f, 0.9963f } });
    expectLane (start, { "filter 2 cutoff", 1, 14, { 0.9261f, 0.271f, 0.7741f, 0.9765f } });
    expectLane (start, { "filter 1 resonance", 2, 11, { 0.0f, 0.38f, 0.55f, 0.12f } });
}

TEST (BuiltInSceneStarts, MapsThreeAndFourFollowTheirKinds)
{
    const auto& starts = velmor::builtInSceneStarts();
    // Map index 2 is compared with kind row 8 and index 3 with row 9, so moving rows in the kind
    // table changes these maps.
    for (size_t map = 2; map < 4; ++map)
        for (size_t lane = 0; lane < 8; ++lane)
            EXPECT_EQ (starts[map].customEntries[lane].target, velmor::kSceneStartKinds[map + 6][lane])
                << "map " << map + 1 << ", lane " << lane + 1;

    // The metal kind's pitch lane (lane 4) has its own corners: +7, -5, +12 semitones.
    expectLane (starts[2], { "metal pitch", 3, 1, { 0.5f, 31.0f / 48.0f, 19.0f / 48.0f, 0.75f } });
}

TEST (SceneStartingPoint, AnAlmostFullWavetablePositionClampsItsCorners)
{
    velmor::SceneTargetFractions current{};
    current[2] = 0.9f;
    const auto setup = velmor::makeSceneStartingPoint (0, current);
    // Corner A is the current position. B and D lie 0.45 and 0.7 above it and would reach 1.35 and
    // 1.6, so both stop at 1; C lies 0.35 below it.
    expectLane (setup, { "WT position at 0.9", 1, 2, { 0.9f, 1.0f, 0.55f, 1.0f } });
}

TEST (SceneStartingPoint, KindTestsUseTheKindAsPassedAndTheRowTheClampedKind)
{
    velmor::SceneTargetFractions current{};
    // Becomes corner A of the cutoff lanes below, about 0.9261.
    current[10] = velmor::normaliseSceneTargetValue (10, 12000.0f);

    // Kind 16 plays row 9, whose fifth lane is the cutoff; not being kind 7,
    // it gets the other kinds' cutoff corners (2000, 180, 16000 Hz).
    const auto above = velmor::makeSceneStartingPoint (16, current);
    EXPECT_EQ (above.customEntries[0].target, 23);
    expectLane (above, { "cutoff of kind 16", 4, 10, { 0.9261f, 0.6667f, 0.3181f, 0.9677f } });

    // Kind -3 plays row 0; its pitch-free row starts with the cutoff.
    const auto below = velmor::makeSceneStartingPoint (-3, current);
    expectLane (below, { "cutoff of kind -3", 0, 10, { 0.9261f, 0.6667f, 0.3181f, 0.9677f } });
}

TEST (SceneStartingPoint, InputsAreClampedBeforeTheCornerRules)
{
    velmor::SceneTargetFractions current{};
    current[6] = 1.7f;                                    // FM beyond its range
    current[7] = std::numeric_limits<float>::quiet_NaN(); // ring not a number
    current[12] = 0.9f;                                   // drive at 27 dB
    const auto setup = velmor::makeSceneStartingPoint (8, current);

    // The 1.7 is cut to 1 before the other corners are worked out from it, and they cannot rise
    // any further.
    expectLane (setup, { "FM held at its maximum", 0, 6, { 1.0f, 1.0f, 1.0f, 1.0f } });
    expectLane (setup, { "ring from 0", 1, 7, { 0.0f, 0.15f, 0.4f, 0.65f } });
    // From 27 dB the steps of 6, 12 and 18 dB would pass the 30 dB maximum, so B, C and D all end
    // at 1.
    expectLane (setup, { "drive limited to 30 dB", 4, 12, { 0.9f, 1.0f, 1.0f, 1.0f } });
}

TEST (BuiltInSceneStart, ApplyingAMapPutsItsLanesAndPositionIntoTheBlock)
{
    velmor::SceneBlock scene;
    // These starting values differ from what the map should leave, so each check below shows that
    // a field was written; layered is the exception and must stay as it is.
    scene.sceneMode = 1;
    scene.layered = true;
    scene.manualCustomPitch = true;
    // The anchors are stored as eight floats per bank, x and y for each corner, so bank 3 starts
    // at 3 x 8 = 24.
    scene.anchors[24] = 0.3f; // a moved corner of the custom bank
    scene.activeAnchors[0] = 0.7f;
    scene.lanes[5].modTarget = 1735;

    // Maps are numbered from 1, so map 1 uses builtInSceneStarts()[0]. The last three arguments
    // are the pad's x, its y and the depth.
    velmor::applyBuiltInSceneStart (scene, 1, 0.25f, 0.8f, 0.6f);

    const auto& start = velmor::builtInSceneStarts()[0];
    for (size_t lane = 0; lane < 8; ++lane)
    {
        EXPECT_EQ (scene.lanes[lane].target, start.customEntries[lane].target);
        EXPECT_EQ (scene.lanes[lane].curve, 3.0f);
        // Applying a map also clears a lane's modTarget; the 1735 set on lane 5 must not outlive
        // the lane it belonged to.
        EXPECT_EQ (scene.lanes[lane].modTarget, 0);
        // The block keeps the corners in one flat array, four per lane, so corner C of lane 5 is
        // at 5 x 4 + 2 = 22.
        for (size_t c = 0; c < 4; ++c)
            EXPECT_EQ (scene.laneCorners[lane * 4 + c], start.customEntries[lane].corners[c]);
    }
    EXPECT_EQ (scene.sceneMode, 3);
    EXPECT_TRUE (scene.customRelativeControls);
    EXPECT_TRUE (scene.globalSculpt);
    EXPECT_FALSE (scene.manualCustomPitch);
    EXPECT_TRUE (scene.layered); // the map leaves the layers as they are

    // The plain square as x, y pairs: A (0, 1), B (1, 1), C (0, 0), D (1, 0).
    const float standard[8] = { 0, 1, 1, 1, 0, 0, 1, 0 };
    for (size_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ (scene.anchors[24 + k], standard[k]) << k;
        // The stored anchors of the custom bank and the active ones are separate copies, and both
        // have to be put back.
        EXPECT_EQ (scene.activeAnchors[k], standard[k]) << k;
    }
    EXPECT_EQ (scene.vectorX, 0.25f);
    EXPECT_EQ (scene.vectorY, 0.8f);
    // The position is kept twice, for the pad and for the custom layer, whose pair begins at 3 x 2
    // = 6. The depth likewise goes into vectorAmount, sceneDepth and layerDepths[3], and these
    // have to stay in step.
    EXPECT_EQ (scene.layerPositions[6], 0.25f);
    EXPECT_EQ (scene.layerPositions[7], 0.8f);
    EXPECT_EQ (scene.vectorAmount, 0.6f);
    EXPECT_EQ (scene.sceneDepth, 0.6f);
    EXPECT_EQ (scene.layerDepths[3], 0.6f);
}

TEST (BuiltInSceneStart, AMapOutsideOneToFourChangesNothing)
{
    // 0 and 5 lie just outside the valid maps, and 0 also catches a caller that counts from zero.
    for (const int map : { 0, -1, 5 })
    {
        velmor::SceneBlock scene;
        scene.sceneMode = 2;
        scene.vectorX = 0.1f;
        velmor::applyBuiltInSceneStart (scene, map, 0.9f, 0.9f, 1.0f);
        EXPECT_EQ (scene.sceneMode, 2) << map;
        EXPECT_EQ (scene.vectorX, 0.1f) << map;
        // Map 1 would put target 1 here, so a 0 shows that the lanes were left alone too.
        EXPECT_EQ (scene.lanes[0].target, 0) << map;
    }
}

} // namespace
