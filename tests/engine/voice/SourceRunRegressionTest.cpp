/*
 * Renders the default sound and edits of it, and compares the hash of the output with a recorded
 * one, at two levels: a single voice played block by block, and a whole engine fed with note
 * events. Rows of the first table carry their note starts, releases and edits inside the blocks.
 * Rows of the second keep notes and parameter changes in separate lists keyed by block number,
 * which renderEngineCase sorts into the blocks as it renders. Both tables are built on first use
 * and read by index from a parameterised suite, and a further test for each requires its hashes to
 * differ.
 */
#include "engine/EngineEvent.h"
#include "engine/SynthEngine.h"

#include "DefaultSoundSnapshot.h"
#include "HorizonPassage.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using voicetest::addSourceRoute;
using voicetest::appendBlocks;
using voicetest::applyChange;
using voicetest::defaultSoundSnapshot;
using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::HashedRender;
using voicetest::HorizonBlock;
using voicetest::HorizonCase;
using voicetest::HorizonVoice;
using voicetest::noteEvent;
using voicetest::OutputHash;
using voicetest::releaseNote;
using voicetest::removeRoutes;
using voicetest::startNote;
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;
using Type = velmor::EngineEventType;

/** Passages of the default sound through the source stage's frame loop while
    the voice knows how many samples it renders before its inputs can change:
    through the engine's whole-block path, and on a voice played directly in
    blocks of many sizes. Between blocks the note is released, retriggered,
    stolen or reset, the parameters, the quality and the rate change; inside
    them releases end, phase offsets glide, the drift moves, the pitch glides
    and the display record is written. Every output sample is pinned. */
constexpr int phaseDegreesDestination = 94;
// This number and the one above go to addSourceRoute as plain integers, so they have to follow the
// numbering that the snapshot's routes use. Velocity is set by the note start, so in a passage of
// one note the route has a steady input until it is removed.
constexpr int velocitySource = 5;

void unison (Snapshot& s, int a, int b)
{
    // Only the first two entries are set. Equal arguments give both the same count, while unequal
    // ones such as 3 and 5 let B's own count be told from the other.
    s.synth.sourceCore.unisonVoices[0] = a;
    s.synth.sourceCore.unisonVoices[1] = b;
}

// The amount of 0.8 is a starting value: the engine passage that uses sculpt lowers it to 0.2 in
// block 20 and leaves the other four fields alone.
void sculpt (Snapshot& s)
{
    s.synth.scene.vectorSculptMode = 2;
    s.synth.scene.vectorSculptAmount = 0.8f;
    s.synth.scene.vectorX = 0.3f;
    s.synth.scene.vectorY = 0.7f;
    s.synth.scene.vectorAmount = 0.5f;
}

//==============================================================================
// Direct voice passages

/** Start, the given blocks, release, then the release tail in blocks of 256. */
std::vector<HorizonBlock> heldThenReleased (std::vector<HorizonBlock> middle, int tailBlocks = 24)
{
    // With 30 middle blocks of 256 and the default tail this gives 1 + 30 + 1 + 24 = 56 blocks, or
    // 14336 samples. A tail of 0 still leaves the release block itself, which the reset passage
    // uses to reset the voice 256 samples after the release.
    std::vector<HorizonBlock> blocks{ { 256, startNote (48, 0.8f, 1) } };
    blocks.insert (blocks.end(), middle.begin(), middle.end());
    blocks.push_back ({ 256, releaseNote() });
    appendBlocks (blocks, tailBlocks, 256);
    return blocks;
}

// The publishing flag is handed on to the blocks and is off by default, so only a passage that
// asks for it has the display record written.
std::vector<HorizonBlock> blocksOf (int count, int samples, bool publishing = false)
{
    std::vector<HorizonBlock> blocks;
    appendBlocks (blocks, count, samples, publishing);
    return blocks;
}

// Parts are joined in the order given, which is the order of playing. An empty part adds nothing.
std::vector<HorizonBlock> concat (std::initializer_list<std::vector<HorizonBlock>> parts)
{
    std::vector<HorizonBlock> blocks;
    for (const auto& part : parts)
        blocks.insert (blocks.end(), part.begin(), part.end());
    return blocks;
}

std::vector<HorizonBlock> oddSizes()
{
    std::vector<HorizonBlock> blocks;
    // One round holds 497 samples, so the four rounds start at 0, 497, 994 and 1491. Against a
    // grid of 64 samples that is 0, 49, 34 and 19, so the same block lengths meet work done at a
    // fixed interval in different places each time.
    for (int round = 0; round < 4; ++round)
        for (const int n : { 37, 1, 2, 113, 255, 5, 64, 3, 17 })
            blocks.push_back ({ n, {} });
    return blocks;
}

// For edits that touch only the snapshot. An edit that has to call the voice itself goes through
// doThen.
HorizonBlock change (int samples, SnapshotEdit edit)
{
    return { samples, applyChange (std::move (edit)) };
}

// The edit runs first and the samples follow it. It gets both the voice and the snapshot, but
// nothing here hands a changed snapshot on, so an edit that changes one must call applyParameters
// itself, as the passage with B's own unison does.
HorizonBlock doThen (int samples, voicetest::VoiceEdit edit)
{
    return { samples, std::move (edit) };
}

// The suite below asks for the size of this table during static initialisation, and building it on
// the first call makes that independent of the order in which statics are set up.
const std::vector<HorizonCase>& horizonCases()
{
    // The edits of one row add up, because they work on the same snapshot from block to block. A
    // value that a later block does not set back stays until the end of the passage, so moving a
    // block within a row changes the sound of what follows it.
    static const std::vector<HorizonCase> cases{
        { "held in blocks of 256", [] (Snapshot&) {}, heldThenReleased (blocksOf (30, 256)), 0x1246e9818a5f7a17ull },
        { "held in blocks of odd sizes", [] (Snapshot&) {}, heldThenReleased (oddSizes()), 0x589ba6f0799f05abull },
        { "every block publishes the display record",
          [] (Snapshot&) {},
          heldThenReleased (blocksOf (20, 256, true)),
          0x90494ff2245fd957ull },
        { "a short release ends inside a block, then the idle voice plays again",
          [] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.003f; },
          concat ({ heldThenReleased (blocksOf (8, 256), 3),
                    { doThen (200, startNote (60, 0.7f, 2)) },
                    blocksOf (10, 256),
                    { doThen (256, releaseNote()) },
                    blocksOf (3, 256) }),
          0x5b3089bf298a67c3ull },
        { "retriggered and stolen between blocks",
          [] (Snapshot&) {},
          heldThenReleased (concat ({ blocksOf (8, 256),
                                      { doThen (256, startNote (48, 1.0f, 2)) },
                                      blocksOf (8, 256),
                                      { doThen (100, startNote (55, 0.5f, 3)) },
                                      blocksOf (8, 256) })),
          0xb5fc91dc9b4cf4d3ull },
        { "reset between blocks, then a new note",
          [] (Snapshot&) {},
          concat ({ heldThenReleased (blocksOf (8, 256), 0),
                    { doThen (256, [] (velmor::Voice& v, Snapshot&) { v.reset(); }) },
                    { doThen (256, startNote (52, 0.9f, 4)) },
                    blocksOf (10, 256) }),
          0xa350e7a241c7403full },
        { "quality changes between blocks",
          [] (Snapshot&) {},
          heldThenReleased (concat ({ blocksOf (6, 256),
                                      { change (256, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; }) },
                                      blocksOf (6, 256),
                                      { change (77, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; }) },
                                      blocksOf (6, 256),
                                      { change (256, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 1; }) },
                                      blocksOf (6, 256) })),
          0xe647d4a8e1cc428full },
        { "prepared at 44.1 kHz between blocks",
          [] (Snapshot&) {},
          heldThenReleased (concat ({ blocksOf (6, 256),
                                      { doThen (256,
                                                [] (velmor::Voice& v, Snapshot& s)
                                                {
                                                    // The rate changes first and the parameters are
                                                    // handed in again after it, so they are applied to a
                                                    // voice that already runs at 44.1 kHz. No note is
                                                    // started afterwards: the ten blocks that follow
                                                    // play whatever the held note has become.
                                                    v.prepare (44100.0, {});
                                                    v.applyParameters (s);
                                                }) },
                                      blocksOf (10, 256) })),
          0x57e9c25fec818647ull },
        { "level, warp, FM, ring and sync change between blocks",
          [] (Snapshot&) {},
          heldThenReleased (concat ({ blocksOf (4, 256),
                                      { change (256, [] (Snapshot& s) { s.synth.sourceCore.gain[1] = 0.1f; }) },
                                      blocksOf (4, 256),
                                      { change (256,
                                                [] (Snapshot& s)
                                                {
                                                    // Mode and amount change in one edit, so no block
                                                    // plays the new mode with the old amount. Both stay
                                                    // set for the rest of the passage, whereas the FM
                                                    // amount is taken back to 0 before the ring comes
                                                    // in.
                                                    s.synth.sourceCore.warpMode[0] = 2;
                                                    s.synth.sourceCore.warpAmount[0] = 0.4f;
                                                }) },
                                      blocksOf (4, 256),
                                      { change (256, [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.3f; }) },
                                      blocksOf (4, 256),
                                      { change (256, [] (Snapshot& s) { s.synth.filterRouting.fmAmount = 0.0f; }) },
                                      blocksOf (4, 256),
                                      { change (256, [] (Snapshot& s) { s.synth.filterRouting.ringAmount = 0.7f; }) },
                                      blocksOf (4, 256),
                                      { change (256,
                                                [] (Snapshot& s)
                                                {
                                                    // Seven semitones are a frequency ratio of about
                                                    // 1.498, so B's cycles fall out of step with a
                                                    // source at the base pitch and the sync has
                                                    // something to cut. The interval stays when the sync
                                                    // is switched off again, as does the ring amount of
                                                    // 0.7.
                                                    s.synth.sourceCore.coarseSemitones[1] = 7;
                                                    s.synth.filterRouting.syncMode = 1;
                                                }) },
                                      blocksOf (4, 256),
                                      { change (256, [] (Snapshot& s) { s.synth.filterRouting.syncMode = 0; }) },
                                      blocksOf (4, 256) })),
          0xd867fe0a2d4bd35bull },
        { "legato notes glide between blocks",
          [] (Snapshot& s)
          {
              // The two legato starts lie 13 blocks of 256 apart, which is 3328 samples. At 48 kHz
              // that would be about 69 ms, less than the 0.1 s set here, so the second note would
              // arrive while a glide of that length is still under way.
              s.synth.noteHandling.voiceMode = 2;
              s.synth.noteHandling.glideSeconds = 0.1f;
          },
          heldThenReleased (
              concat ({ blocksOf (6, 256),
                        { doThen (256,
                                  [] (velmor::Voice& v, Snapshot&)
                                  { v.startLegatoNote (55, 0.8f, 1, 2, 0.1f, false, false, false, nullptr); }) },
                        blocksOf (12, 256),
                        { doThen (90,
                                  [] (velmor::Voice& v, Snapshot&)
                                  { v.startLegatoNote (43, 0.6f, 1, 3, 0.05f, true, false, false, nullptr); }) },
                        blocksOf (12, 256) })),
          0xe7f34930cc4dcd73ull },
        { "B with its own unison, ring on",
          [] (Snapshot& s)
          {
              // The counts are unequal on purpose of the mask set below: with equal ones, B on its
              // own count would sound like B on the shared one.
              unison (s, 3, 5);
              s.synth.filterRouting.ringAmount = 0.5f;
          },
          concat ({ { doThen (256,
                              [] (velmor::Voice& v, Snapshot& s)
                              {
                                  s.synth.voiceExtras.ownUnisonMask = 2; // the snapshot carries the mask
                                  // The mask 2 sets bit 1, the index of B. It has to be applied
                                  // before startNote, so that the note starts with it and not with
                                  // the mask it had before.
                                  v.applyParameters (s);
                                  v.startNote (50, 0.8f, 1, 1);
                              }) },
                    blocksOf (16, 256),
                    { doThen (256, releaseNote()) },
                    blocksOf (16, 256) }),
          0x5ecf17710aae0ad4ull },
        { "sculpt on the vector pad, unison 3",
          [] (Snapshot& s)
          {
              sculpt (s);
              unison (s, 3, 3);
          },
          heldThenReleased (blocksOf (20, 256)),
          0xc384f11b95333092ull },
        { "a phase route removed in the note: the offsets glide back without routes",
          [] (Snapshot& s)
          {
              // Four units give the phase offsets more than one unit to act on in a source.
              unison (s, 4, 4);
              // The route is in place for the start block and six more, 7 * 256 = 1792 samples.
              // After that the row removes it while the note is still held, and 12 blocks remain
              // before the release for the offsets to return.
              addSourceRoute (s, velocitySource, phaseDegreesDestination, 0.4f);
          },
          heldThenReleased (concat (
              { blocksOf (6, 256), { change (256, [] (Snapshot& s) { removeRoutes (s); }) }, blocksOf (12, 256) })),
          0xf1627f2fa1c3dd21ull },
        { "drift motion moves the positions at the control rate",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.7f; },
          heldThenReleased (blocksOf (20, 256)),
          0xf7352329a1ae57d3ull },
        { "warp and unison 5 with detune and spread",
          [] (Snapshot& s)
          {
              // The counts 5 and 2 are played with the odd block sizes, so blocks as short as one
              // sample also meet detuned and spread units.
              unison (s, 5, 2);
              s.synth.sourceCore.warpMode[1] = 3;
              s.synth.sourceCore.warpAmount[1] = 0.6f;
              s.synth.sourceCore.detuneCents = { 20.0f, 8.0f, 12.0f, 12.0f };
              s.synth.sourceCore.stereoSpread = { 0.8f, 0.4f, 0.5f, 0.5f };
          },
          heldThenReleased (oddSizes()),
          0x6e61216985c47badull },
    };
    return cases;
}

// Takes an index into horizonCases() as its parameter.
class SourceRunHorizonRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SourceRunHorizonRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = horizonCases()[GetParam()];
    // The last argument tells the voice its horizon. No frame-by-frame twin is played in this
    // suite, so the recorded hash is the only thing the output is held against.
    HorizonVoice played (defaultSoundSnapshot(), c, true);
    played.play (c.blocks);
    expectRecordedHash ("source run, voice", c.label, played.hash, c.expectedHash, 1.0e-3f);
}

// A hash that appears twice would point to an edit that does not reach the sound, or to a row
// copied with its hash.
TEST (SourceRunHorizonRegressionCases, EveryPassageIsDistinct)
{
    expectDistinctHashes (horizonCases());
}

// Covers the indices from 0 up to, but not including, the size of the table, so an added row is
// tested without a change here.
INSTANTIATE_TEST_SUITE_P (Passages, SourceRunHorizonRegression, ::testing::Range<size_t> (0, horizonCases().size()));

//==============================================================================
// Engine passages: blocks without events take the whole-block path

struct NoteAt
{
    // Counted from 0. Only notes with a number below engineBlocks are played, because the render
    // loop never reaches a higher one.
    int block;
    Type type;
    int note;
    // The note-offs in the tables carry 0 here.
    float velocity;
    // Position of the event in samples from the start of its block. The tables use values from 0
    // to 255.
    int offset;
};

struct EngineCase
{
    const char* label;
    // Applied to the default sound before the engine is set up, so it holds from the first sample.
    SnapshotEdit edit;
    // The number is the block, counted as in NoteAt. Several entries may name the same block and
    // are then applied in list order.
    std::vector<std::pair<int, SnapshotEdit>> changes; ///< applied before the block
    // Notes of one block are handed to the engine in the order of this list without sorting, so
    // they are listed by rising offset.
    std::vector<NoteAt> notes;
    // Switches the engine's display snapshot on for the whole render.
    bool publishing;
    uint64_t expectedHash;
};

// The last note-off in the tables comes in block 50, which leaves at least 19 whole blocks after
// it for the release. A longer or shorter render would change the hash of every engine passage.
constexpr int engineBlocks = 70;

// Notes 48, 55 and 64 sound together from block 3 until block 40, where the first is released.
// Starts and releases fall on the first sample of a block, inside it and at offset 255. Only
// blocks 0, 3, 40, 41 and 44 have events, so the other 65 of the 70 render without any.
std::vector<NoteAt> threeHeldNotes()
{
    return { { 0, Type::noteOn, 48, 0.8f, 0 },    { 0, Type::noteOn, 55, 0.6f, 41 },
             { 3, Type::noteOn, 64, 0.7f, 200 },  { 40, Type::noteOff, 48, 0.0f, 0 },
             { 41, Type::noteOff, 55, 0.0f, 13 }, { 44, Type::noteOff, 64, 0.0f, 255 } };
}

OutputHash renderEngineCase (const EngineCase& c)
{
    // One snapshot lives through the whole render, so the changes build on each other and on the
    // first edit.
    auto snapshot = std::make_unique<Snapshot> (defaultSoundSnapshot());
    c.edit (*snapshot);
    HashedRender rig (*snapshot);
    // Set before the first block, so that the display setting is the same for all of the output
    // that is hashed.
    rig.engine->setDisplaySnapshotEnabled (c.publishing);

    for (int b = 0; b < engineBlocks; ++b)
    {
        // Collects the changes of this block, so the snapshot is applied once even when several
        // entries name it, and not at all when none does.
        bool changed = false;
        for (const auto& [block, edit] : c.changes)
            if (block == b)
            {
                edit (*snapshot);
                changed = true;
            }
        // The changes go in before the block's events, so a note that starts in the same block
        // already plays with the new parameters.
        if (changed)
            rig.engine->applyParameterSnapshot (*snapshot);

        // Starts empty for each block. If no note names the block it stays empty, and the block is
        // rendered with no events to split it.
        std::vector<velmor::EngineEvent> events;
        for (const auto& n : c.notes)
            if (n.block == b)
                events.push_back (noteEvent (n.type, n.note, n.velocity, n.offset));
        rig.renderBlock (events);
    }
    // The hash has gathered the output of all the blocks, so it stands for the whole render and
    // not for the last block.
    return rig.hash;
}

// Built on the first call and kept, so the suites can hold references to its rows.
const std::vector<EngineCase>& engineCases()
{
    // A row gives the label, the first edit, the changes by block, the notes, the display flag and
    // the hash. In the stealing row two voices are allowed and notes 48 and 55 hold them, so 60 in
    // block 10 and 67 in block 20 find none free. That is why 48 and 55 have no note-off there.
    static const std::vector<EngineCase> cases{
        { "default sound, display published", [] (Snapshot&) {}, {}, threeHeldNotes(), true, 0xd4ecf38d03e8f513ull },
        { "default sound, releases end inside blocks",
          [] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; },
          {},
          threeHeldNotes(),
          false,
          0x9e5aeb036efe05d3ull },
        { "default sound, two voices steal",
          [] (Snapshot& s) { s.synth.filterPair.voiceLimit = 2; },
          {},
          { { 0, Type::noteOn, 48, 0.8f, 0 },
            { 0, Type::noteOn, 55, 0.6f, 41 },
            { 10, Type::noteOn, 60, 0.9f, 7 },
            { 20, Type::noteOn, 67, 0.5f, 130 },
            { 50, Type::noteOff, 60, 0.0f, 0 },
            { 50, Type::noteOff, 67, 0.0f, 0 } },
          false,
          0x29f4a8481e079c6bull },
        { "default sound, a phase route removed in the note",
          [] (Snapshot& s)
          {
              // The amount is negative here and positive in the voice passage, so the offsets are
              // pulled the other way. The route goes in block 12, when all three notes are held,
              // and the first release comes only in block 40, so the return of the offsets is
              // heard on sounding notes.
              unison (s, 3, 3);
              addSourceRoute (s, velocitySource, phaseDegreesDestination, -0.3f);
          },
          { { 12, [] (Snapshot& s) { removeRoutes (s); } } },
          threeHeldNotes(),
          false,
          0xead7f72f878fb814ull },
        { "default sound, drift motion",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.9f; },
          {},
          threeHeldNotes(),
          false,
          0x7019fc4bba90df1bull },
        { "default sound, mono glide",
          [] (Snapshot& s)
          {
              // The notes below overlap: 60 starts in block 12 and 48 ends in block 13, then 41
              // starts in block 30 and 60 ends in block 45. Each change of pitch therefore comes
              // from a key pressed over a held one.
              s.synth.noteHandling.voiceMode = 1;
              s.synth.noteHandling.glideSeconds = 0.2f;
              s.synth.noteHandling.glideOnDetached = true;
          },
          {},
          { { 0, Type::noteOn, 48, 0.8f, 0 },
            { 12, Type::noteOn, 60, 0.8f, 30 },
            { 13, Type::noteOff, 48, 0.0f, 0 },
            { 30, Type::noteOn, 41, 0.8f, 100 },
            { 45, Type::noteOff, 60, 0.0f, 0 },
            { 46, Type::noteOff, 41, 0.0f, 0 } },
          false,
          0x7213815f6cf597cfull },
        { "default sound, quality changes in the note",
          [] (Snapshot&) {},
          { { 10, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; } },
            { 25, [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; } } },
          threeHeldNotes(),
          false,
          0x7e3803700d52147bull },
        { "default sound, sculpt, ring and unison 3",
          [] (Snapshot& s)
          {
              // Sculpt, ring and unison act together from the start. The change in block 20 lowers
              // the sculpt amount from 0.8 to 0.2 while the three notes are held.
              sculpt (s);
              unison (s, 3, 3);
              s.synth.filterRouting.ringAmount = 0.4f;
          },
          { { 20, [] (Snapshot& s) { s.synth.scene.vectorSculptAmount = 0.2f; } } },
          threeHeldNotes(),
          false,
          0xf97aea69dfe05d47ull },
    };
    return cases;
}

// Its parameter is an index into engineCases().
class SourceRunEngineRegression : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SourceRunEngineRegression, RendersTheRecordedOutputExactly)
{
    const auto& c = engineCases()[GetParam()];
    // The row is rendered inside the call, on an engine made for it alone, so no passage inherits
    // voices or parameters from another.
    expectRecordedHash ("source run, engine", c.label, renderEngineCase (c), c.expectedHash, 1.0e-3f);
}

// Compares only the engine rows with each other; the voice rows have their own test above.
TEST (SourceRunEngineRegressionCases, EveryPassageIsDistinct)
{
    expectDistinctHashes (engineCases());
}

// The table's size sets the number of tests, so rows can be added or removed without touching this
// line.
INSTANTIATE_TEST_SUITE_P (Passages, SourceRunEngineRegression, ::testing::Range<size_t> (0, engineCases().size()));

} // namespace
