/*
 * Checks how a voice turns its oversampled frames into one output sample that is added to the
 * caller's accumulators. There are two ways down to the base rate: the pick path, behind an
 * anti-alias filter, and the half-band path, which a driven nonlinear filter or an audible model
 * engine switches on and a hold keeps on for 30 ms. A decaying offset hides the jump when the path
 * changes. The step functions are tested alone first, then through renderSample on voices that
 * would otherwise be silent, so that whatever appears in the output comes from the state a test
 * planted. The AntiAliasFilter and the absence of allocations are covered at the end.
 */
#include "engine/voice/Voice.h"
#include "support/AllocationGuard.h"
#include "engine/voice/VoiceSampleRenderSteps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{

using velmor::Voice;
namespace steps = velmor::sampleRender;

constexpr double baseRate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
const std::array<const velmor::WavetableBank*, 4> nullBanks{};
// Index into the control state's liveOffsets, where a test can plant a modulation of the mix.
constexpr int filter1MixEntry = 38; // "Filter1 Mix"
constexpr int palisadeModel = 7;

// Inverse of the mode table for the factors used here: 1 gives mode 0, 4 gives mode 2 and 2 gives
// mode 1.
int qualityModeForFactor (int factor)
{
    return factor == 1 ? 0 : factor == 4 ? 2 : 1;
}

/** A prepared voice whose amplitude envelope sustains, so it counts as sounding. */
std::unique_ptr<Voice> soundingVoice (int factor)
{
    // No note start runs; the envelope stage and the note are written directly after prepare. The
    // voice counts as active but its frames are silent.
    auto voice = std::make_unique<Voice>();
    voice->params.synth.filterRouting.qualityMode = qualityModeForFactor (factor);
    voice->prepare (baseRate, nullBanks);
    voice->envelopes[0].stage = velmor::Envelope::sustain;
    voice->note = 60;
    return voice;
}

/** Filter 1 as a driven Palisade at full mix. */
void driveFilter1 (Voice& voice)
{
    voice.params.synth.filterPair.filter1.model = palisadeModel;
    voice.params.synth.filterPair.filter1.mode = 0;
    // Sets the current value along with the target, so the mix is audible from the first sample
    // and not after a ramp.
    voice.ramps.mixes[0].setCurrentAndTargetValue (1.0f);
}

// Model 0 does not count as driven, so with both main filters on it, only what a test adds
// afterwards can re-arm the hold.
void quietFilters (Voice& voice)
{
    voice.params.synth.filterPair.filter1.model = 0;
    voice.params.synth.filterPair.filter2.model = 0;
}

// Renders one output sample without publishing modulation and with an empty per-voice LFO mask.
void render (Voice& voice, float& left, float& right, bool last = false)
{
    voice.renderSample (left, right, last, false, 0);
}

const std::array<int, 3> factors{ 1, 2, 4 };

//==============================================================================
TEST (VoiceSampleRender, IdleVoiceLeavesAccumulatorsClearsNoteAndReportsZeroSends)
{
    for (int factor : factors)
    {
        auto voice = std::make_unique<Voice>();
        voice->params.synth.filterRouting.qualityMode = qualityModeForFactor (factor);
        voice->prepare (baseRate, nullBanks);
        // The note, the sends and the hold get leftover values, to tell apart what an idle voice
        // clears (note and sends) from what it must not touch (the hold).
        voice->note = 64;
        voice->audioGraphState.fill (0.3f);
        voice->frameState.decimation.holdSamples = 7;

        float left = 0.25f;
        float right = -0.5f;
        // Publishing is requested here, yet the stored flag must stay false, because an idle voice
        // returns before it takes over the engine's inputs.
        voice->renderSample (left, right, true, true, 0xFu);

        EXPECT_EQ (left, 0.25f) << factor;
        EXPECT_EQ (right, -0.5f) << factor;
        EXPECT_EQ (voice->note, -1) << factor;
        for (float send : voice->audioGraphState)
            EXPECT_EQ (send, 0.0f) << factor;
        // Nothing of the render ran: the hold and the stored inputs are untouched.
        EXPECT_EQ (voice->frameState.decimation.holdSamples, 7) << factor;
        EXPECT_FALSE (voice->sampleInputs.publishModulation) << factor;
    }
}

TEST (VoiceSampleRender, SoundingVoiceKeepsItsNoteAndTheEngineInputs)
{
    for (int factor : factors)
    {
        auto voice = soundingVoice (factor);
        float left = 0.0f;
        float right = 0.0f;
        voice->renderSample (left, right, false, true, 0b1010u);

        EXPECT_EQ (voice->note, 60) << factor;
        EXPECT_TRUE (voice->sampleInputs.publishModulation) << factor;
        EXPECT_EQ (voice->sampleInputs.perVoiceLfoMask, 0b1010u) << factor;
    }
}

TEST (VoiceSampleRender, OnlyThePublishingBlocksLastSampleMarksTheLastFrame)
{
    for (int factor : factors)
        for (bool last : { false, true })
        {
            auto voice = soundingVoice (factor);
            // Preset to the opposite, so the check passes only if the render writes the flag.
            voice->frame.lastFrame = !last;
            float left = 0.0f;
            float right = 0.0f;
            render (*voice, left, right, last);
            EXPECT_EQ (voice->frame.lastFrame, last) << factor;
        }
}

TEST (VoiceSampleRender, FactorOneBypassesFiltersDecimatorsAndChangeOver)
{
    auto voice = soundingVoice (1);
    driveFilter1 (*voice);
    auto& decimation = voice->frameState.decimation;
    // With a driven filter and an earlier output in place, a higher factor would switch paths and
    // start an offset from 0.5. At factor 1 both must be ignored.
    decimation.lastOutput = { 0.5f, 0.5f };
    decimation.hasOutput = true;

    float left = 0.125f;
    float right = -0.125f;
    render (*voice, left, right);

    // One silent frame is added as it is: no offset, no hold, no stored output.
    EXPECT_EQ (left, 0.125f);
    EXPECT_EQ (right, -0.125f);
    EXPECT_EQ (decimation.holdSamples, 0);
    EXPECT_FALSE (decimation.decimating);
    EXPECT_EQ (decimation.lastOutput[0], 0.5f);
    EXPECT_EQ (decimation.changeOverOffset[0], 0.0f);
}

struct FlushCase
{
    std::string label;
    float accumulator;
    float expected;
};

// The accumulators hold what was there before the call, and the flush applies to the sum. A bad
// value that was already in them is therefore removed too, although this voice adds silence.
TEST (VoiceSampleRender, AccumulatorSumsThatAreNotNormalNumbersBecomeZero)
{
    const FlushCase cases[] = {
        { "NaN", nan, 0.0f },           { "infinity", infinity, 0.0f }, { "minus infinity", -infinity, 0.0f },
        { "denormal", 1.0e-40f, 0.0f }, { "normal", 0.75f, 0.75f },
    };

    for (int factor : factors)
        for (const auto& c : cases)
        {
            auto voice = soundingVoice (factor);
            float left = c.accumulator;
            float right = c.accumulator;
            render (*voice, left, right);
            EXPECT_EQ (left, c.expected) << c.label << " at " << factor;
            EXPECT_EQ (right, c.expected) << c.label << " at " << factor;
        }

    EXPECT_EQ (steps::addFlushed (0.5f, nan), 0.0f);
    EXPECT_EQ (steps::addFlushed (0.5f, 0.25f), 0.75f);
    // Both inputs are finite, but their sum overflows to infinity, so the check has to come after
    // the addition.
    EXPECT_EQ (steps::addFlushed (std::numeric_limits<float>::max(), std::numeric_limits<float>::max()), 0.0f);
}

//==============================================================================
struct DrivenCase
{
    // One combination of model, mode and mix with the expected verdict. A filter counts when its
    // model is nonlinear, its mode is one that drives it and its mix is audible.
    int model;
    int mode;
    float mix;
    bool driven;
};

TEST (VoiceSampleRenderSteps, DrivenNonlinearFilterNeedsModelModeAndAudibleMix)
{
    // Models 0, 1, 5 and 6 never count here, and model 7 counts in mode 0 but not in mode 3. The
    // limit for the mix lies between 1e-8 and 2e-8; a negative mix and NaN fall on the silent
    // side.
    const DrivenCase cases[] = {
        { 7, 0, 1.0f, true },   { 4, 0, 1.0f, true },  { 11, 2, 0.5f, true },    { 20, 0, 1.0f, true },
        { 0, 0, 1.0f, false },  { 1, 0, 1.0f, false }, { 5, 0, 1.0f, false },    { 6, 0, 1.0f, false },
        { 7, 3, 1.0f, false },  { 7, 0, 0.0f, false }, { 7, 0, 1.0e-8f, false }, { 7, 0, 2.0e-8f, true },
        { 7, 0, -1.0f, false }, { 7, 0, nan, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (steps::isDrivenNonlinearFilter (c.model, c.mode, c.mix), c.driven)
            << c.model << " mode " << c.mode << " mix " << c.mix;
}

TEST (VoiceSampleRenderSteps, HoldReArmsToThirtyMillisecondsAndCountsDownToZero)
{
    // 30 ms are 0.03 * 48000 = 1440 samples, or 1323 at 44.1 kHz.
    EXPECT_EQ (steps::rearmedHoldSamples (48000.0), 1440);
    EXPECT_EQ (steps::rearmedHoldSamples (44100.0), 1323);
    // Re-arming sets the full length again and does not add to the 3 samples left.
    EXPECT_EQ (steps::nextDecimationHold (3, true, 48000.0), 1440);
    EXPECT_EQ (steps::nextDecimationHold (5, false, 48000.0), 4);
    EXPECT_EQ (steps::nextDecimationHold (1, false, 48000.0), 0);
    EXPECT_EQ (steps::nextDecimationHold (0, false, 48000.0), 0);
    // The count goes down only while it is positive, so a value at or below zero stays as it is.
    EXPECT_EQ (steps::nextDecimationHold (-3, false, 48000.0), -3);

    // The first argument is the hold and the second tells whether the source graph is on. A
    // positive hold selects the half-band path unless the graph is on, however long the hold still
    // is.
    EXPECT_TRUE (steps::usesHalfbandPath (1, false));
    EXPECT_FALSE (steps::usesHalfbandPath (0, false));
    EXPECT_FALSE (steps::usesHalfbandPath (1440, true));
}

TEST (VoiceSampleRenderSteps, DecimationRunsOneStageAtFactorTwoAndTwoStagesAtFactorFour)
{
    const std::array<float, 4> frames{ 0.5f, -0.25f, 0.75f, 0.125f };

    velmor::HalfbandOversampler2x stage1{}, stage2{}, reference1{}, reference2{};
    // The decimators keep state between calls, so several rounds are needed to see that this state
    // is carried on and not just that the first output agrees.
    for (int round = 0; round < 3; ++round)
    {
        const float two = steps::decimateFrames (stage1, stage2, frames, 2);
        EXPECT_FLOAT_EQ (two, static_cast<float> (reference1.downsample (frames[0], frames[1]))) << round;
    }
    // At factor 2 the second stage is never used.
    EXPECT_EQ (stage2.delayedBranch, 0.0);

    // Stage 1 and its reference start afresh together. Stage 2 needs no reset, as factor 2 left it
    // untouched.
    stage1 = {};
    reference1 = {};
    for (int round = 0; round < 3; ++round)
    {
        const float four = steps::decimateFrames (stage1, stage2, frames, 4);
        // The order of these two calls matters because both use the same stage's state. The first
        // pair of frames gives a, the second gives b, and the second stage turns a and b into the
        // one output.
        const double a = reference1.downsample (frames[0], frames[1]);
        const double b = reference1.downsample (frames[2], frames[3]);
        EXPECT_FLOAT_EQ (four, static_cast<float> (reference2.downsample (a, b))) << round;
    }
}

TEST (VoiceSampleRenderSteps, DecimationPassesDirectCurrentAtUnityGain)
{
    for (int factor : { 2, 4 })
    {
        velmor::HalfbandOversampler2x stage1{}, stage2{};
        float out = 0.0f;
        // A constant input runs long enough for the start-up transient of both stages to die away
        // before the gain is read.
        for (int i = 0; i < 200; ++i)
            out = steps::decimateFrames (stage1, stage2, { 0.5f, 0.5f, 0.5f, 0.5f }, factor);
        EXPECT_NEAR (out, 0.5f, 1.0e-4f) << factor;
    }
}

TEST (VoiceSampleRenderSteps, ChangeOverStartsAtTheOldOutputAndDecaysWithFiveMilliseconds)
{
    velmor::OutputDecimation decimation;
    // The share of the offset kept per output sample, exp(-1/240) or about 0.9958 at 48 kHz.
    decimation.changeOverDecay = static_cast<float> (std::exp (-1.0 / (0.005 * baseRate)));
    decimation.hasOutput = true;
    decimation.lastOutput = { 0.5f, -0.25f };

    std::array<float, 2> output{ 0.0f, 0.0f };
    // The flag says that the path has just changed. The offset becomes the old output minus the
    // new one, here 0.5 - 0, and adding it makes the first sample land on the old value.
    steps::applyChangeOver (decimation, output, true);
    EXPECT_EQ (output[0], 0.5f);
    EXPECT_EQ (output[1], -0.25f);

    // After 240 output samples (5 ms) the step has fallen to 1/e.
    float expected = 0.5f;
    for (int i = 0; i < 240; ++i)
    {
        expected *= decimation.changeOverDecay;
        // Cleared before each call because the offset is added into the output; otherwise the sums
        // would pile up.
        output = { 0.0f, 0.0f };
        steps::applyChangeOver (decimation, output, false);
        EXPECT_FLOAT_EQ (output[0], expected) << i;
    }
    EXPECT_NEAR (output[0], 0.5f / std::exp (1.0f), 1.0e-3f);

    // It ends at 0 once below 1e-8 and stays there.
    for (int i = 0; i < 10000; ++i)
    {
        output = { 0.0f, 0.0f };
        steps::applyChangeOver (decimation, output, false);
    }
    EXPECT_EQ (decimation.changeOverOffset[0], 0.0f);
    EXPECT_EQ (decimation.changeOverOffset[1], 0.0f);
    EXPECT_EQ (output[0], 0.0f);
}

TEST (VoiceSampleRenderSteps, NoChangeOverWithoutEarlierOutputOrWithoutASwitch)
{
    velmor::OutputDecimation decimation;
    decimation.changeOverDecay = 0.99f;
    decimation.lastOutput = { 0.5f, 0.5f };

    std::array<float, 2> output{ 0.1f, 0.2f };
    // A switch is reported, but without an earlier output there is no level to start from. The
    // second half has the output but no switch.
    steps::applyChangeOver (decimation, output, true);
    EXPECT_EQ (output[0], 0.1f);
    EXPECT_EQ (decimation.changeOverOffset[0], 0.0f);

    decimation.hasOutput = true;
    steps::applyChangeOver (decimation, output, false);
    EXPECT_EQ (output[1], 0.2f);
}

TEST (VoiceSampleRenderSteps, NonFiniteOffsetIsNeverAdded)
{
    for (const float bad : { nan, infinity, -infinity })
    {
        velmor::OutputDecimation decimation;
        decimation.changeOverDecay = 0.99f;
        decimation.hasOutput = true;
        // Only the left channel is bad. The right one must still get its change-over, so the check
        // works per channel.
        decimation.lastOutput = { bad, 0.5f };

        std::array<float, 2> output{ 0.0f, 0.0f };
        steps::applyChangeOver (decimation, output, true);
        EXPECT_EQ (output[0], 0.0f) << bad;
        EXPECT_EQ (output[1], 0.5f) << bad;
        EXPECT_EQ (decimation.changeOverOffset[0], 0.0f) << bad;

        output = { 0.25f, 0.0f };
        steps::applyChangeOver (decimation, output, false);
        EXPECT_EQ (output[0], 0.25f) << bad;
        EXPECT_FLOAT_EQ (output[1], 0.5f * 0.99f) << bad;
    }
}

TEST (VoiceSampleRenderSteps, NonFiniteStoredOffsetIsResetBeforeUse)
{
    velmor::OutputDecimation decimation;
    decimation.changeOverDecay = 0.99f;
    // Here the bad value already sits in the stored offset. Multiplying NaN or infinity by the
    // decay never brings it back to a finite number, so it must be set to zero before it is used.
    decimation.changeOverOffset = { nan, infinity };

    std::array<float, 2> output{ 0.125f, -0.125f };
    steps::applyChangeOver (decimation, output, false);
    EXPECT_EQ (output[0], 0.125f);
    EXPECT_EQ (output[1], -0.125f);
    EXPECT_EQ (decimation.changeOverOffset[0], 0.0f);
    EXPECT_EQ (decimation.changeOverOffset[1], 0.0f);
}

//==============================================================================
TEST (VoiceSampleRender, DrivenFilterHoldsTheHalfbandPathForThirtyMillisecondsAtFactorFour)
{
    auto voice = soundingVoice (4);
    driveFilter1 (*voice);
    auto& decimation = voice->frameState.decimation;
    float left = 0.0f;
    float right = 0.0f;

    // The hold counts output samples and not frames, so it is 1440 at factor 4 as well.
    render (*voice, left, right);
    EXPECT_TRUE (decimation.decimating);
    EXPECT_EQ (decimation.holdSamples, 1440);

    // Mix 0 with no modulation and no model engine: the hold runs down.
    voice->ramps.mixes[0].setCurrentAndTargetValue (0.0f);
    // The count falls from 1440 to 1 over these 1439 samples, and the half-band path stays on as
    // long as it is above 0. The render after the loop reaches 0 and changes the path in that same
    // sample.
    for (int i = 0; i < 1439; ++i)
    {
        render (*voice, left, right);
        ASSERT_TRUE (decimation.decimating) << i;
    }
    EXPECT_EQ (decimation.holdSamples, 1);

    render (*voice, left, right);
    EXPECT_EQ (decimation.holdSamples, 0);
    EXPECT_FALSE (decimation.decimating);
}

TEST (VoiceSampleRender, EachReasonReArmsTheHold)
{
    struct Reason
    {
        std::string label;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*apply) (Voice&);
    };
    const Reason reasons[] = {
        { "model engine", [] (Voice& v) { v.frameState.decimation.modelEngineAudible = true; } },
        { "filter 1", [] (Voice& v) { driveFilter1 (v); } },
        { "filter 1 mix modulation",
          [] (Voice& v)
          {
              driveFilter1 (v);
              // The mix itself is 0; the live offset of 0.5 alone makes the filter audible, so
              // modulation has to be part of the decision.
              v.ramps.mixes[0].setCurrentAndTargetValue (0.0f);
              v.control.liveOffsets[filter1MixEntry] = 0.5f;
          } },
        { "filter 2",
          [] (Voice& v)
          {
              v.params.synth.filterPair.filter2.model = 4;
              v.params.synth.filterPair.filter2.mode = 1;
              v.ramps.mixes[1].setCurrentAndTargetValue (0.5f);
          } },
        { "filter 3 while cascaded",
          [] (Voice& v)
          {
              v.params.synth.filterRouting.filter34Input = true;
              // The extra filters and their mixes are indexed differently: filter 3 is extraFilter
              // (0) with extraMixes[0], while filter 4 is extraFilter (2) with extraMixes[1].
              v.extraFilter (0).model = palisadeModel;
              v.extraFilter (0).mode = 0;
              v.ramps.extraMixes[0].setCurrentAndTargetValue (1.0f);
          } },
        { "filter 4 while fed by sources",
          [] (Voice& v)
          {
              v.params.synth.voiceExtras.filters34InUse = true;
              v.extraFilter (2).model = 9;
              v.extraFilter (2).mode = 0;
              v.ramps.extraMixes[1].setCurrentAndTargetValue (1.0f);
          } },
    };

    for (const auto& reason : reasons)
        for (int factor : { 2, 4 })
        {
            auto voice = soundingVoice (factor);
            quietFilters (*voice);
            reason.apply (*voice);
            // A short hold that would drop to 2 without a reason to re-arm it, so 1440 can come
            // only from the reason under test.
            voice->frameState.decimation.holdSamples = 3;
            float left = 0.0f;
            float right = 0.0f;
            render (*voice, left, right);
            EXPECT_EQ (voice->frameState.decimation.holdSamples, 1440) << reason.label << " at " << factor;
            EXPECT_TRUE (voice->frameState.decimation.decimating) << reason.label << " at " << factor;
        }
}

TEST (VoiceSampleRender, ExtraFiltersCountOnlyWhileCascadedOrFedBySources)
{
    auto voice = soundingVoice (2);
    quietFilters (*voice);
    // The same driven filter 3 as in the test above, but with neither the cascade nor the source
    // feed switched on, so it must not count.
    voice->extraFilter (0).model = palisadeModel;
    voice->extraFilter (0).mode = 0;
    voice->ramps.extraMixes[0].setCurrentAndTargetValue (1.0f);

    float left = 0.0f;
    float right = 0.0f;
    render (*voice, left, right);
    EXPECT_EQ (voice->frameState.decimation.holdSamples, 0);
    EXPECT_FALSE (voice->frameState.decimation.decimating);
}

TEST (VoiceSampleRender, PlainWavetableVoiceNeverUsesTheHalfbandPath)
{
    for (int factor : { 2, 4 })
    {
        auto voice = soundingVoice (factor);
        quietFilters (*voice);
        // 2000 samples are longer than a full hold of 1440, so a path that came on late would be
        // seen too.
        for (int i = 0; i < 2000; ++i)
        {
            float left = 0.0f;
            float right = 0.0f;
            render (*voice, left, right);
            ASSERT_FALSE (voice->frameState.decimation.decimating) << i;
        }
        // The pick path records its output as well, so a later switch has a level to start from.
        EXPECT_TRUE (voice->frameState.decimation.hasOutput);
    }
}

TEST (VoiceSampleRender, SourceGraphAlwaysTakesThePickPath)
{
    for (int factor : { 2, 4 })
    {
        auto voice = soundingVoice (factor);
        // Two reasons for the half-band path are present at once, and the graph must override
        // both.
        voice->params.synth.audioGraph.audioGraphEnabled = true;
        driveFilter1 (*voice);
        voice->frameState.decimation.modelEngineAudible = true;

        float left = 0.0f;
        float right = 0.0f;
        render (*voice, left, right);
        EXPECT_FALSE (voice->frameState.decimation.decimating) << factor;
    }
}

TEST (VoiceSampleRender, FirstSampleAfterAPathSwitchEqualsTheOldPathsLastOutput)
{
    for (int factor : { 2, 4 })
    {
        auto voice = soundingVoice (factor);
        auto& decimation = voice->frameState.decimation;
        decimation.hasOutput = true;
        decimation.lastOutput = { 0.4f, -0.2f };
        driveFilter1 (*voice); // the pick path of the last sample gives way to the half-band path

        float left = 0.0f;
        float right = 0.0f;
        render (*voice, left, right);
        EXPECT_EQ (left, 0.4f) << factor;
        EXPECT_EQ (right, -0.2f) << factor;
        // What is stored is the output with the offset included. A further switch would thus start
        // from the level last sent out, not from the bare output of the path.
        EXPECT_EQ (decimation.lastOutput[0], 0.4f) << factor;

        left = right = 0.0f;
        render (*voice, left, right);
        EXPECT_FLOAT_EQ (left, 0.4f * decimation.changeOverDecay) << factor;
        EXPECT_FLOAT_EQ (right, -0.2f * decimation.changeOverDecay) << factor;
    }
}

TEST (VoiceSampleRender, APathSwitchClearsTheAntiAliasFiltersAndDecimators)
{
    auto voice = soundingVoice (4);
    // Left in place, this state would ring into the first sample after the switch, although the
    // frames themselves are silent.
    for (auto& filter : voice->outputAntiAlias)
        for (auto& section : filter.sections)
            section.state = { 0.5f, 0.25f };
    for (auto& stage : voice->frameState.decimation.decimators)
        stage.delayedBranch = 0.5;

    // Pick path to half-band path.
    driveFilter1 (*voice);
    float left = 0.0f;
    float right = 0.0f;
    render (*voice, left, right);

    for (const auto& filter : voice->outputAntiAlias)
        for (const auto& section : filter.sections)
        {
            EXPECT_EQ (section.state[0], 0.0f);
            EXPECT_EQ (section.state[1], 0.0f);
        }
    for (const auto& stage : voice->frameState.decimation.decimators)
        EXPECT_EQ (stage.delayedBranch, 0.0);
    // The switch started from an output-less voice: no change-over offset.
    EXPECT_EQ (left, 0.0f);
}

TEST (VoiceSampleRender, NaNOutputOfThePreviousPathAddsZero)
{
    auto voice = soundingVoice (2);
    auto& decimation = voice->frameState.decimation;
    decimation.hasOutput = true;
    decimation.lastOutput = { nan, nan };
    driveFilter1 (*voice);

    float left = 0.25f;
    float right = -0.25f;
    render (*voice, left, right);
    EXPECT_EQ (left, 0.25f); // the NaN offset is dropped, not added
    EXPECT_EQ (right, -0.25f);
    EXPECT_EQ (decimation.changeOverOffset[0], 0.0f);
    EXPECT_EQ (decimation.changeOverOffset[1], 0.0f);

    // A second sample shows that the NaN did not survive in the stored offset, from where it would
    // reach the following samples.
    left = 0.25f;
    right = -0.25f;
    render (*voice, left, right);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.25f);
}

TEST (VoiceSampleRender, SendValuesPassTheirOwnAntiAliasFilterOncePerFrame)
{
    for (int factor : { 1, 2, 4 })
        for (bool graphOn : { false, true })
        {
            auto voice = soundingVoice (factor);
            voice->params.synth.audioGraph.audioGraphEnabled = graphOn;
            // Every filter gets a different state, so a send that went through a neighbour's
            // filter would give the wrong value.
            for (size_t k = 0; k < voice->sendAntiAlias.size(); ++k)
                voice->sendAntiAlias[k].sections[0].state = { 0.1f * static_cast<float> (k + 1), 0.0f };
            // A copy taken before the render, which the test then runs by hand to get the expected
            // values.
            auto reference = voice->sendAntiAlias;

            float left = 0.0f;
            float right = 0.0f;
            render (*voice, left, right);

            for (size_t k = 0; k < voice->sendAntiAlias.size(); ++k)
            {
                // The frames' send values are 0 here, so each filter rings out its state.
                float expected = 0.0f;
                // The filter runs once per frame and the last result is kept, so at factor 4 the
                // expected value is that of the fourth call. With the graph off or at factor 1 the
                // filters must not run at all, and their state stays as planted.
                if (graphOn && factor > 1)
                    for (int i = 0; i < factor; ++i)
                        expected = reference[k].process (0.0f);
                EXPECT_EQ (voice->audioGraphState[k], expected) << factor << " send " << k << " graph " << graphOn;
                EXPECT_EQ (voice->sendAntiAlias[k].sections[0].state[0],
                           graphOn && factor > 1 ? reference[k].sections[0].state[0]
                                                 : 0.1f * static_cast<float> (k + 1))
                    << factor << " send " << k;
            }
        }
}

//==============================================================================
TEST (AntiAliasFilter, QualityChoosesTheFactor)
{
    // Pairs of requested value and resulting factor. Requests go down to the nearest of 1, 2 and
    // 4, with 1 as the least: 0 gives 1, 3 gives 2 and 7 gives 4.
    const std::array<std::array<int, 2>, 6> cases{ { { 0, 1 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { 4, 4 }, { 7, 4 } } };
    for (const auto& c : cases)
    {
        velmor::AntiAliasFilter filter;
        filter.prepare (baseRate, c[0]);
        EXPECT_EQ (filter.factor, c[1]) << c[0];
    }
}

// At factor 1 the filter is a true bypass that does not even flush denormals or infinity, unlike
// the higher factor tested further down. NaN needs isnan because it never equals itself.
TEST (AntiAliasFilter, FactorOnePassesEveryInputBitForBit)
{
    velmor::AntiAliasFilter filter;
    filter.prepare (baseRate, 1);
    for (float x : { 0.5f, -1.0e-40f, infinity })
        EXPECT_EQ (filter.process (x), x);
    EXPECT_TRUE (std::isnan (filter.process (nan)));
}

// Measures the gain in dB for a sine of amplitude 1. It runs 50 ms at the oversampled rate, which
// is 4800 samples at factor 2, and takes the peak from the second half alone, so the filter's
// start-up does not count.
double gainAtFrequency (int factor, double hz)
{
    velmor::AntiAliasFilter filter;
    filter.prepare (baseRate, factor);
    const double rate = baseRate * factor;
    double peak = 0.0;
    const int samples = static_cast<int> (rate * 0.05);
    for (int i = 0; i < samples; ++i)
    {
        const float y = filter.process (static_cast<float> (std::sin (2.0 * M_PI * hz * i / rate)));
        if (i > samples / 2)
            peak = std::max (peak, std::abs (static_cast<double> (y)));
    }
    return 20.0 * std::log10 (peak);
}

TEST (AntiAliasFilter, PassesTheAudioBandAndCutsAboveTheBaseNyquist)
{
    for (int factor : { 2, 4 })
    {
        EXPECT_NEAR (gainAtFrequency (factor, 1000.0), 0.0, 0.05) << factor;
        // 0.45 * 48000 is 21.6 kHz, the -3 dB corner, which stays at the same frequency for both
        // factors.
        EXPECT_NEAR (gainAtFrequency (factor, 0.45 * baseRate), -3.0, 0.2) << factor;
    }
    // 43.2 kHz lies above the base Nyquist of 24 kHz and would fold down to 4.8 kHz when frames
    // are picked at 48 kHz.
    EXPECT_LT (gainAtFrequency (4, 0.9 * baseRate), -20.0);
}

TEST (AntiAliasFilter, DirectCurrentSettlesAtUnityGain)
{
    velmor::AntiAliasFilter filter;
    filter.prepare (baseRate, 4);
    float y = 0.0f;
    for (int i = 0; i < 2000; ++i)
        y = filter.process (0.25f);
    EXPECT_NEAR (y, 0.25f, 1.0e-5f);
}

TEST (AntiAliasFilter, NonFiniteAndDenormalInputsActAsZero)
{
    for (float bad : { nan, infinity, 1.0e-40f })
    {
        velmor::AntiAliasFilter filter, reference;
        filter.prepare (baseRate, 2);
        reference.prepare (baseRate, 2);
        // Gives both filters the same non-zero state, so the bad input meets a running filter.
        filter.process (0.5f);
        reference.process (0.5f);

        EXPECT_EQ (filter.process (bad), reference.process (0.0f)) << bad;
        // One more sample compares the state left behind, which a bad value could have spoiled
        // without showing in its own output.
        EXPECT_EQ (filter.process (0.25f), reference.process (0.25f)) << bad;
    }
}

TEST (AntiAliasFilter, PrepareClearsTheState)
{
    velmor::AntiAliasFilter filter;
    filter.prepare (baseRate, 2);
    filter.process (1.0f);
    filter.prepare (baseRate, 2);
    EXPECT_EQ (filter.process (0.0f), 0.0f);

    filter.process (1.0f);
    filter.prepare (baseRate, 1);
    // The sections are read directly because the bypass at factor 1 would hide leftover state from
    // the output.
    for (const auto& section : filter.sections)
        EXPECT_EQ (section.state[0], 0.0f);
}

//==============================================================================
TEST (VoiceSampleRender, RenderTargetUpdateAndDisplayFillsAllocateNothing)
{
    for (int factor : factors)
        for (bool graphOn : { false, true })
        {
            auto voice = soundingVoice (factor);
            voice->params.synth.audioGraph.audioGraphEnabled = graphOn;
            driveFilter1 (*voice);
            velmor::EngineDisplaySnapshot snapshot;

            // Created after the voice and the snapshot, so their own allocations are not counted.
            velmor::test::ScopedAllocationCounter counter;
            for (int i = 0; i < 256; ++i)
            {
                float left = 0.0f;
                float right = 0.0f;
                // A new cutoff for each sample makes updateRampTargets set a new target every
                // time, instead of finding nothing to do.
                voice->params.synth.filterPair.filter1.cutoffHz = 200.0f + static_cast<float> (i);
                voice->updateRampTargets();
                voice->renderSample (left, right, i == 255, true, 1u);
            }
            voice->fillDisplayRecord();
            voice->fillDisplaySnapshot (snapshot);
            EXPECT_EQ (counter.allocations(), 0u) << factor << " graph " << graphOn;
        }
}

} // namespace
