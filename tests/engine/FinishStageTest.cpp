/*
 * Drives one FinishStage sample by sample with made-up signals and checks both the output and the
 * stage's public state. Most tests begin from neutral settings, change one or two fields, and
 * settle the ramps first so that the result can be compared with a formula. The tests of fades and
 * ramps call configure again on a running stage instead, because that is what starts a ramp.
 * Signals are passed by value through a helper, so the untouched input remains for comparison
 * while the stage keeps its state between calls.
 */
#include "engine/FinishStage.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{

using velmor::FinishBlock;
using velmor::FinishStage;

constexpr double sampleRate = 48000.0;
constexpr int rampSamples = 1200; // 25 ms at 48 kHz
constexpr double twoPi = 6.283185307179586;

/** Settings under which the stage must leave the signal exactly as it is. */
FinishBlock neutralSettings()
{
    FinishBlock block;
    // The stage is switched on and fully wet, so neutral does not mean bypassed: the signal runs
    // through the processing and must still come out unchanged.
    block.enabled = 1.0f;
    block.body = 0.0f;
    block.air = 0.0f;
    block.density = 0.0f;
    block.width = 1.0f;
    block.monoBass = 0.0f;
    block.mix = 1.0f;
    block.trim = 0.0f;
    block.gainMatch = 0.0f;
    return block;
}

/** A stage at 48 kHz that starts on the given settings, its ramps settled. */
FinishStage settledStage (const FinishBlock& block)
{
    // The order matters. prepare supplies the sample rate that ramp lengths depend on, configure
    // sets the targets, and reset puts each ramp on its target. Without the reset the first 1200
    // samples would be a transition from other values.
    FinishStage stage;
    stage.prepare (sampleRate);
    stage.configure (block);
    stage.reset();
    return stage;
}

struct StereoSignal
{
    std::vector<float> left, right;
};

// Left and right are drawn separately, so the signal has both a common part and a side part. The
// exact numbers of a standard distribution can differ between libraries; the tests therefore rely
// on relations between input and output, not on particular samples.
StereoSignal noise (int samples, float level, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> value (-level, level);
    StereoSignal signal;
    for (int i = 0; i < samples; ++i)
    {
        signal.left.push_back (value (random));
        signal.right.push_back (value (random));
    }
    return signal;
}

/** Left and right of opposite sign: side only, of the given frequency. */
StereoSignal sideSine (int samples, double hz, float level)
{
    StereoSignal signal;
    for (int i = 0; i < samples; ++i)
    {
        // With left = v and right = -v the side, half the difference, is v itself and the middle
        // is 0. Width and mono bass then act on the entire signal.
        const auto v = static_cast<float> (level * std::sin (twoPi * hz * i / sampleRate));
        signal.left.push_back (v);
        signal.right.push_back (-v);
    }
    return signal;
}

// The signal is a copy, which processSample overwrites in place. The stage is a reference, so a
// second call goes on from the state the first one left.
StereoSignal process (FinishStage& stage, StereoSignal signal)
{
    for (size_t i = 0; i < signal.left.size(); ++i)
        stage.processSample (signal.left[i], signal.right[i]);
    return signal;
}

// Skips the first samples, where filters are still settling. from must be smaller than the
// signal's length, because the sum is divided by the number of samples that remain. For a sine of
// level 0.5 in the side the result is about 0.354.
double sideRms (const StereoSignal& s, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < s.left.size(); ++i)
    {
        const double side = 0.5 * (s.left[i] - s.right[i]);
        sum += side * side;
    }
    return std::sqrt (sum / static_cast<double> (s.left.size() - from));
}

/** Magnitude of one frequency in a signal (a single-bin DFT). */
double toneMagnitude (const std::vector<float>& x, size_t from, double hz)
{
    // Scaled so that a sine of amplitude A at this frequency gives A. That holds when the window
    // covers whole cycles; otherwise other tones leak into the result.
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double phase = twoPi * hz * static_cast<double> (i) / sampleRate;
        re += x[i] * std::cos (phase);
        im -= x[i] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (x.size() - from);
}

TEST (FinishStage, NeutralSettingsLeaveTheSignalExactlyAsItIs)
{
    auto stage = settledStage (neutralSettings());
    const auto input = noise (4096, 0.9f, 7);
    const auto output = process (stage, input);

    // Shows that the equality below comes from the processing and not from a stage that was idle.
    EXPECT_TRUE (stage.active);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        ASSERT_EQ (output.left[i], input.left[i]) << i;
        ASSERT_EQ (output.right[i], input.right[i]) << i;
    }
}

/** A drive input that stays still: the clipper's own curve, at full density. */
class ConstantDriveInput : public testing::TestWithParam<double>
{
};

TEST_P (ConstantDriveInput, GivesTheCubicSoftClipOrItsSign)
{
    auto block = neutralSettings();
    block.density = 1.0f; // drive gain 5: the clipper sees 5 x the input
    auto stage = settledStage (block);

    const double m = GetParam();
    // Divided by the drive gain, so the parameter is the value at the clipper: 0.9 goes in as
    // 0.18.
    const auto input = static_cast<float> (m / 5.0);
    float left = 0.0f, right = 0.0f;
    // The stage remembers the previous drive input, which is 0 at first. Repeating the sample
    // makes the previous and present inputs equal, so the result no longer depends on the step
    // from silence.
    for (int i = 0; i < 3; ++i)
    {
        left = input;
        right = input;
        stage.processSample (left, right);
    }

    // The cubic reaches 1 at an input of 1 with slope 0, so it joins the flat part smoothly. For m
    // = 0.3 it gives 0.45 - 0.0135 = 0.4365, for m = -0.5 it gives -0.6875, and -4 gives -1.
    const double expected = std::abs (m) >= 1.0 ? (m > 0.0 ? 1.0 : -1.0) : 1.5 * m - 0.5 * m * m * m;
    EXPECT_NEAR (left, expected, 2.0e-6);
    EXPECT_NEAR (right, expected, 2.0e-6);
}

// Covers silence, the nearly straight part, both signs, values just under and exactly at the
// joint, and values beyond it.
INSTANTIATE_TEST_SUITE_P (FinishStage,
                          ConstantDriveInput,
                          testing::Values (0.0, 0.05, 0.3, -0.5, 0.9, -0.99, 1.0, 1.5, -4.0));

TEST (FinishStage, DensityRaisesTheThirdHarmonicOfALoudSine)
{
    auto block = neutralSettings();
    // Built before the density changes, because the same block is then edited for the driven
    // stage.
    auto clean = settledStage (block);
    block.density = 1.0f;
    auto driven = settledStage (block);

    constexpr double hz = 250.0; // 192 samples a cycle: whole cycles below
    StereoSignal sine;
    for (int i = 0; i < 9600; ++i)
    {
        const auto v = static_cast<float> (0.8 * std::sin (twoPi * hz * i / sampleRate));
        sine.left.push_back (v);
        sine.right.push_back (v);
    }
    const auto a = process (clean, sine);
    const auto b = process (driven, sine);

    // Skips 10 cycles and measures the remaining 7680 samples, which are 40 cycles of the tone and
    // 120 of its third harmonic. Both are whole numbers, so the loud tone does not leak into the
    // measurement.
    const double cleanThird = toneMagnitude (a.left, 1920, 3.0 * hz);
    const double drivenThird = toneMagnitude (b.left, 1920, 3.0 * hz);
    EXPECT_LT (cleanThird, 1.0e-4);
    // At full density the sine peaks at 5 x 0.8 = 4 in the clipper, far past the limit of 1, so
    // the harmonic is strong and the threshold can be loose.
    EXPECT_GT (drivenThird, 0.05);
}

TEST (FinishStage, WidthZeroMakesBothSidesEqual)
{
    auto block = neutralSettings();
    block.width = 0.0f;
    auto stage = settledStage (block);

    // Equal up to the rounding of the dry/wet blend, which starts from each side's own input.
    const auto output = process (stage, noise (2048, 0.7f, 3));
    for (size_t i = 0; i < output.left.size(); ++i)
        ASSERT_NEAR (output.left[i], output.right[i], 2.0e-7f) << i;
}

TEST (FinishStage, MonoBassZeroScalesTheSideAtEveryFrequency)
{
    auto block = neutralSettings();
    block.width = 1.5f;
    auto stage = settledStage (block);
    // With the mono amount at 0 no low frequencies are treated separately. That is what allows the
    // single factor 1.5 to hold for noise, sample by sample.
    ASSERT_EQ (stage.ramps[FinishStage::monoAmountRamp].current, 0.0f);

    const auto input = noise (4096, 0.5f, 11);
    const auto output = process (stage, input);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        const float inSide = 0.5f * (input.left[i] - input.right[i]);
        const float outSide = 0.5f * (output.left[i] - output.right[i]);
        ASSERT_NEAR (outSide, 1.5f * inSide, 1.0e-6f) << i;
    }
}

TEST (FinishStage, MonoBassRemovesTheLowSideAndKeepsTheHighSide)
{
    auto block = neutralSettings();
    block.monoBass = 300.0f;
    constexpr int samples = 24000;
    // 0.1 s for the filter to settle, or four cycles of the 40 Hz tone. The 19200 samples measured
    // afterwards hold 16 whole cycles of it.
    constexpr size_t settle = 4800;

    auto low = settledStage (block);
    const auto lowIn = sideSine (samples, 40.0, 0.5f);
    // Output and input are measured over the same window, so the tone's own level cancels out.
    const double lowRatio = sideRms (process (low, lowIn), settle) / sideRms (lowIn, settle);

    auto high = settledStage (block);
    const auto highIn = sideSine (samples, 5000.0, 0.5f);
    const double highRatio = sideRms (process (high, highIn), settle) / sideRms (highIn, settle);

    EXPECT_LT (lowRatio, 0.2);
    EXPECT_GT (highRatio, 0.95);
}

TEST (FinishStage, MixHalfBlendsHalfOfTheProcessedSignalWithHalfOfTheDry)
{
    auto block = neutralSettings();
    block.density = 0.8f;
    block.body = 4.0f;
    block.width = 1.7f;
    // Takes its settings while mix is still 1 and so gives the pure processed signal. Both stages
    // receive the same input and differ in mix alone, so their filters and clippers run alike and
    // the blend can be computed from outside.
    auto wetStage = settledStage (block);
    block.mix = 0.5f;
    auto halfStage = settledStage (block);

    const auto input = noise (4096, 0.8f, 5);
    const auto wet = process (wetStage, input);
    const auto half = process (halfStage, input);
    for (size_t i = 0; i < input.left.size(); ++i)
    {
        ASSERT_NEAR (half.left[i], 0.5f * (input.left[i] + wet.left[i]), 2.0e-6f) << i;
        ASSERT_NEAR (half.right[i], 0.5f * (input.right[i] + wet.right[i]), 2.0e-6f) << i;
    }
}

TEST (FinishStage, LevelMatchingTargetsTheInputLevelWithinTwelveDecibels)
{
    auto block = neutralSettings();
    block.gainMatch = 1.0f;

    // Side only at width 0.1: the output is 20 dB quieter, beyond the 12 dB limit.
    block.width = 0.1f;
    auto quiet = settledStage (block);
    process (quiet, sideSine (96000, 440.0, 0.5f));
    // 3.981 is 12 dB as a linear factor, 10 to the power 12/20. Making up for a width of 0.1 would
    // take a factor of 10, so the target rests exactly on the limit.
    EXPECT_FLOAT_EQ (quiet.levelTarget, 3.981071706f);
    // The applied gain approaches the target gradually, so even after two seconds it is compared
    // with a tolerance.
    EXPECT_NEAR (quiet.automaticLevelGain, 3.981071706f, 0.1f);

    // Body +6 dB on a low tone: about 6 dB louder, matched back to the input level.
    block.width = 1.0f;
    block.body = 6.0f;
    auto loud = settledStage (block);
    const auto lowTone = sideSine (96000, 30.0, 0.3f);
    const auto output = process (loud, lowTone);
    // 6 dB more is a factor of about 2, so the matching gain should be near 0.5. The range leaves
    // room for the filter not giving the full boost at 30 Hz.
    EXPECT_GT (loud.levelTarget, 0.45f);
    EXPECT_LT (loud.levelTarget, 0.6f);
    // Uses the last half second, 15 whole cycles, when the gain has had 1.5 s to arrive.
    EXPECT_NEAR (sideRms (output, 72000) / sideRms (lowTone, 72000), 1.0, 0.05);
}

TEST (FinishStage, LevelMatchingOnSilenceKeepsTheTargetAtOne)
{
    auto block = neutralSettings();
    block.gainMatch = 1.0f;
    block.body = 6.0f;
    auto stage = settledStage (block);
    // With no input there is no level to compare. The target and the gain must stay exactly 1
    // instead of following a ratio of two zeros, although the body setting would change any real
    // signal.
    process (stage, StereoSignal{ std::vector<float> (9600, 0.0f), std::vector<float> (9600, 0.0f) });
    EXPECT_EQ (stage.levelTarget, 1.0f);
    EXPECT_EQ (stage.automaticLevelGain, 1.0f);
}

TEST (FinishStage, TheLevelTargetMovesOnlyEveryThirtySecondSample)
{
    auto block = neutralSettings();
    block.gainMatch = 1.0f;
    block.width = 0.1f;
    auto stage = settledStage (block);
    const auto input = sideSine (64, 1000.0, 0.5f);
    StereoSignal signal = input;
    for (size_t i = 0; i < 64; ++i)
    {
        stage.processSample (signal.left[i], signal.right[i]);
        // Indices 0 to 30 are the first 31 samples. The sample at index 31 is the 32nd and the
        // first that may move the target.
        if (i < 31)
            ASSERT_EQ (stage.levelTarget, 1.0f) << i;
    }
    EXPECT_GT (stage.levelTarget, 1.0f);
    // 64 samples are two full rounds of 32, so the counter is back at its start.
    EXPECT_EQ (stage.levelCounter, 0);
}

TEST (FinishStage, SwitchingOffFadesOutOverTwentyFiveMillisecondsAndThenClears)
{
    auto block = neutralSettings();
    block.density = 1.0f;
    block.gainMatch = 1.0f;
    auto stage = settledStage (block);
    // Fills the filter, clipper and level states with something other than their start values, so
    // that the later checks for cleared state mean something.
    process (stage, noise (4800, 0.5f, 9));
    ASSERT_TRUE (stage.active);

    block.enabled = 0.0f;
    stage.configure (block);
    // Switching off works through the mix: its target becomes 0 although block.mix is still 1. The
    // stage must therefore go on processing until the ramp ends.
    EXPECT_EQ (stage.ramps[FinishStage::mixRamp].target, 0.0f);
    EXPECT_EQ (stage.ramps[FinishStage::mixRamp].stepsLeft, rampSamples);

    auto signal = noise (rampSamples, 0.5f, 13);
    // Runs 1199 of the 1200 ramp samples, and the stage must remain active after each. The one
    // sample that follows ends the ramp and clears the state.
    for (int i = 0; i < rampSamples - 1; ++i)
    {
        stage.processSample (signal.left[static_cast<size_t> (i)], signal.right[static_cast<size_t> (i)]);
        ASSERT_TRUE (stage.active) << i;
    }
    stage.processSample (signal.left.back(), signal.right.back());
    EXPECT_FALSE (stage.active);
    EXPECT_FALSE (stage.isRunning());
    // Leftover filter, clipper or level state would be heard when the stage is next switched on,
    // so the fade must end in a clean start.
    EXPECT_EQ (stage.lowState[0], 0.0f);
    EXPECT_EQ (stage.previousDriveInput[1], 0.0f);
    EXPECT_EQ (stage.inputPower, 0.0);
    EXPECT_EQ (stage.automaticLevelGain, 1.0f);

    // Off and faded: the signal passes untouched.
    float left = 0.25f, right = -0.75f;
    stage.processSample (left, right);
    EXPECT_EQ (left, 0.25f);
    EXPECT_EQ (right, -0.75f);
}

TEST (FinishStage, SwitchingOnFadesInFromTheDrySignal)
{
    auto block = neutralSettings();
    // Settled while off, so the mix ramp starts from exactly 0 when the stage is switched on.
    block.enabled = 0.0f;
    block.width = 0.0f;
    auto stage = settledStage (block);
    block.enabled = 1.0f;
    stage.configure (block);

    // The first sample is 1/1200 wet; at the end of the ramp the stage is fully wet.
    float left = 1.0f, right = -1.0f;
    stage.processSample (left, right);
    // Width 0 turns this side-only signal into 0, so the output is just the dry share: 1 - 1/1200,
    // about 0.99917.
    EXPECT_NEAR (left, 1.0f - 1.0f / rampSamples, 1.0e-6f);
    for (int i = 1; i < rampSamples; ++i)
    {
        // processSample wrote its result into these variables, so the input has to be set again
        // each time.
        left = 1.0f;
        right = -1.0f;
        stage.processSample (left, right);
    }
    // Exact equality holds because the ramp ends on its target itself; a sum of 1200 rounded steps
    // would leave a small dry rest.
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (right, 0.0f);
}

TEST (FinishStage, AnUnchangedConfigureRestartsNoRamp)
{
    auto block = neutralSettings();
    block.density = 0.5f;
    // Settled at density 0, so the next configure starts a true ramp towards 0.5.
    auto stage = settledStage (neutralSettings());
    stage.configure (block);
    float left = 0.1f, right = 0.1f;
    for (int i = 0; i < 100; ++i)
        stage.processSample (left, right);
    // A copy, since the ramp in the stage may change with the next configure. After 100 samples
    // 1100 steps remain.
    const auto before = stage.ramps[FinishStage::driveRamp];
    ASSERT_EQ (before.stepsLeft, rampSamples - 100);

    stage.configure (block);
    EXPECT_EQ (stage.ramps[FinishStage::driveRamp].stepsLeft, before.stepsLeft);
    EXPECT_EQ (stage.ramps[FinishStage::driveRamp].step, before.step);

    // A change below 1e-6 is ignored; one of 2e-6 restarts the ramp.
    block.density = 0.5000005f;
    // Compared with the target of 0.5 this is a change of 5e-7. Floats near 0.5 lie about 6e-8
    // apart, so the difference is not lost in rounding.
    stage.configure (block);
    EXPECT_EQ (stage.ramps[FinishStage::driveRamp].stepsLeft, before.stepsLeft);
    block.density = 0.500002f;
    stage.configure (block);
    EXPECT_EQ (stage.ramps[FinishStage::driveRamp].stepsLeft, rampSamples);
}

struct ClampCase
{
    const char* name;
    FinishBlock block;
    // Index into the stage's ramps, one of the FinishStage ramp constants.
    int ramp;
    // In the ramp's own unit, which for body, air and trim is a linear value and not decibels.
    float expectedTarget;
};

// Changes one field of the neutral settings, so an unexpected target can be traced to that field.
// It takes a plain function pointer, which works with lambdas that capture nothing.
FinishBlock with (void (*change) (FinishBlock&))
{
    auto block = neutralSettings();
    change (block);
    return block;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

class FinishClamp : public testing::TestWithParam<ClampCase>
{
};

TEST_P (FinishClamp, GivesTheRampItsClampedTarget)
{
    const auto& c = GetParam();
    FinishStage stage;
    stage.prepare (sampleRate);
    // No reset follows, because configure alone sets the target; the ramp's current value plays no
    // part here.
    stage.configure (c.block);
    // Also fails when the target is NaN, since a comparison with NaN is false.
    EXPECT_NEAR (stage.ramps[static_cast<size_t> (c.ramp)].target, c.expectedTarget, 1.0e-6f) << c.name;
}

// Body and air are limited to 6 dB either way and their ramps hold the gain minus 1: 20 dB becomes
// 1.9952623 - 1, and -9 dB becomes 0.5011872 - 1. Trim is limited at 12 dB, a factor of 3.981. A
// value that is not finite falls back to a neutral one instead of the nearest limit, so infinite
// density gives 0 and not 1. A NaN in enabled counts as off. Mono bass feeds two ramps: its
// frequency stops at 300, and its amount is 1 for 0.5 Hz but 0 for 0.
INSTANTIATE_TEST_SUITE_P (
    FinishStage,
    FinishClamp,
    testing::Values (
        ClampCase{ "nanWidth", with ([] (FinishBlock& b) { b.width = nan; }), FinishStage::widthRamp, 1.0f },
        ClampCase{ "wideWidth", with ([] (FinishBlock& b) { b.width = 5.0f; }), FinishStage::widthRamp, 2.0f },
        ClampCase{ "negativeWidth", with ([] (FinishBlock& b) { b.width = -1.0f; }), FinishStage::widthRamp, 0.0f },
        ClampCase{ "nanMix", with ([] (FinishBlock& b) { b.mix = nan; }), FinishStage::mixRamp, 1.0f },
        ClampCase{ "offMix", with ([] (FinishBlock& b) { b.enabled = 0.0f; }), FinishStage::mixRamp, 0.0f },
        ClampCase{ "nanEnabled", with ([] (FinishBlock& b) { b.enabled = nan; }), FinishStage::mixRamp, 0.0f },
        ClampCase{ "halfMix", with ([] (FinishBlock& b) { b.mix = 0.5f; }), FinishStage::mixRamp, 0.5f },
        ClampCase{ "nanBody", with ([] (FinishBlock& b) { b.body = nan; }), FinishStage::lowRamp, 0.0f },
        ClampCase{ "loudBody", with ([] (FinishBlock& b) { b.body = 20.0f; }), FinishStage::lowRamp, 0.9952623f },
        ClampCase{ "quietAir", with ([] (FinishBlock& b) { b.air = -9.0f; }), FinishStage::highRamp, -0.4988128f },
        ClampCase{ "infDensity", with ([] (FinishBlock& b) { b.density = inf; }), FinishStage::driveRamp, 0.0f },
        ClampCase{ "bigDensity", with ([] (FinishBlock& b) { b.density = 3.0f; }), FinishStage::driveRamp, 1.0f },
        ClampCase{ "highMono", with ([] (FinishBlock& b) { b.monoBass = 400.0f; }), FinishStage::monoHzRamp, 300.0f },
        ClampCase{ "monoOn", with ([] (FinishBlock& b) { b.monoBass = 0.5f; }), FinishStage::monoAmountRamp, 1.0f },
        ClampCase{ "monoOff", with ([] (FinishBlock& b) { b.monoBass = 0.0f; }), FinishStage::monoAmountRamp, 0.0f },
        ClampCase{ "nanMono", with ([] (FinishBlock& b) { b.monoBass = nan; }), FinishStage::monoAmountRamp, 0.0f },
        ClampCase{ "loudTrim", with ([] (FinishBlock& b) { b.trim = 30.0f; }), FinishStage::trimRamp, 3.981071706f },
        ClampCase{ "nanTrim", with ([] (FinishBlock& b) { b.trim = nan; }), FinishStage::trimRamp, 1.0f }),
    [] (const testing::TestParamInfo<ClampCase>& info) { return std::string (info.param.name); });

TEST (FinishStage, NonFiniteInputReachesNoOutputAndTheStageRecovers)
{
    auto block = neutralSettings();
    // Turns on the parts that keep state between samples, since a single NaN caught in a filter or
    // a level average would otherwise stay there for good.
    block.density = 0.7f;
    block.body = 3.0f;
    block.air = -2.0f;
    block.monoBass = 120.0f;
    block.gainMatch = 1.0f;
    auto stage = settledStage (block);

    auto signal = noise (9600, 0.5f, 17);
    // The bad samples are 100 apart and on both sides, so the stage has to recover more than once.
    signal.left[100] = nan;
    signal.right[200] = inf;
    signal.left[300] = -inf;
    const auto output = process (stage, signal);
    for (size_t i = 0; i < output.left.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (output.left[i])) << i;
        ASSERT_TRUE (std::isfinite (output.right[i])) << i;
    }
    EXPECT_TRUE (std::isfinite (stage.inputPower));
    EXPECT_TRUE (std::isfinite (stage.automaticLevelGain));
    // The signal goes on after the bad samples.
    EXPECT_GT (std::abs (output.left.back()) + std::abs (output.left[output.left.size() - 2]), 0.0f);
}

TEST (FinishStage, ResetPutsEveryRampOnItsTarget)
{
    auto block = neutralSettings();
    block.density = 0.4f;
    block.trim = -6.0f;
    FinishStage stage;
    stage.prepare (sampleRate);
    stage.configure (block);
    // Makes sure a ramp is still under way, so the reset has something to do.
    ASSERT_GT (stage.ramps[FinishStage::trimRamp].stepsLeft, 0);
    stage.reset();
    for (const auto& ramp : stage.ramps)
    {
        EXPECT_EQ (ramp.current, ramp.target);
        EXPECT_EQ (ramp.stepsLeft, 0);
    }
    // -6 dB as a linear factor.
    EXPECT_NEAR (stage.ramps[FinishStage::trimRamp].current, 0.5011872f, 1.0e-6f);
}

TEST (FinishStage, ProcessingAllocatesNothing)
{
    auto block = neutralSettings();
    block.density = 0.6f;
    block.monoBass = 200.0f;
    block.gainMatch = 1.0f;
    auto stage = settledStage (block);
    auto signal = noise (4096, 0.5f, 19);

    // Placed after the stage and the signal are built, so their vectors are not counted. The later
    // configure is counted along with the processing.
    velmor::test::ScopedAllocationCounter counter;
    for (size_t i = 0; i < signal.left.size(); ++i)
        stage.processSample (signal.left[i], signal.right[i]);
    stage.configure (neutralSettings());
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
