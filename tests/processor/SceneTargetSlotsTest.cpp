// The scene target slots: which parameter each slot names, pushing MIDI moves
// into the parameters, saving pending moves with the state, dropping them on
// restore, and the factory scene maps that the block fill puts in place.

#include "ProcessorStateSupport.h"
#include "ProcessorTestRig.h"
#include "engine/modulation/SceneStartingPoints.h"
#include "processor/EngineSnapshotFill.h"
#include "processor/SceneTargetWords.h"
#include "support/AllocationGuard.h"
#include "support/LayoutSound.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// A slot's scene and axis, the bank in force, and the ID of the parameter the slot must name.
struct IdCase
{
    int scene, axis, bank;
    const char* expected;
};

TEST (SceneTargetSlotIds, NameTheSlotsParameter)
{
    // Scenes 0 to 3 name their own position, or for depth vectorAmount if the scene is the bank in
    // force and their layer depth otherwise. Scene 4 is the pad, whose X and Y do not depend on
    // the bank. Scenes 5 to 8 are the factory maps, numbered from 1, so scene 7 names
    // sceneFactory3.
    const IdCase cases[] = {
        { 2, 2, 2, "vectorAmount" },     // the depth of the bank in force
        { 2, 2, 3, "sceneLayerDepth2" }, // another bank's depth
        { 0, 2, 3, "sceneLayerDepth0" }, { 3, 2, 3, "vectorAmount" },
        { 4, 1, 0, "vectorY" },          { 4, 0, 2, "vectorX" },
        { 4, 2, 1, "sceneLayerDepth4" }, // the pad's depth slot names no parameter
        { 0, 0, 0, "scenePosition0X" },  { 2, 1, 1, "scenePosition2Y" },
        { 5, 0, 0, "sceneFactory1X" },   { 7, 2, 0, "sceneFactory3Depth" },
        { 8, 1, 3, "sceneFactory4Y" },   { 6, 5, 0, "sceneFactory2Depth" }, // any other axis is the depth
    };
    for (const auto& c : cases)
        EXPECT_EQ (VelmoraAudioProcessor::sceneTargetParameterId (c.scene, c.axis, c.bank), c.expected)
            << c.scene << ", " << c.axis << ", " << c.bank;
}

TEST (SceneTargetSlotIds, EverySlotButThePadsDepthNamesAParameter)
{
    VelmoraAudioProcessor processor;
    // The bank changes which depth ID comes back, so all 4 x 9 x 3 combinations are looked up.
    for (int bank = 0; bank < 4; ++bank)
        for (int scene = 0; scene < 9; ++scene)
            for (int axis = 0; axis < 3; ++axis)
            {
                const auto id = VelmoraAudioProcessor::sceneTargetParameterId (scene, axis, bank);
                const bool named = processor.getParameterTree().getParameter (id) != nullptr;
                // The pad's depth gives sceneLayerDepth4, an ID the lookup must not find; every
                // other slot must find its parameter.
                EXPECT_EQ (named, !(scene == 4 && axis == 2)) << id;
            }
}

class SceneTargetSlots : public testing::Test
{
protected:
    VelmoraAudioProcessor processor;

    float plain (const char* id) { return statetest::plainValue (processor, id); }
    // A slot with nothing waiting returns the fallback; -1 lies outside the range of a move, so
    // getting it back means nothing is pending.
    bool pending (int scene, int axis) { return processor.liveSceneTarget (scene, axis, -1.0f) != -1.0f; }
};

TEST_F (SceneTargetSlots, APushWritesEachMoveOnce)
{
    processor.writeLiveSceneTarget (4, 0, 0.3f);
    processor.writeLiveSceneTarget (5, 2, 0.65f);
    // The fallback differs from the move, so 0.3 can only have come from the slot.
    EXPECT_FLOAT_EQ (processor.liveSceneTarget (4, 0, 0.9f), 0.3f);
    EXPECT_TRUE (pending (5, 2));

    processor.pushSceneTargetsToParameters();
    EXPECT_NEAR (plain ("vectorX"), 30.0f, 0.01f);
    EXPECT_NEAR (plain ("sceneFactory1Depth"), 65.0f, 0.01f);
    EXPECT_FALSE (pending (4, 0));
    // Once pushed, the slot steps aside and the caller's own value counts again.
    EXPECT_FLOAT_EQ (processor.liveSceneTarget (4, 0, 0.9f), 0.9f);

    // No new MIDI: a second push writes nothing over a later edit.
    statetest::setPlain (processor, "vectorX", 50.0f);
    processor.pushSceneTargetsToParameters();
    EXPECT_NEAR (plain ("vectorX"), 50.0f, 0.01f);

    // The same value again is a new move with a new stamp.
    processor.writeLiveSceneTarget (4, 0, 0.3f);
    processor.pushSceneTargetsToParameters();
    EXPECT_NEAR (plain ("vectorX"), 30.0f, 0.01f);
}

TEST_F (SceneTargetSlots, DepthMovesGoToTheBankInForceOrItsLayer)
{
    statetest::setPlain (processor, "sceneCustomEnabled", 0.0f);
    // With the custom bank off, this choice puts bank 2 in force: the depth of scene 2 goes to
    // vectorAmount and that of scene 1 to its layer depth.
    statetest::setPlain (processor, "homeSceneBank", 2.0f);
    processor.writeLiveSceneTarget (2, 2, 0.4f);
    processor.writeLiveSceneTarget (1, 2, 0.2f);
    processor.writeLiveSceneTarget (4, 2, 0.7f); // names no parameter: ignored
    processor.pushSceneTargetsToParameters();
    EXPECT_NEAR (plain ("vectorAmount"), 40.0f, 0.01f);
    EXPECT_NEAR (plain ("sceneLayerDepth1"), 20.0f, 0.01f);
    EXPECT_FALSE (pending (4, 2));

    // Turning the custom bank on puts bank 3 in force, whatever the home bank says, so scene 3 now
    // owns vectorAmount and scene 2 falls back to its layer depth.
    statetest::setPlain (processor, "sceneCustomEnabled", 1.0f);
    processor.writeLiveSceneTarget (3, 2, 0.55f);
    processor.writeLiveSceneTarget (2, 2, 0.15f);
    processor.pushSceneTargetsToParameters();
    EXPECT_NEAR (plain ("vectorAmount"), 55.0f, 0.01f);
    EXPECT_NEAR (plain ("sceneLayerDepth2"), 15.0f, 0.01f);
}

TEST_F (SceneTargetSlots, OpeningABatchPushesFirst)
{
    processor.writeLiveSceneTarget (0, 1, 0.8f);
    {
        // Checked while the batch is still open, which shows that the constructor does the push
        // and not the destructor.
        VelmoraAudioProcessor::ScopedParameterBatch batch (processor);
        EXPECT_NEAR (plain ("scenePosition0Y"), 80.0f, 0.01f);
        EXPECT_FALSE (pending (0, 1));
    }
}

TEST_F (SceneTargetSlots, ASavedStateCarriesPendingMovesAndARestoreDropsOthers)
{
    statetest::setPlain (processor, "sceneFactory2Y", 10.0f);
    processor.writeLiveSceneTarget (6, 1, 0.77f);
    const auto block = statetest::save (processor);

    // Saving pushes nothing: the slot still waits and the parameter is as it was.
    EXPECT_TRUE (pending (6, 1));
    EXPECT_NEAR (plain ("sceneFactory2Y"), 10.0f, 0.01f);

    VelmoraAudioProcessor restored;
    // Two moves that the load must drop: one on the slot the block also carries, where 0.05 would
    // overwrite the restored value, and one on a slot the block has no move for.
    restored.writeLiveSceneTarget (6, 1, 0.05f);
    restored.writeLiveSceneTarget (4, 1, 0.5f);
    statetest::load (restored, block);
    // The block was saved while the parameter still stood at 10, so 77 shows that saving put the
    // pending move into the block in its place.
    EXPECT_NEAR (statetest::plainValue (restored, "sceneFactory2Y"), 77.0f, 0.01f);
    for (int scene = 0; scene < 9; ++scene)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ (restored.liveSceneTarget (scene, axis, -1.0f), -1.0f) << scene << ", " << axis;

    // What was dropped is not written by a later push.
    restored.pushSceneTargetsToParameters();
    EXPECT_NEAR (statetest::plainValue (restored, "sceneFactory2Y"), 77.0f, 0.01f);
}

TEST_F (SceneTargetSlots, PublishingMarksEverySlotWithoutWriting)
{
    statetest::setPlain (processor, "scenePosition3X", 25.0f);
    processor.writeLiveSceneTarget (3, 0, 0.9f);
    // Marks the waiting move as dealt with, so the parameter's 25 stands and the later push has
    // nothing to write.
    processor.publishSceneTargets();
    EXPECT_FALSE (pending (3, 0));
    processor.pushSceneTargetsToParameters();
    EXPECT_NEAR (plain ("scenePosition3X"), 25.0f, 0.01f);
}

TEST_F (SceneTargetSlots, SlotsOutsideTheTableAreIgnored)
{
    // One past the last scene, one past the last axis, and a negative scene.
    processor.writeLiveSceneTarget (9, 0, 0.5f);
    processor.writeLiveSceneTarget (0, 3, 0.5f);
    processor.writeLiveSceneTarget (-1, 0, 0.5f);
    EXPECT_FLOAT_EQ (processor.liveSceneTarget (9, 0, 0.25f), 0.25f);
    // Scans the whole table because a bad index could land in a neighbour: in a flat layout, scene
    // 0 axis 3 is scene 1 axis 0.
    for (int scene = 0; scene < 9; ++scene)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_FALSE (pending (scene, axis)) << scene << ", " << axis;
}

//==============================================================================
velmor::EngineParameterSnapshot filled (ProcessorTestRig& rig, const velmor::SnapshotFillContext& context = {})
{
    velmor::EngineParameterSnapshot snapshot;
    // A new cache for each call, so no fill can reuse what an earlier one worked out.
    velmor::SnapshotBatchCache cache;
    velmor::fillEngineSnapshot (snapshot, rig.processor.getParameterValueCache(), context, cache);
    return snapshot;
}

TEST (FactorySceneMapFill, AMapReplacesTheCustomBankAtItsOwnPosition)
{
    ProcessorTestRig rig;
    velmor::test::restoreLayoutSound (rig.processor);
    rig.setPlain ("sceneLayered", 1);
    rig.setPlain ("sceneCustom2Target", 5);
    rig.setPlain ("sceneCustom2ModTarget", 12); // would route the lane without the map
    rig.setPlain ("sceneFactory2X", 30);
    rig.setPlain ("sceneFactory2Y", 60);
    rig.setPlain ("sceneFactory2Depth", 80);

    auto scene = filled (rig).synth.scene;
    // Custom lanes count from 1 in the parameter IDs and from 0 here, so sceneCustom2 is lane 1.
    EXPECT_EQ (scene.lanes[1].modTarget, 12);
    EXPECT_TRUE (scene.lanesHaveModTargets);
    // Without a map, the lane's modulation target also shows up as the destination of this route.
    EXPECT_EQ (filled (rig).synth.routes[65].destination, 12);

    rig.setPlain ("sceneFactoryMap", 2);
    const auto snapshot = filled (rig);
    scene = snapshot.synth.scene;
    // Maps count from 1 in the parameter and from 0 in this table, so map 2 is row 1.
    const auto& start = velmor::builtInSceneStarts()[1];
    for (size_t lane = 0; lane < 8; ++lane)
    {
        EXPECT_EQ (scene.lanes[lane].target, start.customEntries[lane].target) << lane;
        EXPECT_EQ (scene.lanes[lane].modTarget, 0) << lane;
        // The corners lie flat, four to a lane: corner 1 of lane 2 is at index 9.
        EXPECT_EQ (scene.laneCorners[lane * 4 + 1], start.customEntries[lane].corners[1]) << lane;
    }
    EXPECT_EQ (scene.sceneMode, 3);
    EXPECT_FLOAT_EQ (scene.vectorX, 0.3f);
    EXPECT_FLOAT_EQ (scene.vectorY, 0.6f);
    EXPECT_FLOAT_EQ (scene.vectorAmount, 0.8f);
    EXPECT_FLOAT_EQ (scene.layerDepths[3], 0.8f);
    // Positions are stored as X and Y pairs, so index 6 is the X of layer 3, the custom bank's
    // layer that the map takes over.
    EXPECT_FLOAT_EQ (scene.layerPositions[6], 0.3f);

    // The map's lanes carry no modulation targets, so no lane acts through a route.
    EXPECT_FALSE (scene.lanesHaveModTargets);
    // The same route had destination 12 before the map was chosen, so the fill must clear it and
    // not just leave it out.
    EXPECT_EQ (snapshot.synth.routes[65].destination, 0);
    EXPECT_EQ (snapshot.synth.routes[65].source, 0);
}

TEST (FactorySceneMapFill, APendingMoveOfTheMapsSlotWins)
{
    ProcessorTestRig rig;
    rig.setPlain ("sceneFactoryMap", 4);
    rig.setPlain ("sceneFactory4X", 10);

    // Map 4's X slot moved by MIDI, and map 1's, which is not in force.
    velmor::SnapshotFillContext context;
    // A slot is pending while its live word differs from its pushed word; with the pushed table
    // all zero, the two stamped words below both count as new moves.
    velmor::SceneTargetWords live{}, pushed{};
    const auto word = [] (uint32_t stamp, float value)
    {
        // The stamp fills the upper 32 bits and the float's bit pattern the lower 32. The copy
        // keeps the pattern, where a cast would turn 0.9 into 0.
        uint32_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return (static_cast<uint64_t> (stamp) << 32) | bits;
    };
    live[8][0] = word (7, 0.9f);
    // This slot has the later stamp, yet it must not win, since its map is not the chosen one.
    live[5][0] = word (8, 0.2f);
    context.sceneTargets = &live;
    context.pushedSceneTargets = &pushed;

    const auto scene = filled (rig, context).synth.scene;
    // The parameter alone would give 0.1.
    EXPECT_FLOAT_EQ (scene.vectorX, 0.9f);
    EXPECT_FLOAT_EQ (scene.layerPositions[6], 0.9f);
    EXPECT_EQ (scene.lanes[0].target, velmor::kSceneStartKinds[9][0]);
}

TEST (FactorySceneMapFill, AMovingMapAllocatesNothingAndMovesTheCutoff)
{
    ProcessorTestRig rig;
    velmor::test::restoreLayoutSound (rig.processor);
    rig.setPlain ("sceneFactoryMap", 1);
    rig.setPlain ("sceneFactory1Y", 100);
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 100), 0);
    rig.render();
    // A second block after the note starts, still ahead of the counter, so that only the moving
    // blocks are counted.
    rig.render();
    // The reference for the last check: if corner A plays 12000 Hz, the end of the move must lie
    // within 240 Hz of 2000.
    const float cornerA = rig.applied().filterPair.filter1.cutoffHz;

    velmor::test::ScopedAllocationCounter counter;
    for (int block = 1; block <= 8; ++block)
    {
        // The map's X slot moved by MIDI towards corner B, block by block.
        rig.processor.writeLiveSceneTarget (5, 0, (float) block / 8.0f);
        // Calls the processor directly, so the rig's resizing of the buffer and clearing of the
        // MIDI stay out of the count. The eighth block puts X at 8 / 8, fully at corner B.
        rig.processor.processBlock (rig.buffer, rig.midi);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    EXPECT_EQ (counter.deallocations(), 0u);
    EXPECT_TRUE (rig.bufferIsFinite());

    // Corner B plays the cutoff at 2000 / 12000 of corner A's.
    EXPECT_NEAR (rig.applied().filterPair.filter1.cutoffHz, cornerA / 6.0f, 0.02f * cornerA);
}

} // namespace
