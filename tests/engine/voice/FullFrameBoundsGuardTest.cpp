/*
 * Renders a table of held, changed, released and retriggered notes and judges each row in three
 * ways: by its recorded hash, against a twin with steady runs switched off, and against a twin fed
 * one sample at a time. The twin checks compare output and sends bit by bit and go on past the
 * passage, so state left wrong at its end can still show. A further test counts how many frames of
 * a held note went outside the steady runs, which the output alone can't reveal. The last one asks
 * that the rows differ from each other.
 */
#include "engine/modulation/Lfo.h"
#include "engine/modulation/ModSources.h"
#include "engine/voice/Voice.h"

#include "OutputHash.h"
#include "SteadyRunPassage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using velmor::Voice;
using voicetest::expectDistinctHashes;
using voicetest::expectRecordedHash;
using voicetest::steadyChange;
using voicetest::steadyNote;
using voicetest::SteadyPassage;
using voicetest::steadyQuality;
using voicetest::steadyRelease;
using voicetest::SteadyRender;
using voicetest::SteadySnapshot;

/* Guards the bounds that end the steady chunks of a held note and the full
   frames between them: the source run's capacity, the unread modulator run
   and its catch-up, the control updates, the unheard sub's run and the end
   of the render horizon. Each passage plays a voice through the whole-block
   path and must render the output recorded before those bounds moved; the
   same passage must come out bit for bit the same from a twin without
   steady runs and from a twin told no horizon at all (every sample its own
   run, so no run of any kind spans two samples). */

const std::vector<int> wholeBlocks{ 256 };
// Sizes from a single sample to 1000, so the render horizon ranges from one that leaves no room
// for a run across samples to one longer than several runs.
const std::vector<int> mixedBlocks{ 1, 17, 256, 512, 1000 };
// At 2x these blocks hold 1024 and 2000 frames. The source run holds 512, so it has to end and
// start again inside the block and not just at its edge.
const std::vector<int> longBlocks{ 512, 1000 };

// Has to be the engine's number for this destination; with any other, the routed passages would
// modulate something else.
constexpr int filter1CutoffDestination = 3;

// Takes the first slot that is disabled or has no source, and leaves the other routes alone. It
// serves both as a setup and as a change in mid-note. If no slot is free the snapshot stays as it
// was and the test is marked failed, though it runs on.
void routeLfo1ToCutoff (SteadySnapshot& s)
{
    for (auto& route : s.synth.routes)
        if (!route.enabled || route.source == 0)
        {
            // Clears the slot first, so that nothing set by an earlier, disabled route carries
            // over into the new one.
            route = {};
            route.enabled = true;
            route.source = velmor::modSourceLfo1;
            route.destination = filter1CutoffDestination;
            route.amount = 0.4f;
            return;
        }
    ADD_FAILURE() << "no free route slot";
}

// Switches off every route, including those the sound brought along, but keeps their other fields.
void removeRoutes (SteadySnapshot& s)
{
    for (auto& route : s.synth.routes)
        route.enabled = false;
}

/** LFO 1 and 2 per voice at audible rates (one a sample and hold), LFO 3 the engine's. */
void unreadLfos (SteadySnapshot& s)
{
    auto& lfos = s.synth.lfoBlock.lfos;
    lfos[0].scope = 1;
    lfos[0].rateHz = 5.3f;
    lfos[1].scope = 1;
    lfos[1].rateHz = 11.0f;
    lfos[1].waveform = velmor::Lfo::sampleAndHold;
    lfos[2].scope = 0;
}

void unison (SteadySnapshot& s)
{
    s.synth.sourceCore.unisonVoices[0] = 4;
    s.synth.sourceCore.detuneCents[0] = 21.0f;
    s.synth.sourceCore.stereoSpread[0] = 0.6f;
}

// Attack and decay take 2.55 seconds together. The row that uses it plays 40000 samples and a tail
// of 3000, so at sample rates above 17 kHz the note ends before the envelope has settled on its
// sustain.
void slowSecondEnvelope (SteadySnapshot& s)
{
    auto& env2 = s.synth.envelopeBlock.envelope (2);
    env2.attackSeconds = 0.05f;
    env2.decaySeconds = 2.5f;
    env2.sustain = 0.2f;
}

/** The one-source sound with the sub switched on but silent: its unit runs unheard. */
void silentSub (SteadySnapshot& s)
{
    s.synth.sourceSwitches.subEnabled = true;
    s.synth.subNoise.subGain = 0.0f;
}

// Changes are placed away from block edges on purpose of the bounds under test: 9001, for
// instance, is 35 blocks of 256 and 41 samples, so the change falls inside a block. A position
// moved to a multiple of 256 would no longer test that.
const std::vector<SteadyPassage>& boundPassages()
{
    // A row reads: label, whether the default sound (true) or the one-source sound (false) is
    // played, setup, samples, block sizes, how often a block publishes (0 for not at all), events
    // and recorded hash. The closing false, given where the sound is not expected to reach a
    // steady run, turns off the demand for one in expectSameBits.
    static const std::vector<SteadyPassage> passages{
        { "held at quality 1 over whole blocks",
          true,
          {},
          72000,
          wholeBlocks,
          0,
          { { 0, steadyNote (48, 1) } },
          0x1fd6630b8184b278ull },
        { "held at quality 0 over mixed blocks",
          true,
          [] (SteadySnapshot& s) { steadyQuality (s, 0); },
          36000,
          mixedBlocks,
          0,
          { { 0, steadyNote (50, 1) } },
          0xa945cec796bb211cull,
          false },
        { "held at quality 1 over mixed blocks",
          true,
          {},
          48000,
          mixedBlocks,
          0,
          { { 0, steadyNote (47, 1) } },
          0x1ad1b3fbe2608798ull },
        { "held at quality 2 over mixed blocks",
          true,
          [] (SteadySnapshot& s) { steadyQuality (s, 2); },
          40000,
          mixedBlocks,
          0,
          { { 0, steadyNote (52, 1) } },
          0xb1c4e25c06686dddull },
        { "held at quality 2 over whole blocks",
          true,
          [] (SteadySnapshot& s) { steadyQuality (s, 2); },
          40000,
          wholeBlocks,
          0,
          { { 0, steadyNote (44, 1) } },
          0xa236fc788d11e67bull },
        { "held at quality 1 over blocks of 512 and 1000",
          true,
          {},
          48000,
          longBlocks,
          0,
          { { 0, steadyNote (57, 1) } },
          0x48001038468c3ee0ull },
        { "held with the drift motion standing at 0.5",
          true,
          [] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.5f; },
          36000,
          mixedBlocks,
          0,
          { { 0, steadyNote (48, 1) } },
          0xbf52b27e6b99c4e4ull },
        { "held while the drift motion rises and falls back to 0 inside blocks",
          true,
          {},
          40000,
          wholeBlocks,
          0,
          { { 0, steadyNote (53, 1) },
            { 9001, steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.6f; }) },
            { 20003, steadyChange ([] (SteadySnapshot& s) { s.synth.scene.soundDnaMotion = 0.0f; }) } },
          0xf240d2cb295aad8dull },
        { "held with LFO 1 routed to the cutoff",
          true,
          routeLfo1ToCutoff,
          30000,
          mixedBlocks,
          0,
          { { 0, steadyNote (48, 1) } },
          0x19706730b0884f14ull,
          false },
        { "held with LFO 1 routed to the cutoff, the route removed inside a block",
          true,
          routeLfo1ToCutoff,
          40000,
          wholeBlocks,
          0,
          { { 0, steadyNote (45, 1) }, { 12007, steadyChange (removeRoutes) } },
          0x54b38a4bcdc5e3bfull },
        { "held with unread LFOs at audible rates, one a sample and hold",
          true,
          unreadLfos,
          48000,
          mixedBlocks,
          0,
          { { 0, steadyNote (49, 1) } },
          0x2e1d5d8244b2d243ull },
        { "held with unread LFOs at quality 2 over whole blocks",
          true,
          [] (SteadySnapshot& s)
          {
              unreadLfos (s);
              steadyQuality (s, 2);
          },
          40000,
          wholeBlocks,
          0,
          { { 0, steadyNote (59, 1) } },
          0xbe586c11565fb1eeull },
        { "held with unread LFOs, LFO 1 routed to the cutoff inside a block",
          true,
          unreadLfos,
          40000,
          wholeBlocks,
          0,
          { { 0, steadyNote (50, 1) }, { 21011, steadyChange (routeLfo1ToCutoff) } },
          0x1bffb3208244839eull },
        { "held with unread LFOs at quality 2 over mixed blocks, then routed",
          true,
          [] (SteadySnapshot& s)
          {
              // LFO 1 goes unread until the route arrives at 27001. From that sample on its phase
              // is heard in the cutoff, so an LFO that had been carried forward wrongly while
              // unread would show up there.
              unreadLfos (s);
              steadyQuality (s, 2);
          },
          40000,
          mixedBlocks,
          0,
          { { 0, steadyNote (56, 1) }, { 27001, steadyChange (routeLfo1ToCutoff) } },
          0x149db12102f85ad2ull },
        { "held through parameter changes inside blocks",
          true,
          {},
          40000,
          wholeBlocks,
          0,
          { { 0, steadyNote (48, 1) },
            { 7001, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.filter1.cutoffHz = 1200.0f; }) },
            { 15013, steadyChange ([] (SteadySnapshot& s) { s.synth.filterPair.ampOutputDb = 4.0f; }) },
            { 23011, steadyChange ([] (SteadySnapshot& s) { s.synth.sourceCore.detuneCents[0] = 30.0f; }) } },
          0x8b6e66f855b277f3ull },
        { "released inside a block into a long release",
          true,
          [] (SteadySnapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.5f; },
          48000,
          mixedBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 20011, steadyRelease() } },
          0xe912e71b85e472d3ull },
        { "released into a short release that ends inside a run, then a new note",
          true,
          [] (SteadySnapshot& s) { s.synth.noteHandling.ampEnvelope.releaseSeconds = 0.004f; },
          36000,
          wholeBlocks,
          0,
          { { 0, steadyNote (46, 1) }, { 10007, steadyRelease() }, { 16001, steadyNote (58, 2) } },
          0xf928c6aedcb7c782ull },
        { "retriggered on the same key and on another inside blocks",
          true,
          {},
          36000,
          mixedBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 9007, steadyNote (48, 2) }, { 18001, steadyNote (55, 3) } },
          0xe30e5d539661bf1bull },
        { "gliding legato to a new note",
          true,
          {},
          36000,
          wholeBlocks,
          0,
          { { 0, steadyNote (48, 1) }, { 12007, steadyNote (60, 2, 48.0, 0.1f) } },
          0xf97c888c8045bb06ull },
        { "held with four unison units",
          true,
          unison,
          36000,
          mixedBlocks,
          0,
          { { 0, steadyNote (43, 1) } },
          0xb444c8d1e4eac74aull },
        { "held with a slow second envelope at quality 2",
          true,
          [] (SteadySnapshot& s)
          {
              // Its long decay keeps the second envelope moving while the note is held, in
              // contrast to the rows where a held note comes to rest.
              slowSecondEnvelope (s);
              steadyQuality (s, 2);
          },
          40000,
          mixedBlocks,
          0,
          { { 0, steadyNote (51, 1) } },
          0xafdba8c862586ce0ull },
        { "held while every fifth block publishes",
          true,
          {},
          36000,
          mixedBlocks,
          5,
          { { 0, steadyNote (54, 1) } },
          0x9733d38acbfebe59ull },
        { "one-source sound with a silent sub, heard for a while inside the note",
          false,
          silentSub,
          40000,
          mixedBlocks,
          0,
          { { 0, steadyNote (40, 1) },
            { 15007, steadyChange ([] (SteadySnapshot& s) { s.synth.subNoise.subGain = 0.4f; }) },
            { 27011, steadyChange ([] (SteadySnapshot& s) { s.synth.subNoise.subGain = 0.0f; }) } },
          0x8ee4e37058f3f5e1ull },
        { "one-source sound with a silent sub at quality 2 over whole blocks",
          false,
          [] (SteadySnapshot& s)
          {
              // Here the sub stays silent to the end, while the row before opens it between 15007
              // and 27011. The release at 21000 leaves 9000 samples of the passage for the note to
              // die away.
              silentSub (s);
              steadyQuality (s, 2);
          },
          30000,
          wholeBlocks,
          0,
          { { 0, steadyNote (64, 1) }, { 21000, steadyRelease() } },
          0x752e917971f8914full },
    };
    return passages;
}

constexpr int tailSamples = 3000; ///< played after the passage in whole blocks, to see the state it left

// Compares the bytes, which differs from == in two cases: +0 and -0 do not match, and a NaN
// matches another with the same bits.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** The first sample in which the renders differ, or empty. */
std::string firstDifference (const SteadyRender& a, const SteadyRender& b)
{
    // Must come first, as the loop indexes both renders by the length of the first.
    if (a.left.size() != b.left.size())
        return "the lengths";
    for (size_t n = 0; n < a.left.size(); ++n)
    {
        // The output is checked before the sends, so a sample that differs in both is reported as
        // an output difference.
        if (!sameBits (a.left[n], b.left[n]) || !sameBits (a.right[n], b.right[n]))
            return "the output of sample " + std::to_string (n);
        for (size_t k = 0; k < a.sends[n].size(); ++k)
            if (!sameBits (a.sends[n][k], b.sends[n][k]))
                return "the sends of sample " + std::to_string (n);
    }
    return {};
}

/** Plays the passage and its tail on both renders and expects the same bits throughout. */
void expectSameBits (const SteadyPassage& p, SteadyPassage reference, const std::function<void (Voice&)>& configure)
{
    // Only the twin gets the configure function. The reference passage is a separate copy because
    // its blocks may be cut differently, but its number of samples has to stay the same or the
    // comparison ends at the lengths.
    SteadyRender steady (p, {});
    SteadyRender twin (reference, configure);
    steady.play (p, 0, p.samples + tailSamples);
    twin.play (reference, 0, reference.samples + tailSamples);
    EXPECT_EQ (firstDifference (steady, twin), "") << p.label;
    // Agreement proves little if the steady path was not taken at all, so rows expected to reach
    // it must show at least one frame rendered there.
    if (p.steadyRuns)
    {
        EXPECT_GT (steady.voice->steadyRunFrames, 0u) << p.label << ": no steady run was rendered";
    }
}

class FullFrameBoundsGuard : public ::testing::TestWithParam<size_t>
{
};

TEST_P (FullFrameBoundsGuard, PassageRendersTheRecordedOutput)
{
    const auto& p = boundPassages()[GetParam()];
    SteadyRender render (p, {});
    // Plays the passage without the tail: the recorded hash covers p.samples only, and adding
    // samples would change it.
    render.play (p, 0, p.samples);
    expectRecordedHash ("full frame bounds", p.label, render.hash, p.expectedHash);
    // A silent render would also give a stable hash, so a voice that failed to sound could be
    // recorded and pass from then on.
    EXPECT_GT (render.voicePeak, 1.0e-4f) << p.label << ": the passage should not be silent";
}

TEST_P (FullFrameBoundsGuard, PassageMatchesTheFrameLoopWithoutSteadyRuns)
{
    const auto& p = boundPassages()[GetParam()];
    // The same passage and the same blocks on both sides; only the switch differs, so a mismatch
    // points to the steady runs themselves.
    expectSameBits (p, p, [] (Voice& v) { v.steadyRunsEnabled = false; });
}

TEST_P (FullFrameBoundsGuard, PassageMatchesAVoiceToldNoHorizon)
{
    const auto& p = boundPassages()[GetParam()];
    // In the row that publishes every fifth block, blocks of one sample would publish every five
    // samples, and the two renders would no longer be given the same work.
    if (p.publishEvery != 0)
        GTEST_SKIP() << "publishing follows the blocks, which the twin splits";

    // Blocks of one sample: every horizon is that sample, so no run of any
    // kind (source, unread, sub, steady) reaches past it.
    auto reference = p;
    reference.blockSizes = { 1 };
    expectSameBits (p, reference, [] (Voice& v) { v.steadyRunsEnabled = false; });
}

// A held note of the default sound renders one full frame a block of 256 at
// 2x (the block's first: no run crosses the horizon), and one more every
// other block where the modulators' catch-up (every 1024 counted frames)
// falls inside a block; two at 4x (the source run holds 512 frames). Every
// other frame goes through a steady run.
TEST (FullFrameBoundsCount, HeldNotesRenderFewFullFramesABlock)
{
    // One quality with its expected frame counts. The limit is given per two blocks because at 2x
    // the extra full frame falls in every other block, which makes 1 + 2 = 3 and no whole number
    // for a single block.
    struct CountCase
    {
        const char* label;
        int quality;
        // The 256 samples of a block times the oversampling factor: 512 at 2x, 1024 at 4x.
        int framesPerBlock;
        int fullFramesPerTwoBlocks; ///< at most
    };
    for (const auto& c : { CountCase{ "quality 1 (2x)", 1, 512, 3 }, CountCase{ "quality 2 (4x)", 2, 1024, 4 } })
    {
        // The sample count and hash are 0 because play is given its range directly and no recorded
        // output is checked.
        const SteadyPassage held{ c.label,
                                  true,
                                  [&c] (SteadySnapshot& s) { steadyQuality (s, c.quality); },
                                  0,
                                  wholeBlocks,
                                  0,
                                  { { 0, steadyNote (48, 1) } },
                                  0 };
        constexpr int warmUpSamples = 48000; // past the attack and the decay
        constexpr int countedBlocks = 40;
        SteadyRender render (held, {});
        render.play (held, 0, warmUpSamples);
        // The counter has been running since the voice was made, so the warm-up's share is taken
        // off below.
        const uint64_t before = render.voice->steadyRunFrames;
        render.play (held, warmUpSamples, warmUpSamples + countedBlocks * wholeBlocks.front());
        const auto steadyFrames = static_cast<int> (render.voice->steadyRunFrames - before);
        // At 2x the 40 blocks hold 20480 frames. Between 40 and 60 of them may be full frames,
        // which leaves at least 20420 for the steady runs; at 4x the bounds are 40 and 80 of
        // 40960.
        const int fullFrames = countedBlocks * c.framesPerBlock - steadyFrames;
        EXPECT_GE (fullFrames, countedBlocks) << c.label << ": every block starts with a full frame";
        // The division comes first and is in integers, so countedBlocks should stay even: 40 / 2 *
        // 3 = 60, whereas 41 would give the same 60.
        EXPECT_LE (fullFrames, countedBlocks / 2 * c.fullFramesPerTwoBlocks) << c.label;
    }
}

TEST (FullFrameBoundsGuardCases, DifferentPassagesRenderDifferentOutput)
{
    // Two rows with one hash would mean that what sets them apart, a setup or an event, never
    // reaches the output, and one of them would then guard nothing.
    expectDistinctHashes (boundPassages());
}

// Takes its bound from the table, so a new row is picked up by all three parameterised tests
// without a change here.
INSTANTIATE_TEST_SUITE_P (Passages, FullFrameBoundsGuard, ::testing::Range<size_t> (0, boundPassages().size()));

} // namespace
