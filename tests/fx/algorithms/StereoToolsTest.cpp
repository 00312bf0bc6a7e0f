/*
 * Checks a stereo effect with six modes by setting the controls to neutral and moving the one
 * under test. The memoryless settings are compared sample by sample with a formula for left and
 * right. The delay, doubler and mono bass modes are judged by impulse position, lag, read phase or
 * the level of one frequency. Engines carry delay and filter state, so each test or loop pass
 * builds its own.
 */
#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

constexpr int kType = 17;
constexpr int kWidthMode = 0, kHaas = 1, kDoubler = 2, kMonoBass = 3, kMidSide = 4, kPolarity = 5;
// Indices into mainValues. They are plain int, so they are cast to std::size_t where an int
// variable holds them.
constexpr int kWidth = 0, kDelay = 1, kBalance = 2, kBass = 3, kDetune = 4, kRotation = 5, kOutput = 6;
constexpr int kSamples = 4800;

/** The mode with every control neutral: WIDTH 100, the rest 0. */
FxEngineSettings neutral (int mode)
{
    auto s = makeFxSettings (kType, mode);
    s.mainValues[kWidth] = 100.0f;
    // BASS is not in this list and keeps the value from makeFxSettings, so a test that depends on
    // it sets it itself.
    for (const int i : { kDelay, kBalance, kDetune, kRotation, kOutput })
        s.mainValues[static_cast<std::size_t> (i)] = 0.0f;
    return s;
}

struct Expected
{
    float left, right;
};

struct MatrixCase
{
    const char* name;
    int mode;
    int control;
    float value;
    // A plain function pointer, so the lambdas in the case list cannot capture and must work from
    // the two input samples alone.
    Expected (*expected) (float l, float r);
};

class StereoToolsMatrix : public ::testing::TestWithParam<MatrixCase>
{
};

TEST_P (StereoToolsMatrix, EachSampleFollowsTheMatrix)
{
    const auto& c = GetParam();
    auto s = neutral (c.mode);
    s.mainValues[static_cast<std::size_t> (c.control)] = c.value;
    auto engine = makeFxEngine (kType, s);
    const auto input = test::noiseSignal (0.8f);
    for (int n = 0; n < kSamples; ++n)
    {
        // The inputs are kept as constants because process overwrites its arguments, and the
        // formula needs the values from before.
        const float l = input (n, 0), r = input (n, 1);
        float outLeft = l, outRight = r;
        engine->process (outLeft, outRight);
        const auto e = c.expected (l, r);
        // ASSERT stops at the first sample that is off instead of reporting thousands; the small
        // tolerance covers float rounding in the different order of operations.
        ASSERT_NEAR (outLeft, e.left, 2.0e-6f) << c.name << " at " << n;
        ASSERT_NEAR (outRight, e.right, 2.0e-6f) << c.name << " at " << n;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, StereoToolsMatrix, ::testing::Values (
    MatrixCase { "WidthNeutralPasses", kWidthMode, kWidth, 100.0f, [] (float l, float r) { return Expected { l, r }; } },
    MatrixCase { "WidthZeroIsMono", kWidthMode, kWidth, 0.0f, [] (float l, float r) { return Expected { (l + r) / 2, (l + r) / 2 }; } },
    MatrixCase { "WidthDoubleSide", kWidthMode, kWidth, 200.0f,
                 [] (float l, float r) { return Expected { (l + r) / 2 + (l - r), (l + r) / 2 - (l - r) }; } },
    MatrixCase { "PolarityAtHundredInvertsRight", kPolarity, kWidth, 100.0f, [] (float l, float r) { return Expected { l, -r }; } },
    MatrixCase { "PolarityBelowHundredInvertsLeft", kPolarity, kWidth, 99.9f, [] (float l, float r) {
                     // Just below 100 the inverted side changes from right to left, while the
                     // width still scales the side signal by 0.999. For l = 0.6 and r = 0.2 the
                     // mid is 0.4 and the side 0.1998, giving -0.5998 and 0.2002.
                     const float m = (l + r) / 2, side = 0.999f * (l - r) / 2;
                     return Expected { -(m + side), m - side }; } },
    MatrixCase { "RotationPlus180InvertsBoth", kWidthMode, kRotation, 180.0f, [] (float l, float r) { return Expected { -l, -r }; } },
    MatrixCase { "RotationMinus180InvertsBoth", kWidthMode, kRotation, -180.0f, [] (float l, float r) { return Expected { -l, -r }; } },
    MatrixCase { "RotationQuarterTurns", kWidthMode, kRotation, 90.0f, [] (float l, float r) { return Expected { -r, l }; } },
    MatrixCase { "BalanceRightSilencesLeft", kWidthMode, kBalance, 100.0f, [] (float, float r) { return Expected { 0.0f, r }; } },
    MatrixCase { "BalanceLeftSilencesRight", kWidthMode, kBalance, -100.0f, [] (float l, float) { return Expected { l, 0.0f }; } },
    MatrixCase { "OutputGain", kWidthMode, kOutput, 6.0f, [] (float l, float r) {
                     // 6 dB is 10^(6 / 20) = 10^0.3, a factor of about 1.995.
                     const float g = std::pow (10.0f, 0.3f);
                     return Expected { g * l, g * r }; } },
    MatrixCase { "MidSideBalanceScalesMidAndBalance", kMidSide, kBalance, 50.0f, [] (float l, float r) {
                     // A positive balance acts twice: it halves the mid and then the left output.
                     // With l = 0.6 and r = 0.2 both mid and side become 0.2, so left is 0.5 * 0.4
                     // = 0.2 and right is 0.
                     const float m = 0.5f * (l + r) / 2, side = (l - r) / 2;
                     return Expected { 0.5f * (m + side), m - side }; } },
    MatrixCase { "MidSideNegativeBalanceScalesSide", kMidSide, kBalance, -50.0f, [] (float l, float r) {
                     // A negative balance halves the side and then the right output. The same
                     // input gives mid 0.4 and side 0.1, so left is 0.5 and right is 0.15.
                     const float m = (l + r) / 2, side = 0.5f * (l - r) / 2;
                     return Expected { m + side, 0.5f * (m - side) }; } },
    MatrixCase { "HaasAtZeroReadsThePresentRight", kHaas, kDelay, 0.0f, [] (float l, float r) { return Expected { l, r }; } }),
    [] (const auto& info) { return std::string (info.param.name); });
// clang-format on

TEST (StereoTools, HaasDelaysOnlyTheRightChannel)
{
    auto s = neutral (kHaas);
    s.mainValues[kDelay] = 10.0f; // 480 samples at 48 kHz
    auto engine = makeFxEngine (kType, s);
    const auto out = renderFx (*engine, 2000, test::impulseSignal);
    EXPECT_FLOAT_EQ (out.left[0], 1.0f);
    // The right side must be exactly silent here: its impulse moves to sample 480 and leaves no
    // dry copy behind.
    EXPECT_EQ (out.right[0], 0.0f);
    EXPECT_NEAR (out.right[480], 1.0f, 1.0e-5f);
    // The sample just before must be empty too, which pins the delay to the exact sample.
    EXPECT_NEAR (out.right[479], 0.0f, 1.0e-5f);
}

TEST (StereoTools, DoublerWithoutDetuneIsAConstantDelay)
{
    auto s = neutral (kDoubler);
    s.mainValues[kDetune] = 0.0f;
    auto engine = makeFxEngine (kType, s);
    const auto input = test::noiseSignal (0.5f);
    std::vector<float> in (static_cast<std::size_t> (kSamples)), out (in.size());
    for (std::size_t n = 0; n < in.size(); ++n)
    {
        // Both channels get the left noise, so any difference between the outputs can come only
        // from the effect.
        float l = input (static_cast<int64_t> (n), 0), r = l;
        in[n] = l;
        engine->process (l, r);
        out[n] = l;
        ASSERT_FLOAT_EQ (l, r) << n; // same input, same delay on both channels
    }
    // Without detune the pitch ratio is 2^0 = 1, so the phase step is 0 and the phases stay
    // exactly where they began.
    EXPECT_EQ (engine->getPitchReadPhase (0), 0.0);
    EXPECT_EQ (engine->getPitchReadPhase (1), 0.0);

    // The output is the input a fixed number of samples late.
    std::size_t lag = 0;
    // The first nonzero output marks the lag. This relies on the first noise sample not being
    // zero, otherwise the lag would come out too long and the comparison below would fail.
    while (lag < out.size() && out[lag] == 0.0f)
        ++lag;
    // A lag under half the length leaves at least 2400 samples to compare, and one above 0 rules
    // out the input passing straight through.
    ASSERT_LT (lag, out.size() / 2);
    ASSERT_GT (lag, 0u);
    for (std::size_t n = lag; n < out.size(); ++n)
        ASSERT_NEAR (out[n], in[n - lag], 1.0e-5f) << "lag " << lag << " at " << n;
}

TEST (StereoTools, DoublerDetuneMovesThePhasesApart)
{
    auto s = neutral (kDoubler);
    s.mainValues[kDetune] = 30.0f;
    auto engine = makeFxEngine (kType, s);
    renderFx (*engine, 100, test::noiseSignal (0.5f));
    // Each sample moves phase 0 by (1 - 2^(-30/1200)) / 1680 and phase 1 by (1 - 2^(30/1200)) / 1680, wrapped.
    const double step0 = (1.0 - std::exp2 (-30.0 / 1200.0)) / 1680.0;
    const double step1 = (1.0 - std::exp2 (30.0 / 1200.0)) / 1680.0;
    // A shift down by 30 cents gives a positive step of about 1.02e-5, so phase 0 reaches about
    // 0.00102 after 100 samples.
    EXPECT_NEAR (engine->getPitchReadPhase (0), 100.0 * step0, 1.0e-7);
    // The upward shift steps the other way, about -1.04e-5 per sample. The phase drops below 0 at
    // once and wraps, hence the added 1.0 and a result of about 0.99896.
    EXPECT_NEAR (engine->getPitchReadPhase (1), 1.0 + 100.0 * step1, 1.0e-7);
}

TEST (StereoTools, MonoBassRemovesOnlyTheLowSide)
{
    // One frequency a decade below the 400 Hz BASS setting and one a decade above it, so both lie
    // well clear of the transition.
    for (const double hz : { 40.0, 4000.0 })
    {
        auto s = neutral (kMonoBass);
        s.mainValues[kBass] = 400.0f;
        auto engine = makeFxEngine (kType, s);
        const auto sine = test::sineSignal (0.5f, hz);
        // A pure side signal plus a low mid signal that must stay.
        const auto out =
            renderFx (*engine,
                      48000,
                      [&] (int64_t n, int c)
                      {
                          // The sine enters with opposite signs and so cancels in the mid, while
                          // the 60 Hz tone is equal on both channels and cancels in the side. Each
                          // can then be measured separately.
                          return (c == 0 ? 1.0f : -1.0f) * sine (n, c) +
                                 0.25f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 60.0 * n / 48000.0));
                      });
        std::vector<float> side (out.left.size());
        for (std::size_t n = 0; n < side.size(); ++n)
            side[n] = (out.left[n] - out.right[n]) / 2;
        // The second half skips the filter's settling. Its 24000 samples hold whole cycles of each
        // tone, 20 at 40 Hz and 30 at 60 Hz, so neighbouring tones do not disturb the reading.
        const double sideAmplitude = test::amplitudeAt (side, 24000, 48000, hz);
        std::vector<float> mid (out.left.size());
        for (std::size_t n = 0; n < mid.size(); ++n)
            mid[n] = (out.left[n] + out.right[n]) / 2;
        // The 60 Hz tone also lies below the BASS setting, yet it must keep its 0.25, since the
        // mode may take lows from the side but not from the mid.
        EXPECT_NEAR (test::amplitudeAt (mid, 24000, 48000, 60.0), 0.25, 1.0e-3) << hz;
        // The side enters at 0.5, so the limits mean at most 12 percent left at 40 Hz and at least
        // 90 percent kept at 4 kHz.
        if (hz < 100.0)
            EXPECT_LT (sideAmplitude, 0.06) << hz;
        else
            EXPECT_GT (sideAmplitude, 0.45) << hz;
    }
}

} // namespace
