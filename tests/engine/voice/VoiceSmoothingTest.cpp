/*
 * Checks how updateRampTargets turns a voice's parameter block into ramp targets, and how
 * advanceRamps then moves the ramps towards them. A typical test edits the block of a voice from
 * primedVoice, updates the targets and reads target, current or stepsLeft. Whether a change jumps
 * or glides depends on two pieces of voice state: outputPrimed, which is false until the first
 * update after a reset, and the first envelope's stage, which marks the voice as sounding. The
 * shared countdown holds the frames left on the longest counted ramp.
 */
#include "engine/voice/Voice.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{

using velmor::LinearRamp;
using velmor::Voice;

constexpr double baseRate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();
// No test here renders audio, so the voice can be prepared without any wavetables.
const std::array<const velmor::WavetableBank*, 4> nullBanks{};

/** A voice at 48 kHz, 2x (96 kHz frames), whose ramps were set once. */
std::unique_ptr<Voice> primedVoice (bool sounding)
{
    auto voice = std::make_unique<Voice>();
    // Quality 1 doubles the frame rate, and every step count below relies on it: 12 ms is 1152
    // frames at 96 kHz, but would be 576 at 48 kHz.
    voice->params.synth.filterRouting.qualityMode = 1;
    voice->prepare (baseRate, nullBanks);
    // Writing the stage directly makes the voice count as sounding without a note start, which
    // would bring other state with it. The update below still jumps, since the voice is not primed
    // yet.
    if (sounding)
        voice->envelopes[0].stage = velmor::Envelope::sustain;
    // This uses up the one update that jumps every ramp, so later edits in a test meet the normal
    // rules for gliding. Tests that want another jump clear outputPrimed or call reset.
    voice->updateRampTargets();
    return voice;
}

// A settled ramp has arrived as well as being aimed correctly. The check on stepsLeft is separate
// because a ramp with a tiny distance to go could already pass the float comparison on current.
void expectSettledAt (const LinearRamp& ramp, float value, const std::string& label)
{
    EXPECT_FLOAT_EQ (ramp.target, value) << label;
    EXPECT_FLOAT_EQ (ramp.current, value) << label;
    EXPECT_EQ (ramp.stepsLeft, 0) << label;
}

//==============================================================================
struct GainCase
{
    float db;
    float gain;
};

TEST (VoiceSmoothing, OutputGainClampsToMinusTwelvePlusEighteenDecibelsAndNonFiniteGivesUnity)
{
    // The gain is 10^(dB / 20) after the clamp: 24 dB is held at 18, giving 10^0.9 = 7.943282, and
    // -30 is held at -12, giving 10^-0.6 = 0.2511886. Infinity gives 1 and not the upper limit, so
    // non-finite input has to be caught before clamping.
    const GainCase cases[] = { { 24.0f, 7.943282f }, { -30.0f, 0.2511886f }, { nan, 1.0f },       { infinity, 1.0f },
                               { 0.0f, 1.0f },       { 6.0f, 1.9952623f },   { 18.0f, 7.943282f } };

    for (const auto& c : cases)
    {
        auto voice = primedVoice (false);
        voice->params.synth.filterPair.ampOutputDb = c.db;
        voice->updateRampTargets();
        EXPECT_NEAR (voice->ramps.outputGain.target, c.gain, 1.0e-5f) << c.db;
    }
}

TEST (VoiceSmoothing, CutoffTargetsAreOctavesFlooredAtTenHertz)
{
    // Cutoff ramps run in octaves, log2 of the frequency. The floor of 10 Hz gives log2(10) =
    // 3.3219281, which also keeps zero and negative input away from the logarithm; 1000 Hz gives
    // 9.9657843.
    const std::array<std::array<float, 2>, 5> cases{ { { 5.0f, 3.3219281f },
                                                       { 0.0f, 3.3219281f },
                                                       { -100.0f, 3.3219281f },
                                                       { nan, 3.3219281f },
                                                       { 1000.0f, 9.9657843f } } };

    for (const auto& c : cases)
    {
        auto voice = primedVoice (false);
        voice->outputPrimed = false; // the next update jumps, so the target is also the value
        voice->params.synth.filterPair.filter1.cutoffHz = c[0];
        voice->params.synth.filterPair.filter2.cutoffHz = c[0];
        voice->updateRampTargets();
        expectSettledAt (voice->ramps.cutoffs[0], c[1], "filter 1 at " + std::to_string (c[0]));
        expectSettledAt (voice->ramps.cutoffs[1], c[1], "filter 2 at " + std::to_string (c[0]));
    }
}

TEST (VoiceSmoothing, OneVoiceFollowsASequenceOfGainAndCutoffChanges)
{
    auto voice = primedVoice (false);
    // The rows share one voice, so a NaN in one update must leave nothing behind: the gain returns
    // to 7.943282 right after its NaN row, and the cutoff moves on to 20000 Hz after its own. The
    // third row repeats the cutoff to show that a gain change leaves it alone.
    const std::array<std::array<float, 3>, 6> steps{ {
        // dB, gain, cutoff Hz (its octaves are checked against log2)
        { 24.0f, 7.943282f, 5.0f },
        { nan, 1.0f, 1000.0f },
        { 24.0f, 7.943282f, 1000.0f },
        { 6.0f, 1.9952623f, nan },
        { 6.0f, 1.9952623f, 20000.0f },
        { -30.0f, 0.2511886f, 5.0f },
    } };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        voice->params.synth.filterPair.ampOutputDb = steps[i][0];
        voice->params.synth.filterPair.filter1.cutoffHz = steps[i][2];
        voice->updateRampTargets();
        EXPECT_NEAR (voice->ramps.outputGain.target, steps[i][1], 1.0e-5f) << i;
        // The comparison is written this way round for NaN: NaN > 10 is false, so the expected
        // value falls to 10 Hz just as it does for 5 Hz.
        const float hz = steps[i][2] > 10.0f ? steps[i][2] : 10.0f;
        EXPECT_FLOAT_EQ (voice->ramps.cutoffs[0].target, std::log2 (hz)) << i;
    }
}

struct SculptCase
{
    int mode;
    float amount;
    std::array<float, 4> weights;
};

TEST (VoiceSmoothing, SculptWeightsFollowTheModeAndTheClampedAmount)
{
    // Modes 1 to 4 put the amount into weight mode - 1 and zero into the others, so mode 4 at 0.3
    // fills the last weight. Modes 0, 5 and -1 select no weight. The amount is held to 0..1: 1.4
    // becomes 1 and -0.5 becomes 0.
    const SculptCase cases[] = {
        { 0, 0.6f, { 0, 0, 0, 0 } },  { 5, 0.6f, { 0, 0, 0, 0 } },    { -1, 0.6f, { 0, 0, 0, 0 } },
        { 2, 1.4f, { 0, 1, 0, 0 } },  { 1, 0.6f, { 0.6f, 0, 0, 0 } }, { 4, 0.3f, { 0, 0, 0, 0.3f } },
        { 3, -0.5f, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto voice = primedVoice (true);
        voice->params.synth.scene.vectorSculptMode = c.mode;
        voice->params.synth.scene.vectorSculptAmount = c.amount;
        voice->updateRampTargets();
        for (size_t k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ (voice->ramps.sculptWeights[k].target, c.weights[k]) << c.mode << " weight " << k;
    }
}

struct ClampCase
{
    float value;
    float target;
};

TEST (VoiceSmoothing, BranchPanAndCutoffSpreadsAreClampedAndNonFiniteGivesZero)
{
    // Finite values stop at the nearest limit, 1 either way for the pan and 24 for the spreads
    // below. Infinite ones go to the centre: -infinity gives 0, not -1.
    const ClampCase pans[] = { { 3.0f, 1.0f }, { -2.0f, -1.0f }, { 0.25f, 0.25f }, { nan, 0.0f }, { -infinity, 0.0f } };
    for (const auto& c : pans)
    {
        auto voice = primedVoice (true);
        voice->params.synth.filterPair.stereoSpread = c.value;
        voice->updateRampTargets();
        EXPECT_FLOAT_EQ (voice->ramps.branchPan.target, c.target) << c.value;
    }

    const ClampCase spreads[] = {
        { 30.0f, 24.0f }, { -30.0f, -24.0f }, { 7.0f, 7.0f }, { nan, 0.0f }, { infinity, 0.0f }
    };
    for (const auto& c : spreads)
    {
        auto voice = primedVoice (true);
        voice->params.synth.filterPair.cutoffSpreads = { c.value, c.value };
        voice->updateRampTargets();
        EXPECT_FLOAT_EQ (voice->ramps.cutoffSpreads[0].target, c.target) << c.value;
        EXPECT_FLOAT_EQ (voice->ramps.cutoffSpreads[1].target, c.target) << c.value;
    }
}

TEST (VoiceSmoothing, EnvelopeAmountsUseTheBipolarLevelWhileSetElseTheAmount)
{
    auto voice = primedVoice (false);
    auto& synth = voice->params.synth;
    // A level of 2 lies outside the bipolar range and means "not set", so ENV 2 and ENV 4 fall
    // back to their amounts, 0.7 and 0.3. A level of 1 is still a set value: ENV 3 takes 1 and
    // ignores its amount of 0.1.
    synth.lfoBlock.envelopeLevels = { -0.5f, 2.0f, 1.0f, 2.0f };
    synth.noteHandling.ampEnvelope.tail.amount = 0.9f;
    synth.envelopeBlock.envelope (2).tail.amount = 0.7f;
    synth.envelopeBlock.envelope (3).tail.amount = 0.1f;
    synth.envelopeBlock.envelope (4).tail.amount = 0.3f;
    voice->updateRampTargets();

    const std::array<float, 4> expected{ -0.5f, 0.7f, 1.0f, 0.3f };
    // No reset is needed before this check, because envelope amounts jump while the voice is idle.
    for (size_t k = 0; k < 4; ++k)
        expectSettledAt (voice->ramps.envelopeAmounts[k], expected[k], "ENV " + std::to_string (k + 1));
}

TEST (VoiceSmoothing, LevelsFollowTheSwitches)
{
    auto voice = primedVoice (false);
    // The helper below also demands that no steps are left, so the levels have to jump to their
    // new values.
    voice->outputPrimed = false;
    auto& synth = voice->params.synth;
    synth.sourceSwitches.sourceEnabled = { true, false, true, false };
    synth.sourceCore.gain = { 0.5f, 0.6f, 0.7f, 0.8f };
    synth.sourceSwitches.subEnabled = false;
    synth.subNoise.subGain = 0.4f;
    synth.sourceSwitches.noiseEnabled = true;
    synth.subNoise.noiseGain = 0.3f;
    voice->updateRampTargets();

    // A switched-off source, or the sub, aims at 0 while its gain stays in the block: source 1
    // keeps 0.6 there but has a level of 0.
    const std::array<float, 4> levels{ 0.5f, 0.0f, 0.7f, 0.0f };
    for (size_t s = 0; s < 4; ++s)
        expectSettledAt (voice->ramps.sourceLevels[s], levels[s], "source " + std::to_string (s));
    expectSettledAt (voice->ramps.subLevel, 0.0f, "sub");
    expectSettledAt (voice->ramps.noiseLevel, 0.3f, "noise");
}

TEST (VoiceSmoothing, FirstUpdateAfterAResetJumpsEveryRampAndLeavesTheCounterAtZero)
{
    auto voice = primedVoice (true);
    voice->reset();
    EXPECT_FALSE (voice->outputPrimed);

    auto& synth = voice->params.synth;
    synth.sourceSwitches.sourceEnabled[0] = true;
    synth.sourceCore.gain[0] = 0.8f;
    synth.sourceCore.pan[1] = -0.5f;
    synth.filterPair.filter1.resonance = 0.6f;
    synth.filterRouting.fmAmount = 0.3f;
    synth.scene.vectorX = 0.2f;
    voice->envelopes[0].stage = velmor::Envelope::sustain; // even a sounding voice jumps now
    voice->updateRampTargets();

    EXPECT_TRUE (voice->outputPrimed);
    // Ramps that jumped have no steps left, so there is nothing for the counter to wait for.
    EXPECT_EQ (voice->ramps.countdown, 0);
    expectSettledAt (voice->ramps.sourceLevels[0], 0.8f, "level");
    expectSettledAt (voice->ramps.sourcePans[1], -0.5f, "pan");
    expectSettledAt (voice->ramps.resonances[0], 0.6f, "resonance");
    expectSettledAt (voice->ramps.fmAmount, 0.3f, "fm");
    expectSettledAt (voice->ramps.vectorX, 0.2f, "vector x");
}

// One edit to the block and the ramp it should move. Both are plain function pointers, which the
// lambdas in the table convert to because they capture nothing. The ramp is returned by reference,
// so its steps are read from the voice itself after the update.
struct StepCase
{
    std::string label;
    void (*change) (velmor::SynthParameterBlock&);
    const LinearRamp& (*ramp) (const Voice&);
    int steps;
};

// Ramp times are single-precision seconds, so trunc(time x rate) of 10, 5, 15,
// 20 and 30 ms lands one frame short of the round figure; 12 ms lands on it.
TEST (VoiceSmoothing, ASoundingVoiceGlidesEachRampOverItsTimeAtTheFrameRate)
{
    // As a float, 0.010 is about 0.0099999998, and times 96000 that is just under 960, so it
    // truncates to 959. The float nearest 0.012 lies slightly above it and gives the full 1152.
    // Each edit must differ from the default block's value, or the ramp would have nowhere to go
    // and show 0 steps.
    const StepCase cases[] = {
        { "output gain 10 ms",
          [] (auto& s) { s.filterPair.ampOutputDb = 6.0f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.outputGain; },
          959 },
        { "envelope amount 5 ms",
          [] (auto& s) { s.lfoBlock.envelopeLevels[1] = 0.5f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.envelopeAmounts[1]; },
          479 },
        { "drive 12 ms",
          [] (auto& s) { s.filterPair.filter1.drive = 2.0f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.drives[0]; },
          1152 },
        { "pan 15 ms",
          [] (auto& s) { s.sourceCore.pan[2] = 0.5f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.sourcePans[2]; },
          1439 },
        { "cutoff 20 ms",
          [] (auto& s) { s.filterPair.filter2.cutoffHz = 500.0f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.cutoffs[1]; },
          1919 },
        { "stereo fade 20 ms",
          [] (auto& s) { s.filterPair.filter2Stereo = false; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.stereoFades[1]; },
          1919 },
        { "sculpt weight 30 ms",
          [] (auto& s)
          {
              // Mode 3 is what routes the amount to sculptWeights[2], the ramp this row reads.
              s.scene.vectorSculptMode = 3;
              s.scene.vectorSculptAmount = 0.6f;
          },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.sculptWeights[2]; },
          2879 },
        { "vector amount 20 ms",
          [] (auto& s) { s.scene.vectorAmount = 0.5f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.vectorAmount; },
          1919 },
        { "ring 12 ms",
          [] (auto& s) { s.filterRouting.ringAmount = 0.5f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.ringAmount; },
          1152 },
        { "warp 15 ms",
          [] (auto& s) { s.sourceCore.warpAmount[3] = 0.5f; },
          [] (const Voice& v) -> const LinearRamp& { return v.ramps.warpAmounts[3]; },
          1439 },
    };

    for (const auto& c : cases)
    {
        auto voice = primedVoice (true);
        c.change (voice->params.synth);
        voice->updateRampTargets();
        EXPECT_EQ (c.ramp (*voice).stepsLeft, c.steps) << c.label;
    }
}

TEST (VoiceSmoothing, CounterHoldsTheLongestCountedRampAndAdvancingLandsOnTheTarget)
{
    auto voice = primedVoice (true);
    voice->params.synth.filterPair.filter1.drive = 2.0f; // 12 ms: 1152 frames
    voice->params.synth.scene.vectorSculptMode = 1;      // 30 ms: 2879 frames
    voice->params.synth.scene.vectorSculptAmount = 0.5f;
    voice->updateRampTargets();
    // The counter takes the larger of 1152 and 2879, not their sum, since the ramps advance
    // together.
    EXPECT_EQ (voice->ramps.countdown, 2879);

    for (int i = 0; i < 1152; ++i)
        voice->advanceRamps();
    // Exact equality is intended: the last step has to land on the target itself, without the
    // rounding error that 1152 additions would gather. The sculpt weight is then only about 0.2 of
    // the way up to its 0.5.
    EXPECT_EQ (voice->ramps.drives[0].current, 2.0f);
    EXPECT_EQ (voice->ramps.drives[0].stepsLeft, 0);
    EXPECT_LT (voice->ramps.sculptWeights[0].current, 0.5f);

    for (int i = 1152; i < 2879; ++i)
        voice->advanceRamps();
    EXPECT_EQ (voice->ramps.sculptWeights[0].current, 0.5f);
    EXPECT_EQ (voice->ramps.countdown, 0);
}

TEST (VoiceSmoothing, DisablingASourceFadesItsLevelOutOverFifteenMilliseconds)
{
    auto voice = primedVoice (false);
    voice->outputPrimed = false;
    voice->params.synth.sourceSwitches.sourceEnabled[1] = true;
    voice->params.synth.sourceCore.gain[1] = 0.6f;
    voice->updateRampTargets();
    // The voice starts sounding only after the level has jumped to 0.6, so the fade below starts
    // from the full level.
    voice->envelopes[0].stage = velmor::Envelope::sustain;

    voice->params.synth.sourceSwitches.sourceEnabled[1] = false;
    voice->updateRampTargets();
    // A reference, so the checks after each advance see the live ramp.
    const auto& level = voice->ramps.sourceLevels[1];
    EXPECT_EQ (level.target, 0.0f);
    EXPECT_EQ (level.stepsLeft, 1439);

    for (int i = 0; i < 720; ++i)
        voice->advanceRamps();
    EXPECT_NEAR (level.current, 0.3f, 1.0e-3f); // half-way
    for (int i = 720; i < 1439; ++i)
        voice->advanceRamps();
    EXPECT_EQ (level.current, 0.0f);
}

TEST (VoiceSmoothing, IdleVoiceOutputGainChangeJumpsAndLeavesTheCounter)
{
    auto voice = primedVoice (false);
    voice->params.synth.filterPair.filter1.resonance = 0.5f; // a counted ramp that glides even while idle
    voice->updateRampTargets();
    // Read before the single advance below, so the expected count after the gain change is one
    // less, 1918. The gain's jump must neither restart nor lengthen the count that the resonance
    // set.
    const int countdown = voice->ramps.countdown;
    EXPECT_EQ (countdown, 1919);
    voice->advanceRamps();

    voice->params.synth.filterPair.ampOutputDb = 6.0f;
    voice->updateRampTargets();
    EXPECT_EQ (voice->ramps.countdown, countdown - 1);
    voice->advanceRamps();
    EXPECT_FLOAT_EQ (voice->ramps.outputGain.current, 1.9952623f);
}

TEST (VoiceSmoothing, WhileIdleTheStereoFadesAndEnvelopeAmountsJumpAndTheOtherRampsGlide)
{
    auto voice = primedVoice (false);
    auto& synth = voice->params.synth;
    synth.filterPair.filter1Stereo = false;
    synth.lfoBlock.envelopeLevels[2] = -0.25f;
    synth.sourceCore.pan[0] = 0.75f;
    synth.filterRouting.fmAmount = 0.5f;
    voice->updateRampTargets();

    // These two would take 1919 and 479 frames on a sounding voice, but here they arrive at once.
    // The pan and FM amount keep their usual 15 and 12 ms even though nothing is heard.
    expectSettledAt (voice->ramps.stereoFades[0], 0.0f, "stereo fade");
    expectSettledAt (voice->ramps.envelopeAmounts[2], -0.25f, "envelope amount");
    EXPECT_EQ (voice->ramps.sourcePans[0].stepsLeft, 1439);
    EXPECT_EQ (voice->ramps.fmAmount.stepsLeft, 1152);
}

TEST (VoiceSmoothing, ARetargetWithinOneMillionthLeavesTheRunningRampAlone)
{
    auto voice = primedVoice (true);
    voice->params.synth.filterPair.balance = 0.8f;
    voice->updateRampTargets();
    for (int i = 0; i < 100; ++i)
        voice->advanceRamps();
    // A copy, not a reference, so the second update cannot change what it is compared with.
    const auto before = voice->ramps.balance;

    // The offset is several float steps wide at 0.8, so the new value really differs and the ramp
    // is kept by the tolerance, not by rounding. Without the tolerance, tiny repeated changes
    // would restart the glide each time and delay its arrival.
    voice->params.synth.filterPair.balance = 0.8f + 5.0e-7f;
    voice->updateRampTargets();
    EXPECT_EQ (voice->ramps.balance.stepsLeft, before.stepsLeft);
    EXPECT_EQ (voice->ramps.balance.step, before.step);
    EXPECT_EQ (voice->ramps.balance.target, before.target);
}

TEST (VoiceSmoothing, ExtraFilterRampsJumpWhenTheyComeIntoUseAndGlideWhileInUse)
{
    auto voice = primedVoice (true);
    auto& cutoff = voice->ramps.extraCutoffs[0];
    auto& mix = voice->ramps.extraMixes[1];

    // Not in use: the ramps are left as they are and count for nothing.
    cutoff.current = 8.0f;
    // The ramp is placed by hand in mid-glide with 5000 steps to go, more than any other ramp
    // here, so its wrongly being advanced or counted would show in current or in the countdown.
    cutoff.target = 10.0f;
    cutoff.stepsLeft = 5000;
    voice->updateRampTargets();
    EXPECT_FALSE (voice->ramps.extraRampsActive);
    EXPECT_EQ (cutoff.current, 8.0f);
    EXPECT_EQ (voice->ramps.countdown, 0);

    // Coming into use, they jump to their setups' values (1024 Hz: 10 octaves).
    voice->params.synth.filterRouting.filter34Setups[0].cutoffHz = 1024.0f;
    // This mix matches the target set by hand further down, so the later update sees no new target
    // and has no reason to restart that ramp.
    voice->params.synth.filterRouting.filter34Setups[1].mix = 1.0f;
    voice->params.synth.filterRouting.filter34Input = true;
    voice->updateRampTargets();
    EXPECT_TRUE (voice->ramps.extraRampsActive);
    expectSettledAt (cutoff, 10.0f, "cutoff on first use");

    // In use, a running ramp keeps running and counts.
    mix.current = 0.0f;
    mix.target = 1.0f;
    mix.stepsLeft = 100;
    voice->updateRampTargets();
    EXPECT_EQ (mix.stepsLeft, 100);
    EXPECT_EQ (voice->ramps.countdown, 100);

    // A re-timing by the quality set-up makes the next update jump them again.
    voice->params.synth.filterRouting.filter34Input = false;
    // With the input switch off, this flag is what keeps the extra filters in use, so the jump
    // comes from the re-timing and not from the filters dropping out and returning.
    voice->params.synth.voiceExtras.filters34InUse = true;
    voice->setQualityMode (2);
    voice->updateRampTargets();
    // The mix was at 0 with 100 steps to go. Reaching 1 with none left shows that it jumped and
    // did not carry on its old glide.
    expectSettledAt (mix, 1.0f, "mix after re-timing");
}

TEST (VoiceSmoothing, ARampShorterThanTwoFramesTakesOneStep)
{
    // Half a frame truncates to 0 steps and is raised to 1; one and a half truncates to 1. Either
    // way the first value read is already the target.
    for (double seconds : { 0.5 / 96000.0, 1.5 / 96000.0 })
    {
        LinearRamp ramp;
        ramp.prepare (96000.0, seconds);
        ramp.setTargetValue (1.0f);
        EXPECT_EQ (ramp.stepsLeft, 1) << seconds;
        EXPECT_EQ (ramp.getNextValue(), 1.0f) << seconds;
    }
}

} // namespace
