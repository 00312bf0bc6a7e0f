/*
 * Drives the stage frame by frame and compares its public state and output with values worked out
 * by hand. Most tests build it through makeStage, which writes the settings before prepare, so it
 * starts at rest on them; a later configure call starts ramps towards new settings instead.
 * processFrame then replaces the left and right samples in place, given four modulation values and
 * a parking flag. The tests cover filter coefficients, shaping, feedback, ramps, the handling of
 * bad settings and modulation, and bypass.
 */
#include "BrandedStageTestSupport.h"

#include "fx/algorithms/AntiderivativeShaper.h"
#include "fx/algorithms/QuorrelStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace velmor;
using test::renderStage;

constexpr double rate = 48000.0;
/** trunc (0.03 s x 48 kHz) with the ramp time held as a 32-bit float, which lies just under 0.03. */
constexpr int rampSamples = 1439;

// Takes the settings by value, so the enabled flag set here does not reach the caller's copy.
// Tests that later pass their own copy to configure therefore set the flag again. The settings
// checks further down show that prepare also replaces or clamps bad values.
QuorrelStage makeStage (QuorrelSettings s, double sampleRate = rate)
{
    s.enabled = true;
    QuorrelStage stage;
    stage.settings = s;
    stage.prepare (sampleRate);
    return stage;
}

// The channel number shifts the phase by one radian, so left and right carry different samples and
// a mix-up between them can show.
float sineAt (int n, int channel)
{
    return 0.5f * static_cast<float> (std::sin (0.037 * n + channel));
}

TEST (QuorrelStage, TwistZeroMakesEveryStageAPassThrough)
{
    QuorrelSettings s;
    s.twist = 0.0f;
    const auto stage = makeStage (s);
    for (int i = 0; i < QuorrelChannel::stageCount; ++i)
    {
        EXPECT_EQ (stage.a[(size_t) i], 1.0f) << i;
        EXPECT_EQ (stage.b[(size_t) i], 0.0f) << i;
    }
}

TEST (QuorrelStage, StagesSpreadAroundTheBodyAndStopAtFourTenthsOfTheRate)
{
    QuorrelSettings s;
    s.twist = 1.0f;
    s.bodyHz = 1000.0f;
    const auto stage = makeStage (s);
    for (int i = 0; i < QuorrelChannel::stageCount; ++i)
    {
        // Stage 0 sits at 700 Hz and stage 4 exactly on the 1000 Hz body.
        const double f = (0.7 + 0.075 * i) * 1000.0;
        // This is the first-order all-pass coefficient: at 700 Hz t is about 0.0458, which gives a
        // of about -0.912.
        const double t = std::tan (3.141592653589793 * f / rate);
        EXPECT_NEAR (stage.a[(size_t) i], (t - 1.0) / (t + 1.0), 1.0e-5) << i;
        // The squares of a and b must add up to 1; the pass-through pair 1 and 0 keeps the same
        // rule.
        EXPECT_NEAR (
            stage.a[(size_t) i] * stage.a[(size_t) i] + stage.b[(size_t) i] * stage.b[(size_t) i], 1.0, 1.0e-5);
    }

    // At 8 kHz a body of 8 kHz puts every stage at the 3.2 kHz limit.
    s.bodyHz = 8000.0f;
    // Even the lowest nominal frequency, 0.7 x 8000 = 5600 Hz, is above the limit, so the
    // coefficients are all equal, at about 0.51.
    const auto low = makeStage (s, 8000.0);
    for (int i = 1; i < QuorrelChannel::stageCount; ++i)
        EXPECT_EQ (low.a[(size_t) i], low.a[0]) << i;
    EXPECT_NEAR (
        low.a[0], (std::tan (3.141592653589793 * 0.4) - 1.0) / (std::tan (3.141592653589793 * 0.4) + 1.0), 1.0e-5);
}

// With every stage passing, only the shaper acts: r = x and the output is
// x + (S (k x) / sqrt k - x) x bite with S the antiderivative step.
TEST (QuorrelStage, TwistZeroWithBiteStillShapesTheUnfilteredInput)
{
    QuorrelSettings s;
    s.twist = 0.0f;
    s.bite = 0.8f;
    s.coupling = 0.0f;
    s.keepLow = false;
    auto stage = makeStage (s);
    // With bite at 0.8 the drive k is 1 + 15 x 0.64 = 10.6.
    const float k = 1.0f + 15.0f * 0.8f * 0.8f;
    // The antiderivative step works on the current and the previous driven input, so the test
    // carries its own history, starting from 0 like a fresh stage.
    double previous = 0.0;
    for (int n = 0; n < 200; ++n)
    {
        float l = sineAt (n, 0), r = sineAt (n, 1);
        // Keeps the dry input, because processFrame overwrites l.
        const float x = l;
        stage.processFrame (l, r, {}, false);
        const float t = x * k;
        const float shaped = antiderivativeShaperStep (t, previous, 0.0, ShaperCurve::soft);
        previous = t;
        ASSERT_FLOAT_EQ (l, x + (shaped / std::sqrt (k) - x) * 0.8f) << n;
    }
}

// Coupling 1: the stage input is (0.65 x feedback + x) x 0.35.
TEST (QuorrelStage, FullCouplingFeedsBackSixtyFivePercentAndScalesTheInput)
{
    QuorrelSettings s;
    s.twist = 0.0f;
    s.bite = 0.0f;
    s.coupling = 1.0f;
    s.keepLow = false;
    auto stage = makeStage (s);
    // An impulse shows both factors: the first frame has no feedback yet and gives 0.35, and the
    // second has zero input, so its output of about 0.0796 comes from feedback alone.
    float l = 1.0f, r = 0.0f;
    stage.processFrame (l, r, {}, false);
    EXPECT_FLOAT_EQ (l, 0.35f);
    l = 0.0f;
    stage.processFrame (l, r, {}, false);
    EXPECT_FLOAT_EQ (l, 0.65f * 0.35f * 0.35f);
}

TEST (QuorrelStage, RampsAreLinearAndEndExactlyOnTheTarget)
{
    QuorrelSettings s;
    s.twist = 0.25f;
    auto stage = makeStage (s);
    s.twist = 0.75f;
    s.enabled = true;
    stage.configure (s);
    // A reference to the live ramp, so the checks below read its state after each render.
    const auto& ramp = stage.ramps[QuorrelStage::twistRamp];
    EXPECT_EQ (ramp.stepsLeft, rampSamples);
    renderStage (stage, 720, sineAt);
    EXPECT_NEAR (ramp.current, 0.25f + 0.5f * 720.0f / rampSamples, 1.0e-4f) << "linear: half the steps, half the way";
    // 720 + 718 = 1438 steps, one short of the end, so the value must still be below the target.
    renderStage (stage, rampSamples - 721, sineAt);
    EXPECT_LT (ramp.current, 0.75f);
    // The last step must land on 0.75 exactly, with no rounding error left over from the sum of
    // 1439 increments.
    renderStage (stage, 1, sineAt);
    EXPECT_EQ (ramp.current, 0.75f);

    // A change below 1e-6 leaves the ramp at rest.
    s.twist = 0.75f + 5.0e-7f;
    stage.configure (s);
    EXPECT_EQ (ramp.stepsLeft, 0);
}

TEST (QuorrelStage, EcoQualityFadesOverThirtyMsThenClearsTheUpperStages)
{
    QuorrelSettings s;
    s.twist = 1.0f;
    s.quality = true;
    auto stage = makeStage (s);
    renderStage (stage, 500, sineAt);
    // Sums the magnitudes of the state in stages 8 to 15 over the channels; absolute values cannot
    // cancel, so 0 means that each one is clear.
    const auto upper = [&]
    {
        double sum = 0.0;
        for (const auto& channel : stage.channels)
            for (int i = 8; i < 16; ++i)
                sum += std::abs (channel.allPass[(size_t) i]);
        return sum;
    };
    // The upper stages must hold signal first, or finding them at 0 later would not show that they
    // were cleared.
    ASSERT_GT (upper(), 0.0);

    s.quality = false;
    s.enabled = true;
    stage.configure (s);
    renderStage (stage, rampSamples - 1, sineAt);
    EXPECT_GT (stage.ramps[QuorrelStage::qualityRamp].current, 0.0f);
    EXPECT_GT (upper(), 0.0) << "the upper stages still run while the fade lasts";
    renderStage (stage, 1, sineAt);
    EXPECT_EQ (stage.ramps[QuorrelStage::qualityRamp].current, 0.0f);
    EXPECT_EQ (upper(), 0.0) << "cleared once the fade reached 0";
    const auto out = renderStage (stage, 64, sineAt);
    for (const float x : out)
        EXPECT_TRUE (std::isfinite (x));
    EXPECT_EQ (upper(), 0.0) << "ECO runs eight stages only";
}

// Pairs a way to damage one setting with a member pointer to the field to read back, so one test
// body serves different fields.
struct BadSetting
{
    const char* name;
    void (*spoil) (QuorrelSettings&);
    float QuorrelSettings::*field;
    // Non-finite input expects the default, such as 600 Hz for an infinite body, while finite
    // input out of range expects the nearest limit: 1 Hz becomes 40 and a coupling of 3 becomes 1.
    float fallback;
};

class QuorrelBadSettings : public ::testing::TestWithParam<BadSetting>
{
};

TEST_P (QuorrelBadSettings, TakeTheirDefaults)
{
    const auto& c = GetParam();
    QuorrelSettings s;
    // Zeroing the fields first means that an untouched initial value cannot pass for the fallback,
    // as each expected value is non-zero.
    s.twist = s.bodyHz = s.bite = s.coupling = 0.0f;
    c.spoil (s);
    const auto stage = makeStage (s);
    EXPECT_EQ (stage.settings.*c.field, c.fallback) << c.name;
}

// Constants at namespace scope can be used in lambdas without a capture, and only captureless
// lambdas convert to the function pointer in BadSetting.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (
    Settings,
    QuorrelBadSettings,
    ::testing::Values (
        BadSetting{ "twistNaN", [] (QuorrelSettings& s) { s.twist = nan; }, &QuorrelSettings::twist, 0.5f },
        BadSetting{ "bodyInf", [] (QuorrelSettings& s) { s.bodyHz = inf; }, &QuorrelSettings::bodyHz, 600.0f },
        BadSetting{ "bodyLow", [] (QuorrelSettings& s) { s.bodyHz = 1.0f; }, &QuorrelSettings::bodyHz, 40.0f },
        BadSetting{ "biteNaN", [] (QuorrelSettings& s) { s.bite = nan; }, &QuorrelSettings::bite, 0.3f },
        BadSetting{
            "couplingNegInf", [] (QuorrelSettings& s) { s.coupling = -inf; }, &QuorrelSettings::coupling, 0.15f },
        BadSetting{ "couplingHigh", [] (QuorrelSettings& s) { s.coupling = 3.0f; }, &QuorrelSettings::coupling, 1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (QuorrelStage, CharacterOutsideItsChoicesIsClamped)
{
    QuorrelSettings s;
    s.character = 7;
    EXPECT_EQ (makeStage (s).settings.character, 2);
    s.character = -3;
    EXPECT_EQ (makeStage (s).settings.character, 0);
}

TEST (QuorrelStage, NonFiniteModulationCountsAsZero)
{
    QuorrelSettings s;
    auto plain = makeStage (s);
    auto spoiled = makeStage (s);
    const auto a = renderStage (plain, 300, sineAt);
    const auto b = renderStage (spoiled, 300, sineAt, { nan, inf, -inf, nan });
    // Exact equality also rules out NaN in the output, since NaN never equals itself.
    EXPECT_EQ (a, b);
    EXPECT_EQ (spoiled.modulation.received, (std::array<float, 4>{}));
}

TEST (QuorrelStage, ModulationIsClampedToEachControlsSpan)
{
    QuorrelSettings s;
    auto stage = makeStage (s);
    renderStage (stage, 4, sineAt, { 3.0f, -9.0f, -2.0f, 1.5f });
    // The second control has a wider span than the others: -9 stops at -4, while 3, -2 and 1.5
    // stop at a magnitude of 1.
    EXPECT_EQ (stage.modulation.received, (std::array<float, 4>{ 1.0f, -4.0f, -1.0f, 1.0f }));
}

TEST (QuorrelStage, ANeverConfiguredStagePassesItsInput)
{
    QuorrelStage stage;
    stage.prepare (rate);
    ASSERT_FALSE (stage.settings.enabled);
    float l = 0.3f, r = -0.2f;
    stage.processFrame (l, r, {}, false);
    // Compared exactly, because a disabled stage must hand the samples through unchanged.
    EXPECT_EQ (l, 0.3f);
    EXPECT_EQ (r, -0.2f);
}

TEST (QuorrelStage, ParkingClearsOnceAndPassesTheInput)
{
    QuorrelSettings s;
    auto stage = makeStage (s);
    // Fills the feedback and the smoothed modulation, so the clearing below has something to
    // remove.
    renderStage (stage, 200, sineAt, { 0.1f, 0.0f, 0.0f, 0.0f });
    float l = 0.3f, r = -0.2f;
    // The first parked frame clears the state and sets the latch, and the smoothed values end at 0
    // although this frame still brings 0.1.
    stage.processFrame (l, r, { 0.1f, 0.0f, 0.0f, 0.0f }, true);
    EXPECT_EQ (l, 0.3f);
    EXPECT_TRUE (stage.latch.cleared);
    EXPECT_EQ (stage.channels[0].feedback, 0.0f);
    EXPECT_EQ (stage.modulation.smoothed, (std::array<float, 4>{}))
        << "the modulation values are cleared with the state";
    // Later parked samples leave the latch alone: the modulation smooths again.
    stage.processFrame (l, r, { 0.1f, 0.0f, 0.0f, 0.0f }, true);
    // Smoothing starts again from 0 towards 0.1; a clear on every parked frame would hold this at
    // 0.
    EXPECT_GT (stage.modulation.smoothed[0], 0.0f);
}

} // namespace
