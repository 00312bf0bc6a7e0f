/*
 * Drives the blocks DiffusionTank, UpDownBands and PeakDynamics, first on their own and then
 * inside the slot engine. The stand-alone tests prepare a block for a rate, then configure it,
 * then pass left and right through processSample(), which overwrites them with the output. The
 * control map tests check how a modulation offset moves a control value. The engine tests put raw
 * control values into FxEngineSettings, render at least one sample so that the engine configures
 * its block, and read the result from the block, the output or the reduction meter.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/DiffusionTank.h"
#include "fx/algorithms/FxCircuitControlMap.h"
#include "fx/algorithms/PeakDynamics.h"
#include "fx/algorithms/UpDownBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;

constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Amplitude decibels, 20 per factor of ten: 6 dB gives about 1.995 and -6 dB about 0.501.
float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

// ---- Diffusion tank ------------------------------------------------------------

struct Tank
{
    // The storage is sized in the initialiser list, before the body hands its pointer to the tank.
    // floatsNeeded() and prepare() must get the same rate, or the buffer would not fit the lines
    // laid out in it.
    explicit Tank (double rate = kRate, DiffusionTankSettings s = {})
        : storage (DiffusionTank::floatsNeeded (rate))
    {
        tank.prepare (rate, storage.data());
        tank.configure (s);
    }

    /** The first sample index at which the output moves, for an impulse. */
    int firstResponse (int samples)
    {
        // Stops at the first nonzero output, when the tank has taken n + 1 samples, a count the
        // predelay test relies on. Gives -1 if nothing comes out within the given number of
        // samples.
        for (int n = 0; n < samples; ++n)
        {
            float l = n == 0 ? 1.0f : 0.0f, r = l;
            tank.processSample (l, r);
            if (l != 0.0f || r != 0.0f)
                return n;
        }
        return -1;
    }

    // The tank works in this memory through a raw pointer, so the vector must not be resized while
    // the tank is in use.
    std::vector<float> storage;
    DiffusionTank tank;
};

TEST (DiffusionTank, ZeroPredelaySkipsTheReadButStillWritesTheLine)
{
    DiffusionTankSettings s;
    s.predelayMs = 0.0f;
    Tank direct (kRate, s);
    s.predelayMs = 10.0f;
    Tank delayed (kRate, s);
    const int directStart = direct.firstResponse (4800);
    const int delayedStart = delayed.firstResponse (4800);
    ASSERT_GE (directStart, 0);
    EXPECT_EQ (delayedStart - directStart, 480) << "10 ms at 48 kHz";
    EXPECT_EQ (direct.tank.getLine (12).writtenCount, directStart + 1) << "the predelay line is written either way";
}

TEST (DiffusionTank, SmallestSizeAtTheLowestRateKeepsEveryTapAtOneSampleOrMore)
{
    DiffusionTankSettings s;
    s.size = 0.1f;
    Tank t (8000.0, s);
    EXPECT_NEAR (t.tank.getTimeScale(), 0.0269, 1.0e-4);
    // The shortest of these, 121, becomes 121 x 0.0269 = 3.25 samples, well above the limit. The
    // length of 10 below gives 0.27 and is lifted to 1.
    for (const int design : { 121, 142, 187, 266, 277, 335, 353 })
        EXPECT_GE (t.tank.delayFor (design), 1.0) << design;
    EXPECT_EQ (t.tank.delayFor (10), 1.0) << "a tap that would round to 0 reads the newest sample";
    float l = 1.0f, r = 1.0f;
    t.tank.processSample (l, r);
    EXPECT_TRUE (std::isfinite (l) && std::isfinite (r));
}

TEST (DiffusionTank, NonFiniteSettingsTakeTheirDefaultsNotABound)
{
    DiffusionTankSettings s;
    s.decay = kNaN;
    // An infinity that was merely clamped would land on a bound, so the defaults expected below
    // show that non-finite values are treated apart. The damping of 5 is finite and does end on
    // its bound, 0.9995.
    s.size = std::numeric_limits<float>::infinity();
    s.predelayMs = -std::numeric_limits<float>::infinity();
    s.stereoPhase = kNaN;
    s.damping = 5.0f; // finite: clamped
    Tank t (kRate, s);
    const auto& c = t.tank.getSettings();
    EXPECT_EQ (c.decay, 0.46f);
    EXPECT_EQ (c.size, 1.0f);
    EXPECT_EQ (c.predelayMs, 20.0f);
    EXPECT_FLOAT_EQ (c.stereoPhase, 0.5f * std::numbers::pi_v<float>);
    EXPECT_EQ (c.damping, 0.9995f);
}

TEST (DiffusionTank, RightRateRunsTheRightMotionPhaseFaster)
{
    DiffusionTankSettings s;
    s.motionRateHz = 0.5f;
    s.rightRate = 2.0f;
    Tank t (kRate, s);
    // 12000 samples are 0.25 s, an eighth of a turn at 0.5 Hz, so the left phase reaches 0.785 and
    // the right one, at twice the rate, 1.571. Both stay below a full turn, so wrapping plays no
    // part.
    for (int n = 0; n < 12000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        t.tank.processSample (l, r);
    }
    EXPECT_NEAR (t.tank.getMotionPhase (0), 2.0 * std::numbers::pi * 0.5 * 0.25, 1.0e-6);
    EXPECT_NEAR (t.tank.getMotionPhase (1), 2.0 * t.tank.getMotionPhase (0), 1.0e-6);
}

TEST (DiffusionTank, WidthZeroIsMonoAndTheMidSideLawLiftsTheMid)
{
    const auto render = [] (float width, bool midSide)
    {
        DiffusionTankSettings s;
        s.width = width;
        s.midSideLaw = midSide;
        Tank t (kRate, s);
        const auto noise = test::noiseSignal (0.5f);
        test::StereoBuffer out;
        for (int n = 0; n < 9600; ++n)
        {
            float l = noise (n, 0), r = noise (n, 1);
            t.tank.processSample (l, r);
            out.left.push_back (l);
            out.right.push_back (r);
        }
        return out;
    };
    const auto mono = render (0.0f, false);
    EXPECT_EQ (mono.left, mono.right);
    EXPECT_GT (test::rms (mono.left, 0, mono.left.size()), 1.0e-3);
    const auto lifted = render (0.0f, true);
    // At width 0 the mid/side law gives twice the level of the other law. The step of 97 compares
    // 99 of the 9600 samples.
    for (std::size_t n = 0; n < mono.left.size(); n += 97)
        EXPECT_FLOAT_EQ (lifted.left[n], 2.0f * mono.left[n]);
}

TEST (DiffusionTank, ResetSilencesTheTailWithoutClearingTheLines)
{
    Tank t;
    const auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 4800; ++n)
    {
        float l = noise (n, 0), r = noise (n, 1);
        t.tank.processSample (l, r);
    }
    t.tank.reset();
    for (int n = 0; n < 48000; ++n)
    {
        float l = 0.0f, r = 0.0f;
        t.tank.processSample (l, r);
        ASSERT_EQ (l, 0.0f) << n;
        ASSERT_EQ (r, 0.0f) << n;
    }
}

// ---- Up/down bands ---------------------------------------------------------------

struct Bands
{
    // configure() writes clamped values back into the settings it is given, so taking them by
    // value here keeps those changes away from the caller.
    explicit Bands (UpDownBandsSettings s)
    {
        block.prepare (kRate);
        block.configure (s);
    }

    /** The settled gain (dB) of a sine through the block. */
    double sineGainDb (float amplitude, double hz)
    {
        const auto sine = test::sineSignal (amplitude, hz, kRate);
        double in = 0.0, out = 0.0;
        // The first 12000 samples only let filters and envelopes settle. The energies come from
        // the second half of the left channel, and a ratio of energies takes 10 log10: half the
        // amplitude is a ratio of 0.25, about -6 dB.
        for (int n = 0; n < 24000; ++n)
        {
            const float x = sine (n, 0);
            float l = x, r = x;
            block.processSample (l, r);
            if (n >= 12000)
            {
                in += static_cast<double> (x) * x;
                out += static_cast<double> (l) * l;
            }
        }
        return 10.0 * std::log10 (out / in);
    }

    UpDownBands block;
};

/** Ratios of 1 everywhere: no band moves, so the crossover alone is heard. */
UpDownBandsSettings neutralBands (bool parallel = false)
{
    UpDownBandsSettings s;
    for (auto& b : s.bands)
        b.upRatio = b.downRatio = 1.0f;
    s.parallel = parallel;
    return s;
}

TEST (UpDownBands, NeutralBandsSumFlatInTheCompensatedTopology)
{
    Bands b (neutralBands());
    for (const double hz : { 50.0, 150.0, 700.0, 2500.0, 10000.0 })
        EXPECT_NEAR (b.sineGainDb (0.3f, hz), 0.0, 0.05) << hz << " Hz";
}

TEST (UpDownBands, OnlyTheMidBandAppliesItsGainToTheUnfilteredSignal)
{
    auto s = neutralBands();
    // With the outer bands off, the mid band works on the input itself. The comparison starts at
    // sample 0 and allows only rounding, so even the phase shift of a crossover filter would fail.
    s.lowBand = s.highBand = false;
    s.bands[1].outputDb = 6.0f;
    Bands b (s);
    const auto noise = test::noiseSignal (0.3f);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = noise (n, 0), y = noise (n, 1);
        float l = x, r = y;
        b.block.processSample (l, r);
        ASSERT_FLOAT_EQ (l, x * fromDb (6.0f)) << n;
        ASSERT_FLOAT_EQ (r, y * fromDb (6.0f)) << n;
    }
}

TEST (UpDownBands, RatiosFromOneHundredOnAreInfinite)
{
    const auto render = [] (float ratio)
    {
        UpDownBandsSettings s;
        for (auto& b : s.bands)
            b.upRatio = b.downRatio = ratio;
        Bands bands (s);
        std::vector<float> out;
        const auto noise = test::noiseSignal (0.5f);
        for (int n = 0; n < 4800; ++n)
        {
            // Stretches of 600 samples alternate between full level and 40 dB less, so that loud
            // and quiet passages both reach the ratios.
            float l = (n / 600) % 2 == 0 ? noise (n, 0) : 0.01f * noise (n, 0), r = l;
            bands.block.processSample (l, r);
            out.push_back (l);
        }
        return out;
    };
    // 100 and 101 both stand for infinity and must give equal samples throughout, while 99 is
    // still a finite ratio and must differ somewhere.
    EXPECT_EQ (render (100.0f), render (101.0f));
    EXPECT_NE (render (99.0f), render (100.0f));
}

TEST (UpDownBands, UpRatioBelowOneExpandsDownwardsUnderTheLowerThreshold)
{
    // A quiet mid tone reads under "BELOW": an up ratio of 2 lifts it, 0.5 cuts it.
    const auto gainDb = [] (float upRatio)
    {
        auto s = neutralBands();
        s.kneeDb = 0.0f;
        s.bands[1].upRatio = upRatio;
        Bands b (s);
        return b.sineGainDb (0.01f, 700.0);
    };
    EXPECT_GT (gainDb (2.0f), 3.0);
    EXPECT_LT (gainDb (0.5f), -3.0);
}

TEST (UpDownBands, ASilentBandsEnvelopeIsExactlyZero)
{
    Bands b (UpDownBandsSettings{});
    const auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 4800; ++n)
    {
        float l = noise (n, 0), r = noise (n, 1);
        b.block.processSample (l, r);
    }
    EXPECT_GT (b.block.envelopes[1], 0.0f);
    // 200000 samples are 4.17 s, about 93 time constants of 45 ms. Plain exponential decay would
    // still leave around 1e-40 of the start, which a float can hold, so the exact zero expected
    // below needs the envelope to be cut off on the way down.
    for (int n = 0; n < 200000; ++n) // the 45 ms release takes about 2 s down to 1e-20
    {
        float l = 0.0f, r = 0.0f;
        b.block.processSample (l, r);
    }
    for (const float e : b.block.envelopes)
        EXPECT_EQ (e, 0.0f);
}

TEST (UpDownBands, ConfigureClampsAndKeepsTheSplitsApart)
{
    UpDownBandsSettings s;
    // The splits come in reversed order. The lower one stays at 2900 and the upper one is pushed
    // up to 1.05 x 2900 = 3045. The checks read s itself, since configure() changes the caller's
    // settings as well as the block's.
    s.lowMidHz = 2900.0f;
    s.midHighHz = 300.0f;
    s.amount = kNaN;
    s.bands[0].belowDb = kNaN;
    s.bands[2].downRatio = 500.0f;
    UpDownBands block;
    block.prepare (kRate);
    block.configure (s);
    EXPECT_FLOAT_EQ (s.midHighHz, 1.05f * 2900.0f);
    EXPECT_EQ (s.amount, 1.0f);
    EXPECT_EQ (s.bands[0].belowDb, -36.0f);
    EXPECT_EQ (s.bands[2].downRatio, 101.0f);
    EXPECT_EQ (block.settings.midHighHz, s.midHighHz);
}

TEST (FxKneeCurve, SoftBetweenTheBoundsHardOutside)
{
    EXPECT_EQ (fxKneeCurve (-10.0f, 20.0f, false), 0.0f);
    EXPECT_EQ (fxKneeCurve (10.0f, 20.0f, false), 10.0f);
    // The middle of a 20 dB knee fits a quadratic: (0 + 10)^2 / (2 x 20) = 2.5, which meets 0 at
    // -10 and 10 at +10. With the last argument true the knee width has no effect and the result
    // is the larger of x and 0.
    EXPECT_FLOAT_EQ (fxKneeCurve (0.0f, 20.0f, false), 2.5f);
    EXPECT_EQ (fxKneeCurve (-3.0f, 20.0f, true), 0.0f);
    EXPECT_EQ (fxKneeCurve (3.0f, 20.0f, true), 3.0f);
}

// ---- Peak dynamics --------------------------------------------------------------

TEST (PeakDynamics, RatioOneIsUnityApartFromTheMakeup)
{
    PeakDynamics p;
    p.prepare (kRate);
    // Automatic gain is on, yet only the -6 dB makeup shows: at ratio 1 the threshold causes no
    // reduction, so there is nothing to restore.
    p.configure (-40.0f, 1.0f, 1.0f, 100.0f, 6.0f, -6.0f, true);
    const auto noise = test::noiseSignal (0.9f);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = noise (n, 0);
        float l = x, r = -x;
        p.processSample (l, r);
        ASSERT_FLOAT_EQ (l, x * fromDb (-6.0f)) << n;
    }
    EXPECT_EQ (p.getReductionDb(), 0.0f);
}

TEST (PeakDynamics, AutoGainRestoresPartOfTheThresholdsReduction)
{
    PeakDynamics p;
    p.prepare (kRate);
    p.configure (-60.0f, 100.0f, 1.0f, 100.0f, 0.0f, 0.0f, true);
    // Ratio 100 takes (1 - 1/100) x 60 = 59.4 dB off a full-scale peak, and 0.7071 of that, 42.0
    // dB, is given back. The gain is ready right after configure(), before a sample is processed.
    EXPECT_NEAR (20.0f * std::log10 (p.getMakeupGain()), 0.99f * 60.0f * 0.70710677f, 1.0e-4f);
    p.configure (-60.0f, 100.0f, 1.0f, 100.0f, 0.0f, 0.0f, false);
    EXPECT_EQ (p.getMakeupGain(), 1.0f);
}

TEST (PeakDynamics, SettledReductionOfAConstantLevel)
{
    PeakDynamics p;
    p.prepare (kRate);
    p.configure (-30.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f, false);
    const float x = fromDb (-10.0f);
    float l = x, r = x;
    for (int n = 0; n < 48000; ++n)
    {
        // The level is set again for each sample because processSample() overwrites it; otherwise
        // the block would compress its own output. After the loop l holds the last output.
        l = r = x;
        p.processSample (l, r);
    }
    // The level is 20 dB over the threshold and ratio 4 leaves 5 dB of that, so the reduction is
    // 15 dB and the output sits at -25 dB.
    EXPECT_NEAR (p.getReductionDb(), 15.0f, 1.0e-3f);
    EXPECT_NEAR (l, fromDb (-25.0f), 1.0e-5f);
}

TEST (PeakDynamics, NonFiniteControlsTakeTheirDefaults)
{
    PeakDynamics p;
    p.prepare (kRate);
    p.configure (kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, false);
    EXPECT_EQ (p.thresholdDb, -18.0f);
    EXPECT_EQ (p.ratio, 4.0f);
    EXPECT_EQ (p.kneeDb, 0.0f);
    EXPECT_EQ (p.getMakeupGain(), 1.0f);
    EXPECT_TRUE (std::isfinite (p.attack) && std::isfinite (p.release));
}

// ---- Circuit control mapping -------------------------------------------------------

TEST (FxCircuitControlMap, LinearRowsAddTheOffsetAcrossTheRange)
{
    const FxControlSpec row{ "DECAY", "", 0.0f, 92.5f, 46.0f, 0.001f };
    // The offset is a share of the range: 0.1 x 92.5 = 9.25 gives 55.25. An offset of 1 would lead
    // to 138.5 and stops at the top, and a NaN offset counts as none.
    EXPECT_FLOAT_EQ (fxCircuitControlValue (46.0f, 0.1f, row, 0.0f), 46.0f + 9.25f);
    EXPECT_EQ (fxCircuitControlValue (46.0f, 1.0f, row, 0.0f), 92.5f);
    EXPECT_EQ (fxCircuitControlValue (46.0f, kNaN, row, 0.0f), 46.0f);
}

TEST (FxCircuitControlMap, CurvedRowsMoveAlongTheirCurve)
{
    const FxControlSpec row{ "RATIO", "", 1.0f, 100.0f, 4.0f, 0.001f };
    const float curve = 9.0f;
    // Exact, not near: a zero offset must give the value back without the rounding that a trip
    // through the curve and back could add.
    EXPECT_EQ (fxCircuitControlValue (4.0f, 0.0f, row, curve), 4.0f) << "no modulation: the ramp";
    // From the bottom, a quarter of the way up the curve.
    EXPECT_NEAR (fxCircuitControlValue (1.0f, 0.25f, row, curve),
                 1.0f + 99.0f * std::expm1 (2.25f) / std::expm1 (9.0f),
                 1.0e-4f);
    // Up and back down by the same offset returns to the start.
    const float up = fxCircuitControlValue (4.0f, 0.2f, row, curve);
    EXPECT_NEAR (fxCircuitControlValue (up, -0.2f, row, curve), 4.0f, 1.0e-3f);
    EXPECT_EQ (fxCircuitControlValue (4.0f, 2.0f, row, curve), 100.0f);
}

// ---- The circuit paths of the slot engine ------------------------------------------

using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

FxEngineSettings peakCircuitSettings()
{
    auto s = makeFxSettings (28);
    s.compressorCircuit = true;
    return s;
}

TEST (FxCircuitPaths, TheBlockIsConfiguredOnTheFirstSampleThenEverySixteenth)
{
    auto s = peakCircuitSettings();
    s.peakValues[0] = -30.0f;
    auto engine = makeFxEngine (28, s);
    renderFx (*engine, 1, test::silenceSignal);
    EXPECT_EQ (engine->getPeakDynamics().thresholdDb, -30.0f);

    s.peakValues[0] = -20.0f; // the ramp glides over 15 ms from here
    engine->configure (28, s);
    renderFx (*engine, 15, test::silenceSignal);
    EXPECT_EQ (engine->getPeakDynamics().thresholdDb, -30.0f) << "samples 1 to 15 leave the block alone";
    renderFx (*engine, 1, test::silenceSignal);
    EXPECT_GT (engine->getPeakDynamics().thresholdDb, -30.0f) << "sample 16 configures";
    // 960 samples are 20 ms, longer than the 15 ms glide, so the block must now hold the target
    // exactly.
    renderFx (*engine, 960, test::silenceSignal);
    EXPECT_EQ (engine->getPeakDynamics().thresholdDb, -20.0f);
}

TEST (FxCircuitPaths, ModulationMovesACurvedControlAlongItsCurve)
{
    auto engine = makeFxEngine (28, peakCircuitSettings());
    // Index 1 has to mean the same control here, in peakCompressorControls and in
    // peakControlCurves. The expected value comes from the mapping function, so this tests the
    // wiring; the curve itself is tested further up.
    engine->modulationOffsets[1] = 0.1f; // RATIO
    renderFx (*engine, 1, test::silenceSignal);
    EXPECT_FLOAT_EQ (engine->getPeakDynamics().ratio,
                     fxCircuitControlValue (4.0f, 0.1f, peakCompressorControls[1], peakControlCurves[1]));
}

TEST (FxCircuitPaths, NonFiniteCircuitValuesReachTheBlocksAsTheRowDefaults)
{
    // One sample is enough in each of the three parts, since the block is configured on the first
    // one.
    auto peak = peakCircuitSettings();
    peak.peakValues[0] = kNaN;
    auto peakEngine = makeFxEngine (28, peak);
    renderFx (*peakEngine, 1, test::noiseSignal (0.5f));
    EXPECT_EQ (peakEngine->getPeakDynamics().thresholdDb, -18.0f);

    auto bands = makeFxSettings (27);
    bands.dynamicsCircuit = true;
    bands.bandValues[16] = std::numeric_limits<float>::infinity(); // LOW / MID
    auto bandsEngine = makeFxEngine (27, bands);
    renderFx (*bandsEngine, 1, test::noiseSignal (0.5f));
    EXPECT_EQ (bandsEngine->getUpDownBands().settings.lowMidHz, 150.0f);

    auto tank = makeFxSettings (14);
    tank.reverbCircuit = true;
    tank.tankValues[1] = kNaN; // DECAY
    auto tankEngine = makeFxEngine (14, tank);
    renderFx (*tankEngine, 1, test::noiseSignal (0.5f));
    EXPECT_FLOAT_EQ (tankEngine->getDiffusionTank().getSettings().decay, 0.46f);
}

TEST (FxCircuitPaths, TheBandsAmountFollowsTheSlotMix)
{
    auto s = makeFxSettings (27);
    s.dynamicsCircuit = true;
    s.bandValues[15] = 80.0f; // AMOUNT %
    auto engine = makeFxEngine (27, s);
    engine->slotMix = 0.5f;
    renderFx (*engine, 1, test::noiseSignal (0.5f));
    // The slot mix scales the amount handed to the block: 80 % x 0.5 = 0.4.
    EXPECT_FLOAT_EQ (engine->getUpDownBands().settings.amount, 0.4f);
}

TEST (FxCircuitPaths, TheTankRingsAfterItsInputStops)
{
    auto s = makeFxSettings (14);
    s.reverbCircuit = true;
    auto engine = makeFxEngine (14, s);
    renderFx (*engine, 4800, test::noiseSignal (0.5f));
    const auto tail = renderFx (*engine, 48000, test::silenceSignal);
    EXPECT_GT (test::rms (tail.left, 24000, 48000), 1.0e-3) << "half a second after the input";
    EXPECT_EQ (engine->getReductionMeter(), 0.0f);
}

TEST (FxCircuitPaths, TheBlocksWriteTheReductionMeter)
{
    auto peak = peakCircuitSettings();
    peak.peakValues[0] = -40.0f;
    auto engine = makeFxEngine (28, peak);
    renderFx (*engine, 4800, test::sineSignal (0.5f, 500.0));
    // The sine peaks at -6 dB, 34 dB over the threshold. At a ratio of 4 that settles near 25.5 dB
    // of reduction, so the limit of 20 leaves room.
    EXPECT_GT (engine->getReductionMeter(), 20.0f);
    EXPECT_EQ (engine->getReductionMeter(), engine->getPeakDynamics().getReductionDb());

    auto bands = makeFxSettings (27);
    bands.dynamicsCircuit = true;
    bands.bandValues[6] = -30.0f; // MID ABOVE: the tone's band is pushed down
    auto bandsEngine = makeFxEngine (27, bands);
    renderFx (*bandsEngine, 4800, test::sineSignal (0.9f, 500.0));
    EXPECT_GT (bandsEngine->getReductionMeter(), 1.0f);
    EXPECT_EQ (bandsEngine->getReductionMeter(), bandsEngine->getUpDownBands().getReductionDb());
}

} // namespace
