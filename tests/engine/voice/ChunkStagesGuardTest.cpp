/*
 * Renders a table of note passages through a Voice and checks both the sound and the state left
 * behind. One parameterised test compares each passage with two recorded hashes, one of its output
 * and one of selected voice fields. The other plays the passage on three voices over the same
 * sample ranges and compares their samples and states by bits, first for the passage and then for
 * a tail that continues from it. Counters on the voice show which path rendered the frames, so
 * that a match can't come from comparing a path with itself. A last test checks that the recorded
 * numbers tell the passages apart.
 */
#include "engine/voice/Voice.h"

#include "OutputHash.h"
#include "SteadyRunPassage.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

namespace
{

using velmor::Voice;
using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::OutputHash;
using voicetest::steadyChange;
using voicetest::steadyNote;
using voicetest::steadyOddBlocks;
using voicetest::SteadyPassage;
using voicetest::steadyQuality;
using voicetest::steadyRelease;
using voicetest::SteadyRender;
using voicetest::SteadySnapshot;
using voicetest::SteadyStep;
using voicetest::steadyWholeBlocks;

/** The stages around the main filters in a held note's steady chunks: the
    source run's lane sums (unit outputs shaped, scaled, panned, summed), the
    chunk's filter inputs (routes, split, ring, post-unison pan), the output
    stage after the filters and the steady frames' steps. Each passage is
    pinned by the hash of every output sample and send and by the hash of the
    state it leaves (the frame's pairs, the last output, the drift phase, the
    counts), and is played in lockstep against two references: the same
    blocks with the steady runs off and every frame output by the per-frame
    calls, and blocks of one sample, where no source run opens and every
    frame renders in full. */

constexpr int tailSamples = 2000; ///< played after the passage, to see the state it left

// Switches on the first count sources and gives them falling gains of 0.5, 0.42, 0.34 and 0.26;
// the rest are switched off with gain 0. The unequal gains make a mix-up between sources change
// the sum.
void enableSources (SteadySnapshot& s, int count)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto k = static_cast<size_t> (i);
        s.synth.sourceSwitches.sourceEnabled[k] = i < count;
        s.synth.sourceCore.gain[k] = i < count ? 0.5f - 0.08f * static_cast<float> (i) : 0.0f;
    }
}

// Takes one unison count per source. Detune and spread differ from source to source, so settings
// read from the wrong source would change the output.
void unisonSpread (SteadySnapshot& s, std::array<int32_t, 4> voices)
{
    s.synth.sourceCore.unisonVoices = voices;
    s.synth.sourceCore.detuneCents = { 18.0f, 9.0f, 14.0f, 6.0f };
    s.synth.sourceCore.stereoSpread = { 0.8f, 0.5f, 0.3f, 0.9f };
}

void sourcePans (SteadySnapshot& s)
{
    s.synth.sourceCore.pan = { -0.6f, 0.3f, 0.0f, 0.9f };
}

void sculpt (SteadySnapshot& s)
{
    s.synth.scene.vectorSculptMode = 2;
    s.synth.scene.vectorSculptAmount = 0.7f;
    s.synth.scene.vectorX = 0.35f;
    s.synth.scene.vectorY = 0.65f;
    s.synth.scene.vectorAmount = 0.5f;
}

// Sets both the switch and a gain above 0. The mid-note passage later takes just the gain back to
// 0 and leaves the switch on.
void heardSub (SteadySnapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.4f;
}

// One route per source. As the passages below use them, 1 sends a source to filter 2, 2 to both
// filters and 3 straight past them.
void routed (SteadySnapshot& s, std::array<int32_t, 4> r)
{
    s.synth.filterRouting.sourceFilterRoute = r;
}

// This is the routing of the filter pair, a separate field from the sources' routes: 3 here means
// split, whereas a 3 given to routed() means direct.
void split (SteadySnapshot& s)
{
    s.synth.filterPair.routing = 3;
}

/** Both main filters fully wet at different cutoffs, so that every route sounds different. */
void wetFilters (SteadySnapshot& s)
{
    s.synth.filterPair.filter1.mix = 1.0f;
    s.synth.filterPair.filter1.cutoffHz = 900.0f;
    s.synth.filterPair.filter1.resonance = 0.4f;
    s.synth.filterPair.filter2.mix = 1.0f;
    s.synth.filterPair.filter2.cutoffHz = 2500.0f;
    s.synth.filterPair.filter2.model = 2;
    s.synth.filterPair.filter2.resonance = 0.6f;
}

// A passage with its second recorded hash. The chunks flag must be false where no steady chunk is
// expected, because both parameterised tests demand at least one chunk frame when it is true.
struct ChunkPassage
{
    SteadyPassage passage;
    uint64_t stateHash; ///< of the voice state after the passage
    bool chunks = true; ///< frames render in steady chunks (not where the sub is heard throughout or at 1x)
};

std::vector<SteadyStep> heldThenReleased (int note, int releaseAt)
{
    return { { 0, steadyNote (note, 1) }, { releaseAt, steadyRelease() } };
}

/** A passage of 24000 samples: the note held, released at 18000. */
ChunkPassage held (const char* label,
                   std::function<void (SteadySnapshot&)> setup,
                   uint64_t expectedHash,
                   uint64_t stateHash,
                   const std::vector<int>& blocks = steadyOddBlocks,
                   bool chunks = true)
{
    // publishEvery counts blocks, and inSingleSamples() converts it using the first block size
    // alone. It is therefore nonzero just for whole blocks; odd blocks get 0, which stays 0 after
    // the conversion.
    const int publishEvery = blocks == steadyWholeBlocks ? 3 : 0;
    return {
        { label, true, std::move (setup), 24000, blocks, publishEvery, heldThenReleased (48, 18000), expectedHash },
        stateHash,
        chunks
    };
}

const std::vector<ChunkPassage>& chunkPassages()
{
    // Built on the first call and kept until the program ends, so the references the tests hold
    // stay valid and an index names the same passage in each test. In every entry the output hash
    // comes before the state hash; both are plain 64-bit numbers, so the compiler won't notice a
    // swap.
    static const std::vector<ChunkPassage> passages{
        held ("default sound", {}, 0xa5c121ec0114eb65ull, 0xb2c95e2853fd74a3ull),
        held ("default sound in whole blocks", {}, 0xa5c121ec0114eb65ull, 0xa757b8d443c5a952ull, steadyWholeBlocks),
        held (
            "one source",
            [] (SteadySnapshot& s) { enableSources (s, 1); },
            0xd87b59a180ef12eaull,
            0x3463f9166e4c6db3ull),
        held (
            "two sources",
            [] (SteadySnapshot& s) { enableSources (s, 2); },
            0x0b85a51342fc8175ull,
            0x6528b26f76dff9cfull),
        held (
            "three sources",
            [] (SteadySnapshot& s) { enableSources (s, 3); },
            0xdca40e4db00a1b8cull,
            0xe5d993ddb10ca903ull),
        held (
            "four sources with their own gains",
            [] (SteadySnapshot& s) { enableSources (s, 4); },
            0xed887e2038971de9ull,
            0x3a3e49fb7ae5609full),
        held (
            "source B on at gain 0",
            [] (SteadySnapshot& s)
            {
                // The gain is cleared after enableSources(), which would otherwise set it back to
                // 0.42. Source B thus stays switched on but adds nothing, unlike a source that is
                // switched off.
                enableSources (s, 4);
                s.synth.sourceCore.gain[1] = 0.0f;
            },
            0x48bc2f22d1563ae7ull,
            0xe9b4707f41806a5bull),
        held (
            "unison 2 to 4 with spread",
            [] (SteadySnapshot& s) {
                unisonSpread (s, { 2, 3, 4, 2 });
            },
            0x488347ecbbcb0216ull,
            0xe23bb89cda8ad101ull),
        held (
            "unison 5 to 8 with spread and pans",
            [] (SteadySnapshot& s)
            {
                unisonSpread (s, { 8, 5, 7, 6 });
                sourcePans (s);
            },
            0x806f4a5f7921a807ull,
            0x9300415f64dbe46full),
        held ("pans, one unit a source", sourcePans, 0xb58806a1297ece0full, 0x09efccb1b46dc288ull),
        held (
            "post-unison pans",
            [] (SteadySnapshot& s)
            {
                // The flag is off just for the third source, whose pan is 0 anyway. The flagged
                // sources have 3, 1 and 1 voices, so panning after unison is tried on a stack as
                // well as on single units.
                sourcePans (s);
                unisonSpread (s, { 3, 1, 2, 1 });
                s.synth.pitchReference.postUnisonPan = { true, true, false, true };
            },
            0x017e25f5254ec137ull,
            0x557aacf71dac3b7bull),
        held ("shaper blend", sculpt, 0xce365b734b5607beull, 0x0a74117cb97b5d9full),
        held (
            "shaper blend with unison 3",
            [] (SteadySnapshot& s)
            {
                sculpt (s);
                unisonSpread (s, { 3, 3, 1, 1 });
            },
            0x9f9435533ddf1cdfull,
            0xd27addb61cc51b5eull),
        held (
            "ring modulation",
            [] (SteadySnapshot& s) { s.synth.filterRouting.ringAmount = 0.7f; },
            0xab84fd105d08aab9ull,
            0x9a110928da95ee23ull),
        held (
            "ring modulation, unison 3 and 2, split",
            [] (SteadySnapshot& s)
            {
                s.synth.filterRouting.ringAmount = 0.5f;
                unisonSpread (s, { 3, 2, 1, 1 });
                split (s);
            },
            0x094c579f0b907af6ull,
            0x8d6653bbe75f14b0ull),
        held (
            "ring modulation with the sources on filter 2",
            [] (SteadySnapshot& s)
            {
                s.synth.filterRouting.ringAmount = 0.6f;
                routed (s, { 1, 1, 1, 1 });
            },
            0xe9502323b3ec464full,
            0x50dac9ae64a96637ull),
        held (
            "all sources on filter 2",
            [] (SteadySnapshot& s) {
                routed (s, { 1, 1, 1, 1 });
            },
            0x78455c8132f37cccull,
            0xe6f73dc8805ceb8full),
        held (
            "all sources direct with pans, wet filters",
            [] (SteadySnapshot& s)
            {
                // Both filters are fully wet here, so a source that reached a filter in spite of
                // its direct route would change the sound.
                wetFilters (s);
                routed (s, { 3, 3, 3, 3 });
                sourcePans (s);
            },
            0x2544c0adec7a0394ull,
            0xac862b07ba7f4366ull),
        held (
            "all sources on filter 1, wet filters, pans",
            [] (SteadySnapshot& s)
            {
                wetFilters (s);
                sourcePans (s);
            },
            0x521343ff11a21badull,
            0x1636d34da403252dull),
        held (
            "all sources on both filters",
            [] (SteadySnapshot& s) {
                routed (s, { 2, 2, 2, 2 });
            },
            0xb258a7d48e4645c0ull,
            0x93dd903edce9a74full),
        held (
            "all sources on both filters in split",
            [] (SteadySnapshot& s)
            {
                routed (s, { 2, 2, 2, 2 });
                split (s);
                wetFilters (s);
            },
            0x00ab0949d583f491ull,
            0x715a673c289917cfull),
        held (
            "mixed routes, wet filters",
            [] (SteadySnapshot& s)
            {
                wetFilters (s);
                // One source on each route, so the chunk has to build its filter inputs from
                // different sets of sources.
                routed (s, { 0, 1, 2, 3 });
            },
            0x4dcb2316d5d4d2a3ull,
            0x30d950331aec5effull),
        held (
            "mixed routes in split with pans",
            [] (SteadySnapshot& s)
            {
                // The reverse of the mixed routes above: with { 3, 2, 1, 0 } each source takes
                // another route than it had with { 0, 1, 2, 3 }, this time with the filters in
                // split.
                routed (s, { 3, 2, 1, 0 });
                split (s);
                sourcePans (s);
                wetFilters (s);
            },
            0x46bb1bb1a6356b10ull,
            0x3709648b983047d1ull),
        held ("sub heard", heardSub, 0xb7aecba27496aa5cull, 0x3eacca85defe49a7ull, steadyOddBlocks, false),
        held (
            "sub heard, sources on filter 2 and pans",
            [] (SteadySnapshot& s)
            {
                heardSub (s);
                routed (s, { 1, 1, 1, 1 });
                sourcePans (s);
            },
            0x95426c60ad1c8c6dull,
            0xa35fb430baaf952bull,
            steadyOddBlocks,
            false),
        held (
            "quality 0",
            [] (SteadySnapshot& s) { steadyQuality (s, 0); },
            0xcd3f55f3e6154220ull,
            0x259f95717994f62bull,
            steadyOddBlocks,
            false),
        held (
            "quality 2",
            [] (SteadySnapshot& s) { steadyQuality (s, 2); },
            0xb2b905da28a2394bull,
            0xafc8c0c88b17a464ull),
        held (
            "quality 2 with unison, pans and ring",
            [] (SteadySnapshot& s)
            {
                steadyQuality (s, 2);
                unisonSpread (s, { 4, 2, 1, 3 });
                sourcePans (s);
                s.synth.filterRouting.ringAmount = 0.4f;
            },
            0xfae6e00b98d59751ull,
            0xb10287dc261046cbull),
        { { "changes mid-note: gains, pans, routes, ring, sub, output gain",
            true,
            {},
            40960,
            steadyWholeBlocks,
            4,
            { { 0, steadyNote (50, 1) },
              { 4096, steadyChange ([] (SteadySnapshot& s) { s.synth.sourceCore.gain[2] = 0.0f; }) },
              { 8192, steadyChange (sourcePans) },
              { 12288,
                steadyChange (
                    [] (SteadySnapshot& s) {
                        // Changes come 4096 samples apart while the note is held, so the paths
                        // chosen for the chunks must follow new settings in mid-note. The sub
                        // comes on at 20480 and its gain returns to 0 at 24576, which leaves room
                        // for steady chunks before and after; the chunks flag therefore keeps its
                        // default of true.
                        routed (s, { 1, 1, 1, 1 });
                    }) },
              { 16384, steadyChange ([] (SteadySnapshot& s) { s.synth.filterRouting.ringAmount = 0.5f; }) },
              { 20480, steadyChange (heardSub) },
              { 24576, steadyChange ([] (SteadySnapshot& s) { s.synth.subNoise.subGain = 0.0f; }) },
              { 28672, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = -4.0f; }) },
              { 32768,
                steadyChange (
                    [] (SteadySnapshot& s) {
                        routed (s, { 0, 0, 0, 0 });
                    }) },
              { 36864, steadyRelease() } },
            0xad43e0eda1aa0166ull },
          0x2bdfd8457bf92764ull },
        { { "short release ending inside runs, then a new note",
            true,
            [] (SteadySnapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; },
            24000,
            steadyOddBlocks,
            0,
            { { 0, steadyNote (45, 1) }, { 9000, steadyRelease() }, { 12000, steadyNote (57, 2) } },
            0x601f3803899620e0ull },
          0x4946dfc0bd2cae44ull },
        { { "stereo one-source sound with the sub",
            false,
            voicetest::steadyStereoSub,
            24000,
            steadyOddBlocks,
            0,
            heldThenReleased (40, 18000),
            0x1080095db584525eull },
          0x1cdae6a96ed8bce4ull,
          false },
    };
    return passages;
}

template <typename T>
void addBits (OutputHash& hash, const T& value)
{
    // The value is copied whole into 32-bit words, so its size must be a multiple of 4; an 8-byte
    // value gives two words. T must be trivially copyable for memcpy and free of padding, whose
    // bytes are unspecified and would make the hash unstable.
    static_assert (sizeof (T) % 4 == 0);
    std::array<uint32_t, sizeof (T) / 4> words{};
    std::memcpy (words.data(), &value, sizeof (T));
    for (const uint32_t w : words)
        hash.addWord (w);
}

/** The state the chunk's stages leave that a later frame reads. */
uint64_t stateHashOf (const Voice& v)
{
    // The choice of fields and their order are part of the recorded state hashes: adding, dropping
    // or moving a line calls for new recordings of the table's state hashes. The run counts are
    // included, and they depend on where blocks end, so the default sound has one output hash but
    // two state hashes for odd and whole blocks.
    OutputHash hash;
    addBits (hash, v.frame.sourcePairs);
    addBits (hash, v.frame.ringPair);
    addBits (hash, v.noteStartState.lastOutput);
    addBits (hash, v.control.driftPhase);
    addBits (hash, v.controlCountdown);
    addBits (hash, v.unreadRunFramesLeft);
    addBits (hash, v.sourceRender.runFramesLeft);
    addBits (hash, v.sourceRender.runNextFrame);
    addBits (hash, v.envelopes[0].level);
    return hash.value;
}

template <typename T>
bool sameBits (const T& a, const T& b)
{
    // Compares bytes, so equal NaNs match and -0 differs from +0, which == would judge the other
    // way round. Padding bytes would be compared too, so T should have none.
    return std::memcmp (&a, &b, sizeof (T)) == 0;
}

/** The first value that differs between the voices (besides the run counts), or nullptr. */
const char* firstStateDifference (const Voice& a, const Voice& b)
{
    // Checks run in a fixed order and the first mismatch names the result, so later fields may
    // differ as well. The source render's runFramesLeft and runNextFrame are left out although
    // stateHashOf() hashes them: a voice that opens no source run can't be expected to match them.
    if (!sameBits (a.frame.sourcePairs, b.frame.sourcePairs) || !sameBits (a.frame.ringPair, b.frame.ringPair))
        return "frame source pairs";
    if (!sameBits (a.noteStartState.lastOutput, b.noteStartState.lastOutput))
        return "last output";
    if (!sameBits (a.control.driftPhase, b.control.driftPhase))
        return "drift phase";
    if (a.controlCountdown != b.controlCountdown || a.unreadRunFramesLeft != b.unreadRunFramesLeft)
        return "counts";
    if (!sameBits (a.envelopes[0].level, b.envelopes[0].level))
        return "amplitude envelope";
    return nullptr;
}

// A failed ASSERT leaves this function but not the calling test, so the caller still makes its
// other comparisons. Just the first differing sample is reported, rather than thousands that
// follow from it.
void expectSameRender (const SteadyRender& a, const SteadyRender& b, const char* label, const char* part)
{
    // The loop runs to the size of a.left and indexes both renders with it, so the sizes have to
    // agree first; right and sends must be at least as long as left.
    ASSERT_EQ (a.left.size(), b.left.size());
    for (size_t n = 0; n < a.left.size(); ++n)
    {
        ASSERT_TRUE (sameBits (a.left[n], b.left[n])) << label << ", " << part << ", left, sample " << n;
        ASSERT_TRUE (sameBits (a.right[n], b.right[n])) << label << ", " << part << ", right, sample " << n;
        ASSERT_TRUE (sameBits (a.sends[n], b.sends[n])) << label << ", " << part << ", sends, sample " << n;
    }
}

/** The passage in blocks of one sample, publishing at the same samples (whole blocks only). */
SteadyPassage inSingleSamples (const SteadyPassage& p)
{
    SteadyPassage single = p;
    single.blockSizes = { 1 };
    // publishEvery counts blocks, so it grows by the old block size: blocks of 512 published every
    // 3, for instance, become single samples published every 1536. This holds when the blocks are
    // all the same size; for odd blocks publishEvery is 0 and the product stays 0.
    single.publishEvery = p.publishEvery * p.blockSizes.front();
    return single;
}

// The parameter is an index into chunkPassages().
class ChunkStagesGuard : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ChunkStagesGuard, PassagesRenderTheRecordedOutputAndState)
{
    const auto& c = chunkPassages()[GetParam()];
    SteadyRender render (c.passage, {});
    render.play (c.passage, 0, c.passage.samples);
    expectRecordedHash ("chunk stages", c.passage.label, render.hash, c.passage.expectedHash);
    const uint64_t state = stateHashOf (*render.voice);
    // Printed whether or not the check passes, and written as a C++ literal, so a new recording
    // can be copied straight into the table.
    std::printf ("[chunk stages] %-72s state 0x%016llxull\n", c.passage.label, static_cast<unsigned long long> (state));
    EXPECT_EQ (state, c.stateHash) << c.passage.label;
    // A silent render could match its recorded hash and still say nothing about the stages.
    EXPECT_GT (render.voicePeak, 1.0e-4f) << c.passage.label << ": the passage should not be silent";
    if (c.chunks)
    {
        // The frame-by-frame path should give the same samples, so the hashes alone wouldn't show
        // that the chunks had stopped being used. The counter does.
        EXPECT_GT (render.voice->steadyFrameOutputFrames, 0) << c.passage.label << ": no steady chunk was rendered";
    }
}

TEST_P (ChunkStagesGuard, PassagesPlayInLockstepWithTheFrameByFramePaths)
{
    const auto& c = chunkPassages()[GetParam()];
    const auto& p = c.passage;
    SteadyRender chunked (p, {});
    // The callback changes the voice's two flags for this render: steady runs go off and frames
    // are output by the per-frame calls. The block sizes stay those of the passage, so the path is
    // what differs from the chunked voice.
    SteadyRender perFrame (p,
                           [] (Voice& v)
                           {
                               v.steadyRunsEnabled = false;
                               v.frameOutputRunReference = true;
                           });
    // The single-sample version is needed twice, to construct the render and again in play(),
    // since play() takes its passage as an argument.
    const SteadyPassage single = inSingleSamples (p);
    SteadyRender full (single, {});
    // Set alike on the three renders before any of them plays, because their sends are compared
    // bit for bit.
    for (auto* render : { &chunked, &perFrame, &full })
        render->signedZeroSends = true;

    // The tail goes on with the same voices, for example from sample 24000 to 26000. State that
    // firstStateDifference() doesn't look at can still show up there as a difference in sound.
    for (const auto& [from, to, part] :
         { std::tuple{ 0, p.samples, "passage" }, std::tuple{ p.samples, p.samples + tailSamples, "tail" } })
    {
        // The three voices must reach the same sample before anything is compared, as the state
        // checks below read them where they stand.
        chunked.play (p, from, to);
        perFrame.play (p, from, to);
        full.play (single, from, to);
        expectSameRender (chunked, perFrame, p.label, part);
        expectSameRender (chunked, full, p.label, part);
        for (const auto* reference : { &perFrame, &full })
        {
            const char* difference = firstStateDifference (*chunked.voice, *reference->voice);
            // The message is put together just when the check fails, so difference is not null at
            // the point where it is streamed.
            EXPECT_EQ (difference, nullptr) << p.label << ": " << difference << " differs after the " << part;
        }
    }
    if (c.chunks)
    {
        EXPECT_GT (chunked.voice->steadyFrameOutputFrames, 0) << p.label;
    }
    // These counters show that the references took other paths: the first output no frame through
    // the steady chunks and the second rendered no steady run. Without this, a reference could
    // silently use the code it is meant to check.
    EXPECT_EQ (perFrame.voice->steadyFrameOutputFrames, 0) << p.label;
    EXPECT_EQ (full.voice->steadyRunFrames, 0u) << p.label;
}

TEST (ChunkStagesGuardCases, DifferentPassagesLeaveDifferentOutputOrState)
{
    // The same note in whole or odd blocks sounds the same but leaves its runs at other frames.
    std::vector<SteadyPassage> passages;
    for (const auto& c : chunkPassages())
    {
        passages.push_back (c.passage);
        // The state hash is mixed into a copy, so the table keeps its values. The two default
        // sound passages share an output hash and would count as duplicates without it; their
        // different state hashes set them apart.
        passages.back().expectedHash ^= c.stateHash;
    }
    expectDistinctHashes (passages);
}

// Range leaves out its end, so the indices run from 0 to size - 1, and a passage added to the
// table is picked up by both parameterised tests.
INSTANTIATE_TEST_SUITE_P (Passages, ChunkStagesGuard, ::testing::Range<size_t> (0, chunkPassages().size()));

} // namespace
