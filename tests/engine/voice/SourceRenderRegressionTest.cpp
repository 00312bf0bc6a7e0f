/*
 * Plays one short passage through a whole engine for each entry of a table and compares the hash
 * of the output with the one stored in that entry. renderCase turns an entry into a hash, the
 * parameterised test picks entries by index, and a second test demands that the entries differ
 * from one another. All of them read the same table from regressionCases(). A change to the
 * passage, to the constants that time it or to an entry's edit can change the output, and the
 * stored hash then no longer applies.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "OutputHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using voicetest::noteEvent;
using voicetest::HashedRender;
using voicetest::OutputHash;
using voicetest::addRoute;
using voicetest::expectRecordedHash;
using voicetest::expectDistinctHashes;

/** Renders passages that drive the per-source values and the unison loop
    (unison counts, FM and ring, hard sync, the vector pad and sculpt, warp
    slots, key ranges, routes to the source destinations and parameters that
    move in the middle of a note) and pins the exact output, so that caching
    or skipping work in the source render cannot change the sound. */
constexpr int heldBlocks = 90;
// Must lie between 1 and heldBlocks - 1, or the held loop never reaches it and changeInNote is
// skipped without a failure. At 35 it comes before the second strike of note 48 at block 45, so
// both sounding notes and the new strike meet the changed values.
constexpr int changeBlock = 35;
constexpr int releasedBlocks = 30;

using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

// One patch with the hash its render must give. The label only names the case in messages; the two
// edits decide the sound.
struct RegressionCase
{
    const char* label;
    SnapshotEdit edit;
    SnapshotEdit changeInNote; ///< applied on top of edit at changeBlock; empty: no change
    uint64_t expectedHash;
};

// The passage is 121 blocks: one that starts notes 48 and 57, 89 held, one that releases both and
// 30 of tail. The hash gathers over all of them, so a difference in the release counts as much as
// one in the held part.
OutputHash renderCase (const RegressionCase& c)
{
    // The same snapshot object serves the start and the change within the note, so changeInNote
    // edits what edit left behind and need only name the values that move.
    auto snapshot = HashedRender::startingSnapshot();
    c.edit (*snapshot);

    HashedRender rig (*snapshot);
    const auto renderBlock = [&] (const std::vector<velmor::EngineEvent>& events)
    {
        rig.renderBlock (events);
    };

    using Type = velmor::EngineEventType;
    renderBlock ({ noteEvent (Type::noteOn, 48, 0.8f, 0), noteEvent (Type::noteOn, 57, 0.6f, 29) });
    // Starts at 1 because the block with the two note-ons was block 0 of the held part.
    for (int b = 1; b < heldBlocks; ++b)
    {
        // An empty std::function tests false here; calling one would throw std::bad_function_call.
        if (b == changeBlock && c.changeInNote)
        {
            c.changeInNote (*snapshot);
            // Applied before block 35 is rendered, so that block is the first to play with the new
            // values.
            rig.engine->applyParameterSnapshot (*snapshot);
        }
        // Note 48 is struck again, louder, at block 90 / 2 = 45 without a release in between, so
        // the passage also covers a second start of a key that is still held.
        renderBlock (b == heldBlocks / 2 ? std::vector{ noteEvent (Type::noteOn, 48, 1.0f, 77) }
                                         : std::vector<velmor::EngineEvent>{});
    }
    renderBlock ({ noteEvent (Type::noteOff, 48, 0.0f, 0), noteEvent (Type::noteOff, 57, 0.0f, 3) });
    // Empty blocks let the release sound out into the hash.
    for (int b = 0; b < releasedBlocks; ++b)
        renderBlock ({});
    return rig.hash;
}

// Switches on the first count sources at a gain of 0.4 and switches the others off at 0. With
// count 2, A and B play while C and D are off. It writes all four switches and gains, so a case
// must call it before any edit of its own to those fields, or that edit is lost.
void enableSources (Snapshot& s, int count)
{
    for (int i = 0; i < 4; ++i)
    {
        s.synth.sourceSwitches.sourceEnabled[static_cast<size_t> (i)] = i < count;
        s.synth.sourceCore.gain[static_cast<size_t> (i)] = i < count ? 0.4f : 0.0f;
    }
}

// Route destinations (named destination k is entry k - 1 of the offset record).
constexpr int oscAWave = 1;
// By the rule above, 10 names entry 9 of the offset record.
constexpr int oscBLevel = 10;
constexpr int oscALevel = 9;
constexpr int fmAmountDestination = 13;
constexpr int ringAmountDestination = 14;
constexpr int oscAWarp = 15;
constexpr int vectorXDestination = 27;
constexpr int allWaveDestination = 30;
constexpr int lfo1 = 1;
constexpr int lfo2 = 2;

// Built on the first call and kept for the rest of the process, so the references handed out stay
// valid and the index range, the lookups and the comparison of all cases see the same entries.
const std::vector<RegressionCase>& regressionCases()
{
    static const std::vector<RegressionCase> cases{
        { "unison 5 on A", [] (Snapshot& s) { s.synth.sourceCore.unisonVoices = { 5, 1, 1, 1 }; }, {}, 0x4bf73344499f9f0aull },
        { "four sources, unison 2/4/1/3",
          [] (Snapshot& s)
          {
              enableSources (s, 4);
              s.synth.sourceCore.unisonVoices = { 2, 4, 1, 3 };
              s.synth.sourceCore.coarseSemitones = { 0, 7, -12, 12 };
          },
          {},
          0x17f13b2e2f955110ull },
        { "independent unison",
          [] (Snapshot& s)
          {
              enableSources (s, 3);
              s.synth.sourceCore.unisonVoices = { 3, 2, 4, 1 };
              s.synth.audioGraph.independentUnison = true;
          },
          {},
          0xb6b9b99142ba4a8dull },
        { "FM and ring from B into A",
          [] (Snapshot& s)
          {
              enableSources (s, 2);
              s.synth.sourceCore.coarseSemitones[1] = 7;
              s.synth.filterRouting.fmAmount = 0.45f;
              s.synth.filterRouting.ringAmount = 0.6f;
          },
          {},
          0xbdce0a2a13ec736bull },
        { "FM and ring with unison 3, quality 2",
          [] (Snapshot& s)
          {
              enableSources (s, 2);
              s.synth.sourceCore.unisonVoices = { 3, 3, 1, 1 };
              s.synth.filterRouting.fmAmount = 0.3f;
              s.synth.filterRouting.ringAmount = 0.4f;
              s.synth.filterRouting.qualityMode = 2;
          },
          {},
          0xe082a4c266b74bf4ull },
        { "hard sync, B above A, quality 0",
          [] (Snapshot& s)
          {
              enableSources (s, 2);
              // 5 semitones and 31 cents put B at 2^(5.31 / 12), about 1.36 times A's frequency,
              // so B's cycle ends do not line up with A's and fall at changing places within A's
              // cycle.
              s.synth.sourceCore.coarseSemitones[1] = 5;
              s.synth.sourceCore.fineCents[1] = 31.0f;
              s.synth.filterRouting.syncMode = 1;
              s.synth.filterRouting.qualityMode = 0;
          },
          {},
          0x08adf5764ef1e0ffull },
        { "vector pad and sculpt over four sources",
          [] (Snapshot& s)
          {
              enableSources (s, 4);
              s.synth.scene.vectorAmount = 0.7f;
              s.synth.scene.vectorX = 0.2f;
              s.synth.scene.vectorY = 0.8f;
              s.synth.scene.vectorSculptMode = 1;
              s.synth.scene.vectorSculptAmount = 0.6f;
          },
          {},
          0x857cb4edc57b48d7ull },
        { "warp modes and amounts",
          [] (Snapshot& s)
          {
              enableSources (s, 3);
              s.synth.sourceCore.warpMode = { 1, 3, 5, 0 };
              s.synth.sourceCore.warpAmount = { 0.5f, 0.7f, 0.3f, 0.0f };
              s.synth.sourceCore.wavetablePosition = { 0.2f, 0.5f, 0.9f, 0.4f };
          },
          {},
          0xa6f101797d8ae75bull },
        { "warp slots: B modulates A's phase, saturators",
          [] (Snapshot& s)
          {
              enableSources (s, 2);
              s.synth.voiceExtras.warpSlotTypes[0] = { 1, 13 };
              s.synth.voiceExtras.warpSlotTaps[0] = { 2, 0 };
              s.synth.voiceExtras.warpSlotTypes[1] = { 16, 0 };
              // These amounts belong to the first slot of each source: 0.6 for A and 0.8 for B.
              s.synth.sourceCore.warpAmount = { 0.6f, 0.8f, 0.0f, 0.0f };
              s.synth.filterRouting.fmAmount = 0.2f;
          },
          {},
          0x0245f1a30aa52bcfull },
        { "key ranges keep B out of the low note",
          [] (Snapshot& s)
          {
              enableSources (s, 2);
              // The two limits split the passage's notes: 48 lies under B's lowest key of 50 and
              // sounds on A alone, 57 lies above A's highest key of 55 and sounds on B alone.
              s.synth.sources[1].keyLow = 50;
              s.synth.sources[0].keyHigh = 55;
          },
          {},
          0x81deb054c99bc717ull },
        { "a silent engine on C still runs",
          [] (Snapshot& s)
          {
              enableSources (s, 1);
              s.synth.sources[2].model = 4;
              // Repeats what enableSources (s, 1) already wrote, so that the case shows by itself
              // that C has a model set but is off.
              s.synth.sourceSwitches.sourceEnabled[2] = false;
          },
          {},
          0x4f09e54e3896086bull },
        { "routes to wave, level, warp, FM, ring and vector",
          [] (Snapshot& s)
          {
              enableSources (s, 2);
              // The FM amount starts above 0, so the route to it moves a value that is already in
              // use, while the ring amount has only its route here.
              s.synth.filterRouting.fmAmount = 0.1f;
              s.synth.sourceCore.warpMode[0] = 2;
              addRoute (s, lfo1, oscAWave, 0.5f);
              addRoute (s, lfo2, oscBLevel, -0.3f);
              addRoute (s, lfo1, oscAWarp, 0.4f);
              addRoute (s, lfo2, fmAmountDestination, 0.3f);
              addRoute (s, lfo1, ringAmountDestination, 0.5f);
              addRoute (s, lfo2, vectorXDestination, 0.5f);
              addRoute (s, lfo1, allWaveDestination, 0.2f);
          },
          {},
          0xed6f70f216c7f2cfull },
        { "levels, positions, FM and vector move in the note",
          [] (Snapshot& s) { enableSources (s, 2); },
          [] (Snapshot& s)
          {
              // C and D stay at 0; A falls from 0.4 to 0.2 and B rises from 0.4 to 0.7 within the
              // held notes.
              s.synth.sourceCore.gain = { 0.2f, 0.7f, 0.0f, 0.0f };
              s.synth.sourceCore.wavetablePosition[0] = 0.8f;
              s.synth.sourceCore.warpMode[1] = 4;
              s.synth.sourceCore.warpAmount[1] = 0.9f;
              s.synth.filterRouting.fmAmount = 0.5f;
              s.synth.filterRouting.ringAmount = 0.25f;
              s.synth.scene.vectorAmount = 0.5f;
          },
          0x8f08b8159f2e4917ull },
        { "sources switched on and off in the note",
          [] (Snapshot& s) { enableSources (s, 2); },
          [] (Snapshot& s)
          {
              // A goes off, C and D come on, and B plays through with its unison going to 2, so
              // one change covers a source that stops, one that goes on and two that join a
              // sounding note.
              s.synth.sourceSwitches.sourceEnabled = { false, true, true, true };
              s.synth.sourceCore.gain = { 0.0f, 0.5f, 0.3f, 0.3f };
              s.synth.sourceCore.unisonVoices = { 1, 2, 1, 1 };
          },
          0x6dc61464c477173full },
        { "level route on A, sculpt moves in the note",
          [] (Snapshot& s)
          {
              enableSources (s, 1);
              addRoute (s, lfo1, oscALevel, 0.4f);
          },
          [] (Snapshot& s)
          {
              s.synth.scene.vectorSculptMode = 2;
              s.synth.scene.vectorSculptAmount = 0.8f;
          },
          0x9fd2ece97b769237ull },
    };
    return cases;
}

// The parameter is an index into regressionCases(), not the case itself.
class SourceRenderRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SourceRenderRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = regressionCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("source regression", c.label, hash, c.expectedHash, 1.0e-4f);
}

TEST (SourceRenderRegressionCases, DifferentPatchesRenderDifferentOutput)
{
    // Guards the guard: every case must exercise a path of its own.
    const auto& cases = regressionCases();
    expectDistinctHashes (cases);
}

// Range leaves out its end, so the indices run from 0 to size() - 1.
INSTANTIATE_TEST_SUITE_P (Patches, SourceRenderRegression, ::testing::Range<size_t> (0, regressionCases().size()));

} // namespace
