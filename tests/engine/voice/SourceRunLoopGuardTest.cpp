/*
 * Plays notes on a single voice and checks that rendering frames in runs gives the recorded
 * samples, and the same samples as rendering one frame at a time. A table holds the passages; a
 * row joins an edit of the default sound, a list of blocks and the expected hash. Two
 * parameterised tests read that table by index: one plays a row alone and compares its hash, the
 * other plays it on two voices side by side and also compares their inner state. A block's edit
 * runs before its samples, so note starts, releases and parameter changes fall on block starts.
 */
#include "engine/voice/Voice.h"

#include "DefaultSoundSnapshot.h"
#include "HorizonPassage.h"
#include "OutputHash.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

using velmor::Voice;
using voicetest::appendBlocks;
using voicetest::applyChange;
using voicetest::defaultSoundSnapshot;
using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::HorizonBlock;
using voicetest::HorizonCase;
using voicetest::HorizonVoice;
using voicetest::releaseNote;
using voicetest::startNote;
using Snapshot = velmor::EngineParameterSnapshot;
using SnapshotEdit = std::function<void (Snapshot&)>;

/** Passages that reach the inner loops of the source run: the units' resting
    reads of every frame-pair kind, the shaping, the pan sums of one and of
    many units per source, the ring lanes and the lanes of sources that add
    nothing. Each passage is pinned by the hash of every output sample of a
    voice told its horizon (so that its frames render in runs), and played in
    lockstep against its twin that renders frame by frame. */

void unison (Snapshot& s, int a, int b)
{
    // Only entries 0 and 1 are written. A passage that wants one count for both passes it twice,
    // as in unison (s, 3, 3).
    s.synth.sourceCore.unisonVoices[0] = a;
    s.synth.sourceCore.unisonVoices[1] = b;
}

// The four values in each list differ, so a loop that took its detune or spread from the wrong
// entry would not go unnoticed behind equal numbers.
void spread (Snapshot& s)
{
    s.synth.sourceCore.detuneCents = { 18.0f, 9.0f, 14.0f, 6.0f };
    s.synth.sourceCore.stereoSpread = { 0.8f, 0.5f, 0.3f, 0.9f };
}

// Writes only scene fields, so it shares none with unison and the two can be combined in either
// order.
void sculpt (Snapshot& s)
{
    s.synth.scene.vectorSculptMode = 2;
    s.synth.scene.vectorSculptAmount = 0.7f;
    s.synth.scene.vectorX = 0.35f;
    s.synth.scene.vectorY = 0.65f;
    s.synth.scene.vectorAmount = 0.5f;
}

// Gives count blocks of the same length, so blocksOf (16, 256) stands for 4096 samples cut into 16
// blocks.
std::vector<HorizonBlock> blocksOf (int count, int samples)
{
    std::vector<HorizonBlock> blocks;
    appendBlocks (blocks, count, samples);
    return blocks;
}

// Keeps the order of the parts, which is the order of playing. The blocks are copied rather than
// moved, because the elements of an initializer list are const.
std::vector<HorizonBlock> concat (std::initializer_list<std::vector<HorizonBlock>> parts)
{
    std::vector<HorizonBlock> blocks;
    for (const auto& part : parts)
        blocks.insert (blocks.end(), part.begin(), part.end());
    return blocks;
}

/** Blocks whose lengths cut runs of 1, 2, 3, 17 and 128 frames and others. */
std::vector<HorizonBlock> cuttingSizes()
{
    // The 13 lengths add up to 1002 samples and the blocks start at 0, 1, 3, 6, 23, 87, 96 and so
    // on, so a run has to stop at uneven places. Changing the list or its order changes the output
    // of the passages that use it, and with it their hashes.
    std::vector<HorizonBlock> blocks;
    for (const int n : { 1, 2, 3, 17, 64, 9, 1, 255, 2, 33, 512, 3, 100 })
        blocks.push_back ({ n, {} });
    return blocks;
}

/** Note 48 (or the given one) held through the middle blocks, released, then a tail. */
std::vector<HorizonBlock> played (std::vector<HorizonBlock> middle, int note = 48, int tailBlocks = 6)
{
    // The note starts with the first block, so the middle begins 256 samples into it, and the
    // release falls at the start of its own block. With 16 middle blocks of 256 and the default
    // tail this makes 256 + 4096 + 256 + 1536 = 6144 samples. A higher note shortens the cycle:
    // note 108 is about 4186 Hz in standard tuning, which at 48 kHz would be a phase wrap about
    // every 11 frames.
    return concat (
        { { { 256, startNote (note, 0.8f, 1) } }, middle, { { 256, releaseNote() } }, blocksOf (tailBlocks, 256) });
}

// applyChange turns an edit of the snapshot alone into the form a block carries, which takes the
// voice as well.
HorizonBlock change (int samples, SnapshotEdit edit)
{
    return { samples, applyChange (std::move (edit)) };
}

/** Sets each source's phase offsets (and their targets, so that they stand) to the given values. */
HorizonBlock standingOffsets (int samples, std::array<float, 4> offsets)
{
    // The offsets are captured by value because the block is stored in a static table and its edit
    // runs long after this call has returned.
    return { samples,
             [offsets] (Voice& v, Snapshot&)
             {
                 for (size_t s = 0; s < offsets.size(); ++s)
                 {
                     // A source holds several offsets and they all get the same value. The copy
                     // keeps the sign of a zero, so the -0.0f given for B reaches the voice as a
                     // negative zero.
                     v.sourceRender.phaseOffsets[s].fill (offsets[s]);
                     v.sourceRender.phaseOffsetTargets[s].fill (offsets[s]);
                 }
             } };
}

// The table is built on the first call, so it is ready when the suite below asks for its size
// during static initialisation. Row 0 has to stay the default sound with a note start in its first
// block, because TheDefaultSoundRendersInRuns takes it by index.
const std::vector<HorizonCase>& guardCases()
{
    // A row lists the label, the edit of the default sound, the blocks and the hash. The hash
    // belongs to exactly that edit and those blocks, so rows can be reordered after the first, but
    // a changed row needs a new hash.
    static const std::vector<HorizonCase> cases{
        { "default sound in blocks of 256", [] (Snapshot&) {}, played (blocksOf (16, 256)), 0xbcb585a02b053887ull },
        { "default sound in long blocks: runs of 128 frames",
          [] (Snapshot&) {},
          played (blocksOf (5, 1024)),
          0x38988eb18b85ad17ull },
        { "default sound, runs of 1, 2, 3, 17 frames",
          [] (Snapshot&) {},
          played (cuttingSizes()),
          0x9d425326e67b7c5full },
        { "unison 2 with spread",
          [] (Snapshot& s)
          {
              unison (s, 2, 2);
              spread (s);
          },
          played (cuttingSizes()),
          0x999712ad270aee0aull },
        { "unison 7 and 8 with spread",
          [] (Snapshot& s)
          {
              unison (s, 7, 8);
              spread (s);
          },
          played (cuttingSizes()),
          0x6dbeacca05aaef40ull },
        { "sculpt blend, one unit a source", sculpt, played (cuttingSizes()), 0xaf2ce9175a1e824full },
        { "sculpt blend with unison 3",
          [] (Snapshot& s)
          {
              sculpt (s);
              unison (s, 3, 3);
          },
          played (blocksOf (8, 512)),
          0xffce47c4a550c005ull },
        { "saturators in B's slots",
          [] (Snapshot& s)
          {
              // Entry 1 is source B. The pair fills both of its slots, 13 in the first and 16 in
              // the second.
              s.synth.voiceExtras.warpSlotTypes[1] = { 13, 16 };
              s.synth.sourceCore.warpAmount[1] = 0.6f;
          },
          played (cuttingSizes()),
          0xf90cf1e65c9e3647ull },
        { "warp modes on A and C",
          [] (Snapshot& s)
          {
              // Only entries 0 and 2 are edited, so B and D keep the warp settings of the default
              // sound and play beside the two changed sources.
              s.synth.sourceCore.warpMode[0] = 2;
              s.synth.sourceCore.warpAmount[0] = 0.45f;
              s.synth.sourceCore.warpMode[2] = 5;
              s.synth.sourceCore.warpAmount[2] = 0.3f;
          },
          played (cuttingSizes()),
          0xa85660c2d9777abbull },
        { "ring on, one unit a source",
          [] (Snapshot& s) { s.synth.filterRouting.ringAmount = 0.6f; },
          played (cuttingSizes()),
          0x260fbd55c763de03ull },
        { "ring on with B on its own unison",
          [] (Snapshot& s)
          {
              // The two counts differ, so B playing its own count can be told from B following the
              // other one.
              unison (s, 2, 3);
              s.synth.filterRouting.ringAmount = 0.8f;
          },
          concat ({ { { 256,
                        [] (Voice& v, Snapshot& s)
                        {
                            s.synth.voiceExtras.ownUnisonMask = 2; // the snapshot carries the mask
                            // The mask 2 has only bit 1 set, which is the index of B. The changed
                            // snapshot must reach the voice before the note starts, so that the
                            // note begins with the mask in place.
                            v.applyParameters (s);
                            // The start is written out here instead of using played, because the
                            // mask has to be set in the same block just before it. For that reason
                            // the release and the tail are also listed by hand below.
                            v.startNote (50, 0.8f, 1, 1);
                        } } },
                    cuttingSizes(),
                    { { 256, releaseNote() } },
                    blocksOf (4, 256) }),
          0xf220597925f3de10ull },
        { "standing phase offsets, some past a cycle and a -0 on B",
          [] (Snapshot& s) { unison (s, 1, 2); },
          played (concat ({ { standingOffsets (256, { 0.25f, -0.0f, 0.7f, -0.4f }) }, cuttingSizes() })),
          0x2cf74fe23892d687ull },
        { "drift motion",
          [] (Snapshot& s) { s.synth.scene.soundDnaMotion = 0.7f; },
          played (cuttingSizes()),
          0x8ba41ade557367e7ull },
        { "quality 0",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 0; },
          played (cuttingSizes()),
          0x28babf02d860b1abull },
        { "quality 2",
          [] (Snapshot& s) { s.synth.filterRouting.qualityMode = 2; },
          played (cuttingSizes()),
          0x4ce83bc050e88023ull },
        { "a short release ends inside a run",
          [] (Snapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.0017f; },
          concat ({ played (blocksOf (3, 256), 48, 1), blocksOf (3, 1024) }),
          0x24b6f39bf2909ba3ull },
        { "table positions move between blocks: on a frame, between frames, the last frame",
          [] (Snapshot&) {},
          played (concat ({ blocksOf (2, 512),
                            { change (512,
                                      [] (Snapshot& s) {
                                          // Position 0 is the first frame and 1 the last, where no
                                          // next frame is left to pair with; 0.5 and 0.37 are
                                          // further places along the table.
                                          s.synth.sourceCore.wavetablePosition = { 0.0f, 0.5f, 1.0f, 0.37f };
                                      }) },
                            blocksOf (2, 512),
                            { change (300,
                                      [] (Snapshot& s) {
                                          // A and C swap ends, A going from 0 to 1 and C from 1 to
                                          // 0, while D stops at 0.99, just short of the last
                                          // frame.
                                          s.synth.sourceCore.wavetablePosition = { 1.0f, 0.13f, 0.0f, 0.99f };
                                      }) },
                            cuttingSizes() })),
          0x84dcc9984ea741e3ull },
        { "a high note wraps its phases every few frames",
          [] (Snapshot& s) { unison (s, 2, 1); },
          played (cuttingSizes(), 108),
          0x666bdda22b74e43aull },
        { "C and D silent: their lanes add nothing",
          [] (Snapshot& s)
          {
              s.synth.sourceCore.gain[2] = 0.0f;
              s.synth.sourceCore.gain[3] = 0.0f;
              s.synth.sourceCore.gain[1] = 0.0f;
          },
          played (cuttingSizes()),
          0x62f4f5208cc13dabull },
    };
    return cases;
}

/** The first field of the source stage's lasting state where the twins differ, or empty. */
std::string firstStateDifference (const Voice& ahead, const Voice& reference)
{
    // Compares bytes instead of values: 0.0f and -0.0f count as different, and a NaN equals
    // another with the same bits. This is stricter than ==, as the twins have to agree exactly.
    const auto same = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof (a)) == 0; };
    // The bounds do not depend on the unison counts, so units that the passage leaves unused are
    // compared too.
    for (int s = 0; s < Voice::sourceCount; ++s)
        for (int u = 0; u < Voice::unitsPerSource; ++u)
        {
            const auto& a = ahead.sourceUnits (s)[static_cast<size_t> (u)];
            const auto& b = reference.sourceUnits (s)[static_cast<size_t> (u)];
            if (!same (a.phase, b.phase) || !same (a.driftPhases, b.driftPhases) ||
                !same (a.lastOutput, b.lastOutput) || a.cycleWrapped != b.cycleWrapped)
                return "unit " + std::to_string (u) + " of source " + std::to_string (s);
        }
    const auto& x = ahead.sourceRender;
    const auto& y = reference.sourceRender;
    if (!same (x.previousOutputs, y.previousOutputs))
        return "the stored unit outputs";
    if (x.syncWrapMask != y.syncWrapMask)
        return "the sync wraps";
    if (!same (ahead.frame.sourcePairs, reference.frame.sourcePairs) ||
        !same (ahead.frame.ringPair, reference.frame.ringPair))
        return "the frame's pairs";
    return {};
}

// The parameter is an index into guardCases(), and the label of the row is what names the passage
// in a failure message.
class SourceRunLoopGuard : public ::testing::TestWithParam<size_t>
{
};

TEST_P (SourceRunLoopGuard, RendersTheRecordedOutputExactly)
{
    const auto& c = guardCases()[GetParam()];
    HorizonVoice played (defaultSoundSnapshot(), c, true);
    played.play (c.blocks);
    expectRecordedHash ("source run loops", c.label, played.hash, c.expectedHash, 1.0e-3f);
}

TEST_P (SourceRunLoopGuard, PlaysItsFrameByFrameTwinExactly)
{
    const auto& c = guardCases()[GetParam()];
    // Both voices get the same case and a snapshot of their own, so the edits in the blocks change
    // each one separately. Only the last argument differs: true tells the voice its horizon, false
    // keeps it rendering frame by frame.
    HorizonVoice ahead (defaultSoundSnapshot(), c, true);
    HorizonVoice reference (defaultSoundSnapshot(), c, false);
    const auto difference = voicetest::playSideBySide (
        ahead,
        reference,
        c.blocks,
        [&] (size_t, int)
        {
            // State can be compared only when no run frames are left. Five samples into a run of
            // 17 frames, the first voice already holds the state after frame 17 while the
            // reference stands after frame 5, so a comparison there would report a difference that
            // is none.
            return ahead.voice->sourceRender.runFramesLeft == 0 ? firstStateDifference (*ahead.voice, *reference.voice)
                                                                : std::string{};
        },
        [] (size_t) { return std::string{}; });
    ASSERT_TRUE (difference.empty()) << c.label << ": " << difference;
}

// Two equal hashes would mean that an edit has no effect on the sound or that a row was copied
// without its own hash.
TEST (SourceRunLoopGuardCases, EveryPassageIsDistinct)
{
    expectDistinctHashes (guardCases());
}

TEST (SourceRunLoopGuardCases, TheDefaultSoundRendersInRuns)
{
    // The passages are meant for the run: the default sound held with a long horizon starts one.
    const auto& c = guardCases()[0];
    HorizonVoice played (defaultSoundSnapshot(), c, true);
    // The samples are rendered one by one here instead of through play, so the edit that starts
    // the note is called by hand.
    c.blocks[0].before (*played.voice, *played.snapshot);
    std::array<float, 2> out{};
    // Has a length but no edit, as the note has already been started above.
    const HorizonBlock block{ 256, {} };
    // Stops after 8 of the block's 256 samples, where a run that has started still has frames to
    // hand out. At the end of the block the count could be back at 0 and would prove nothing.
    for (int j = 0; j < 8; ++j)
        played.renderSample (j, block, out);
    EXPECT_GT (played.voice->sourceRender.runFramesLeft, 0);
}

// The range leaves out its end, so it covers the indices 0 to size - 1, and a new row in the table
// becomes a new test by itself.
INSTANTIATE_TEST_SUITE_P (Passages, SourceRunLoopGuard, ::testing::Range<size_t> (0, guardCases().size()));

} // namespace
