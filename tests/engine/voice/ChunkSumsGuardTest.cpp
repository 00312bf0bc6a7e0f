/*
 * Renders voices through the chunked steady path and through a per-frame reference and demands the
 * same bits from both. Each row of sumsPassages becomes a SteadyPassage whose hash must equal the
 * recorded one, and which is then replayed with steady runs switched off. The lockstep tests step
 * twin FrameOutputRunVoice objects sample by sample in playChunksInLockstep, giving both the same
 * chunk lengths and the same hook before a chunk, and compare output, slots and voice state. One
 * varies the chunk lengths, the other writes edge values into the run's lanes. Frame counters show
 * that the chunk path ran.
 */
#include "engine/voice/Voice.h"

#include "FrameOutputRunPassage.h"
#include "OutputHash.h"
#include "SteadyRunPassage.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{

using velmor::Voice;
using voicetest::expectRecordedHash;
using voicetest::FrameOutputRunCase;
using voicetest::FrameOutputRunVoice;
using voicetest::HorizonBlock;
using voicetest::steadyChange;
using voicetest::steadyNote;
using voicetest::steadyOddBlocks;
using voicetest::SteadyPassage;
using voicetest::steadyRelease;
using voicetest::SteadyRender;
using voicetest::SteadySnapshot;
using voicetest::SteadyStep;

/** The chunk's source sums and its output stage: the source run's lane sums
    (each source's units into its left and right lanes), the chunk's sum of
    the sources into the main filters' inputs, and the settled output stage
    after the filters. Every passage is pinned by the hash of every output
    sample and send (played the way the engine plays a voice, so the hash
    does not depend on where runs and chunks end) and played against the
    per-frame path; the chunk lengths and the lane values the float rules
    treat apart are played against the reference loop of per-frame calls. */

template <typename T>
bool sameBits (const T& a, const T& b)
{
    // Compares raw bytes instead of using ==, so -0 and +0 count as different and a NaN equals a
    // NaN of the same bits. Padding would be compared too, so T has to be a type without any.
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

void sourcePanned (SteadySnapshot& s, size_t source, float pan)
{
    s.synth.sourceCore.pan[source] = pan;
}

void unisonWithSpread (SteadySnapshot& s, int32_t voices)
{
    // The sources share one voice count but differ in detune and spread, so two sources mixed up
    // in the lanes would change the sound.
    s.synth.sourceCore.unisonVoices = { voices, voices, voices, voices };
    s.synth.sourceCore.detuneCents = { 21.0f, 12.0f, 16.0f, 7.0f };
    s.synth.sourceCore.stereoSpread = { 0.9f, 0.4f, 0.6f, 1.0f };
}

void stereoFilters (SteadySnapshot& s)
{
    s.synth.filterPair.stereoSpread = 0.6f;
    s.synth.filterPair.cutoffSpreads = { 7.0f, -5.0f };
    s.synth.filterPair.filter1.cutoffHz = 1800.0f;
    s.synth.filterPair.filter1.resonance = 0.3f;
}

/** Filter 2 fully wet, so that what reaches it sounds apart from the direct input. */
void wetFilter2 (SteadySnapshot& s)
{
    s.synth.filterPair.filter2.mix = 1.0f;
    s.synth.filterPair.filter2.mode = 1;
    s.synth.filterPair.filter2.cutoffHz = 1200.0f;
    s.synth.filterPair.filter2.resonance = 0.5f;
    s.synth.filterPair.filter2.model = 2;
}

// The hash belongs to the exact setup and steps of its row, so editing either calls for a newly
// recorded hash.
struct SumsPassage
{
    const char* label;
    std::function<void (SteadySnapshot&)> setup;
    std::vector<SteadyStep> steps; ///< besides the note at 0 and its release at 18000
    uint64_t expectedHash;
};

// Puts the row's steps between the shared note and release without sorting them, so a row has to
// list them in ascending order and below 18000. The moving gain row, for instance, gives steps at
// 0, 3000, 6100, 9000, 12345 and 18000. The release leaves 6000 of the 24000 samples for the tail.
SteadyPassage steadyPassageOf (const SumsPassage& p)
{
    std::vector<SteadyStep> steps{ { 0, steadyNote (47, 1) } };
    steps.insert (steps.end(), p.steps.begin(), p.steps.end());
    steps.push_back ({ 18000, steadyRelease() });
    return { p.label, true, p.setup, 24000, steadyOddBlocks, 0, steps, p.expectedHash };
}

SteadyStep outputGainAt (int sample, float decibels)
{
    // Captured by value, because the step is played after this function's parameter is gone.
    return { sample, steadyChange ([decibels] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = decibels; }) };
}

const std::vector<SumsPassage>& sumsPassages()
{
    // A function-local static is ready whenever it is first asked for, here already during static
    // initialisation by INSTANTIATE_TEST_SUITE_P, and the returned reference stays valid for the
    // tests.
    static const std::vector<SumsPassage> passages{
        { "the default sound", {}, {}, 0x3d7df14883da3635ull },
        { "source A panned", [] (SteadySnapshot& s) { sourcePanned (s, 0, -0.45f); }, {}, 0x533fc8b7ab5c6965ull },
        { "source B panned", [] (SteadySnapshot& s) { sourcePanned (s, 1, 0.7f); }, {}, 0x6038b31e39158d63ull },
        { "source C panned", [] (SteadySnapshot& s) { sourcePanned (s, 2, -1.0f); }, {}, 0x8e56ddb0171546f0ull },
        { "source D panned", [] (SteadySnapshot& s) { sourcePanned (s, 3, 0.2f); }, {}, 0x87ca668ac9f19c78ull },
        { "unison 2 with spread", [] (SteadySnapshot& s) { unisonWithSpread (s, 2); }, {}, 0x98ebc9c0732eeefdull },
        { "unison 3 with spread", [] (SteadySnapshot& s) { unisonWithSpread (s, 3); }, {}, 0x80e2c1475e82aaf8ull },
        { "the ring on", [] (SteadySnapshot& s) { s.synth.filterRouting.ringAmount = 0.65f; }, {}, 0xb0c570b16e0a4f65ull },
        { "every source on filter 2",
          [] (SteadySnapshot& s)
          {
              wetFilter2 (s);
              s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 1 };
          },
          {},
          0x65830b924c632a56ull },
        { "every source direct",
          [] (SteadySnapshot& s) { s.synth.filterRouting.sourceFilterRoute = { 3, 3, 3, 3 }; },
          {},
          0xc7faaca574974898ull },
        { "split routing, the sources on both, filter 2 and filter 1",
          [] (SteadySnapshot& s)
          {
              wetFilter2 (s);
              s.synth.filterPair.routing = 3;
              // Read with the labels, route 0 is filter 1, 1 is filter 2, 2 is both and 3 is
              // direct. Here A and C feed both filters, B feeds filter 2 and D feeds filter 1.
              s.synth.filterRouting.sourceFilterRoute = { 2, 1, 2, 0 };
          },
          {},
          0x49c557a98b2d60b6ull },
        { "a stereo filter setting", stereoFilters, {}, 0xd53c12da2a4728f8ull },
        { "the output gain moving",
          {},
          { outputGainAt (3000, 5.0f), outputGainAt (6100, -7.5f), outputGainAt (9000, 0.0f), outputGainAt (12345, 2.0f) },
          0x25ec21fcd719ddccull },
        { "the pan moving in and out of the centre",
          {},
          { { 4000, steadyChange ([] (SteadySnapshot& s) { sourcePanned (s, 2, 0.3f); }) },
            { 8000, steadyChange ([] (SteadySnapshot& s) { sourcePanned (s, 2, 0.0f); }) },
            { 12000, steadyChange ([] (SteadySnapshot& s) { s.synth.filterRouting.ringAmount = 0.4f; }) },
            { 15000, steadyChange ([] (SteadySnapshot& s) { s.synth.filterRouting.ringAmount = 0.0f; }) } },
          0x871271a8bdd56d28ull },
    };
    return passages;
}

// A failed ASSERT leaves just this helper, so the caller still goes on to its own checks. Right
// and sends are read by left's index, so a render has to keep the three equally long.
void expectSameRender (const SteadyRender& a, const SteadyRender& b, const std::string& where)
{
    ASSERT_EQ (a.left.size(), b.left.size());
    for (size_t n = 0; n < a.left.size(); ++n)
    {
        ASSERT_TRUE (sameBits (a.left[n], b.left[n])) << where << ", left, sample " << n;
        ASSERT_TRUE (sameBits (a.right[n], b.right[n])) << where << ", right, sample " << n;
        ASSERT_TRUE (sameBits (a.sends[n], b.sends[n])) << where << ", sends, sample " << n;
    }
}

class ChunkSumsGuard : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ChunkSumsGuard, PassagesRenderTheRecordedOutput)
{
    const auto p = steadyPassageOf (sumsPassages()[GetParam()]);
    SteadyRender render (p, {});
    render.play (p, 0, p.samples);
    expectRecordedHash ("chunk sums", p.label, render.hash, p.expectedHash);
    // A silent render would give a stable hash too, so the peak has to pass 0.0001.
    EXPECT_GT (render.voicePeak, 1.0e-4f) << p.label << ": the passage should not be silent";
    // With a count of zero, a matching hash would say nothing about the chunked code.
    EXPECT_GT (render.voice->steadyFrameOutputFrames, 0) << p.label << ": no steady chunk was rendered";
}

// Each voice renders the whole passage before the stored samples are compared, so the report names
// the first sample that differs. The voices share the passage and differ in two switches, which
// ties a difference to the rendering path.
TEST_P (ChunkSumsGuard, PassagesPlayInLockstepWithThePerFramePath)
{
    const auto p = steadyPassageOf (sumsPassages()[GetParam()]);
    SteadyRender chunked (p, {});
    SteadyRender perFrame (p,
                           [] (Voice& v)
                           {
                               v.steadyRunsEnabled = false;
                               v.frameOutputRunReference = true;
                           });
    chunked.play (p, 0, p.samples);
    perFrame.play (p, 0, p.samples);
    expectSameRender (chunked, perFrame, p.label);
    // Shows that the second voice stayed off the chunk path; otherwise the comparison could set
    // that path against itself.
    EXPECT_EQ (perFrame.voice->steadyFrameOutputFrames, 0) << p.label;
}

// Two rows with one hash would mean that a setup or step has no effect of its own on the sound,
// and such a row would guard nothing.
TEST (ChunkSumsGuardCases, DifferentPassagesSoundDifferent)
{
    std::vector<SteadyPassage> passages;
    for (const auto& p : sumsPassages())
        passages.push_back (steadyPassageOf (p));
    voicetest::expectDistinctHashes (passages);
}

// Range excludes its end, so the parameters are the table's indices and an added row is picked up
// without a change here.
INSTANTIATE_TEST_SUITE_P (Passages, ChunkSumsGuard, ::testing::Range<size_t> (0, sumsPassages().size()));

/** Chunk lengths 1 ..24 (every remainder of 4 and of 8 at several lengths),
    then lengths around the multiples of 4, 8 and 64 up to 300 (the run's
    frames left bound them). */
int chunkLength (int chunksBefore, int)
{
    static const std::vector<int> lengths = []
    {
        std::vector<int> v;
        for (int n = 1; n <= 24; ++n)
            v.push_back (n);
        for (const int n : { 31, 32, 33, 63, 64, 65, 66, 67, 127, 128, 129, 130, 131, 191, 255, 256, 257, 300 })
            v.push_back (n);
        return v;
    }();
    // The list of 42 lengths wraps: chunksBefore 0 asks for 1 frame, 23 for 24, 24 for 31, 41 for
    // 300 and 42 for 1 again.
    return lengths[static_cast<size_t> (chunksBefore) % lengths.size()];
}

/** A note held over blocks of 256 and odd sizes, released, and its tail. */
std::vector<HorizonBlock> heldPassage()
{
    return voicetest::oddBlockPassage ({ 47, 30, 6 }, { { 511, {} }, { 300, {} }, { 129, {} } });
}

/** The first state a chunk leaves that differs between the twins, or null. */
const char* stateDifference (const Voice& a, const Voice& b)
{
    // The checks stop at the first mismatch, so the message names one piece of state even when
    // several differ. Float state is compared by bits, since the lane edits can bring in NaN,
    // which == would call different from itself.
    if (a.sourceRender.runNextFrame != b.sourceRender.runNextFrame ||
        a.sourceRender.runFramesLeft != b.sourceRender.runFramesLeft)
        return "the source run's indices";
    if (!sameBits (a.frame.sourcePairs, b.frame.sourcePairs))
        return "the frame's source pairs";
    if (!sameBits (a.frame.ringPair, b.frame.ringPair))
        return "the frame's ring pair";
    if (!sameBits (a.noteStartState.lastOutput, b.noteStartState.lastOutput))
        return "the last output";
    if (!sameBits (a.routingChangeOver.lastPair, b.routingChangeOver.lastPair))
        return "the filters' last output";
    if (a.routeRampsActive != b.routeRampsActive)
        return "the route-ramp flag";
    return nullptr;
}

// An early return in playChunksInLockstep hands this back with zeros and an empty set, so callers
// check HasFailure before they read it.
struct ChunkLockstep
{
    int chunkFrames = 0;
    int64_t steadyFrames = 0;
    std::set<int> lengths; ///< of the chunks taken
};

/** Plays the case on twins, one taking each chunk by the chunk path and
    one by the reference loop; stops at the first difference. */
ChunkLockstep playChunksInLockstep (const FrameOutputRunCase& c,
                                    const std::function<void (Voice&, int)>& beforeChunk,
                                    const std::string& where)
{
    FrameOutputRunVoice tracked (voicetest::defaultSoundSnapshot(), c);
    FrameOutputRunVoice reference (voicetest::defaultSoundSnapshot(), c);
    reference.voice->frameOutputRunReference = true;
    // Both twins get the chunk policy and the hook, so chunk borders and lane edits fall on the
    // same frames and the reference flag stays the one difference between them. The hook may be
    // empty, as in the length test.
    for (auto* played : { &tracked, &reference })
    {
        played->chunkPolicy = chunkLength;
        played->beforeChunk = beforeChunk;
    }

    std::set<int> lengths;
    int sample = 0;
    for (const auto& block : c.blocks)
    {
        if (block.before)
        {
            // Each twin owns its voice and snapshot, so an event such as a note start has to be
            // applied to both.
            block.before (*tracked.voice, *tracked.snapshot);
            block.before (*reference.voice, *reference.snapshot);
        }
        for (int j = 0; j < block.samples; ++j, ++sample)
        {
            std::array<float, 2> a{}, b{};
            tracked.renderSample (j, block, a);
            reference.renderSample (j, block, b);
            // ASSERT needs a void function, so each EXPECT in this loop is followed by its own
            // test and an early return. Without the return, one mismatch could be reported again
            // at many later samples.
            EXPECT_TRUE (sameBits (a, b)) << where << ": output at sample " << sample;
            EXPECT_EQ (tracked.lastChunk, reference.lastChunk) << where << ": chunk at sample " << sample;
            if (!sameBits (a, b) || tracked.lastChunk != reference.lastChunk)
                return {};
            if (tracked.lastChunk > 0)
                lengths.insert (tracked.lastChunk);
            // Compares the whole chunk at the sample that took it, so a wrong frame is pinned to
            // its chunk and its place in it. With lastChunk at 0 the loop does nothing.
            for (size_t i = 0; i < static_cast<size_t> (tracked.lastChunk); ++i)
            {
                EXPECT_TRUE (sameBits (tracked.slots[i], reference.slots[i]))
                    << where << ": slot " << i << " of the " << tracked.lastChunk << "-frame chunk after sample "
                    << sample;
                if (!sameBits (tracked.slots[i], reference.slots[i]))
                    return {};
            }
            // Runs after every sample, with or without a chunk, because wrong state might not
            // reach the output until much later.
            const char* difference = stateDifference (*tracked.voice, *reference.voice);
            EXPECT_EQ (difference, nullptr) << where << ": " << difference << " after sample " << sample;
            if (difference != nullptr)
                return {};
        }
    }
    EXPECT_EQ (reference.voice->steadyFrameOutputFrames, 0) << where;
    EXPECT_EQ (tracked.hash.value, reference.hash.value) << where;
    return { tracked.chunkTotal, tracked.voice->steadyFrameOutputFrames, lengths };
}

/** Voice states whose chunks the lengths and the lane values go through. */
struct ChunkState
{
    const char* label;
    std::function<void (SteadySnapshot&)> setup;
};

// Both lockstep tests walk these eight states, and the edge value test crosses them with 13 lane
// edits into 104 twin renders, so a new row adds to both.
const std::vector<ChunkState>& chunkStates()
{
    static const std::vector<ChunkState> states{
        { "the default sound", [] (SteadySnapshot&) {} },
        { "source B panned", [] (SteadySnapshot& s) { sourcePanned (s, 1, 0.7f); } },
        { "unison 3 with spread", [] (SteadySnapshot& s) { unisonWithSpread (s, 3); } },
        { "the ring on", [] (SteadySnapshot& s) { s.synth.filterRouting.ringAmount = 0.65f; } },
        { "every source on filter 2 in split",
          [] (SteadySnapshot& s)
          {
              wetFilter2 (s);
              s.synth.filterRouting.sourceFilterRoute = { 1, 1, 1, 1 };
              s.synth.filterPair.routing = 3;
          } },
        { "every source direct", [] (SteadySnapshot& s) { s.synth.filterRouting.sourceFilterRoute = { 3, 3, 3, 3 }; } },
        { "a stereo filter setting", stereoFilters },
        { "an output gain other than 1", [] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = -2.5f; } },
    };
    return states;
}

TEST (ChunkSumsLockstep, EveryChunkLengthMatchesTheReferenceLoop)
{
    for (const auto& state : chunkStates())
    {
        const FrameOutputRunCase c{ state.label, state.setup, heldPassage(), 0 };
        const auto result = playChunksInLockstep (c, {}, state.label);
        if (::testing::Test::HasFailure())
            return;
        std::printf ("[ChunkSumsLockstep] %-40s %7lld of %7d chunk frames by the chunk path\n",
                     state.label,
                     static_cast<long long> (result.steadyFrames),
                     result.chunkFrames);
        // The halving is in whole numbers: 4001 chunk frames ask for at least 2001 by the chunk
        // path.
        EXPECT_GT (result.steadyFrames, result.chunkFrames / 2) << state.label << ": the chunk path should take most";
        // The end of a run may cut a requested length short, so these are looked up among the
        // chunks that were really taken.
        for (const int length : { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 63, 64, 65, 127, 128, 129 })
            EXPECT_EQ (result.lengths.count (length), 1u) << state.label << ": no chunk of " << length << " frames";
        ASSERT_FALSE (result.lengths.empty()) << state.label << ": the chunk path took no chunk";
        // The set is ordered, so rbegin is the longest chunk, and the check above keeps it from
        // being read on an empty set. Lengths from 255 to 300 are asked for; the bound of 250
        // leaves room for a run that ends sooner.
        EXPECT_GE (*result.lengths.rbegin(), 250) << state.label << ": no chunk of nearly a whole run";
    }
}

/** Values the float rules treat apart, written into the run's lanes before
    each chunk: on both sides of a source (a mirrored source stays mirrored)
    or on its left side only. */
struct LaneEdit
{
    const char* label;
    std::array<float, 4> sources; ///< A..D
    float ring;
    bool leftOnly;
};

const std::vector<LaneEdit>& laneEdits()
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    constexpr float smallest = std::numeric_limits<float>::min();
    // Worked sums: 3e38 + 3e38 passes the float maximum of about 3.4e38 and becomes infinity;
    // smallest - 0.5 * smallest is half the smallest normal, a subnormal; inf + -inf is NaN.
    // Adding -0 to +0 gives +0, while -0 added to -0 stays -0, so the -0 rows reveal which value a
    // sum starts from.
    static const std::vector<LaneEdit> edits{
        { "-0 everywhere", { -0.0f, -0.0f, -0.0f, -0.0f }, -0.0f, false },
        { "-0 sources on the left", { -0.0f, -0.0f, -0.0f, -0.0f }, 0.0f, true },
        { "-0 and +0 mixed", { -0.0f, 0.0f, -0.0f, -0.0f }, 0.0f, false },
        { "subnormals", { tiny, -tiny, 3.0f * tiny, 0.0f }, 0.0f, false },
        { "subnormals on the left, a subnormal ring", { tiny, tiny, -tiny, tiny }, tiny, true },
        { "sums that fall below the smallest normal", { smallest, -0.5f * smallest, 0.0f, 0.0f }, 0.0f, false },
        { "an infinite source", { 0.0f, inf, 0.25f, 0.0f }, 0.0f, false },
        { "opposite infinities on the left", { inf, 0.0f, -inf, 0.0f }, 0.0f, true },
        { "a NaN source", { 0.1f, 0.2f, nan, 0.3f }, 0.0f, false },
        { "a NaN source on the left", { nan, 0.2f, 0.0f, 0.0f }, 0.0f, true },
        { "a NaN ring", { 0.1f, 0.0f, 0.0f, 0.0f }, nan, false },
        { "an infinite ring", { 0.0f, 0.0f, 0.0f, 0.0f }, -inf, false },
        { "sums that overflow", { 3.0e38f, 3.0e38f, 1.0f, 0.0f }, 0.0f, false },
    };
    return edits;
}

/** Writes the edit into a few frames of the open run, at other places in each chunk. */
void editLanes (Voice& voice, int chunksBefore, const LaneEdit& edit)
{
    auto& run = voice.sourceRender;
    // The third offset walks through 4 to 7 and the fourth through 8 to 15, so the edits meet
    // different places of a four- or eight-frame step. With chunksBefore 5 the offsets are 0, 3,
    // 5, 13 and 17.
    const std::array<int, 5> offsets{ 0, 3, 4 + chunksBefore % 4, 8 + chunksBefore % 8, 17 };
    for (const int f : offsets)
    {
        // The bound is the run and not the chunk: an edit beyond a short chunk stays in the lanes
        // for a later chunk of the same run.
        if (f >= run.runFramesLeft)
            continue;
        const auto k = static_cast<size_t> (run.runNextFrame + f);
        for (size_t s = 0; s < 4; ++s)
        {
            run.runSourceLanes[s][0][k] = edit.sources[s];
            if (!edit.leftOnly)
                run.runSourceLanes[s][1][k] = edit.sources[s];
        }
        run.runRingLanes[0][k] = edit.ring;
        run.runRingLanes[1][k] = edit.leftOnly ? run.runRingLanes[1][k] : edit.ring;
    }
}

TEST (ChunkSumsLockstep, EdgeValuesInTheLanesTakeTheSameSteps)
{
    const std::vector<HorizonBlock> held{ { 256, voicetest::startNote (47, 0.8f, 1) }, { 256, {} }, { 511, {} },
                                          { 37, {} },  { 300, {} },                           { 256, {} } };
    for (const auto& state : chunkStates())
        for (const auto& edit : laneEdits())
        {
            const FrameOutputRunCase c{ state.label, state.setup, held, 0 };
            const std::string where = std::string (state.label) + ", " + edit.label;
            // The hook holds edit by reference, which lasts because the hook runs within this
            // call. Both twins pass it the same chunk counts, so both read the same edited lanes.
            const auto result =
                playChunksInLockstep (c, [&edit] (Voice& v, int chunks) { editLanes (v, chunks, edit); }, where);
            if (::testing::Test::HasFailure())
                return;
            EXPECT_GT (result.steadyFrames, 0) << where << ": the chunk path did not run";
        }
}

} // namespace
