/*
 * Checks the phaser and the flanger through the slot engine: settings are filled in, an engine is
 * made from them and noise, sines or impulses are run through it. The phaser tests mostly read the
 * all-pass coefficients back and convert them to frequencies, and also measure a notch in the
 * output. The flanger tests use impulses, whose echoes show delay and sign of a tap directly, and
 * compare the LFO phase with the expected one.
 */
#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

constexpr int kPhaser = 24, kFlanger = 25;
constexpr double kFs = 48000.0;
// Indexed by the phaser mode: mode 0 has two stages, mode 4 has sixteen.
constexpr std::array<int, 5> kStageCounts{ 2, 4, 8, 12, 16 };

namespace phaserControl
{
// These index the main values, while the constants on the next line index the detail values. The
// same number can thus mean different controls: detail value 0 is the spread, main value 0 the
// rate.
constexpr int depth = 1, centre = 2, feedback = 3;
constexpr int spread = 0, envelopeDepth = 4, depthMotion = 5;
} // namespace phaserControl
namespace flangerControl
{
constexpr int rate = 0, depth = 1, delay = 2, feedback = 3;
// Detail value indices again, so `secondDepth` and `feedback` share the number 3 without clashing.
constexpr int secondDepth = 3, tzInvert = 5;
} // namespace flangerControl
constexpr int kClassic = 0, kThroughZero = 1, kNegative = 2;

/** The frequency of a first-order all-pass coefficient a = (t - 1) / (t + 1), t = tan (pi f / fs). */
double stageHz (float a)
{
    // Solves the coefficient formula for t = (1 + a) / (1 - a), then for f. A coefficient of 0
    // gives t = 1, an angle of pi / 4 and so a quarter of the rate, 12000 Hz.
    return std::atan ((1.0 + a) / (1.0 - a)) * kFs / std::numbers::pi;
}

struct SpreadCase
{
    int mode;
    float spread;
};

class PhaserRestingStages : public ::testing::TestWithParam<SpreadCase>
{
};

// Without sweep and envelope every stage sits at its own spread around CENTER
// from the first sample on.
TEST_P (PhaserRestingStages, SitAtTheirSpreadAroundCentre)
{
    const auto& c = GetParam();
    auto s = makeFxSettings (kPhaser, c.mode);
    s.mainValues[phaserControl::depth] = 0.0f;
    s.mainValues[phaserControl::centre] = 900.0f;
    s.detailValues[phaserControl::envelopeDepth] = 0.0f;
    s.detailValues[phaserControl::spread] = c.spread;
    auto engine = makeFxEngine (kPhaser, s);
    const int stages = kStageCounts[static_cast<std::size_t> (c.mode)];
    // Looks again after each 16 samples, so a stage that started in the right place but drifted
    // would be found.
    for (int block = 0; block < 3; ++block)
    {
        renderFx (*engine, 16, test::noiseSignal (0.5f));
        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < stages; ++j)
            {
                // Runs from -0.5 at the first stage to +0.5 at the last, which makes the spread a
                // width in octaves. With 16 stages and a spread of 3, the first sits at 900 *
                // 2^-1.5 = 318 Hz and the last at 900 * 2^1.5 = 2546 Hz.
                const double position = static_cast<double> (j) / (stages - 1) - 0.5;
                EXPECT_NEAR (
                    stageHz (engine->getPhaserCoefficient (ch, j)), 900.0 * std::exp2 (position * c.spread), 0.05)
                    << "stage " << j << " of " << stages;
            }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          PhaserRestingStages,
                          ::testing::Values (SpreadCase{ 0, 0.0f },
                                             SpreadCase{ 2, 0.0f },
                                             SpreadCase{ 4, 0.0f },
                                             SpreadCase{ 0, 0.65f },
                                             SpreadCase{ 3, 1.5f },
                                             SpreadCase{ 4, 3.0f }));

struct BoundCase
{
    float centre;
    float depth;
    float envelopeDepth;
};

class PhaserStageBounds : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P (PhaserStageBounds, StagesStayWithinTwentyHzAndFortyPercentOfTheRate)
{
    const auto& c = GetParam();
    auto s = makeFxSettings (kPhaser, 4);
    s.mainValues[phaserControl::centre] = c.centre;
    s.mainValues[phaserControl::depth] = c.depth;
    s.mainValues[0] = 8.0f; // RATE: many sweeps in a second
    s.detailValues[phaserControl::spread] = 3.0f;
    s.detailValues[phaserControl::envelopeDepth] = c.envelopeDepth;
    s.detailValues[phaserControl::depthMotion] = 100.0f;
    auto engine = makeFxEngine (kPhaser, s);
    // Noise far above full scale, to drive the envelope follower hard.
    const auto loud = test::noiseSignal (4.0f);
    // Start values outside the possible results, so the first reading replaces both.
    double lowest = 1.0e9, highest = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        float l = loud (n, 0), r = loud (n, 1);
        // Processed one sample at a time, because the coefficients have to be read after each
        // sample to catch the extremes of the sweep.
        engine->process (l, r);
        for (int ch = 0; ch < 2; ++ch)
            for (const int j : { 0, 15 })
            {
                const double hz = stageHz (engine->getPhaserCoefficient (ch, j));
                lowest = std::min (lowest, hz);
                highest = std::max (highest, hz);
            }
    }
    EXPECT_GE (lowest, 20.0 - 0.01);
    // 0.4 * 48000 = 19200 Hz. The small margins here and above allow for rounding in the
    // coefficient and its conversion back to a frequency.
    EXPECT_LE (highest, 0.4 * kFs + 1.0);
    // The bounds are reached, so the test really pushes against them.
    EXPECT_TRUE (lowest < 20.5 || highest > 0.4 * kFs - 10.0) << lowest << " " << highest;
}

// The first case pushes upwards: a spread of 3 octaves around 10000 Hz alone would put the last
// stage at 28284 Hz. The second pushes downwards, with the first stage at 14 Hz before any sweep.
// The third has no envelope and depends on the sweep.
INSTANTIATE_TEST_SUITE_P (Cases,
                          PhaserStageBounds,
                          ::testing::Values (BoundCase{ 10000.0f, 100.0f, 100.0f },
                                             BoundCase{ 40.0f, 100.0f, -100.0f },
                                             BoundCase{ 900.0f, 100.0f, 0.0f }));

TEST (PhaserExtended, WithoutFeedbackItIsHalfDryHalfAllPass)
{
    // An all-pass chain keeps the energy: a steady sine comes out at the dry
    // level where the chain's phase is 0 and cancels where it is 180 degrees.
    auto s = makeFxSettings (kPhaser, 0);
    // Sweep, feedback and spread are all off, so both stages rest on the default centre and the
    // response can be worked out by hand.
    s.mainValues[phaserControl::depth] = 0.0f;
    s.mainValues[phaserControl::feedback] = 0.0f;
    s.detailValues[phaserControl::spread] = 0.0f;
    auto engine = makeFxEngine (kPhaser, s);
    // Two stages at 900 Hz turn a 900 Hz sine by 180 degrees: a notch.
    const auto notch = renderFx (*engine, 48000, test::sineSignal (0.5f, 900.0));
    EXPECT_LT (test::amplitudeAt (notch.left, 24000, 48000, 900.0), 0.005);
    // A new engine, so that nothing of the first sine is left in the stages.
    engine = makeFxEngine (kPhaser, s);
    const auto low = renderFx (*engine, 48000, test::sineSignal (0.5f, 20.0));
    EXPECT_NEAR (test::amplitudeAt (low.left, 24000, 48000, 20.0), 0.5, 0.01);
}

FxEngineSettings flangerSettings (int mode, int engineIndex = 0)
{
    auto s = makeFxSettings (kFlanger, mode);
    // Selects one of the flanger engines; 0, the default, is the standard one.
    s.flangerEngine = engineIndex;
    return s;
}

class ThroughZeroCancellation : public ::testing::TestWithParam<int>
{
};

// At DEPTH 0 the swept tap and the reference are both 10 ms late; inverted,
// they cancel sample for sample, feedback and all.
TEST_P (ThroughZeroCancellation, InvertedTapCancelsTheReference)
{
    auto s = flangerSettings (kThroughZero, GetParam());
    s.mainValues[flangerControl::depth] = 0.0f;
    s.detailValues[flangerControl::tzInvert] = 1.0f;
    auto engine = makeFxEngine (kFlanger, s);
    const auto out = renderFx (*engine, 24000, test::noiseSignal (0.8f));
    for (std::size_t n = 0; n < out.left.size(); ++n)
        ASSERT_TRUE (out.left[n] == 0.0f && out.right[n] == 0.0f) << n;

    // The same settings without the inversion have to produce sound. Otherwise an engine that
    // outputs nothing would pass the test above.
    s.detailValues[flangerControl::tzInvert] = 0.0f;
    engine = makeFxEngine (kFlanger, s);
    const auto doubled = renderFx (*engine, 1000, test::impulseSignal);
    EXPECT_FLOAT_EQ (doubled.left[480], 1.0f); // both taps at 10 ms add up
}

INSTANTIATE_TEST_SUITE_P (Engines, ThroughZeroCancellation, ::testing::Values (0, 1, 2));

TEST (FlangerExtended, ClassicNeverReadsCloserThanATenthOfAMillisecond)
{
    auto s = flangerSettings (kClassic);
    s.mainValues[flangerControl::delay] = 0.1f;
    // With the delay at its shortest and a deep sweep, the swept tap would be pulled below the
    // limit.
    s.mainValues[flangerControl::depth] = 8.0f;
    s.mainValues[flangerControl::feedback] = 0.0f;
    s.mainValues[flangerControl::rate] = 3.0f;
    auto engine = makeFxEngine (kFlanger, s);
    // 25 ms apart, forty impulses fall on different points of the sweep, and each echo is over
    // before the next impulse.
    constexpr int kPeriod = 1200;
    const auto out = renderFx (*engine, 48000, [] (int64_t n, int) { return n % kPeriod == 0 ? 1.0f : 0.0f; });
    int clampedImpulses = 0;
    for (std::size_t start = 0; start + kPeriod <= out.left.size(); start += kPeriod)
    {
        // 0.1 ms is 4.8 samples: the first three samples after the impulse hold nothing of it.
        EXPECT_NEAR (out.left[start], 0.5f, 1.0e-6f) << start;
        for (std::size_t n = start + 1; n < start + 4; ++n)
            ASSERT_EQ (out.left[n], 0.0f) << n;
        // A tap held at 4.8 samples falls between offsets 4 and 5, so interpolation leaves a trace
        // at offset 5.
        clampedImpulses += out.left[start + 5] != 0.0f ? 1 : 0;
    }
    EXPECT_GT (clampedImpulses, 0); // the sweep reaches the clamp
}

TEST (FlangerExtended, NegativeInvertsTheSweptTap)
{
    // Both modes run with the same settings, so the sign of the echo is all that may differ.
    for (const int mode : { kClassic, kNegative })
    {
        auto s = flangerSettings (mode);
        s.mainValues[flangerControl::depth] = 0.0f;
        s.mainValues[flangerControl::feedback] = 0.0f;
        s.detailValues[flangerControl::secondDepth] = 0.0f;
        auto engine = makeFxEngine (kFlanger, s);
        const auto out = renderFx (*engine, 200, test::impulseSignal);
        EXPECT_NEAR (out.left[96], mode == kNegative ? -0.5f : 0.5f, 1.0e-6f) << mode; // 2 ms
    }
}

struct TempoCase
{
    const char* name;
    int engine;
    int mode;
    bool sync;
    double factor; ///< of the rate the LFO runs at
};

class FlangerTempo : public ::testing::TestWithParam<TempoCase>
{
};

TEST_P (FlangerTempo, LfoRunsAtTheRateTimesTheTempoFactor)
{
    const auto& c = GetParam();
    auto s = flangerSettings (c.mode, c.engine);
    s.mainValues[flangerControl::rate] = 0.2f;
    s.tempoBpm = 240.0;
    s.tempoSync = c.sync;
    s.divisionIndex = 6;
    auto engine = makeFxEngine (kFlanger, s);
    constexpr int kSamples = 10000;
    renderFx (*engine, kSamples, test::noiseSignal (0.3f));
    const double rate = engine->getMainValue (flangerControl::rate); // the synced rate with sync on
    // At rate 0.2 and factor 2, 10000 samples make 10000 * 2 * 0.2 / 48000 = 0.0833 of a cycle; at
    // factor 1 half of that. The remainder after whole cycles is kept because the phase wraps at
    // 1.
    const double expected = std::fmod (kSamples * c.factor * rate / kFs, 1.0);
    EXPECT_NEAR (engine->getFlangerLfoPhase(), expected, 1.0e-9) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          FlangerTempo,
                          ::testing::Values (TempoCase{ "TempoRelativeRunsTwiceAsFast", 2, kClassic, false, 2.0 },
                                             TempoCase{ "TempoRelativeNegative", 2, kNegative, false, 2.0 },
                                             TempoCase{ "TempoRelativeSyncedKeepsTheRate", 2, kClassic, true, 1.0 },
                                             TempoCase{
                                                 "TempoRelativeThroughZeroKeepsTheRate", 2, kThroughZero, false, 1.0 },
                                             TempoCase{ "LumenKeepsTheRate", 1, kClassic, false, 1.0 },
                                             TempoCase{ "StandardKeepsTheRate", 0, kClassic, false, 1.0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace
