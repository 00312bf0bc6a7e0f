// Vector Stereo (type 36): the quadrature spreader of "Stereo Spread" and the
// mid/side "Output Stage", measured through the slot engine.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/QuadratureSpreader.h"
#include "fx/algorithms/StereoOutputStageFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using namespace velmor;

// Exercises two stereo processors, both as bare objects and inside an engine built for type 36 in
// one of its two modes. The engine tests pass row and value pairs as settings, feed the signal in,
// and compare the output with the input or read the processor's state through the engine. A bare
// spreader is prepared, attached to a buffer the test owns and cleared before it processes; a bare
// output stage is prepared and then configured.
constexpr int kVectorStereo = 36;
constexpr int kSpreadMode = 0, kOutputMode = 1;
constexpr double kRate = 48000.0;
enum SpreadRow
{
    size = 0,
    amount = 1,
    motion = 2,
    startPhase = 3
};
enum OutputRow
{
    level = 0,
    width = 1,
    monoBass = 2,
    crossover = 3,
    lowCut = 4,
    cutEnable = 5
};

// At 48 kHz the fourth tap lies at about 188.95 ms x 48 + 1 = 9070.5 samples, inside the 10088
// floats asked for.
TEST (QuadratureSpreaderLayout, LineHoldsTheLongestTapAtEveryRate)
{
    EXPECT_EQ (QuadratureSpreader::floatsNeeded (48000.0), 10088u);
    for (const double fs : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
    {
        QuadratureSpreader s;
        s.prepare (fs);
        s.configure (100.0f, 100.0f, 1.0f, 0.0f);
        // 115 ms x 1.18^3 + 1 sample, read with the sample after it.
        EXPECT_NEAR (s.tapDelays[3], 115.0 * std::pow (1.18, 3.0) * fs * 0.001 + 1.0, 1e-6);
        // Reading between two samples also touches the one after the tap, hence the extra 1 and
        // the strict comparison.
        EXPECT_LT (s.tapDelays[3] + 1.0, static_cast<double> (QuadratureSpreader::floatsNeeded (fs))) << fs;
    }
}

// Equality is exact here: at amount zero not even a rounding error may reach the dry signal. The
// 20000 samples go well past the length of the line, so its wrap is covered too.
TEST (QuadratureSpreaderEngine, AmountZeroPassesTheInputWhileTheLineRuns)
{
    auto engine = test::makeFxEngine (kVectorStereo,
                                      test::makeEngineSetSettings (kVectorStereo, kSpreadMode, { { amount, 0.0f } }));
    const auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 20000; ++n)
    {
        const float l0 = noise (n, 0), r0 = noise (n, 1);
        float l = l0, r = r0;
        engine->process (l, r);
        ASSERT_EQ (l, l0) << n;
        ASSERT_EQ (r, r0) << n;
    }
    EXPECT_EQ (engine->getSpreader().bufferLength, 10088u);
    EXPECT_NE (engine->getSpreader().writeIndex, 0u) << "the line keeps running";
}

/** A mono input leaves as (x + s, x - s): the mid is the input, and the
    side appears only once the first tap (15 ms + SIZE) reaches the signal. */
TEST (QuadratureSpreaderEngine, MonoInputGainsAnOppositeSideFromTheDelayedSignal)
{
    auto engine = test::makeFxEngine (kVectorStereo,
                                      test::makeEngineSetSettings (kVectorStereo, kSpreadMode, { { amount, 100.0f } }));
    const auto noise = test::noiseSignal (0.5f);
    // 0.015 x 48000 = 720 samples. SIZE can move the first tap later but not earlier, so the
    // samples before 720 must show no side at all.
    const int firstTap = static_cast<int> (0.015 * kRate);
    double sideEnergy = 0.0;
    for (int n = 0; n < 24000; ++n)
    {
        const float x = noise (n, 0);
        float l = x, r = x;
        engine->process (l, r);
        ASSERT_NEAR (0.5f * (l + r), x, 1e-6f) << n;
        if (n < firstTap)
        {
            ASSERT_EQ (l, r) << "no side before the first tap, at " << n;
        }
        else
            sideEnergy += static_cast<double> (l - r) * (l - r);
    }
    // The mean covers the 23280 samples from the first tap on, so the start does not dilute it.
    // Since l - r is twice the side, 0.05 here means a side of 0.025 RMS.
    EXPECT_GT (std::sqrt (sideEnergy / (24000 - firstTap)), 0.05) << "the spreader widens a mono source";
}

/** The side is a function of the delayed mono signal only: two inputs with
    the same mono sum give the same side. */
TEST (QuadratureSpreaderModel, SideDependsOnlyOnTheMonoSum)
{
    QuadratureSpreader a, b;
    std::vector<float> lineA (QuadratureSpreader::floatsNeeded (kRate)), lineB (lineA.size());
    for (auto* s : { &a, &b })
        s->prepare (kRate);
    a.attach (lineA.data());
    b.attach (lineB.data());
    a.clear();
    b.clear();
    const auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 12000; ++n)
    {
        const float l = noise (n, 0), r = noise (n, 1);
        // b gets the mono sum of a's input on both channels, so 0.3 and 0.1 become 0.2 and 0.2.
        // What each spreader adds to its left input is its side, and the two additions must be
        // equal.
        float la = l, ra = r, lb = 0.5f * (l + r), rb = 0.5f * (l + r);
        a.processSample (la, ra);
        b.processSample (lb, rb);
        ASSERT_NEAR ((la - l) - (lb - 0.5f * (l + r)), 0.0f, 1e-6f) << n;
    }
}

TEST (QuadratureSpreaderModel, HoldWaitsForSignalAndTypeThirtySixAlwaysTurns)
{
    QuadratureSpreader s;
    std::vector<float> line (QuadratureSpreader::floatsNeeded (kRate));
    s.prepare (kRate);
    s.attach (line.data());
    s.clear();
    s.holdUntilSignal = true;
    for (int n = 0; n < 100; ++n)
    {
        float l = 0.0f, r = 0.0f;
        s.processSample (l, r);
    }
    EXPECT_EQ (s.phase, 0.0);
    // A signal in one channel is enough to release the hold, and the phase must move within that
    // same call.
    float l = 0.1f, r = 0.0f;
    s.processSample (l, r);
    EXPECT_GT (s.phase, 0.0);

    auto engine = test::makeFxEngine (kVectorStereo, test::makeEngineSetSettings (kVectorStereo, kSpreadMode));
    test::renderFx (*engine, 100, test::silenceSignal);
    EXPECT_GT (engine->getSpreader().phase, 0.0) << "type 36 never holds the rotation";
}

// The expected side factor is the width as a fraction times the scale, with the scale held to at
// most 4 and a non-finite one taken as 1. So 200 percent with a scale of 9 gives 2 x 4 = 8, and
// 150 percent with NaN gives 1.5.
struct WidthCase
{
    const char* name;
    float widthPercent;
    float widthScale;
    float sideFactor;
};

class OutputStageWidth : public ::testing::TestWithParam<WidthCase>
{
};

TEST_P (OutputStageWidth, ScalesTheSideAroundAnUnchangedMid)
{
    const auto& c = GetParam();
    auto s = test::makeEngineSetSettings (kVectorStereo, kOutputMode, { { level, 0.0f }, { width, c.widthPercent } });
    s.widthScale = c.widthScale;
    auto engine = test::makeFxEngine (kVectorStereo, s);
    const auto noise = test::noiseSignal (0.25f);
    for (int n = 0; n < 4000; ++n)
    {
        const float l0 = noise (n, 0), r0 = noise (n, 1);
        float l = l0, r = r0;
        engine->process (l, r);
        const float mid = 0.5f * (l0 + r0), side = 0.5f * (l0 - r0);
        ASSERT_NEAR (0.5f * (l + r), mid, 1e-5f) << c.name << " at " << n;
        ASSERT_NEAR (0.5f * (l - r), c.sideFactor * side, 1e-5f) << c.name << " at " << n;
        // With no side left the channels must match exactly; the tolerance above would let a small
        // residue through.
        if (c.sideFactor == 0.0f)
        {
            ASSERT_EQ (l, r) << c.name << " at " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    OutputStageWidth,
    ::testing::Values (WidthCase{ "WidthZero", 0.0f, 1.0f, 0.0f },
                       WidthCase{ "ScaleZero", 100.0f, 0.0f, 0.0f },
                       WidthCase{ "Unity", 100.0f, 1.0f, 1.0f },
                       WidthCase{ "WidestTimesFour", 200.0f, 4.0f, 8.0f },
                       WidthCase{ "ScaleAboveFourIsFour", 200.0f, 9.0f, 8.0f },
                       WidthCase{ "NonFiniteScaleIsOne", 150.0f, std::numeric_limits<float>::quiet_NaN(), 1.5f }),
    [] (const auto& info) { return std::string (info.param.name); });

// -20 dB is a gain of 0.1, and it must already apply to the first sample. The two inputs differ,
// so the default width must also leave the side unchanged.
TEST (OutputStage, LevelScalesBothChannels)
{
    auto engine = test::makeFxEngine (kVectorStereo,
                                      test::makeEngineSetSettings (kVectorStereo, kOutputMode, { { level, -20.0f } }));
    float l = 0.5f, r = -0.25f;
    engine->process (l, r);
    EXPECT_NEAR (l, 0.05f, 1e-5f);
    EXPECT_NEAR (r, -0.025f, 1e-5f);
}

/** Mono bass: the side's fourth-order high-pass at CROSSOVER takes the side
    away far below it and leaves it far above it. */
TEST (OutputStage, MonoBassRemovesTheSideBelowTheCrossover)
{
    const auto sideAt = [] (double hz, float switchValue)
    {
        auto engine = test::makeFxEngine (
            kVectorStereo,
            test::makeEngineSetSettings (
                kVectorStereo, kOutputMode, { { level, 0.0f }, { monoBass, switchValue }, { crossover, 500.0f } }));
        const auto out = test::renderFx (*engine,
                                         24000,
                                         [hz] (int64_t n, int channel)
                                         {
                                             const float v =
                                                 0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz *
                                                                                      static_cast<double> (n) / kRate));
                                             return channel == 0 ? v : -v;
                                         });
        std::vector<float> side (out.left.size());
        for (std::size_t i = 0; i < side.size(); ++i)
            side[i] = 0.5f * (out.left[i] - out.right[i]);
        // The first 12000 samples are left out while the filters settle. The rest is divided by
        // the RMS of a 0.5 sine, so 1 means the side came through untouched.
        return test::rms (side, 12000, 24000) / (0.5 / std::sqrt (2.0));
    };
    EXPECT_LT (sideAt (50.0, 1.0f), 0.01) << "two octaves under: about -80 dB";
    EXPECT_NEAR (sideAt (8000.0, 1.0f), 1.0, 0.01);
    EXPECT_NEAR (sideAt (50.0, 0.0f), 1.0, 1e-3) << "mono bass off";
    EXPECT_NEAR (sideAt (50.0, 0.5f), sideAt (50.0, 1.0f), 1e-9) << "a switch at exactly 0.5 is on";
}

TEST (OutputStage, LowCutTakesBothChannelsAndStopsAtTheTopOfTheRange)
{
    StereoOutputStageFx stage;
    stage.prepare (kRate);
    // Rows that are not set stay 0, which leaves mono bass off. Width has to be given, since 0
    // would fold the output to mono.
    std::array<float, 32> v{};
    v[StereoOutputStageFx::width] = 100.0f;
    v[StereoOutputStageFx::crossover] = 100.0f;
    v[StereoOutputStageFx::lowCut] = 22000.0f;
    v[StereoOutputStageFx::cutEnable] = 0.5f;
    stage.configure (v);
    // The 22000 Hz asked for exceeds 0.45 x 48000 = 21600 Hz, so the coefficients must equal those
    // of a high-pass designed at 21600 Hz.
    FxStereoBiquadSection top;
    top.designButterworth (kRate, static_cast<float> (0.45 * kRate), true);
    EXPECT_EQ (stage.sections[0].b0, top.b0);
    EXPECT_EQ (stage.sections[1].a1, top.a1);
    EXPECT_TRUE (stage.cutOn);

    // A DC input leaves the enabled low cut as silence on both channels.
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 48000; ++n)
    {
        // processSample overwrites its arguments, so the input is loaded again on each pass. The
        // unequal levels have both a mid (0.375) and a side (0.125), and both must vanish.
        l = 0.5f;
        r = 0.25f;
        stage.processSample (l, r);
    }
    EXPECT_NEAR (l, 0.0f, 1e-6f);
    EXPECT_NEAR (r, 0.0f, 1e-6f);
}

// One rendered sample is enough: the scale from the settings must be in place from the first
// sample on, not after a full interval.
TEST (OutputStage, WidthScaleComesFromTheSettingsEverySixteenSamples)
{
    auto s = test::makeEngineSetSettings (kVectorStereo, kOutputMode);
    s.widthScale = 2.5f;
    auto engine = test::makeFxEngine (kVectorStereo, s);
    test::renderFx (*engine, 1, test::silenceSignal);
    EXPECT_FLOAT_EQ (engine->getOutputStage().widthScale, 2.5f);
}

} // namespace
