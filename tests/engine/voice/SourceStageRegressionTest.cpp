/*
 * Plays fixed note passages through a complete engine and compares a hash of the output with a
 * recorded value for each. A case names a starting sound, an edit made before the engine exists,
 * edits made at given blocks and a list of notes; renderCase turns these into snapshots and
 * events, block by block. The parameterised test looks up its case by index in one shared list.
 * Two further tests check the list itself: that no two recorded hashes are equal, and that the
 * default sound really plays both sources the passages change.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"
#include "processor/VelmoraAudioProcessor.h"

#include "DefaultSoundSnapshot.h"
#include "OutputHash.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace
{

using voicetest::HashedRender;
using voicetest::noteEvent;
using voicetest::OutputHash;
using voicetest::expectRecordedHash;
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;
using Type = velmor::EngineEventType;

/** Passages through the source stage of the voice (the per-source values,
    the unison loop, the unit render and the pair finish), every output
    sample pinned. They start from the processor's default sound (two
    sources) or from the engine's one-source sound and change what the
    source stage reads: unison counts, a level going to 0 and back, table
    position, warp, pitch, FM and ring in the middle of a note, releases,
    retriggers and legato. */
constexpr int heldBlocks = 60;
// Every passage renders 60 + 30 = 90 blocks. Changing either constant changes what is hashed, so
// the recorded values hold only for these lengths.
constexpr int releasedBlocks = 30;

using voicetest::defaultSoundSnapshot;

// An edit applied before the given block is rendered. It works on the snapshot the case has built
// up so far and stays in force until a later edit overwrites it.
struct TimedChange
{
    int block;
    SnapshotEdit edit;
};

// One note event, placed by block and by offset inside that block. Events are handed over in list
// order without sorting, so the notes of a block are listed with rising offsets.
struct NoteAt
{
    int block;
    Type type;
    int note;
    float velocity;
    int offset;
};

// One passage with its recorded result. The hash belongs to this exact combination of sound, edits
// and notes: altering any of them means a different render, even where the label stays true.
struct StageCase
{
    const char* label;
    bool defaultSound; ///< the processor's default sound, else the engine's one-source sound
    SnapshotEdit edit;
    std::vector<TimedChange> changes;
    std::vector<NoteAt> notes; ///< empty: two notes held, then released
    uint64_t expectedHash;
};

// The second note starts 41 into the block and ends 5 into its release block, so the two voices do
// not start or stop together.
std::vector<NoteAt> heldPair()
{
    return { { 0, Type::noteOn, 48, 0.8f, 0 },
             { 0, Type::noteOn, 55, 0.6f, 41 },
             { heldBlocks, Type::noteOff, 48, 0.0f, 0 },
             { heldBlocks, Type::noteOff, 55, 0.0f, 5 } };
}

OutputHash renderCase (const StageCase& c)
{
    // Both branches give the case a snapshot of its own on the heap, so later edits never reach
    // another case.
    auto snapshot = c.defaultSound ? std::make_unique<Snapshot> (defaultSoundSnapshot())
                                   : HashedRender::startingSnapshot();
    // Must come before the rig is built, because the rig takes its starting state from this
    // snapshot. The first note then starts with the edit already in place.
    c.edit (*snapshot);
    HashedRender rig (*snapshot);

    // An empty list stands for the held pair, so a case cannot ask for a render without notes.
    const auto notes = c.notes.empty() ? heldPair() : c.notes;
    for (int b = 0; b < heldBlocks + releasedBlocks; ++b)
    {
        // All edits due at this block are collected first and applied once, so the engine never
        // sees a half-edited state.
        bool changed = false;
        for (const auto& change : c.changes)
            if (change.block == b)
            {
                change.edit (*snapshot);
                changed = true;
            }
        // Applied only when something changed; the other blocks run on without a parameter update.
        // The update comes before the block's notes, so a note in the same block already meets the
        // new values.
        if (changed)
            rig.engine->applyParameterSnapshot (*snapshot);

        // Built afresh for each block, so an event is delivered once. Blocks without notes still
        // render, with an empty list.
        std::vector<velmor::EngineEvent> events;
        for (const auto& n : notes)
            if (n.block == b)
                events.push_back (noteEvent (n.type, n.note, n.velocity, n.offset));
        rig.renderBlock (events);
    }
    // The hash covers all the blocks rendered above, including those after the last note-off, so
    // the release tails count too.
    return rig.hash;
}

// Sets the counts of sources A and B only; C and D keep what the snapshot holds.
void unison (Snapshot& s, int a, int b)
{
    s.synth.sourceCore.unisonVoices[0] = a;
    s.synth.sourceCore.unisonVoices[1] = b;
}

const std::vector<StageCase>& stageCases()
{
    // Built on the first call and kept, so the list is ready whenever the suite instantiation asks
    // for its size, and references into it stay valid for the whole run.
    static const std::vector<StageCase> cases{
        { "default sound", true, [] (Snapshot&) {}, {}, {}, 0x306d278de34454e7ull },
        { "default sound, unison 3", true, [] (Snapshot& s) { unison (s, 3, 3); }, {}, {}, 0x7e109e231228e200ull },
        { "default sound, unison 7 and 2", true, [] (Snapshot& s) { unison (s, 7, 2); }, {}, {}, 0xccc29f45b830db81ull },
        { "default sound, unison 16", true, [] (Snapshot& s) { unison (s, 16, 16); }, {}, {}, 0x72a26e2715edacd3ull },
        { "default sound, unison grows and shrinks in the note",
          true,
          [] (Snapshot&) {},
          { { 15, [] (Snapshot& s) { unison (s, 4, 4); } }, { 35, [] (Snapshot& s) { unison (s, 2, 2); } } },
          {},
          0x4573d94f9bbe243full },
        { "default sound, B's level to 0 and back",
          true,
          [] (Snapshot&) {},
          { { 12, [] (Snapshot& s) { s.synth.sourceCore.gain[1] = 0.0f; } },
            { 30, [] (Snapshot& s) { s.synth.sourceCore.gain[1] = 0.45f; } } },
          {},
          0x84daeeed23657b47ull },
        { "default sound, A's level to 0 and back, unison 3",
          true,
          [] (Snapshot& s) { unison (s, 3, 3); },
          { { 12, [] (Snapshot& s) { s.synth.sourceCore.gain[0] = 0.0f; } },
            { 30, [] (Snapshot& s) { s.synth.sourceCore.gain[0] = 0.3f; } } },
          {},
          0xf8cd692fe7d0d84aull },
        { "default sound, B switched off and on",
          true,
          [] (Snapshot&) {},
          { { 10, [] (Snapshot& s) { s.synth.sourceSwitches.sourceEnabled[1] = false; } },
            { 25, [] (Snapshot& s) { s.synth.sourceSwitches.sourceEnabled[1] = true; } } },
          {},
          0xf2a953b2dbc6204bull },
        { "default sound, table position, fine and coarse move in the note",
          true,
          [] (Snapshot&) {},
          { { 8, [] (Snapshot& s) { s.synth.sourceCore.wavetablePosition[0] = 0.4f; } },
            { 16, [] (Snapshot& s) { s.synth.sourceCore.wavetablePosition[1] = 0.9f; } },
            { 24, [] (Snapshot& s) { s.synth.sourceCore.fineCents[1] = 17.0f; } },
            { 32, [] (Snapshot& s) { s.synth.sourceCore.coarseSemitones[0] = -12; } } },
          {},
          0x39ae991cb1984933ull },
        { "default sound, warp on and off in the note",
          true,
          [] (Snapshot&) {},
          { { 10,
              [] (Snapshot& s)
              {
                  // Mode and amount arrive together at block 10. At block 30 only the amount
                  // returns to 0 and the mode stays at 2, so the passage also covers a selected
                  // warp with no depth.
                  s.synth.sourceCore.warpMode[0] = 2;
                  s.synth.sourceCore.warpAmount[0] = 0.5f;
              } },
            { 30, [] (Snapshot& s) { s.synth.sourceCore.warpAmount[0] = 0.0f; } } },
          {},
          0x4bc4ee8bc94042efull },
        { "default sound, detune and spread move with unison 4",
          true,
          [] (Snapshot& s) { unison (s, 4, 4); },
          { { 10, [] (Snapshot& s) { s.synth.sourceCore.detuneCents = { 30.0f, 5.0f, 12.0f, 12.0f }; } },
            { 20, [] (Snapshot& s) { s.synth.sourceCore.stereoSpread = { 0.1f, 1.0f, 0.75f, 0.75f }; } } },
          {},
          0xb874283cfe3b7b5cull },
        { "default sound, FM and ring raised in the note",
          true,
          [] (Snapshot&) {},
          { { 10, [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.4f; } },
            { 20, [] (Snapshot& s) { s.synth.filterRouting.ringAmount = 0.6f; } },
            { 40, [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.0f; } } },
          {},
          0xf60227cd4fbd2bdbull },
        { "default sound, character and drift move",
          true,
          [] (Snapshot&) {},
          { { 10, [] (Snapshot& s) { s.synth.sources[0].character = 0.6f; } },
            { 20, [] (Snapshot& s) { s.synth.sources[1].drift = 4.0f; } },
            { 40, [] (Snapshot& s) { s.synth.sources[0].character = 0.35f; } } },
          {},
          0x877192978e5e5837ull },
        { "default sound, C joins with unison 2",
          true,
          [] (Snapshot& s) { unison (s, 2, 2); },
          { { 15,
              [] (Snapshot& s)
              {
                  // The switch and the level are set in one edit, so C enters a sounding note at
                  // block 15 rather than at a note start.
                  s.synth.sourceSwitches.sourceEnabled[2] = true;
                  s.synth.sourceCore.gain[2] = 0.3f;
              } } },
          {},
          0x1d471eabd85d99beull },
        { "default sound, hard sync in the note",
          true,
          [] (Snapshot& s) { s.synth.sourceCore.coarseSemitones[1] = 5; },
          { { 10, [] (Snapshot& s) { s.synth.filterRouting.syncMode = 1; } } },
          {},
          0x13f52ab9f4b1bc53ull },
        { "default sound, quality 0", true, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }, {}, {}, 0x9a9260df1c5b466bull },
        { "default sound, quality 2, unison 2",
          true,
          [] (Snapshot& s)
          {
              // Set before the engine is built, so the whole passage runs at this quality, with no
              // switch inside the note.
              s.synth.filterRouting.qualityMode = 2;
              unison (s, 2, 2);
          },
          {},
          {},
          0x26300f1264acf1e9ull },
        { "default sound, retrigger and overlapping notes",
          true,
          [] (Snapshot&) {},
          {},
          { { 0, Type::noteOn, 57, 1.0f, 0 },
            { 0, Type::noteOff, 57, 0.0f, 60 },
            { 0, Type::noteOn, 57, 0.7f, 120 },
            { 20, Type::noteOn, 64, 0.9f, 30 },
            { 21, Type::noteOff, 57, 0.0f, 0 },
            { 22, Type::noteOn, 57, 0.5f, 200 },
            { heldBlocks, Type::noteOff, 57, 0.0f, 0 },
            { heldBlocks, Type::noteOff, 64, 0.0f, 3 } },
          0x53829f90f892c6fbull },
        { "default sound, legato",
          true,
          [] (Snapshot& s) { s.synth.noteHandling.voiceMode = 2; },
          {},
          { { 0, Type::noteOn, 50, 0.9f, 0 },
            { 15, Type::noteOn, 57, 0.9f, 10 },
            { 25, Type::noteOff, 50, 0.0f, 0 },
            { 35, Type::noteOn, 45, 0.6f, 100 },
            { 40, Type::noteOff, 57, 0.0f, 0 },
            { heldBlocks, Type::noteOff, 45, 0.0f, 0 } },
          0x41522878896692dbull },
        { "one source, unison 5", false, [] (Snapshot& s) { unison (s, 5, 1); }, {}, {}, 0x48b005b304737f8bull },
        { "one source, level 0 and back",
          false,
          [] (Snapshot&) {},
          { { 10, [] (Snapshot& s) { s.synth.sourceCore.gain[0] = 0.0f; } },
            { 20, [] (Snapshot& s) { s.synth.sourceCore.gain[0] = 0.5f; } } },
          {},
          0xeae9e9ca8a9e9927ull },
    };
    return cases;
}

// The parameter is an index into stageCases(), not the case itself. Inserting a row therefore
// renumbers the tests after it; the label identifies the passage.
class SourceStageRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SourceStageRegression, RendersTheRecordedOutputExactly)
{
    // A reference is enough, since the list outlives every test.
    const auto& c = stageCases()[GetParam()];
    const auto hash = renderCase (c);
    expectRecordedHash ("source stage", c.label, hash, c.expectedHash, 1.0e-3f);
}

// Looks only at the recorded constants and renders nothing. If raising the unison to 3 had no
// effect, for example, that row would carry the same hash as the plain default sound and the set
// would be one short.
TEST (SourceStageRegressionCases, EveryPassageIsDistinct)
{
    // Guards the guard: a change that a passage makes must reach the output.
    std::set<uint64_t> distinct;
    for (const auto& c : stageCases())
        distinct.insert (c.expectedHash);
    EXPECT_EQ (distinct.size(), stageCases().size());
}

// Many passages edit only B's level, switch or pitch. With B off or at level 0 in the starting
// sound those edits could not be heard, and their hashes would pin nothing about B.
TEST (SourceStageRegressionCases, TheDefaultSoundPlaysTwoSources)
{
    // If the snapshot is returned by value, binding a reference to its member keeps the whole
    // temporary alive until the end of the test.
    const auto& synth = defaultSoundSnapshot().synth;
    EXPECT_TRUE (synth.sourceSwitches.sourceEnabled[0]);
    EXPECT_TRUE (synth.sourceSwitches.sourceEnabled[1]);
    EXPECT_GT (synth.sourceCore.gain[1], 0.0f);
}

// The end of the range is exclusive, so the indices run from 0 to size - 1 and new rows are picked
// up without a change here.
INSTANTIATE_TEST_SUITE_P (Passages, SourceStageRegression, ::testing::Range<size_t> (0, stageCases().size()));

} // namespace
