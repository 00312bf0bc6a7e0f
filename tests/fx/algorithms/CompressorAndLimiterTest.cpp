/*
 * Measures the compressor and the lookahead limiter of the slot engine from outside, through their
 * output samples and their reduction meter. A test writes control values into the main values by
 * index, builds an engine from those settings and drives it with a signal, either through renderFx
 * or frame by frame through process. Renders on one engine carry on from the state the last one
 * left, which the release tests depend on: a loud render first, then a quiet one, then the meter.
 * Expected figures are worked out from the level over the threshold, the ratio or the release
 * time.
 */
#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kCompressor = 28;
constexpr int kLimiter = 29;

namespace compressor
{
// Positions in mainValues. The limiter block below uses the same low positions for other controls,
// so position 1 is the ratio here and the ceiling there; the namespaces keep the two apart.
constexpr int threshold = 0, ratio = 1, attack = 2, release = 3, knee = 4;
// The order is the mode number given to makeFxSettings, so moving an entry makes the tests run
// another mode.
enum Mode
{
    peak,
    rms,
    peakAutoRelease,
    rmsAutoRelease
};
} // namespace compressor

namespace limiter
{
constexpr int threshold = 0, ceiling = 1, release = 2;
enum Mode
{
    samplePeak,
    interSamplePeak
};
} // namespace limiter

// Amplitude scale, 20 dB per factor of ten: 0 dB gives 1, -6 dB gives 0.501 and -20 dB gives 0.1.
float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

struct KneeCase
{
    // All but the ratio are in dB. over is the level minus the threshold, negative below it; knee
    // is the full width, half of it on either side of the threshold; expected is a positive
    // reduction.
    float over, knee, ratio, expected;
};

class CompressorKnee : public ::testing::TestWithParam<KneeCase>
{
};

TEST_P (CompressorKnee, ReductionAtALevelOverTheThreshold)
{
    const auto& c = GetParam();
    // Ratio 4 takes off 1 - 1/4 = 0.75 of the overshoot, so 3 dB over gives 2.25. Inside a 6 dB
    // knee it is 0.75 (over + 3)^2 / 12: 0.5625 at the threshold, and 2.25 again at 3 dB, so the
    // branches meet without a step.
    EXPECT_NEAR (FxSlotEngine::compressorReductionDb (c.over, c.knee, c.ratio), c.expected, 1.0e-5f)
        << "over " << c.over << " knee " << c.knee << " ratio " << c.ratio;
}

// Both knee bounds belong to the hard branch; inside, the parabola.
INSTANTIATE_TEST_SUITE_P (Cases,
                          CompressorKnee,
                          ::testing::Values (KneeCase{ 3.0f, 6.0f, 4.0f, 2.25f },
                                             KneeCase{ -3.0f, 6.0f, 4.0f, 0.0f },
                                             KneeCase{ 0.0f, 6.0f, 4.0f, 0.5625f },
                                             KneeCase{ 2.9f, 6.0f, 4.0f, 0.75f * 5.9f * 5.9f / 12.0f },
                                             KneeCase{ -2.9f, 6.0f, 4.0f, 0.75f * 0.1f * 0.1f / 12.0f },
                                             KneeCase{ 5.0f, 0.0f, 4.0f, 3.75f },
                                             KneeCase{ -1.0f, 0.0f, 4.0f, 0.0f },
                                             KneeCase{ 10.0f, 6.0f, 1.0f, 0.0f }));

struct DetectorCase
{
    const char* name;
    int mode;
    float attackMs, releaseMs;
    // Positive dB: the meter is compared with it directly, the output level with its negative.
    float expectedReductionDb;
};

class CompressorDetectors : public ::testing::TestWithParam<DetectorCase>
{
};

// A 1 kHz sine at -10 dBFS, threshold -30 dB, ratio 4, hard knee. With a
// fast attack and a slow release the peak detector holds the crests (-10 dB);
// with equal times the RMS detector settles on the mean square (3 dB less).
TEST_P (CompressorDetectors, SettledReductionOfASine)
{
    const auto& c = GetParam();
    auto s = makeFxSettings (kCompressor, c.mode);
    s.mainValues[compressor::threshold] = -30.0f;
    s.mainValues[compressor::ratio] = 4.0f;
    // Without a knee the reduction is simply 0.75 times the overshoot: crests at -10 dB are 20 dB
    // over and lose 15 dB, the mean square is 16.99 dB over and loses 12.74 dB.
    s.mainValues[compressor::knee] = 0.0f;
    s.mainValues[compressor::attack] = c.attackMs;
    s.mainValues[compressor::release] = c.releaseMs;
    auto engine = makeFxEngine (kCompressor, s);
    const float amplitude = fromDb (-10.0f);
    const auto in = test::sineSignal (amplitude, 1000.0);
    const auto out = renderFx (*engine, kRate, in);
    EXPECT_NEAR (engine->getReductionMeter(), c.expectedReductionDb, 0.3f) << c.name;
    // Takes the second half second only, after the detector has settled. The factor sqrt(2) turns
    // the RMS of a sine into its amplitude, and the division by the input amplitude makes 0 dB
    // mean unchanged.
    const double outDb = 20.0 * std::log10 (test::rms (out.left, kRate / 2, kRate) * std::sqrt (2.0) / amplitude);
    EXPECT_NEAR (outDb, -c.expectedReductionDb, 0.3) << c.name;
}

// GoogleTest wants parameter names that are unique and free of spaces, so the readable names go
// through caseName before they become test names.
INSTANTIATE_TEST_SUITE_P (
    Modes,
    CompressorDetectors,
    ::testing::Values (DetectorCase{ "peak", compressor::peak, 0.1f, 2000.0f, 15.0f },
                       DetectorCase{ "rms", compressor::rms, 200.0f, 200.0f, 0.75f * (20.0f - 3.0103f) },
                       DetectorCase{ "peak auto release", compressor::peakAutoRelease, 0.1f, 2000.0f, 15.0f }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (CompressorExtended, RatioOneLeavesTheSignal)
{
    auto s = makeFxSettings (kCompressor);
    // Far below the noise, so it is the ratio and not a quiet signal that keeps the gain at one:
    // the slope 1 - 1/1 is 0 at any overshoot.
    s.mainValues[compressor::threshold] = -60.0f;
    s.mainValues[compressor::ratio] = 1.0f;
    auto engine = makeFxEngine (kCompressor, s);
    const auto noise = test::noiseSignal (0.9f);
    for (int n = 0; n < 4800; ++n)
    {
        // process overwrites its arguments, so the input is kept for the comparison. The match is
        // exact, which a gain even slightly off one would break.
        const float inL = noise (n, 0), inR = noise (n, 1);
        float l = inL, r = inR;
        engine->process (l, r);
        ASSERT_EQ (l, inL) << n;
        ASSERT_EQ (r, inR) << n;
    }
    EXPECT_EQ (engine->getReductionMeter(), 0.0f);
}

TEST (CompressorExtended, TheDetectorHighPassKeepsDirectCurrentOutOfTheSidechainOnly)
{
    auto s = makeFxSettings (kCompressor);
    s.mainValues[compressor::threshold] = -30.0f;
    auto engine = makeFxEngine (kCompressor, s);
    // A constant 0.5 is -6 dB, 24 dB over the threshold, so a detector that saw it would show a
    // large reduction. The last sample is checked because the step at the start takes time to
    // leave the high-pass.
    const auto out = renderFx (*engine, kRate, [] (int64_t, int) { return 0.5f; });
    EXPECT_NEAR (out.left.back(), 0.5f, 1.0e-3f) << "the audio path keeps its DC";
    EXPECT_LT (engine->getReductionMeter(), 0.01f);
}

TEST (CompressorExtended, AutoReleaseRecoversMoreSlowlyAfterALoudPassage)
{
    // One second loud, then quiet: a release time later the auto release mode
    // still holds more reduction than the plain one.
    const auto reductionAfter = [] (int mode)
    {
        auto s = makeFxSettings (kCompressor, mode);
        s.mainValues[compressor::threshold] = -40.0f;
        s.mainValues[compressor::release] = 100.0f;
        auto engine = makeFxEngine (kCompressor, s);
        renderFx (*engine, kRate, test::sineSignal (0.7f, 500.0));
        // 4800 samples are 100 ms, one release time. The quiet sine at -34 dB is still 6 dB over
        // the threshold, so the reduction falls towards a small value and not to 0; both modes
        // share that floor.
        renderFx (*engine, kRate / 10, test::sineSignal (0.02f, 500.0));
        return engine->getReductionMeter();
    };
    EXPECT_GT (reductionAfter (compressor::peakAutoRelease), reductionAfter (compressor::peak) + 1.0f);
}

// ---- Lookahead Limiter -------------------------------------------------------

FxEngineSettings limiterSettings (int mode, float thresholdDb, float ceilingDb)
{
    // The release stays as makeFxSettings leaves it; a test that depends on it sets it afterwards.
    auto s = makeFxSettings (kLimiter, mode);
    s.mainValues[limiter::threshold] = thresholdDb;
    s.mainValues[limiter::ceiling] = ceilingDb;
    return s;
}

struct LimiterCase
{
    const char* name;
    int mode;
    // Called with the sample index and the channel, like the lambdas passed to renderFx.
    test::SignalFunction signal;
};

class LimiterBound : public ::testing::TestWithParam<LimiterCase>
{
};

TEST_P (LimiterBound, OutputNeverPassesTheCeiling)
{
    const auto& c = GetParam();
    // The threshold stays at -36 dB while the ceiling moves, so the bound must follow the ceiling
    // alone. The noise of 500 lies 54 dB above full scale and 90 dB above the threshold.
    for (const float ceilingDb : { -12.0f, -6.0f, -0.3f, 0.0f })
    {
        auto engine = makeFxEngine (kLimiter, limiterSettings (c.mode, -36.0f, ceilingDb));
        const float ceiling = fromDb (ceilingDb);
        const auto out = renderFx (*engine, kRate / 2, c.signal);
        float peak = 0.0f;
        for (std::size_t n = 0; n < out.left.size(); ++n)
        {
            // No tolerance: a rounding error that lifts one sample over the ceiling fails the
            // test.
            ASSERT_LE (std::fabs (out.left[n]), ceiling) << c.name << " at " << n;
            ASSERT_LE (std::fabs (out.right[n]), ceiling) << c.name << " at " << n;
            peak = std::max ({ peak, std::fabs (out.left[n]), std::fabs (out.right[n]) });
        }
        // Sample peaks reach the ceiling; a peak found between the samples
        // keeps the samples themselves lower.
        EXPECT_GT (peak, (c.mode == limiter::samplePeak ? 0.99f : 0.5f) * ceiling)
            << c.name << ": the limiter reaches its ceiling";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Signals,
    LimiterBound,
    ::testing::Values (LimiterCase{ "impulse", limiter::samplePeak, test::impulseSignal },
                       LimiterCase{ "impulse inter-sample", limiter::interSamplePeak, test::impulseSignal },
                       LimiterCase{ "loud noise", limiter::samplePeak, test::noiseSignal (500.0f) },
                       LimiterCase{ "loud noise inter-sample", limiter::interSamplePeak, test::noiseSignal (500.0f) },
                       LimiterCase{ "sine", limiter::interSamplePeak, test::sineSignal (0.9f, 11000.0) }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (LookaheadLimiter, AFullScaleImpulseComesOutAtTheCeilingOneLookaheadLater)
{
    auto engine = makeFxEngine (kLimiter, limiterSettings (limiter::samplePeak, -24.0f, -6.0f));
    const auto out = renderFx (*engine, 1000, test::impulseSignal);
    // The audio is delayed by the lookahead, so the impulse from sample 0 appears at this index.
    // Before and after it the limiter scales zeros, which must stay exactly 0.
    const auto lookahead = static_cast<std::size_t> (engine->getLimiterLookahead());
    EXPECT_FLOAT_EQ (out.left[lookahead], fromDb (-6.0f));
    for (std::size_t n = 0; n < out.left.size(); ++n)
        if (n != lookahead)
            ASSERT_EQ (out.left[n], 0.0f) << n;
}

struct RateCase
{
    double rate;
    // Five milliseconds in whole samples: 48000 gives 240, and 44100 gives 220.5, which becomes
    // 221.
    int lookahead;
};

class LimiterLatency : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (LimiterLatency, SilentForTheLookaheadAfterReset)
{
    const auto& c = GetParam();
    auto engine = makeFxEngine (kLimiter, makeFxSettings (kLimiter), c.rate);
    EXPECT_EQ (engine->getLimiterLookahead(), c.lookahead);
    // The first pass sees a new engine, the second one that has just been reset while its delay
    // still held noise. If reset left the delay filled, that noise would come out within the
    // lookahead.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto out = renderFx (*engine, c.lookahead + 64, test::noiseSignal (0.5f));
        for (int n = 0; n < c.lookahead; ++n)
            ASSERT_EQ (out.left[static_cast<std::size_t> (n)], 0.0f) << c.rate << " at " << n;
        EXPECT_NE (out.left[static_cast<std::size_t> (c.lookahead)], 0.0f) << c.rate;
        engine->reset(); // and again after a reset
    }
}

INSTANTIATE_TEST_SUITE_P (Rates,
                          LimiterLatency,
                          ::testing::Values (RateCase{ 48000.0, 240 },
                                             RateCase{ 44100.0, 221 },
                                             RateCase{ 96000.0, 480 },
                                             RateCase{ 8000.0, 40 }));

TEST (LookaheadLimiter, GainRecoversWithTheReleaseAfterThePeakLeavesTheWindow)
{
    auto s = limiterSettings (limiter::samplePeak, -12.0f, 0.0f);
    s.mainValues[limiter::release] = 100.0f;
    auto engine = makeFxEngine (kLimiter, s);
    renderFx (*engine, 1, [] (int64_t, int) { return 1.0f; }); // one peak: 12 dB over
    const int lookahead = engine->getLimiterLookahead();
    // Silence for the length of the lookahead keeps the single peak just inside the window, so the
    // release has not begun when the meter is read.
    renderFx (*engine, lookahead, test::silenceSignal);
    EXPECT_NEAR (engine->getReductionMeter(), 12.0f, 0.01f) << "held while the peak is in the window";
    renderFx (*engine, kRate / 10, test::silenceSignal); // one release time later
    // The gain recovers exponentially towards 1 on a linear scale, not in dB. It starts at 0.251,
    // so 0.749 is missing; after one release time 0.749 x 0.368 = 0.275 is missing, the gain is
    // 0.725 and the reduction about 2.8 dB.
    const float expected = -20.0f * std::log10 (1.0f - (1.0f - fromDb (-12.0f)) * std::exp (-1.0f));
    EXPECT_NEAR (engine->getReductionMeter(), expected, 0.1f);
}

TEST (LookaheadLimiter, InterSamplePeaksLowerTheGainForAHighSine)
{
    // A sine at a quarter of the rate, sampled 45 degrees off its crests: the
    // samples read 0.707 of its peak, the cubic between them 0.884. Driven
    // 12 dB the limiter takes about 3 dB and 4.9 dB off.
    const auto reduction = [] (int mode)
    {
        auto engine = makeFxEngine (kLimiter, limiterSettings (mode, -12.0f, 0.0f));
        renderFx (*engine,
                  kRate / 10,
                  [] (int64_t n, int)
                  {
                      // The phase moves 90 degrees per sample from 45, so the samples run +, +, -,
                      // - at 0.354 and none falls on a crest.
                      return 0.5f * static_cast<float> (std::sin (0.5 * std::numbers::pi * static_cast<double> (n) +
                                                                  0.25 * std::numbers::pi));
                  });
        return engine->getReductionMeter();
    };
    // 0.5 raised by 12 dB is 1.99, or 5.98 dB over the ceiling. Samples at 0.707 of that leave
    // 2.97 dB to take off. Halfway between two equal samples a cubic weighs the four neighbours
    // -1, 9, 9, -1 sixteenths, which for the signs -, +, +, - gives 20/16 = 1.25 and so 4.91 dB.
    const float drivenDb = 20.0f * std::log10 (0.5f * fromDb (12.0f));
    EXPECT_NEAR (reduction (limiter::samplePeak), drivenDb + 20.0f * std::log10 (0.70710677f), 0.05f);
    EXPECT_NEAR (reduction (limiter::interSamplePeak), drivenDb + 20.0f * std::log10 (1.25f * 0.70710677f), 0.05f);
}

} // namespace
