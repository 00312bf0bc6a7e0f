/*
 * Drives a SynthEngine through its public calls and reads back the snapshot it holds in force, to
 * check what the scene settings do to synth and rack values. The fixture prepares the engine and
 * puts the pad on one corner; each test then edits the snapshot, applies it and compares the
 * result with figures worked out for that corner. Three tests apply equal content twice, because a
 * move that fed on its own result would show up as a doubled shift. The last one renders audio
 * while the pad moves and counts heap allocations.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using velmor::EngineParameterSnapshot;
using velmor::SynthEngine;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int toneBank = 1, fxBank = 2;

/** An engine and a snapshot whose pad sits on corner C (0, 0) at full depth. */
class EngineScene : public testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so edits to the snapshot and the
    // engine's state do not carry over. The engine is prepared here, before a test applies a
    // snapshot or renders.
    void SetUp() override
    {
        engine->prepare (sampleRate, blockSize);
        auto& scene = snapshot->synth.scene;
        scene.vectorX = 0.0f;
        scene.vectorY = 0.0f;
        scene.vectorAmount = 1.0f;
        scene.sceneDepth = 1.0f;
        scene.layerPositions = {};
        // Index 2 is the corner the pad sits on, so the full 12 semitones are expected to arrive,
        // with no blending from the other corners.
        scene.tonePitch[2] = 12.0f;
    }

    // The bank number doubles as the index into layerDepths, so it must lie within that array.
    // Depths set by earlier calls stay at 1; switching banks changes sceneMode and adds one more
    // depth.
    void selectBank (int bank)
    {
        snapshot->synth.scene.sceneMode = bank;
        snapshot->synth.scene.layerDepths[static_cast<size_t> (bank)] = 1.0f;
    }

    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::unique_ptr<EngineParameterSnapshot> snapshot = std::make_unique<EngineParameterSnapshot>();
};

TEST_F (EngineScene, ToneBankMovesTheSnapshotInForceOnceOnly)
{
    selectBank (toneBank);
    // The second oscillator starts at 5, so the test can tell an added shift (5 + 12 = 17) from a
    // value that was simply overwritten with 12.
    snapshot->synth.sourceCore.coarseSemitones = { 0, 5, 0, 0 };
    snapshot->synth.filterPair.filter1.cutoffHz = 9000.0f;

    // The same content twice (equal keys): the second apply must not move the moved values again.
    for (int apply = 0; apply < 2; ++apply)
    {
        engine->applyParameterSnapshot (*snapshot, 11, 12);
        const auto& current = engine->getCurrentSnapshot().synth;
        SCOPED_TRACE (apply);
        // A shift applied again on top of the first result would read 24 and 29 here on the second
        // pass.
        EXPECT_EQ (current.sourceCore.coarseSemitones, (std::array<int32_t, 4>{ 12, 17, 12, 12 }));
        EXPECT_NEAR (current.filterPair.filter1.cutoffHz, 2000.0f, 0.5f);
        EXPECT_NEAR (current.sourceCore.wavetablePosition[3], 0.45f, 1.0e-6f);
        EXPECT_EQ (current.scene.vectorAmount, 0.0f) << "the voices' oscillator mix stays off outside bank 0";
        EXPECT_FLOAT_EQ (current.scene.scenePitchShift, 12.0f);
    }

    // Back to the oscillator mix bank: the snapshot's own values return.
    selectBank (0);
    // layerDepths[toneBank] is still 1, so it is the change of sceneMode that must end the tone
    // move. Only synth fields were edited since the last apply; the first key changes from 11 to
    // 13 and the second stays 12.
    engine->applyParameterSnapshot (*snapshot, 13, 12);
    const auto& current = engine->getCurrentSnapshot().synth;
    EXPECT_EQ (current.sourceCore.coarseSemitones[0], 0);
    EXPECT_EQ (current.filterPair.filter1.cutoffHz, 9000.0f);
    EXPECT_EQ (current.scene.vectorAmount, 1.0f);
}

TEST_F (EngineScene, FxBankMovesTheRackConfiguration)
{
    selectBank (fxBank);
    // Slots 4 and 5 get the same mix but different types, so slot 5 acts as the control: its 0.9
    // must come through exactly, while slot 4 is moved to 0.28.
    snapshot->fxRack.slots[4].type = 15;
    snapshot->fxRack.slots[4].mix = 0.9f;
    snapshot->fxRack.slots[5].type = 3;
    snapshot->fxRack.slots[5].mix = 0.9f;
    engine->applyParameterSnapshot (*snapshot, 21, 22);
    engine->applyParameterSnapshot (*snapshot, 21, 22);

    const auto& rack = engine->getCurrentSnapshot().fxRack;
    EXPECT_NEAR (rack.slots[4].mix, 0.28f, 1.0e-6f) << "corner C's DELAY";
    EXPECT_EQ (rack.slots[5].mix, 0.9f);
    EXPECT_NEAR (rack.legacy.distortionDriveDb, 14.0f, 1.0e-5f);
}

TEST_F (EngineScene, SoundCharacterStillAppliesInTheOscillatorMixBank)
{
    // selectBank is not called, so this test relies on the default sceneMode being the oscillator
    // mix bank.
    snapshot->synth.scene.soundDnaMass = 0.5f;
    snapshot->synth.subNoise.subGain = 0.95f;
    engine->applyParameterSnapshot (*snapshot, 31, 32);
    engine->applyParameterSnapshot (*snapshot, 31, 32);
    EXPECT_FLOAT_EQ (engine->getCurrentSnapshot().synth.subNoise.subGain, 1.0f);
    // A factor multiplied in on both applies would give 0.5 * 0.94 * 0.94, about 0.442, instead of
    // 0.47.
    EXPECT_FLOAT_EQ (engine->getCurrentSnapshot().synth.sourceCore.gain[0], 0.5f * 0.94f);
}

TEST_F (EngineScene, MovingPadOverLayeredScenesAllocatesNothing)
{
    // Every scene at once: layered tone, custom and FX scenes with moved
    // anchors (the Newton path), eight custom entries with lanes, motion on.
    auto& scene = snapshot->synth.scene;
    scene.sceneMode = toneBank;
    scene.layered = true;
    scene.layerDepths = { 0.6f, 0.8f, 0.5f, 0.7f };
    scene.globalSculpt = true;
    scene.vectorMotionEnabled = true;
    scene.lanesHaveModTargets = true;
    scene.anchors[0] = 0.1f;
    scene.anchors[2 * 8 + 3] = 0.9f;
    constexpr int targets[]{ 1, 5, 10, 18, 21, 27, 33, 47 };
    // targets has eight entries and is indexed up to laneCount, so raising laneCount means adding
    // targets. The second member cycles through 0 to 4, which gives the lanes differing values.
    for (size_t e = 0; e < velmor::SceneBlock::laneCount; ++e)
        scene.lanes[e] = { targets[e], static_cast<float> (e % 5), 1 };
    snapshot->fxRack.slots[2].type = 15;
    snapshot->synth.filterPair.filter1SceneCutoff = true;

    std::vector<float> left (blockSize), right (blockSize);
    std::vector<velmor::EngineEvent> chord (8);
    for (size_t k = 0; k < chord.size(); ++k)
    {
        chord[k].type = static_cast<int> (velmor::EngineEventType::noteOn);
        // Eight notes three semitones apart, from 48 to 69, keep several voices sounding while the
        // scenes move.
        chord[k].note = 48 + static_cast<int> (k) * 3;
        chord[k].velocity = 0.8f;
    }
    // The first apply and two rendered blocks come before the counter exists, so work done once at
    // the start of a note is not counted. The chord goes in with the first block and is held from
    // then on.
    engine->applyParameterSnapshot (*snapshot);
    engine->renderBlock (left.data(), right.data(), blockSize, chord.data(), static_cast<int> (chord.size()));
    engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0); // warm-up

    // A fixed array, so that storing a cutoff inside the counted loop cannot allocate.
    std::array<float, 24> cutoffs{};
    velmor::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 24; ++block)
    {
        // t runs from 0 to 23/24, so the pad crosses from (0, 1) almost to (1, 0). scene refers
        // into the snapshot, so these writes are what the next apply sees, and its content differs
        // from block to block.
        const float t = static_cast<float> (block) / 24.0f;
        scene.vectorX = t;
        scene.vectorY = 1.0f - t;
        scene.layerPositions[2] = t; // the tone scene's own X
        scene.layerPositions[7] = 0.5f * t;
        engine->applyParameterSnapshot (*snapshot);
        engine->renderBlock (left.data(), right.data(), blockSize, nullptr, 0);
        cutoffs[static_cast<size_t> (block)] = engine->getCurrentSnapshot().synth.filterPair.filter1.cutoffHz;
    }
    EXPECT_EQ (counter.allocations(), 0u);
    // Shows that the moving positions really reached the filter; without it, an engine that
    // ignored them could pass the allocation check.
    EXPECT_NE (cutoffs.front(), cutoffs.back()) << "the tone scene follows its moving position";
    EXPECT_EQ (counter.deallocations(), 0u);
    for (float v : left)
        ASSERT_TRUE (std::isfinite (v));
}

} // namespace
