/*
 * Checks how scene settings pass between an EngineParameterSnapshot and a SceneState, and what the
 * state computes from them. Values set on a snapshot are read with SceneState::fromSnapshot; the
 * round trip also writes them back through setSceneState and setSceneFxValues and compares the two
 * synth blocks by bytes. Other tests use a SceneState alone: addOffsets shifts the scene in force,
 * and evaluateTargets fills eight lanes from the custom entries. The target table is tested first,
 * because its codes and units are what the entries and snapshot readings refer to. NaN, infinite
 * and out-of-range inputs are mixed in, with finite results expected.
 */
#include "engine/modulation/SceneState.h"
#include "engine/EngineParameterSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::SceneSetup;
using velmor::SceneState;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// One mapping check: a target code, a position that nominally runs from 0 to 1, and the result in
// the row's own unit. A tolerance of 0 makes EXPECT_NEAR ask for exact equality, which suits range
// ends and clamped input.
struct TargetValueCase
{
    int code;
    float normalised, expected, tolerance;
};

class SceneTargetValue : public ::testing::TestWithParam<TargetValueCase>
{
};

TEST_P (SceneTargetValue, MapsOntoTheRowRange)
{
    const auto& c = GetParam();
    EXPECT_NEAR (velmor::sceneTargetValue (c.code, c.normalised), c.expected, c.tolerance);
}

// Linear rows scale the position over their range: code 1 starts at -24 and reaches 12 at 0.75, a
// span of 48. Logarithmic rows have their half-way point at the square root of the product of both
// ends, as in sqrt(20 * 20000) = 632.456. The last row passes NaN, which must give exactly -1
// instead of spreading into the result.
INSTANTIATE_TEST_SUITE_P (
    Rows,
    SceneTargetValue,
    ::testing::Values (TargetValueCase{ 10, 0.5f, 632.456f, 0.01f }, // geometric middle of 20..20000 Hz
                       TargetValueCase{ 1, 0.0f, -24.0f, 0.0f },
                       TargetValueCase{ 1, 0.75f, 12.0f, 1.0e-5f },
                       TargetValueCase{ 99, 1.0f, 1.0f, 0.0f },    // acts as code 58
                       TargetValueCase{ -3, 0.7f, 0.7f, 1.0e-6f }, // acts as code 0
                       TargetValueCase{ 21, 0.5f, 70.7107f, 1.0e-3f },
                       TargetValueCase{ 5, 1.0f, 6.0f, 1.0e-5f },
                       TargetValueCase{ 8, 1.7f, 0.0f, 0.0f }, // clamped to 1
                       TargetValueCase{ 24, 0.0f, 15.0f, 1.0e-4f },
                       TargetValueCase{ 4, nan, -1.0f, 0.0f }));

TEST (SceneTargetTable, HoldsTheFiftyNineRows)
{
    const auto& table = velmor::sceneTargetTable();
    // ASSERT rather than EXPECT: a table of another size ends the test here, before the fixed
    // indices up to 58 could read past its end.
    ASSERT_EQ (table.size(), 59u);
    EXPECT_EQ (std::string (table[0].name), "Off");
    EXPECT_EQ (std::string (table[21].name), "AMP Attack");
    EXPECT_EQ (std::string (table[21].parameterId), "attackMs");
    EXPECT_EQ (std::string (table[42].parameterId), "osc4Gain");
    EXPECT_EQ (std::string (table[43].name), "FX Slot 1 Mix");
    EXPECT_EQ (std::string (table[58].name), "FX Slot 16 Mix");
    EXPECT_EQ (std::string (table[58].parameterId), "fxSlot16Mix");
    for (size_t code = 0; code < table.size(); ++code)
    {
        // The logarithmic codes are spelled out, so making another row logarithmic means extending
        // this condition too. For codes 10 and 21 the flag agrees with the geometric midpoints
        // expected in the mapping cases above.
        const bool logarithmic = code == 10 || code == 14 || code == 21 || code == 22 || code == 24;
        EXPECT_EQ (table[code].logarithmic, logarithmic) << code;
        EXPECT_LT (table[code].minimum, table[code].maximum) << code;
    }
    EXPECT_TRUE (velmor::sceneTargetIsGain (30));
    EXPECT_TRUE (velmor::sceneTargetIsGain (16));
    EXPECT_FALSE (velmor::sceneTargetIsGain (31));
}

TEST (SceneSetup, FxOnlyTargets)
{
    SceneSetup setup;
    // Bank 2 gives true with the custom entries untouched, so here the bank alone decides.
    setup.bank = 2;
    EXPECT_TRUE (setup.targetsOnlyHighIndices());

    setup.bank = 3;
    EXPECT_FALSE (setup.targetsOnlyHighIndices()) << "all entries off";
    // In bank 3 the entries decide. Targets 43 and 58 are the first and last FX slot mixes, and 99
    // must not spoil the result; a single lower target such as 7 does.
    setup.customEntries[0].target = 43;
    setup.customEntries[5].target = 58;
    setup.customEntries[6].target = 99; // not a target at all
    EXPECT_TRUE (setup.targetsOnlyHighIndices());
    setup.customEntries[2].target = 7; // "Ring"
    EXPECT_FALSE (setup.targetsOnlyHighIndices());

    setup.bank = 1;
    // Switching entry 2 off again leaves just the entries that gave true in bank 3, so the false
    // expected next can only come from bank 1.
    setup.customEntries[2].target = 0;
    EXPECT_FALSE (setup.targetsOnlyHighIndices());
}

TEST (SceneState, Defaults)
{
    SceneState s;
    // Both fields are moved off their defaults first, so the checks below fail if reset() leaves
    // either one alone. The tone corner must go from 5 back to 18000.
    s.vectorX = 0.7f;
    s.setup.toneCorners[0][1] = 5.0f;
    s.reset();
    EXPECT_EQ (s.vectorX, 0.0f);
    EXPECT_EQ (s.setup.toneCorners[0], (velmor::SceneCornerValues{ 0.15f, 18000.0f, 0.0f, 0.0f }));
    EXPECT_EQ (s.setup.toneCorners[2], (velmor::SceneCornerValues{ 0.45f, 2000.0f, 0.6f, 8.0f }));
    EXPECT_EQ (s.setup.fxCorners[3], (velmor::SceneCornerValues{ 2.0f, 0.35f, 0.48f, 0.55f }));
    EXPECT_EQ (s.nebulaSize, 80.0f);
    EXPECT_EQ (s.nebulaSpread, 0.65f);
    EXPECT_EQ (s.nebulaTravel, 0.35f);
    EXPECT_EQ (s.setup.customEntries[7].corners[3], 0.5f);
    EXPECT_EQ (s.setup.sceneAnchors[3].points, velmor::VectorCornerLayout{}.points);
    EXPECT_FALSE (s.motionEnabled);
    EXPECT_EQ (s.edgeMode, 0);
}

class SceneSnapshot : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each TEST_F, so what one test writes to the
    // snapshot cannot reach another.
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

TEST_F (SceneSnapshot, RoundTripKeepsEverySceneField)
{
    auto& synth = snapshot->synth;
    // The numbers differ within each array, so a copy that swaps or shifts elements shows up in
    // the comparison.
    synth.sourceCore.wavetablePosition = { 0.1f, 0.2f, 0.3f, 0.4f };
    synth.sourceCore.phase[0] = 0.25f;
    synth.sourceCore.coarseSemitones = { 3, -4, 5, -6 };
    synth.sourceCore.fineCents = { 10.0f, -20.0f, 30.0f, -40.0f };
    synth.sourceCore.gain = { 0.9f, 0.8f, 0.7f, 0.6f };
    synth.sourceCore.pan = { -0.5f, 0.5f, -0.25f, 0.25f };
    synth.sourceCore.detuneCents[0] = 33.0f;
    synth.filterPair.filter1.cutoffHz = 1234.0f;
    synth.filterPair.filter2.drive = 3.0f;
    synth.filterPair.filter2SceneCutoff = false;
    synth.filterRouting.ringAmount = 0.4f;
    synth.subNoise.noiseGain = 0.3f;
    synth.noteHandling.ampEnvelope.releaseSeconds = 1.5f;
    synth.voiceExtras.nebula.sizeMs = 120.0f;
    auto& scene = synth.scene;
    scene.sceneMode = 3;
    scene.sceneDepth = 0.6f;
    scene.layered = true;
    scene.relativeFx = true;
    scene.vectorSculptMode = 4;
    scene.scenePitchShift = 2.5f;
    // Scene 3 is in force, and fromSnapshot takes its depth and position from the pad. The pad
    // values therefore have to agree with layerDepths[3] and with layerPositions[6] and [7], or
    // the byte comparison at the end would see the overwritten entries as differences.
    scene.vectorAmount = 0.6f;
    scene.vectorX = 0.25f;
    scene.layerDepths = { 0.1f, 0.2f, 0.3f, 0.6f }; // the scene in force plays the pad's depth
    // Positions are stored as x, y pairs by scene, so index 5 is the y of scene 2, which is
    // checked below as scenePosition[2].y.
    scene.layerPositions = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.9f, 0.25f, 0.5f };
    // The snapshot keeps flat arrays where SceneState has nested ones. Anchors take 8 floats per
    // scene, so index 9 is sceneAnchors[1].points[1]; tone and FX rows take 4, so 6 is
    // toneCorners[1][2] and 12 is fxCorners[3][0]. Lane corners also take 4 per entry, so 17 is
    // customEntries[4].corners[1].
    scene.anchors[9] = 0.3f;
    scene.activeAnchors[2] = 0.8f;
    scene.toneRows[6] = 0.5f;
    scene.fxRows[12] = 7.0f;
    scene.lanes[4] = { 21, 3.0f, 1700 };
    scene.laneCorners[17] = 0.9f;
    scene.tonePitch = { 1.0f, 2.0f, -3.0f, 4.0f };
    scene.vectorMotionEnabled = true;
    synth.vectorMotion.boundary = 1;
    snapshot->fxRack.legacy.reverbMix = 0.6f;
    snapshot->fxRack.slots[6].type = 15;
    snapshot->fxRack.slots[6].mix = 0.45f;
    snapshot->fxRack.slots[2].legacy.distortionDriveDb = 17.0f;

    const auto state = SceneState::fromSnapshot (*snapshot);
    EXPECT_EQ (state.oscCoarseSemitones[3], -6);
    EXPECT_EQ (state.filter1Cutoff, 1234.0f);
    EXPECT_EQ (state.setup.bank, 3);
    EXPECT_EQ (state.setup.customEntries[4].curve, 3);
    EXPECT_EQ (state.setup.customEntries[4].lane, 1700);
    EXPECT_EQ (state.setup.customEntries[4].corners[1], 0.9f);
    EXPECT_EQ (state.setup.scenePosition[2].y, 0.9f);

    // A pad edited alone still moves the scene in force.
    auto padOnly = std::make_unique<EngineParameterSnapshot> (*snapshot);
    // Only the pad changes; layerDepths[3] still holds 0.6. The new depth of 0.2 in scene 3 shows
    // that the pad wins over the stored layer value.
    padOnly->synth.scene.vectorAmount = 0.2f;
    padOnly->synth.scene.vectorY = 0.75f;
    const auto moved = SceneState::fromSnapshot (*padOnly);
    EXPECT_EQ (moved.setup.sceneDepth[3], 0.2f);
    EXPECT_EQ (moved.setup.scenePosition[3].y, 0.75f);
    EXPECT_EQ (moved.setup.sceneDepth[2], 0.3f) << "the other scenes keep their own depths";
    EXPECT_EQ (state.setup.sceneAnchors[1].points[1], 0.3f);
    EXPECT_EQ (state.setup.toneCorners[1][2], 0.5f);
    EXPECT_EQ (state.setup.fxCorners[3][0], 7.0f);
    EXPECT_EQ (state.fxSlots[6].type, 15);
    EXPECT_TRUE (state.motionEnabled);
    EXPECT_EQ (state.edgeMode, 1);

    auto other = std::make_unique<EngineParameterSnapshot>();
    other->setSceneState (state);
    other->setSceneFxValues (state);
    EXPECT_FALSE (other->synth.scene.vectorMotionEnabled) << "the motion switch is not written back";
    EXPECT_EQ (other->synth.vectorMotion.boundary, 0);
    // The two fields that the setters leave out are filled in by hand. Without this the byte
    // comparison would fail on them and say nothing about the rest of the block.
    other->synth.scene.vectorMotionEnabled = true;
    other->synth.vectorMotion.boundary = 1;
    EXPECT_TRUE (velmor::SynthParameterBlock::sameBytes (other->synth, snapshot->synth));
    EXPECT_EQ (other->fxRack.legacy.reverbMix, 0.6f);
    EXPECT_EQ (other->fxRack.slots[6].mix, 0.45f);
    EXPECT_EQ (other->fxRack.slots[2].legacy.distortionDriveDb, 17.0f);
}

struct CurveCodeCase
{
    float stored;
    int32_t code;
};

/** A lane's curve as the snapshot stores it (a float) read as a curve code:
    fractions truncate, values no code holds give 0 (no shape). */
class SceneCurveCodes : public ::testing::TestWithParam<CurveCodeCase>
{
};

TEST_P (SceneCurveCodes, ReadFromTheStoredCurve)
{
    auto snapshot = std::make_unique<EngineParameterSnapshot>();
    snapshot->synth.scene.lanes[6].curve = GetParam().stored;
    EXPECT_EQ (SceneState::fromSnapshot (*snapshot).setup.customEntries[6].curve, GetParam().code);
}

// Converting a float to int32_t is undefined when the truncated value does not fit, so 3.0e9,
// -1.0e30, NaN and infinity must be caught before the cast. Negative values that fit are kept:
// -2.0 stays -2.
INSTANTIATE_TEST_SUITE_P (Stored,
                          SceneCurveCodes,
                          ::testing::Values (CurveCodeCase{ 3.0f, 3 },
                                             CurveCodeCase{ 4.9f, 4 },
                                             CurveCodeCase{ -2.0f, -2 },
                                             CurveCodeCase{ 3.0e9f, 0 },
                                             CurveCodeCase{ -1.0e30f, 0 },
                                             CurveCodeCase{ nan, 0 },
                                             CurveCodeCase{ std::numeric_limits<float>::infinity(), 0 }));

TEST_F (SceneSnapshot, TargetValuesInTableUnits)
{
    auto& synth = snapshot->synth;
    // Gains are stored as linear factors but read in decibels, 20 * log10(gain): 0.5 gives
    // -6.0206, and a drive of 10 gives 20. A gain of 0 has no finite logarithm, so the reading
    // stops at -100. The attack is stored in seconds and read in milliseconds, 0.25 becoming 250.
    synth.sourceCore.gain[0] = 0.0f;
    synth.sourceCore.gain[2] = 0.5f;
    synth.filterPair.filter1.drive = 10.0f;
    synth.noteHandling.ampEnvelope.attackSeconds = 0.25f;
    synth.filterPair.filter2.cutoffHz = 640.0f;
    snapshot->fxRack.slots[2].mix = 0.3f;

    EXPECT_NEAR (snapshot->sceneTargetValue (5), -100.0f, 1.0e-3f) << "a level of 0 reads -100 dB";
    EXPECT_NEAR (snapshot->sceneTargetValue (30), -100.0f, 1.0e-3f);
    EXPECT_NEAR (snapshot->sceneTargetValue (38), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (snapshot->sceneTargetValue (12), 20.0f, 1.0e-4f);
    EXPECT_NEAR (snapshot->sceneTargetValue (21), 250.0f, 1.0e-3f);
    EXPECT_EQ (snapshot->sceneTargetValue (14), 640.0f);
    // Code 43 is FX slot 1, stored at slots[0], so code 45 reads slots[2].
    EXPECT_EQ (snapshot->sceneTargetValue (45), 0.3f);
    EXPECT_EQ (snapshot->sceneTargetValue (1), 0.0f);
    EXPECT_EQ (snapshot->sceneTargetValue (0), 0.0f);
    EXPECT_EQ (snapshot->sceneTargetValue (77), 0.0f);
}

TEST (SceneState, OffsetsMoveTheActiveScene)
{
    SceneState s;
    s.vectorX = 0.5f;
    s.vectorY = 0.9f;
    s.vectorAmount = 0.4f;
    // The arguments are the x, y and depth offsets. In y, 0.9 + 0.3 = 1.2 is held at 1. The
    // selected depth has to follow the vector amount, both ending at 0.4 + 0.1 = 0.5.
    s.addOffsets (0.2f, 0.3f, 0.1f);
    EXPECT_FLOAT_EQ (s.vectorX, 0.7f);
    EXPECT_FLOAT_EQ (s.vectorY, 1.0f) << "clamped";
    EXPECT_FLOAT_EQ (s.vectorAmount, 0.5f) << "bank 0 adds to the vector amount";
    EXPECT_FLOAT_EQ (s.setup.selectedDepth, 0.5f);

    SceneState layered;
    layered.setup.layered = true;
    layered.setup.bank = 2;
    layered.setup.sceneDepth = { 0.1f, 0.2f, 0.3f, 0.4f };
    layered.setup.scenePosition[2] = { 0.25f, 0.75f };
    // With layering on, the offsets land in the scene that bank names. Scene 2 goes from x 0.25 to
    // -0.25, held at 0, and its depth from 0.3 to 0.8. The vector amount and the selected depth
    // must mirror that new depth.
    layered.addOffsets (-0.5f, 0.125f, 0.5f);
    EXPECT_FLOAT_EQ (layered.setup.scenePosition[2].x, 0.0f);
    EXPECT_FLOAT_EQ (layered.setup.scenePosition[2].y, 0.875f);
    EXPECT_FLOAT_EQ (layered.setup.sceneDepth[2], 0.8f);
    EXPECT_FLOAT_EQ (layered.setup.sceneDepth[1], 0.2f) << "other scenes stay";
    EXPECT_FLOAT_EQ (layered.vectorX, 0.0f);
    EXPECT_FLOAT_EQ (layered.vectorAmount, 0.8f);
    EXPECT_FLOAT_EQ (layered.setup.selectedDepth, 0.8f);
}

// The expected lane value is (2 * corner - 1) * depth, so a corner of 0.5 is neutral and 0 and 1
// are the extremes. For example, corner 0 at depth 0.5 gives -0.5. A lane of 0 means that the
// entry drives no lane, and the result is 0.
struct LaneCase
{
    float corner, depth;
    int lane;
    float expected;
};

class SceneLanes : public ::testing::TestWithParam<LaneCase>
{
};

TEST_P (SceneLanes, AreBipolarByDepth)
{
    const auto& c = GetParam();
    SceneState s;
    s.vectorX = 0.3f;
    s.vectorY = 0.6f;
    s.setup.selectedDepth = c.depth;
    // Equal corners make the blend independent of the pad position, so only corner and depth
    // affect the result.
    s.setup.customEntries[2].corners = { c.corner, c.corner, c.corner, c.corner };
    s.setup.customEntries[2].lane = c.lane;
    std::array<float, 8> lanes;
    // The 9 is a marker outside the range of valid results. A slot that evaluateTargets failed to
    // write would keep it, which the check on lanes[0] would catch.
    lanes.fill (9.0f);
    s.evaluateTargets (0.0f, 0.0f, lanes);
    // The output slot follows the index of the entry, 2, and not the number stored in its lane
    // field.
    EXPECT_NEAR (lanes[2], c.expected, 1.0e-6f);
    EXPECT_EQ (lanes[0], 0.0f) << "an entry without a lane";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          SceneLanes,
                          ::testing::Values (LaneCase{ 1.0f, 0.5f, 7, 0.5f },
                                             LaneCase{ 0.0f, 0.5f, 7, -0.5f },
                                             LaneCase{ 0.5f, 1.0f, 7, 0.0f },
                                             LaneCase{ 1.0f, 0.5f, 0, 0.0f },
                                             // Restored values out of range: a corner of 1.7 counts
                                             // as 1, a NaN corner as 0, a depth of 1.5 as 1.
                                             LaneCase{ 1.7f, 0.5f, 7, 0.5f },
                                             LaneCase{ -2.0f, 0.5f, 7, -0.5f },
                                             LaneCase{ nan, 0.25f, 7, -0.25f },
                                             LaneCase{ 1.0f, 1.5f, 7, 1.0f }));

TEST (SceneState, LayeredLanesReadSceneThree)
{
    SceneState s;
    s.setup.layered = true;
    s.setup.sceneDepth[3] = 0.8f;
    s.setup.scenePosition[3] = { 1.0f, 1.0f }; // corner B of the default layout
    // Only corner B is 1, so the lane tells where the scene sits: full depth, 0.8, on B and -0.8
    // on any other corner. The final 1 gives the entry a lane; with 0 it would stay silent.
    s.setup.customEntries[0] = { 5, { 0.0f, 1.0f, 0.0f, 0.0f }, 0, 1 };
    std::array<float, 8> lanes{};
    s.evaluateTargets (0.0f, 0.0f, lanes);
    EXPECT_NEAR (lanes[0], 0.8f, 1.0e-6f);

    // A mirrored motion offset of -1 folds (1, 1) back onto (0, 0): corner C.
    s.edgeMode = 1;
    s.evaluateTargets (-1.0f, -1.0f, lanes);
    EXPECT_NEAR (lanes[0], -0.8f, 1.0e-6f);
}

TEST_F (SceneSnapshot, MotionOffsetsMoveEveryScenePosition)
{
    auto& scene = snapshot->synth.scene;
    scene.sceneMode = 1;
    scene.sceneDepth = 0.7f;
    scene.vectorX = 0.2f;
    scene.vectorY = 0.4f;
    scene.layerDepths = { 0.1f, 0.2f, 0.3f, 0.4f };
    // Scene 1 is active, so its stored (0, 0) must be ignored in favour of the pad at (0.2, 0.4),
    // which the offsets move to (0.3, 0.3). Scene 0 checks the upper limit with 0.9 + 0.1, and
    // scene 3 has a NaN x.
    scene.layerPositions = { 0.9f, 0.9f, 0.0f, 0.0f, 0.5f, 0.5f, nan, 0.5f };

    velmor::ScenePositionSet set;
    velmor::applySceneMotionOffsets (set, *snapshot, 0.1f, -0.1f);
    EXPECT_FLOAT_EQ (set.currentDepth, 0.7f) << "the active scene takes the selected depth";
    EXPECT_FLOAT_EQ (set.sceneDepth[2], 0.3f);
    EXPECT_FLOAT_EQ (set.scenePosition[1].x, 0.3f) << "the active scene sits at the pad position";
    EXPECT_FLOAT_EQ (set.scenePosition[1].y, 0.3f);
    EXPECT_FLOAT_EQ (set.scenePosition[0].x, 1.0f);
    EXPECT_FLOAT_EQ (set.scenePosition[2].x, 0.6f);
    EXPECT_FLOAT_EQ (set.scenePosition[3].x, 0.5f) << "a non-finite position plus motion gives 0.5";

    // The reference points into the snapshot, so the next call sees the change. Scene 1 now uses
    // its stored depth of 0.2 and position (0, 0), and the earlier contents of set must be
    // replaced.
    scene.layered = true;
    velmor::applySceneMotionOffsets (set, *snapshot, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ (set.currentDepth, 0.2f) << "layered scenes keep their own depths";
    EXPECT_FLOAT_EQ (set.scenePosition[1].x, 0.0f);
}

} // namespace
