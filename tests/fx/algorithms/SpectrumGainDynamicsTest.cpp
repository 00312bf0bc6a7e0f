// Spectrum Gain Dynamics (type 43): the time coefficients, the ratio and
// the detector trim, the static reduction of a steady input, and silence
// bringing the detector, the reduction and the slot's meter to exact 0.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/GainDynamicsFx.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor;

// Type number for the descriptor and engine helpers. The slot tests below use its mode 0.
constexpr int kGainDynamics = 43;
constexpr double kRate = 48000.0;
// Positions in the 32-value array that configure reads. The enum is unscoped so that a name works
// directly as an array index and as the row number in a settings list.
enum Row
{
    threshold = 0,
    ratio = 1,
    detectAttack = 2,
    detectRelease = 3,
    gainAttack = 4,
    gainRelease = 5,
    detectorTrim = 6,
    output = 7
};

// Fixes the four times, in milliseconds, so that the tests vary just the level controls. A
// detector release of 1 ms and a gain release of 50 ms lie far enough apart to tell the two stages
// from each other. Unused values stay 0.
std::array<float, 32> rows (float thresholdDb, float ratioValue, float trimDb = 0.0f, float outputDb = 0.0f)
{
    std::array<float, 32> v{};
    v[threshold] = thresholdDb;
    v[ratio] = ratioValue;
    v[detectAttack] = 0.65f;
    v[detectRelease] = 1.0f;
    v[gainAttack] = 10.0f;
    v[gainRelease] = 50.0f;
    v[detectorTrim] = trimDb;
    v[output] = outputDb;
    return v;
}

// Prepares before configuring, since the coefficients depend on the sample rate. The model needs
// no outside storage and can be returned by value.
GainDynamicsFx model (const std::array<float, 32>& v)
{
    GainDynamicsFx g;
    g.prepare (kRate);
    g.configure (v);
    return g;
}

/** Runs a constant input for a second and returns the last output. */
float settle (GainDynamicsFx& g, float x)
{
    float l = x, r = x;
    for (int n = 0; n < static_cast<int> (kRate); ++n)
    {
        // Both samples are set again on each pass because processSample overwrites them. The right
        // channel has the opposite sign, so a detector that summed the channels would read 0.
        l = x;
        r = -x;
        g.processSample (l, r);
    }
    return l;
}

// At 0.01 ms the exponent is -1000 / 480 = -2.083, so about 0.1245 of the difference is left after
// one sample and about 0.002 after three.
TEST (GainDynamicsModel, CoefficientsKeepTheFractionOfTheOldDifference)
{
    GainDynamicsFx g;
    g.prepare (kRate);
    EXPECT_NEAR (g.coefficientFor (0.01f), std::exp (-1000.0 / (0.01 * kRate)), 1.0e-6);
    EXPECT_NEAR (g.coefficientFor (0.01f), 0.1245, 1.0e-3) << "the fastest time still smooths over a few samples";
    EXPECT_EQ (g.coefficientFor (0.001f), g.coefficientFor (0.01f)) << "times below 0.01 ms are clamped";
    EXPECT_EQ (g.coefficientFor (5000.0f), g.coefficientFor (2000.0f));
    // The attack rows end at 1000 ms but the clamp lets an attack reach 2000 ms.
    auto v = rows (-18.0f, 4.0f);
    v[detectAttack] = 2000.0f;
    g.configure (v);
    EXPECT_EQ (g.detectorAttack, g.coefficientFor (2000.0f));
    // A rate of 1000 is raised to the floor of 8000, which keeps the coefficient formula away from
    // tiny or zero rates.
    g.prepare (1000.0);
    EXPECT_EQ (g.sampleRate, 8000.0);
}

// The input is about 96 dB over the threshold: 12 dB of level, 24 of trim and 60 of threshold. The
// slope 1 - 1/1 is 0, so the reduction must still be exactly 0 and just the -6 dB output gain
// remains.
TEST (GainDynamicsModel, RatioOneReducesNothingAndKeepsTheOutputGain)
{
    auto g = model (rows (-60.0f, 1.0f, 24.0f, -6.0f));
    const float out = settle (g, 4.0f);
    EXPECT_EQ (g.reductionDb, 0.0f);
    EXPECT_NEAR (out, 4.0f * std::pow (10.0f, -6.0f / 20.0f), 1.0e-5f);
}

TEST (GainDynamicsModel, SteadyInputIsReducedBySlopeTimesItsLevelOverTheThreshold)
{
    struct Case
    {
        float input, thresholdDb, ratio;
    };
    for (const auto& c : { Case{ 0.5f, -30.0f, 4.0f }, Case{ 1.0f, -12.0f, 2.0f }, Case{ 0.1f, -40.0f, 100.0f } })
    {
        auto g = model (rows (c.thresholdDb, c.ratio));
        const float out = settle (g, c.input);
        // For 0.5 at -30 dB with ratio 4 the level is -6.02 dB, so it is 23.98 dB over and the
        // reduction is 23.98 * 0.75 = 17.98 dB.
        const float overDb = 20.0f * std::log10 (c.input) - c.thresholdDb;
        const float expected = overDb * (1.0f - 1.0f / c.ratio);
        EXPECT_NEAR (g.reductionDb, expected, 1.0e-3f) << c.input << " at " << c.thresholdDb;
        // The stored reduction and the gain really applied are checked separately, so a correct
        // meter with a wrong output would fail.
        EXPECT_NEAR (20.0f * std::log10 (out / c.input), -expected, 1.0e-3f);
    }
    // 0.25 is about -12 dB, well under the -6 dB threshold, so the reduction has to be exactly 0
    // and not merely small.
    auto quiet = model (rows (-6.0f, 10.0f));
    settle (quiet, 0.25f);
    EXPECT_EQ (quiet.reductionDb, 0.0f) << "below the threshold nothing is reduced";
}

// 0.01 is -40 dB and the trim lifts it to -16 dB for the detector. That is 14 dB over the
// threshold and gives 14 * 0.75 = 10.5 dB of reduction, just above the limit of 10 checked below.
TEST (GainDynamicsModel, DetectorTrimActsAsALouderInputWithoutChangingTheSignal)
{
    auto trimmed = model (rows (-30.0f, 4.0f, 24.0f));
    auto louder = model (rows (-30.0f, 4.0f, 0.0f));
    const float x = 0.01f;
    const float trimmedOut = settle (trimmed, x);
    settle (louder, x * std::pow (10.0f, 24.0f / 20.0f));
    EXPECT_NEAR (trimmed.reductionDb, louder.reductionDb, 1.0e-3f);
    EXPECT_GT (trimmed.reductionDb, 10.0f);
    EXPECT_NEAR (trimmedOut, x * std::pow (10.0f, -trimmed.reductionDb / 20.0f), 1.0e-7f)
        << "the trim reaches the detector only";
}

TEST (GainDynamicsModel, SilenceBringsDetectorThenReductionToExactZero)
{
    auto g = model (rows (-40.0f, 8.0f));
    settle (g, 0.8f);
    // 0.8 is about 38 dB over the threshold, which at a slope of 0.875 settles near 33 dB. The
    // decay must start from a real reduction for the zero checks to mean anything.
    ASSERT_GT (g.reductionDb, 30.0f);
    int detectorZeroAt = -1, reductionZeroAt = -1;
    // A plain exponential with a 50 ms time constant would need more than 4 s to fall from 33 dB
    // to a float 0, so the limit holds just if small values are set to 0.
    for (int n = 0; n < 4 * static_cast<int> (kRate) && reductionZeroAt < 0; ++n)
    {
        float l = 0.0f, r = 0.0f;
        g.processSample (l, r);
        ASSERT_EQ (l, 0.0f);
        if (detectorZeroAt < 0 && g.detectorLevel == 0.0f)
            detectorZeroAt = n;
        if (g.reductionDb == 0.0f)
            reductionZeroAt = n;
    }
    ASSERT_GE (detectorZeroAt, 0) << "the detector reaches exact 0";
    ASSERT_GE (reductionZeroAt, 0) << "the reduction reaches exact 0";
    EXPECT_LT (detectorZeroAt, reductionZeroAt) << "the 1 ms detector release ends before the 50 ms gain release";
    EXPECT_EQ (g.detectorLevel, 0.0f);
}

TEST (GainDynamicsSlot, TheMeterFollowsTheReductionAndSilenceEndsAtZero)
{
    // The slow detector release holds the level between the peaks of the sine, so the reduction
    // stays close to that of a steady input.
    auto s = test::makeEngineSetSettings (kGainDynamics, 0, { { threshold, -30.0f }, { ratio, 4.0f }, { detectRelease, 200.0f } });
    auto engine = test::makeFxEngine (kGainDynamics, s);
    const auto loud = test::renderFx (*engine, static_cast<int64_t> (kRate / 2), test::sineSignal (0.5f, 220.0, kRate));
    // A sine peaking at 0.5 (-6 dB) is 24 dB over, so the held reduction is 18 dB.
    EXPECT_NEAR (engine->getReductionMeter(), 18.0f, 0.5f);
    EXPECT_EQ (engine->getReductionMeter(), engine->getGainDynamics().reductionDb);
    const auto quiet = test::renderFx (*engine, static_cast<int64_t> (2 * kRate), test::silenceSignal);
    EXPECT_EQ (engine->getReductionMeter(), 0.0f);
    EXPECT_EQ (quiet.left.back(), 0.0f);
    (void) loud;
}

TEST (GainDynamicsSlot, ResetClearsTheDetectorAndTheReduction)
{
    auto s = test::makeEngineSetSettings (kGainDynamics, 0, { { threshold, -40.0f } });
    auto engine = test::makeFxEngine (kGainDynamics, s);
    test::renderFx (*engine, 4800, test::sineSignal (0.9f, 300.0, kRate));
    // Makes sure there is something to clear, since the checks after reset would pass on an idle
    // engine.
    ASSERT_GT (engine->getGainDynamics().reductionDb, 1.0f);
    engine->reset();
    EXPECT_EQ (engine->getGainDynamics().reductionDb, 0.0f);
    EXPECT_EQ (engine->getGainDynamics().detectorLevel, 0.0f);
    // Read without rendering again, so reset itself has to clear the meter.
    EXPECT_EQ (engine->getReductionMeter(), 0.0f);
}

} // namespace
