// Vector Formants (type 50), Contour 24 (51), Contour Shelf (52), Contour
// Peak (54) and Contour State (55) in the slot engine: what each makes of
// its controls (the shelf's transparent midpoint, the four-pole low-pass and
// high-pass ends of the morph, the cutoff limit, the formant resonance limit,
// the peak filter's damping and variation gain), the modes of Contour State,
// and a NaN sample clearing a filter.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/ContourPeakFilter.h"
#include "fx/algorithms/VectorFormantsFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace
{

using namespace velmor;

constexpr double kRate = 48000.0;
constexpr int kFormants = 50, kContour24 = 51, kContourShelf = 52, kContourPeak = 54, kContourState = 55;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

/** A slot engine of an engine-set type with some rows set in their units. */
std::unique_ptr<FxSlotEngine> slot (int type, int mode, std::initializer_list<std::pair<int, float>> rows)
{
    // Each pair is a row number and its value in the unit of the control, such as Hz or per cent.
    // Rows not named keep what makeEngineSetSettings gives them. In the contour tests row 0 is the
    // cutoff, and row 3 the control that differs by type: cut and boost, morph or variation.
    return test::makeFxEngine (type, test::makeEngineSetSettings (type, mode, rows));
}

/** The engine's output for a sine at hz: its level over the input's, in dB, after a settling half second. */
double gainDb (FxSlotEngine& engine, double hz)
{
    // Runs one second and measures the second half at hz alone, so the onset and other frequencies
    // stay out. The engine keeps its state afterwards, so a second call on it starts from the tail
    // of the first.
    const auto out = test::renderFx (engine, 48000, test::sineSignal (0.1f, hz));
    return 20.0 * std::log10 (test::amplitudeAt (out.left, 24000, 48000, hz) / 0.1);
}

TEST (ContourShelfSet, TheMidpointPassesTheInputUnchanged)
{
    // 50 % is x = 0.5, so c = 2 x - 1 = 0 and the gain 1 + c^3 is exactly 1. The resonance of 70 %
    // is set to show that it has no effect there either.
    auto engine = slot (kContourShelf, 0, { { 0, 800.0f }, { 1, 70.0f }, { 3, 50.0f } });
    auto noise = test::noiseSignal (0.9f);
    for (int n = 0; n < 4000; ++n)
    {
        const float x = noise (n, 0), y = noise (n, 1);
        float l = x, r = y;
        engine->process (l, r);
        ASSERT_EQ (l, x) << n;
        ASSERT_EQ (r, y) << n;
    }
}

TEST (ContourShelfSet, CutAndBoostMoveOnlyTheHighBand)
{
    struct Case
    {
        // In per cent. 100 gives c = 1 and a gain of 9 (19.1 dB); 75 gives c = 0.5 and 1 + 8 x
        // 0.125 = 2 (6 dB); 0 gives c = -1 and a gain of 0.
        float cutBoost;
        double lowDb, highDb, toleranceDb;
    };
    // Gain 1 + c^3 below the midpoint and 1 + 8 c^3 above, c = 2 x - 1.
    const Case cases[] = { { 0.0f, 0.0, 0.0, 0.3 },
                           { 100.0f, 0.0, 20.0 * std::log10 (9.0), 0.3 },
                           { 75.0f, 0.0, 20.0 * std::log10 (2.0), 0.3 } };
    for (const auto& c : cases)
    {
        // Two engines with the same settings, so that the high measurement does not start from the
        // tail of the low one.
        auto low = slot (kContourShelf, 0, { { 0, 2000.0f }, { 1, 0.0f }, { 3, c.cutBoost } });
        auto high = slot (kContourShelf, 0, { { 0, 2000.0f }, { 1, 0.0f }, { 3, c.cutBoost } });
        EXPECT_NEAR (gainDb (*low, 40.0), c.lowDb, c.toleranceDb) << c.cutBoost;
        // The shelf gain of a full cut is 0, which has no finite level in dB. This case therefore
        // gets an upper bound, and its highDb is not read.
        if (c.cutBoost == 0.0f)
            EXPECT_LT (gainDb (*high, 20000.0), -12.0) << "a full cut takes the top away";
        else
            EXPECT_NEAR (gainDb (*high, 20000.0), c.highDb, 1.0) << c.cutBoost;
    }
}

TEST (Contour24Set, TheMorphEndsAreFourPoleLowAndHighPasses)
{
    struct Case
    {
        float morph;
        // Both lie four octaves from the 500 Hz cutoff: 500 / 16 = 31.25 and 500 x 16 = 8000. The
        // two cases swap them, since the other end of the morph passes what the first one stops.
        double passHz, stopHz;
    };
    // Four poles fall 24 dB per octave: four octaves from the cutoff lie about 96 dB down.
    const Case cases[] = { { 0.0f, 31.25, 8000.0 }, { 100.0f, 8000.0, 31.25 } };
    for (const auto& c : cases)
    {
        auto pass = slot (kContour24, 0, { { 0, 500.0f }, { 1, 0.0f }, { 3, c.morph } });
        auto stop = slot (kContour24, 0, { { 0, 500.0f }, { 1, 0.0f }, { 3, c.morph } });
        EXPECT_NEAR (gainDb (*pass, c.passHz), 0.0, 0.5) << c.morph;
        EXPECT_LT (gainDb (*stop, c.stopHz), -80.0) << c.morph;
        // Together with the line above this brackets the expected -96 dB. Three poles would give
        // about -72 dB and five about -120 dB, so either fails.
        EXPECT_GT (gainDb (*stop, c.stopHz), -110.0) << c.morph << ": a four-pole slope, not a steeper one";
    }
    auto notch = slot (kContour24, 0, { { 0, 500.0f }, { 1, 0.0f }, { 3, 50.0f } });
    EXPECT_LT (gainDb (*notch, 500.0), -30.0) << "the midpoint notches the cutoff";
}

TEST (ContourKernelSets, TheHighestCutoffIsLimitedToFortyFourPercentOfTheRate)
{
    // The limit is 0.44 x 48000 = 21120 Hz, and the 22093.89 Hz asked for lies above it, so the
    // kernels must hold the limit and not the request.
    for (const int type : { kContour24, kContourShelf, kContourPeak, kContourState })
    {
        auto engine = slot (type, 0, { { 0, 22093.89f } });
        float l = 0.1f, r = 0.1f;
        engine->process (l, r);
        const auto& k = engine->getKernelSets();
        // Each type keeps its kernels in a member of its own, and the Contour Peak member is
        // indexed directly. The last branch takes whatever is left, so a type added to the loop
        // needs a branch here or it reads the Contour State kernel.
        const float designed = type == kContour24      ? k.contour24.kernels[0].cachedCutoffHz
                               : type == kContourShelf ? k.contourShelf.kernels[0].cachedCutoffHz
                               : type == kContourPeak  ? k.contourPeak[0].cachedCutoffHz
                                                       : k.contourState.kernels[0].cachedCutoffHz;
        EXPECT_EQ (designed, 21120.0f) << type;
    }
}

TEST (VectorFormantsSet, ResonanceAboveNinetyPercentActsAsNinety)
{
    // Each call makes a new filter and starts the noise at sample 0 again, so two renders differ
    // only through the resonance and can be compared sample by sample.
    const auto render = [] (float resonance)
    {
        VectorFormantsFx formants;
        formants.prepare (kRate);
        // The array starts at 0, so every control but the three set here is 0.
        std::array<float, 32> v{};
        v[VectorFormantsFx::vowel] = 30.0f;
        v[VectorFormantsFx::structure] = 50.0f;
        v[VectorFormantsFx::resonance] = resonance;
        formants.configure (v);
        std::vector<float> out;
        auto noise = test::noiseSignal (0.5f);
        for (int n = 0; n < 4800; ++n)
        {
            float l = noise (n, 0), r = l;
            formants.processSample (l, r);
            out.push_back (l);
        }
        return out;
    };
    const auto at95 = render (95.0f);
    // 100 and 250 must match 95 bit for bit, because all three are above the limit and end as the
    // same number. 90 is itself near the limit and is compared with a tolerance below.
    EXPECT_EQ (render (100.0f), at95);
    EXPECT_EQ (render (250.0f), at95);
    const auto at90 = render (90.0f);
    for (std::size_t n = 0; n < at90.size(); ++n)
        ASSERT_NEAR (at90[n], at95[n], 1.0e-5f) << n;
    // Guards the checks above: they would also pass if the resonance had no effect at all.
    EXPECT_NE (render (80.0f), at95);
}

TEST (VectorFormantsSet, WithoutDriveTheBodyIsLinear)
{
    const auto render = [] (float amplitude, float drive) {
        // Row 2 is the drive in per cent. The temporary engine lives until the end of the full
        // expression, so it outlasts the render.
        return test::renderFx (*slot (kFormants, 0, { { 2, drive } }), 4800, test::noiseSignal (amplitude)).left;
    };
    const auto quiet = render (0.1f, 0.0f), loud = render (0.8f, 0.0f);
    double worst = 0.0;
    // The inputs are the same noise at 0.1 and 0.8, so a linear body gives outputs that differ by
    // a factor of 8 at each sample.
    for (std::size_t n = 0; n < quiet.size(); ++n)
        worst = std::max (worst, std::abs (8.0 * quiet[n] - loud[n]));
    EXPECT_LT (worst, 1.0e-4) << "eight times the input gives eight times the output";
    const auto drivenQuiet = render (0.1f, 100.0f), drivenLoud = render (0.8f, 100.0f);
    // In other words, eight times the input gives less than four times the output.
    EXPECT_GT (test::rms (drivenQuiet, 0, 4800) * 8.0, 2.0 * test::rms (drivenLoud, 0, 4800)) << "full drive saturates";
}

// ---- Contour Peak ----

ContourPeakFilter peakFilter (float cutoffHz, float resonance, float drive = 0.0f, float variation = 0.0f)
{
    // prepare comes first, because the design depends on the rate. Resonance, drive and variation
    // run from 0 to 1 here, not in per cent as in the slot rows. The filter is returned by value,
    // so each caller owns its state.
    ContourPeakFilter f;
    f.prepare (kRate);
    f.configure (cutoffHz, resonance, drive, variation);
    return f;
}

double stableDamping (double cutoffHz)
{
    // The largest damping the filter may use at a cutoff. At 1000 Hz it is about 30.5, so the
    // usual ceiling of 2 decides. It falls below 2 at about 13 kHz, and at 21000 Hz it is 0.94 and
    // decides instead.
    const double f = 2.0 * std::sin (std::numbers::pi * cutoffHz / (2.0 * kRate));
    return 2.0 / f - f / 2.0;
}

struct PeakCase
{
    float cutoffHz, resonance, variation;
    // The resonance after limiting, so 1.7 in gives 0.995 here.
    float expectedResonance;
    double expectedDamping, expectedVariationGain;
};

class ContourPeakDesign : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P (ContourPeakDesign, DampingAndVariationGainFollowTheResonance)
{
    const auto& c = GetParam();
    const auto f = peakFilter (c.cutoffHz, c.resonance, 0.0f, c.variation);
    // Resonance r gives a damping of 2 (1 - r^(1/4)), so 0.5 gives 0.318. The variation blends the
    // gain from 1 / (4 r + 1) up to 1: for r = 0.5 that is 1/3 at 0, 2/3 at one half and 1 at
    // full.
    EXPECT_EQ (f.cachedResonance, c.expectedResonance);
    EXPECT_NEAR (f.damping, c.expectedDamping, 1.0e-9 * std::max (1.0, c.expectedDamping));
    EXPECT_NEAR (f.variationGain, c.expectedVariationGain, 1.0e-12);
}

// The limit is written as 0.995f on purpose of precision: the float differs from 0.995 by about
// 5e-9, which moves the damping by more than the tolerance of 1e-9.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    ContourPeakDesign,
    ::testing::Values (
        // No resonance: damping 2 (or the stability limit) and unity gain whatever the variation.
        PeakCase{ 1000.0f, 0.0f, 0.0f, 0.0f, 2.0, 1.0 },
        PeakCase{ 1000.0f, 0.0f, 1.0f, 0.0f, 2.0, 1.0 },
        PeakCase{ 21000.0f, 0.0f, 0.5f, 0.0f, std::min (stableDamping (21000.0), 2.0), 1.0 },
        // 99.5 % and above use 0.995: damping about 0.0025.
        PeakCase{ 100.0f, 0.995f, 0.0f, 0.995f, 2.0 * (1.0 - std::pow (0.995f, 0.25)), 1.0 / (4.0 * 0.995f + 1.0) },
        PeakCase{ 100.0f, 1.0f, 0.0f, 0.995f, 2.0 * (1.0 - std::pow (0.995f, 0.25)), 1.0 / (4.0 * 0.995f + 1.0) },
        PeakCase{ 100.0f, 1.7f, 1.0f, 0.995f, 2.0 * (1.0 - std::pow (0.995f, 0.25)), 1.0 },
        PeakCase{ 1000.0f, 0.5f, 0.0f, 0.5f, 2.0 * (1.0 - std::pow (0.5, 0.25)), 1.0 / 3.0 },
        PeakCase{ 1000.0f, 0.5f, 0.5f, 0.5f, 2.0 * (1.0 - std::pow (0.5, 0.25)), 2.0 / 3.0 }));

TEST (ContourPeakModel, TheHighestResonanceDampsAboutAQuarterPercent)
{
    // A plain number beside the formula used in the cases above: 2 (1 - 0.99875) = 0.0025.
    EXPECT_NEAR (peakFilter (100.0f, 1.0f).damping, 0.0025, 0.0001);
}

TEST (ContourPeakModel, ANaNSampleResetsTheFilter)
{
    auto used = peakFilter (700.0f, 0.8f);
    auto noise = test::noiseSignal (0.7f);
    for (int n = 0; n < 1000; ++n)
        used.processSample (noise (n, 0));
    // The filter feeds its state back, so a NaN that got into it would stay there and spoil all
    // later output. The sample must give 0 and leave the state at zero.
    EXPECT_EQ (used.processSample (kNaN), 0.0f);
    EXPECT_EQ (used.low, 0.0);
    EXPECT_EQ (used.band, 0.0);
    EXPECT_EQ (used.previous, 0.0);
    auto fresh = peakFilter (700.0f, 0.8f);
    for (int n = 0; n < 100; ++n)
    {
        // The same input goes to both filters. An exact match shows that the reset cleared the
        // state but kept the coefficients.
        const float x = noise (n, 1);
        ASSERT_EQ (used.processSample (x), fresh.processSample (x)) << n << ": the next samples start from zero state";
    }
}

TEST (ContourPeakModel, DriveSoftLimitsTheInput)
{
    auto driven = peakFilter (20000.0f, 0.0f, 1.0f);
    // The factor is (1 + drive)^4: full drive gives 2^4 = 16, and no drive gives 1.
    EXPECT_DOUBLE_EQ (driven.driveFactor, 16.0);
    auto plain = peakFilter (20000.0f, 0.0f, 0.0f);
    float peakDriven = 0.0f, peakPlain = 0.0f;
    for (int n = 0; n < 4800; ++n)
    {
        // Alternating signs put the signal at half the rate, and the 20 kHz cutoff lets it
        // through, as the plain peak above 4 confirms. With drive the input becomes 3 tanh(26.7),
        // practically 3 instead of 5, a ratio of 0.6.
        const float x = n % 2 == 0 ? 5.0f : -5.0f;
        peakDriven = std::max (peakDriven, std::abs (driven.processSample (x)));
        peakPlain = std::max (peakPlain, std::abs (plain.processSample (x)));
    }
    EXPECT_GT (peakPlain, 4.0f);
    EXPECT_LT (peakDriven, 0.8f * peakPlain) << "3 tanh(16 x / 3) holds the input near 3";
}

TEST (ContourPeakSet, TheSlotConfiguresBothChannelsFromItsRows)
{
    auto engine = slot (kContourPeak, 0, { { 0, 2000.0f }, { 1, 50.0f }, { 2, 25.0f }, { 3, 50.0f } });
    float l = 0.2f, r = -0.2f;
    engine->process (l, r);
    for (const auto& channel : engine->getKernelSets().contourPeak)
    {
        // The rows are in per cent and the filter works with fractions: resonance 50 and variation
        // 50 give the gain 2/3, and drive 25 gives 1.25^4 = 2.44.
        EXPECT_NEAR (channel.cachedCutoffHz, 2000.0f, 0.01f);
        EXPECT_NEAR (channel.variationGain, 2.0 / 3.0, 1.0e-6);
        EXPECT_NEAR (channel.driveFactor, std::pow (1.25, 4.0), 1.0e-6);
    }
    // The inputs are opposite, so equal designs in both channels must give exactly opposite
    // outputs.
    EXPECT_EQ (l, -r);
}

// ---- Contour State ----

TEST (ContourStateSet, ModesChooseTheResponseAndTheStageCount)
{
    struct Case
    {
        int mode;
        int32_t response;
        bool twoStages;
    };
    // The mode is twice the response plus one for the second stage: mode 3 is response 1 with two
    // stages.
    const Case cases[] = { { 0, 0, false }, { 1, 0, true },  { 2, 1, false },
                           { 3, 1, true },  { 4, 2, false }, { 5, 2, true } };
    for (const auto& c : cases)
    {
        auto engine = slot (kContourState, c.mode, {});
        float l = 0.1f, r = 0.1f;
        engine->process (l, r);
        for (const auto& kernel : engine->getKernelSets().contourState.kernels)
        {
            EXPECT_EQ (kernel.response, c.response) << c.mode;
            EXPECT_EQ (kernel.twoSections, c.twoStages) << c.mode;
        }
    }
}

TEST (ContourStateSet, WithoutResonanceDampingIsTwoAndTheVariationGainOne)
{
    for (const float variation : { 0.0f, 40.0f, 100.0f })
    {
        // Mode 1 has two sections, so the second damping is in use as well.
        auto engine = slot (kContourState, 1, { { 0, 1000.0f }, { 1, 0.0f }, { 3, variation } });
        float l = 0.1f, r = 0.1f;
        engine->process (l, r);
        const auto& kernel = engine->getKernelSets().contourState.kernels[0];
        // At 1000 Hz the stability limit is far above 2, so both dampings are 2. With r = 0 the
        // gain 1 / (4 r + 1) is already 1, which leaves the variation nothing to blend.
        EXPECT_DOUBLE_EQ (kernel.damping1, std::min (stableDamping (kernel.cachedCutoffHz), 2.0));
        EXPECT_DOUBLE_EQ (kernel.damping2, std::min (stableDamping (kernel.cachedCutoffHz), 2.0));
        EXPECT_DOUBLE_EQ (kernel.outputGain, 1.0) << variation;
    }
}

TEST (ContourStateSet, ResonanceStopsAtNinetyNineAndAHalfPercent)
{
    for (const float resonance : { 99.5f, 100.0f })
    {
        auto engine = slot (kContourState, 0, { { 0, 100.0f }, { 1, resonance } });
        float l = 0.1f, r = 0.1f;
        engine->process (l, r);
        // Compared exactly with the float limit: 99.5 % just reaches it and 100 % is held there.
        EXPECT_EQ (engine->getKernelSets().contourState.kernels[0].cachedResonance, 0.995f) << resonance;
    }
}

TEST (ContourStateSet, BandTwentyFourCascadesTwoDifferentlyDampedBandPasses)
{
    auto band24 = slot (kContourState, 5, { { 0, 1000.0f }, { 1, 60.0f } });
    auto band12 = slot (kContourState, 4, { { 0, 1000.0f }, { 1, 60.0f } });
    // A silent frame, so that the kernels can be read while the filter state stays at zero for the
    // measurement further down.
    float l = 0.0f, r = 0.0f;
    band24->process (l, r);
    const auto& kernel = band24->getKernelSets().contourState.kernels[0];
    // The fourth root of 0.6 is 0.880, so the first damping is 2 x 0.120 = 0.240 and the second
    // 0.120^2 + 1 = 1.014.
    const double r4 = std::pow (0.6, 0.25);
    EXPECT_NEAR (kernel.damping1, 2.0 * (1.0 - r4), 1.0e-6);
    EXPECT_NEAR (kernel.damping2, (1.0 - r4) * (1.0 - r4) + 1.0, 1.0e-6);
    EXPECT_GT (kernel.damping2, kernel.damping1) << "the second stage is the less resonant one";
    // Two band-passes fall twice as fast away from the centre.
    const double offBand12 =
        gainDb (*band12, 8000.0) - gainDb (*slot (kContourState, 4, { { 0, 1000.0f }, { 1, 60.0f } }), 1000.0);
    // The level at 8 kHz less the level at the 1 kHz centre, so the resonance peak and the output
    // gain drop out and the slope over three octaves is left. The centre is measured on a new
    // engine.
    const double offBand24 =
        gainDb (*band24, 8000.0) - gainDb (*slot (kContourState, 5, { { 0, 1000.0f }, { 1, 60.0f } }), 1000.0);
    EXPECT_LT (offBand24, offBand12 - 12.0);
}

TEST (ContourStateSet, ANaNSampleClearsBothChannels)
{
    // Mode 3 has two sections, so the state of both must be cleared.
    auto engine = slot (kContourState, 3, { { 1, 80.0f } });
    test::renderFx (*engine, 2000, test::noiseSignal (0.5f));
    // The frame bounds the input to 0 first, so the kernel sees the NaN only directly.
    auto kernels = engine->getKernelSets().contourState.kernels;
    // These are copies of the running kernels with the state the noise left in them, so feeding
    // them a NaN does not touch the engine.
    for (auto& kernel : kernels)
    {
        EXPECT_EQ (kernel.process (kNaN, 1.0f, 0.0f), 0.0f);
        EXPECT_TRUE (kernel.restsOnSilence());
    }
}

} // namespace
