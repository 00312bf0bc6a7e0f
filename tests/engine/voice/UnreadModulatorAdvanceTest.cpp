/*
 * Runs two identically prepared voices side by side, one through advanceModulationSources, which
 * may put off modulator work, the other through evaluateModulationSources, and compares their
 * modulation state. Both voices come from the same case and are called once per frame each,
 * because an extra call on one side would shift its modulators against the other. They are
 * compared only after a frame flagged as last, when the first voice must have caught up. A second
 * test follows the counts of skipped samples on a single voice.
 */
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using velmor::Voice;

// Parameters go straight into the voice instead of through applyParameters, so the two configure
// calls are made by hand, between prepare and startNote. The case's edit runs after the common
// settings and can override them.
std::unique_ptr<Voice> preparedVoice (const std::function<void (Voice&)>& edit)
{
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = 0;
    auto& block = voice->params.synth.envelopeBlock;
    // At 48000 samples a second these times are 144 and 192 samples, and the attack and decay of
    // ENV 3 below are 48 and 96, short enough for a stage to end inside a longer run.
    block.envelope (2).attackSeconds = 0.003f;
    block.envelope (2).decaySeconds = 0.004f;
    block.envelope (3).tail.loop = true;
    block.envelope (3).attackSeconds = 0.001f;
    block.envelope (3).decaySeconds = 0.002f;
    block.envelope (3).releaseSeconds = 0.0015f;
    edit (*voice);
    voice->prepare (48000.0, {});
    voice->configureModulators();
    voice->configureEnvelopes();
    voice->startNote (60, 0.6f, 1, 5);
    return voice;
}

// Comparing bits is stricter than ==: 0.0f and -0.0f count as different, while two NaNs with the
// same bits agree.
uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

/** What a frame that reads the sources sees, and the state the unread frames leave. */
void expectSameReadState (Voice& a, Voice& b, const std::string& where)
{
    // ASSERT leaves only this helper, so after a mismatch the calling test still goes on to its
    // next run.
    for (int id = 0; id < velmor::modSourceCount; ++id)
        ASSERT_EQ (bitsOf (a.control.sources.value (id)), bitsOf (b.control.sources.value (id)))
            << where << " source " << id;
    EXPECT_EQ (bitsOf (a.fmSmoothedShared), bitsOf (b.fmSmoothedShared)) << where;
    for (size_t s = 0; s < a.fmSmoothedPerSource.size(); ++s)
        EXPECT_EQ (bitsOf (a.fmSmoothedPerSource[s]), bitsOf (b.fmSmoothedPerSource[s])) << where << " lane " << s;
    for (size_t k = 0; k < a.envelopes.size(); ++k)
    {
        // Checked on a alone, so a has to be the voice that skips; 0 means it owes no samples
        // after the reading frame.
        EXPECT_EQ (a.envelopes[k].skippedSamples, 0u) << where << " ENV " << k + 1 << " stepped by the reader";
        EXPECT_EQ (a.envelopes[k].stage, b.envelopes[k].stage) << where << " ENV " << k + 1;
        EXPECT_EQ (a.envelopes[k].stagePosition, b.envelopes[k].stagePosition) << where << " ENV " << k + 1;
    }
}

struct AdvanceCase
{
    const char* label;
    std::function<void (Voice&)> edit;
};

const std::vector<AdvanceCase>& advanceCases()
{
    static const std::vector<AdvanceCase> cases{
        { "envelopes in every stage, LFOs unread", [] (Voice&) {} },
        { "a lane of its own decays while the shared lane rests",
          [] (Voice& v)
          {
              // The flag and the one nonzero value share index 2, so the other lanes have nothing
              // to decay.
              v.params.synth.voiceExtras.ownFmBank[2] = true;
              v.fmSmoothedPerSource = { 0.0f, 0.0f, 0.5f, 0.0f };
          } },
        { "the last lane decays alone",
          [] (Voice& v)
          {
              v.params.synth.voiceExtras.ownFmBank[3] = true;
              v.fmSmoothedPerSource = { 0.0f, 0.0f, 0.0f, -0.25f };
          } },
        { "the display has read the voice",
          [] (Voice& v)
          {
              v.displayStateValid = true;
              v.params.synth.lfoBlock.lfos[0].waveform = 5;
              v.params.synth.lfoBlock.lfos[0].rateHz = 23.0f;
          } },
        { "first-note LFO and a global LFO",
          [] (Voice& v)
          {
              v.params.synth.lfoBlock.lfos[2].triggerMode = 3;
              v.params.synth.lfoBlock.lfos[3].scope = 0;
          } },
    };
    return cases;
}

class UnreadModulatorAdvance : public ::testing::TestWithParam<size_t>
{
};

// Runs of unread frames of every length (past the voice's bound too), each
// ended by a frame that reads every source: the reading frame sees exactly
// what the full evaluation of every frame gives.
TEST_P (UnreadModulatorAdvance, ReadingFramesSeeTheFullEvaluation)
{
    const auto& c = advanceCases()[GetParam()];
    auto framePath = preparedVoice (c.edit);
    auto fullPath = preparedVoice (c.edit);

    int frames = 0;
    for (const int run : { 1, 2, 5, 63, 64, 65, 130, 300, 7, 1000 })
    {
        for (int i = 0; i < run; ++i)
        {
            framePath->advanceModulationSources();
            fullPath->evaluateModulationSources();
        }
        frames += run;
        if (frames > 2500)
        {
            framePath->release();
            fullPath->release();
        }

        // Raised for one call and lowered again, so that the next run consists of unread frames
        // once more.
        framePath->frame.lastFrame = true;
        framePath->advanceModulationSources();
        framePath->frame.lastFrame = false;
        fullPath->evaluateModulationSources();
        expectSameReadState (*framePath, *fullPath, std::string (c.label) + ", after a run of " + std::to_string (run));
    }
}

// The 5 is the length of advanceCases; a case added there runs only once this bound is raised too.
INSTANTIATE_TEST_SUITE_P (Sounds, UnreadModulatorAdvance, ::testing::Range<size_t> (0, 5));

TEST (UnreadModulatorBound, NoCountOutgrowsTheVoicesBound)
{
    auto voice = preparedVoice ([] (Voice&) {});
    for (int i = 0; i < 1000; ++i)
    {
        voice->advanceModulationSources();
        // Starts at 1, which leaves ENV 1 out. The comparison is strict: a count equal to the
        // bound already fails.
        for (size_t k = 1; k < voice->envelopes.size(); ++k)
            ASSERT_LT (voice->envelopes[k].skippedSamples, velmor::Lfo::maxSkippedSamples) << "frame " << i;
        for (size_t k = 0; k < 4; ++k)
            ASSERT_LT (voice->lfos[k].skippedSamples, velmor::Lfo::maxSkippedSamples) << "frame " << i;
    }
}

} // namespace
