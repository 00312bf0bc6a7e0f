// Vector Tone (type 47): the ladder calibration, the comb bank's delays,
// gains and feedback, the vowel model's taps and tables, and the modes
// through the slot engine.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/VectorToneFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;
using test::makeEngineSetSettings;
using test::makeFxEngine;
using test::renderFx;

// Tests the tone processor in parts before it is played whole. The ladder design, the comb bank
// and the vowel filter are checked against formulas, table rows and impulse responses; then the
// modes are measured as levels of sines through an engine. Each part is prepared for a rate and
// then designed or configured. The comb bank, and the whole processor around it, also work on
// storage that the caller sizes with floatsNeeded, attaches and keeps alive.
constexpr int kVectorTone = 47;
constexpr double kRate = 48000.0;

VectorLadderKernel ladderAt (double rate)
{
    VectorLadderKernel k;
    k.prepare (rate);
    return k;
}

// warp scales the cutoff before the tangent, feedback drives the loop and levelDb sets the output
// gain. All three depend on both the pole count and the resonance.
struct LadderCase
{
    int poles;
    float resonance;
    double warp, feedback, levelDb;
};

class ToneLadderCalibration : public ::testing::TestWithParam<LadderCase>
{
};

TEST_P (ToneLadderCalibration, FollowsTheTableAtAndBetweenItsBreakpoints)
{
    const auto& c = GetParam();
    auto k = ladderAt (kRate);
    const float cutoff = 1000.0f;
    VectorToneFx::designLadder (k, c.poles, cutoff, c.resonance);
    EXPECT_EQ (k.poles, c.poles);
    EXPECT_NEAR (k.feedback, c.feedback, 1e-6) << c.poles << " poles at " << c.resonance;
    EXPECT_NEAR (k.outputGain, std::pow (10.0, c.levelDb / 20.0), 1e-6);
    const double g = std::tan (std::numbers::pi * c.warp * cutoff / kRate);
    EXPECT_NEAR (k.stageGain, g / (1.0 + g), 1e-9);
    // The power is four for each pole count, so the loop gain is that of four stages even where
    // fewer poles are chosen. With a warp near 1, g is about 0.0655 here and the stage gain about
    // 0.0615.
    EXPECT_NEAR (k.solveFactor, 1.0 / (1.0 + k.feedback * std::pow (k.stageGain, 4.0)), 1e-12);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    ToneLadderCalibration,
    ::testing::Values (
        // The breakpoints themselves.
        LadderCase { 1, 0.0f, 0.931768048455, 0.027585205695, 0.237895462097 },
        LadderCase { 2, 0.3f, 0.979958170813, 1.2507241353, 0.0442360454764 },
        LadderCase { 3, 0.6f, 0.991812459382, 2.44668059421, -0.0405302331515 },
        LadderCase { 4, 0.9f, 0.999402205016, 3.61343629251, -0.17605860684 },
        // Half way between two breakpoints.
        LadderCase { 4, 0.15f, 0.5 * (0.989374242381 + 0.99070549985), 0.5 * (0.0186767050084 + 1.23697084559),
                     0.5 * (0.146338444606 + 0.0983180755948) },
        LadderCase { 1, 0.75f, 0.5 * (0.993166958046 + 1.00119961872), 0.5 * (2.43258410983 + 3.60056682182),
                     0.5 * (-0.26631341959 + -0.32972758359) },
        // Above the last breakpoint the feedback rises to 3.995.
        LadderCase { 2, 0.95f, 1.00016437683, 0.5 * (3.6077002302 + 3.995), -0.277369847178 },
        LadderCase { 3, 1.0f, 0.999582645897, 3.995, -0.224931503626 }));

TEST (ToneLadderCalibration, FullResonanceGivesTheTopFeedbackExactly)
{
    for (int poles = 1; poles <= 4; ++poles)
    {
        auto k = ladderAt (kRate);
        VectorToneFx::designLadder (k, poles, 800.0f, 1.0f);
        EXPECT_EQ (k.feedback, 3.995) << poles;
    }
}

TEST (ToneLadderCalibration, CutoffIsLimitedAndAnUnchangedDesignIsKept)
{
    auto k = ladderAt (kRate);
    // The request is cut to 0.44 x 48000 = 21120 Hz.
    VectorToneFx::designLadder (k, 4, 1.0e6f, 0.2f);
    EXPECT_FLOAT_EQ (k.cachedCutoffHz, static_cast<float> (0.44 * kRate));
    k.feedback = -1.0; // a stand-in that only a fresh design would replace
    VectorToneFx::designLadder (k, 4, 1.0e6f, 0.2f);
    EXPECT_EQ (k.feedback, -1.0);
    // A new pole count alone must bring a new design, since the calibration is looked up by pole
    // count.
    VectorToneFx::designLadder (k, 3, 1.0e6f, 0.2f);
    EXPECT_NE (k.feedback, -1.0);
}

/** A comb bank on storage of its own, prepared at a rate. */
struct AttachedBank
{
    explicit AttachedBank (double rate) : storage (CombBank::floatsNeeded (rate), 0.0f)
    {
        bank.prepare (rate);
        bank.attach (storage.data());
    }

    // bank works through a raw pointer into storage. Members are destroyed in reverse order, so
    // storage is declared first and outlives bank.
    std::vector<float> storage;
    CombBank bank;
};

TEST (ToneCombBank, BuffersArePowersOfTwoThatHoldTheLongestComb)
{
    EXPECT_EQ (CombBank::bufferSamplesFor (48000.0), 8192);
    EXPECT_EQ (CombBank::bufferSamplesFor (44100.0), 8192);
    EXPECT_EQ (CombBank::bufferSamplesFor (96000.0), 16384);
    EXPECT_EQ (CombBank::bufferSamplesFor (1000.0), CombBank::bufferSamplesFor (8000.0));

    AttachedBank attached (48000.0);
    auto& bank = attached.bank;
    // The lowest cutoff gives the longest delays. 6891 samples would not fit in 4096, so 8192 is
    // the smallest power of two that works, and the delay must stay under the mask.
    bank.configure (CombBank::kMinimumCutoffHz, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ (bank.combs.back().delay, 6891);
    EXPECT_LT (bank.combs.back().delay, bank.mask);
}

TEST (ToneCombBank, DelaysGainsAndFeedbackFollowTheTuning)
{
    AttachedBank attached (48000.0);
    auto& bank = attached.bank;
    bank.configure (1000.0f, 0.8f, 0.0f, 0.0f);
    for (int i = 0; i < CombBank::kCombs; ++i)
    {
        const auto& t = CombBank::kTuning[static_cast<std::size_t> (i)];
        const auto& comb = bank.combs[static_cast<std::size_t> (i)];
        // 48.0 is the period of 1000 Hz in samples. The first comb gets a delay of 40, so u is
        // about 39.09 and the gain 0.2395, while v is about 36.25 and the feedback 1.0140 x 0.8 =
        // 0.8112. As that factor is above 1, full resonance would reach past 1 without the limit
        // of 0.999.
        const int d = static_cast<int> (std::floor (48.0 * t.ratio + t.offset));
        EXPECT_EQ (comb.delay, d) << i;
        const double u = d - 0.90904645, v = d - 3.75446367;
        EXPECT_NEAR (comb.gain, std::clamp (0.2501007 - 0.34274035 / u - 2.78575756 / (u * u), 0.0, 0.25), 1e-7) << i;
        EXPECT_NEAR (comb.feedback, std::clamp ((0.71373104 / v + 0.98984802 + 5.9137737 / (v * v)) * 0.8, 0.0, 0.999), 1e-6) << i;
    }
    EXPECT_EQ (bank.combs[0].delay, 40);
    EXPECT_EQ (bank.combs[7].delay, 57);
}

// Without feedback the impulse response is one spike per comb, at its delay and with its gain. The
// expected spikes are added up because combs may share a delay, and 400 samples leave room to see
// that nothing follows the last one.
TEST (ToneCombBank, ZeroResonanceLeavesOneTapPerComb)
{
    AttachedBank attached (48000.0);
    auto& bank = attached.bank;
    bank.configure (1000.0f, 0.0f, 0.5f, 0.0f);
    std::vector<float> out;
    for (int n = 0; n < 400; ++n)
        out.push_back (bank.process (n == 0 ? 1.0f : 0.0f));
    std::vector<float> expected (out.size(), 0.0f);
    for (const auto& comb : bank.combs)
    {
        EXPECT_EQ (comb.feedback, 0.0f);
        expected[static_cast<std::size_t> (comb.delay)] += comb.gain;
    }
    for (std::size_t n = 0; n < out.size(); ++n)
        EXPECT_FLOAT_EQ (out[n], expected[n]) << n;
}

TEST (ToneCombBank, ColourZeroFeedsTheDelayedSampleBackUnfiltered)
{
    AttachedBank attached (48000.0);
    auto& bank = attached.bank;
    bank.configure (1000.0f, 0.7f, 0.0f, 0.0f);
    std::vector<float> out;
    for (int n = 0; n < 200; ++n)
        out.push_back (bank.process (n == 0 ? 1.0f : 0.0f));
    // The first comb's second pass lands where no other comb sounds.
    const auto& first = bank.combs[0];
    // The impulse leaves the first comb at sample 40 and, after one trip through the feedback,
    // again at 80. The loop below makes sure that 80 is not a multiple of another comb's delay, as
    // that comb could then add to the same sample.
    const auto second = static_cast<std::size_t> (2 * first.delay);
    for (const auto& comb : bank.combs)
        ASSERT_NE (second % static_cast<std::size_t> (comb.delay) == 0 && &comb != &first, true);
    EXPECT_FLOAT_EQ (out[second], first.gain * first.feedback);
}

// configure and process must both cope with a bank that was never attached. The period of 100 Hz
// is 480 samples, but with no buffer each delay is held to 2.
TEST (ToneCombBank, WithoutStorageItIsSilentAndTheLargestDelayIsTwo)
{
    CombBank bank;
    bank.prepare (48000.0);
    bank.configure (100.0f, 0.5f, 0.5f, 0.0f);
    for (const auto& comb : bank.combs)
        EXPECT_EQ (comb.delay, 2);
    EXPECT_EQ (bank.process (1.0f), 0.0f);
}

// Full resonance at 40 Hz with a square wave between 32 and -32 pushes the loops hard. The outputs
// are checked as they come, and the limit of 64 is checked on what the lines hold at the end.
TEST (ToneCombBank, WritesStayFiniteAndWithinSixtyFour)
{
    AttachedBank attached (48000.0);
    auto& bank = attached.bank;
    bank.configure (40.0f, 1.0f, 1.0f, 1.0f);
    for (int n = 0; n < 48000; ++n)
        ASSERT_TRUE (std::isfinite (bank.process (n % 100 < 50 ? 32.0f : -32.0f))) << n;
    for (const float x : attached.storage)
        ASSERT_LE (std::fabs (x), 64.0f);
}

// The taps cover a fixed time, 24 samples at 48 kHz, and a part of a sample counts as a whole one:
// 44.1 kHz gives 22.05, so 23. At 384 kHz the 192 taps would exceed the 128 allowed.
TEST (ToneVocalBands, TapCountFollowsTheRateUpToOneHundredTwentyEight)
{
    for (const auto& [rate, taps] : { std::pair { 48000.0, 24 }, { 96000.0, 48 }, { 44100.0, 23 }, { 384000.0, 128 } })
    {
        VocalBands v;
        v.prepare (rate);
        v.configure (0.5f, 0.5f, 0.2f, 0.0f);
        EXPECT_EQ (v.tapCount, taps) << rate;
    }
}

// Settings of 0 fall on the first grid point, and 48 kHz is the rate of the table, so neither
// interpolation nor resampling may alter the values.
TEST (ToneVocalBands, BodyTapsAtTheTableRateAreTheInterpolatedBody)
{
    VocalBands v;
    v.prepare (48000.0);
    v.configure (0.0f, 0.0f, 0.0f, 0.0f);
    const auto& body = vocalBands::tables().body[static_cast<std::size_t> (vocalBands::gridPoint (0, 0, 0))];
    for (int j = 0; j < 24; ++j)
        EXPECT_DOUBLE_EQ (v.taps[static_cast<std::size_t> (j)], static_cast<double> (body[static_cast<std::size_t> (j)])) << j;
}

// The resonance grid ends at 0.9, so 1.0 must give the same resonators and taps instead of
// extrapolating.
TEST (ToneVocalBands, ResonanceAboveNinetyPercentActsAsNinety)
{
    VocalBands a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    a.configure (0.3f, 0.6f, 0.9f, 0.0f);
    b.configure (0.3f, 0.6f, 1.0f, 0.0f);
    for (std::size_t k = 0; k < a.resonators.size(); ++k)
    {
        EXPECT_EQ (a.resonators[k].b0, b.resonators[k].b0);
        EXPECT_EQ (a.resonators[k].a1, b.resonators[k].a1);
    }
    EXPECT_EQ (a.taps, b.taps);
}

TEST (ToneVocalBands, ResonatorsTakeTheirFormantsFromTheGrid)
{
    VocalBands v;
    v.prepare (48000.0);
    v.configure (0.0f, 0.0f, 0.9f, 0.0f);
    const auto& f = vocalBands::tables().formants[static_cast<std::size_t> (vocalBands::gridPoint (0, 0, 3))][0];
    // A formant row holds the frequency in Hz, the decay per second and the weight of the cosine
    // part. The pole pair follows from the first two: about 600 Hz with a decay of 128.7 gives a
    // radius of 0.9973 and an a2 of 0.9947.
    const double radius = std::exp (-static_cast<double> (f[1]) / 48000.0);
    const double theta = 2.0 * std::numbers::pi * f[0] / 48000.0;
    // Resonance 0.9 sits a hair below the grid's last point, so the
    // neighbouring point weighs in by a few parts in 1e8.
    EXPECT_NEAR (v.resonators[0].a1, -2.0 * radius * std::cos (theta), 1e-7);
    EXPECT_NEAR (v.resonators[0].a2, radius * radius, 1e-7);
    EXPECT_NEAR (v.resonators[0].b0, 2.0 * f[2], 1e-7);
}

struct TellingFormant
{
    int position, resonance, formant;
    double frequency, damping, cosine, sine;
};

TEST (VocalBandsTables, ReproduceTheTellingRows)
{
    const auto& t = vocalBands::tables();
    // Rounding to an integer and dividing by a power of ten gives the same double as the decimal
    // literal, which is why the rows can be compared with EXPECT_EQ although the table holds
    // floats.
    const auto round = [] (double x, double places) { return std::round (x * std::pow (10.0, places)) / std::pow (10.0, places); };
    const TellingFormant rows[] = {
        { 0, 0, 0, 597.35, 364.804, 0.017, 0.002 },   { 0, 0, 1, 1036.761, 426.226, 0.02, 0.002 },
        { 0, 0, 2, 2241.499, 660.599, 0.028, 0.004 }, { 0, 0, 3, 2453.628, 696.934, 0.029, -0.002 },
        { 0, 0, 4, 2751.623, 786.857, 0.035, -0.001 }, { 0, 3, 0, 600.05, 128.712, 0.006, 0.0 },
        { 0, 3, 1, 1039.34, 150.086, 0.007, 0.0 },    { 0, 3, 2, 2249.8, 232.31, 0.011, 0.0 },
        { 0, 3, 3, 2450.22, 253.829, 0.012, 0.0 },    { 0, 3, 4, 2749.765, 275.368, 0.013, 0.0 },
    };
    for (const auto& r : rows)
    {
        const auto& f = t.formants[static_cast<std::size_t> (vocalBands::gridPoint (r.position, 0, r.resonance))]
                                  [static_cast<std::size_t> (r.formant)];
        EXPECT_EQ (round (f[0], 3), r.frequency) << r.position << "/" << r.resonance << "/" << r.formant;
        EXPECT_EQ (round (f[1], 3), r.damping) << r.position << "/" << r.resonance << "/" << r.formant;
        EXPECT_EQ (round (f[2], 3), r.cosine) << r.position << "/" << r.resonance << "/" << r.formant;
        EXPECT_EQ (round (f[3], 3), r.sine) << r.position << "/" << r.resonance << "/" << r.formant;
    }
    const auto first = [&t] (int position, int formant)
    {
        return std::round (1000.0 * t.formants[static_cast<std::size_t> (vocalBands::gridPoint (position, 0, 0))]
                                              [static_cast<std::size_t> (formant)][0])
             / 1000.0;
    };
    EXPECT_EQ (first (4, 0), 264.349);
    EXPECT_EQ (first (4, 1), 1609.272);
    EXPECT_EQ (first (8, 0), 348.338);
    EXPECT_EQ (first (8, 1), 596.08);

    const double body[] = { -0.2593, -0.2443, -0.2106, -0.1619, -0.1037, -0.042, 0.0163, 0.0491 };
    for (std::size_t n = 0; n < 8; ++n)
        EXPECT_EQ (round (t.body[static_cast<std::size_t> (vocalBands::gridPoint (0, 0, 0))][n], 4), body[n]) << n;
}

TEST (VocalBandsTables, EveryColumnKeepsItsMeaning)
{
    const auto& t = vocalBands::tables();
    // Both sizes fit 108 grid points: 108 x 24 body taps, and 108 x 5 formants of 4 values. A
    // change to a grid dimension has to update both numbers.
    static_assert (sizeof (t.body) / sizeof (float) == 2592);
    static_assert (sizeof (t.formants) / sizeof (float) == 2160);
    for (int p = 0; p < vocalBands::kPositions; ++p)
        for (int s = 0; s < vocalBands::kStructures; ++s)
        {
            // The last index of gridPoint is the resonance: 0 gives the widest formants and 3 the
            // narrowest.
            const auto wide = static_cast<std::size_t> (vocalBands::gridPoint (p, s, 0));
            const auto narrow = static_cast<std::size_t> (vocalBands::gridPoint (p, s, 3));
            for (int k = 0; k < vocalBands::kFormants; ++k)
            {
                const auto& w = t.formants[wide][static_cast<std::size_t> (k)];
                const auto& n = t.formants[narrow][static_cast<std::size_t> (k)];
                EXPECT_GT (w[0], 100.0f);
                EXPECT_LT (w[0], 0.47f * 48000.0f);
                EXPECT_LT (n[1], w[1]) << "more resonance, slower decay";
                EXPECT_GT (w[2], 0.0f);
                if (k > 0)
                    EXPECT_GT (w[0], t.formants[wide][static_cast<std::size_t> (k - 1)][0]) << p << "/" << s << "/" << k;
            }
            for (const float b : t.body[wide])
                EXPECT_LT (std::fabs (b), 1.0f);
        }
    EXPECT_EQ (&vocalBands::tables(), &vocalBands::tables());
}

FxEngineSettings toneSettings (int mode, std::initializer_list<std::pair<int, float>> rows)
{
    return makeEngineSetSettings (kVectorTone, mode, rows);
}

// 5000 Hz is ten times the cutoff, where a slope of 24 dB per octave cuts about 80 dB. The bound
// of 0.01 asks for 40 dB, measured after a quarter of a second of settling.
TEST (VectorToneModes, Low24AtFiveHundredHertzCutsHighPartialsByFortyDecibels)
{
    auto engine = makeFxEngine (kVectorTone, toneSettings (5, { { 0, 500.0f }, { 1, 10.0f } }));
    const auto out = renderFx (*engine, 24000, test::sineSignal (0.5f, 5000.0));
    EXPECT_LT (test::rms (out.left, 12000, 24000), 0.01 * 0.5 / std::sqrt (2.0));
}

struct ModeCase
{
    int mode;
    double passHz, stopHz;
};

class VectorToneResponses : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (VectorToneResponses, PassAndStopWhereTheirResponseSays)
{
    const auto& c = GetParam();
    // Each frequency gets a new engine, so no tail of one tone leaks into the next measurement.
    // The factor of 8 below asks for about 18 dB between pass and stop.
    const auto level = [&] (double hz)
    {
        auto engine = makeFxEngine (kVectorTone, toneSettings (c.mode, { { 0, 1000.0f }, { 1, 0.0f } }));
        const auto out = renderFx (*engine, 24000, test::sineSignal (0.5f, hz));
        return test::rms (out.left, 12000, 24000);
    };
    EXPECT_GT (level (c.passHz), 8.0 * level (c.stopHz)) << "mode " << c.mode;
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorToneResponses,
                          ::testing::Values (ModeCase { 0, 100.0, 12000.0 }, ModeCase { 3, 100.0, 4000.0 },
                                             ModeCase { 4, 100.0, 8000.0 }, ModeCase { 6, 8000.0, 100.0 },
                                             ModeCase { 7, 8000.0, 150.0 }, ModeCase { 8, 1000.0, 50.0 },
                                             ModeCase { 9, 1000.0, 12000.0 }, ModeCase { 10, 100.0, 10000.0 },
                                             ModeCase { 11, 100.0, 10000.0 }));

TEST (VectorToneModes, StateVariableStatesSurviveASlopeChangeAndTheCombsRestartEmpty)
{
    VectorToneFx fx;
    fx.prepare (kRate);
    std::vector<float> storage (VectorToneFx::floatsNeeded (kRate), 0.0f);
    fx.attach (storage.data());
    std::array<float, 32> v {};
    v[0] = 800.0f;
    v[1] = 30.0f;
    v[3] = 50.0f;
    // Mode 12 runs the combs. Filling them here matters because the zero counts checked after the
    // return to mode 12 would otherwise prove nothing about a restart.
    fx.configure (v, 12);
    for (int n = 0; n < 2000; ++n)
    {
        float l = 0.5f, r = -0.5f;
        fx.processSample (l, r);
    }
    ASSERT_GT (fx.combs[0].written, 0);

    fx.configure (v, 4);
    for (int n = 0; n < 500; ++n)
    {
        float l = 0.5f, r = -0.5f;
        fx.processSample (l, r);
    }
    const auto states = fx.svf[0].sections[0].ic2eq;
    ASSERT_NE (states, 0.0f);
    // Modes 4 and 5 share the state variable sections, and clearing their states on a slope change
    // would make the output jump.
    fx.configure (v, 5);
    EXPECT_EQ (fx.svf[0].sections[0].ic2eq, states) << "Low 12 to Low 24 keeps the states";
    EXPECT_GT (fx.combs[0].written, 0) << "other modes leave the combs alone";

    // Coming back sets the write position and the count to 0 again. The 1.0 sent in next cannot be
    // heard until a comb delay has passed, so a non-zero output would be old sound.
    fx.configure (v, 12);
    EXPECT_EQ (fx.combs[0].written, 0);
    EXPECT_EQ (fx.combs[1].writeIndex, 0);
    float l = 1.0f, r = 1.0f;
    fx.processSample (l, r);
    EXPECT_EQ (l, 0.0f) << "an empty comb stays silent until it refills";
}

// 50 percent stands for 9 dB, which is a gain of 10^(9 / 20) = 10^0.45, about 2.82.
TEST (VectorToneModes, DriveSetsTheKernelGain)
{
    auto engine = makeFxEngine (kVectorTone, toneSettings (1, { { 2, 50.0f } }));
    float l = 0.0f, r = 0.0f;
    engine->process (l, r); // the first sample configures the model
    EXPECT_NEAR (engine->getVectorTone().driveGain, std::pow (10.0f, 0.45f), 1e-3f);
}

} // namespace
