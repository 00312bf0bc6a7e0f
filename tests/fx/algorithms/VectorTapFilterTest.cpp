// Vector Tap Filter (type 41) and Vector Resonant Phase (type 42): the tap
// filter's design against the FX graph filter's, its feedback ceiling, its
// high-pass tap and its skipped redesigns; the resonant phase's coefficient
// floor, feedback ceiling, drive, a design that depends only on its inputs,
// and silence in giving silence out.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/FxResonantPhase.h"
#include "fx/algorithms/FxSharedRoutines.h"
#include "fx/algorithms/VectorTapFilterFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{

using namespace velmor;

// Checks two filters as plain values and then inside an engine. tapFilter returns a filter that is
// already prepared and configured, while phaseAt returns one that is prepared but not yet given
// its parameters, so its callers go on to setParameters. Designs are compared with formulas worked
// out in the tests or with the graph filter, and the sound is checked with noise, silence and a
// constant. The engine tests process one sample before they read the design the slot has built.
constexpr double kRate = 48000.0;
constexpr int kTapFilter = 41, kResonantPhase = 42;

std::array<float, 32> tapControls (float cutoffHz, float resonancePercent, float driveDb = 0.0f)
{
    std::array<float, 32> v{};
    v[VectorTapFilterFx::cutoff] = cutoffHz;
    v[VectorTapFilterFx::resonance] = resonancePercent;
    v[VectorTapFilterFx::drive] = driveDb;
    return v;
}

// prepare comes before configure because the upper cutoff limit is a fraction of the sample rate.
VectorTapFilterFx tapFilter (const std::array<float, 32>& v, int mode, double rate = kRate)
{
    VectorTapFilterFx f;
    f.prepare (rate);
    f.configure (v, mode);
    return f;
}

// The expected numbers follow from the resonance as a fraction q: the feedback is 4q, held to
// 3.95, and the output gain is 1 + 0.29q. At 50 percent that gives 2.0 and 1.145; at 100 percent
// it gives 3.95 and 1.29, so the gain does not stop with the feedback.
struct TapDesignCase
{
    float cutoffHz, resonancePercent;
    int mode;
    double rate;
    double expectedCutoffHz, expectedFeedback, expectedOutputGain;
};

class TapFilterDesign : public ::testing::TestWithParam<TapDesignCase>
{
};

// The channel filters are designed as the editor's graph filter is: the same
// G, feedback, normaliser, output gain and emphasis for the same controls.
TEST_P (TapFilterDesign, MatchesTheGraphFilterAndItsLimits)
{
    const auto& c = GetParam();
    const auto f = tapFilter (tapControls (c.cutoffHz, c.resonancePercent), c.mode, c.rate);
    FxGraphFilter graph;
    graph.sampleRate = c.rate;
    graph.update (c.cutoffHz, c.resonancePercent * 0.01, c.mode == 1);
    for (const auto& stage : f.stages)
    {
        EXPECT_DOUBLE_EQ (stage.cachedCutoffHz, c.expectedCutoffHz);
        EXPECT_DOUBLE_EQ (stage.k, c.expectedFeedback);
        EXPECT_DOUBLE_EQ (stage.outputGain, c.expectedOutputGain);
        // From here on equality is exact, so that the drawn curve and the sound rest on the same
        // numbers. The paired fields have different names: outputGain belongs to the graph's
        // drive, and solveFactor to its compensation.
        EXPECT_EQ (stage.G, graph.g);
        EXPECT_EQ (stage.k, graph.feedback);
        EXPECT_EQ (stage.solveFactor, graph.compensation);
        EXPECT_EQ (stage.outputGain, graph.drive);
        EXPECT_EQ (stage.emphasis, graph.constant);
        EXPECT_EQ (stage.response, c.mode);
        EXPECT_TRUE (stage.onePoleSwitch) << "the output is the first stage's tap";
    }
}

// 22093.889f is stored as 22093.888671875, which the case without limiting expects. The 0.48 limit
// is 19200 Hz at 40 kHz and 21168 Hz at 44.1 kHz, so it applies there; at 48 kHz it is 23040 Hz
// and does not.
INSTANTIATE_TEST_SUITE_P (Cases,
                          TapFilterDesign,
                          ::testing::Values (
                              // RESONANCE 100 stops the loop short of self-oscillation at 3.95.
                              TapDesignCase{ 1300.0f, 100.0f, 0, kRate, 1300.0, 3.95, 1.29 },
                              TapDesignCase{ 1300.0f, 50.0f, 1, kRate, 1300.0, 2.0, 1.145 },
                              TapDesignCase{ 1300.0f, 0.0f, 1, kRate, 1300.0, 0.0, 1.0 },
                              // Above 0.48 fs the design takes 0.48 fs; below 8 Hz it takes 8 Hz.
                              TapDesignCase{ 22093.889f, 8.0f, 0, 40000.0, 0.48 * 40000.0, 0.32, 1.0232 },
                              TapDesignCase{ 22093.889f, 8.0f, 1, kRate, 22093.888671875, 0.32, 1.0232 },
                              TapDesignCase{ 22093.889f, 8.0f, 0, 44100.0, 0.48 * 44100.0, 0.32, 1.0232 },
                              TapDesignCase{ 2.0f, 8.0f, 1, kRate, 8.0, 0.32, 1.0232 }));

TEST (TapFilterModel, HighPassWithoutResonanceIsTheInputMinusAOnePoleLowPass)
{
    auto f = tapFilter (tapControls (2000.0f, 0.0f), 1);
    const double w = std::numbers::pi * 2000.0 / kRate;
    // w is used without a tangent: 2000 Hz gives w = 0.1309 and G = 0.1157. A prewarped reference
    // would miss the filter by more than the tolerance.
    const double G = w / (1.0 + w);
    double s = 0.0, previous = 0.0;
    auto noise = test::noiseSignal (0.8f);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = noise (n, 0);
        float l = x, r = x;
        f.processSample (l, r);
        // One trapezoidal one-pole low-pass, subtracted from the input, then
        // the emphasis step; the output gain is 1 without resonance.
        const double v = (x - s) * G;
        const double low = s + v;
        // The state moves by 2v in total, and low has to be taken first because it needs the old
        // state.
        s = low + v;
        const double o = x - low;
        const double expected = o + (o - previous) * -0.105;
        // The next step takes its difference from the plain high-pass value, so the sample before
        // emphasis is kept, not the emphasised one.
        previous = o;
        ASSERT_NEAR (l, expected, 1.0e-6) << n;
        ASSERT_EQ (l, r) << n;
    }
}

// designCount rises by one per channel for each new design. It goes 2, 2, 2, 4, 6: the repeat and
// the drive change add nothing, while the new mode and the 1 Hz cutoff change add two each.
TEST (TapFilterModel, AnUnchangedVectorDoesNotRedesign)
{
    auto v = tapControls (900.0f, 40.0f, 6.0f);
    auto f = tapFilter (v, 0);
    const int designed = f.designCount;
    EXPECT_EQ (designed, 2) << "one design per channel";
    f.configure (v, 0);
    EXPECT_EQ (f.designCount, designed);
    v[VectorTapFilterFx::drive] = 12.0f; // the drive is not part of the design
    f.configure (v, 0);
    EXPECT_EQ (f.designCount, designed);
    EXPECT_FLOAT_EQ (f.driveGain, std::pow (10.0f, 0.6f));
    f.configure (v, 1);
    EXPECT_EQ (f.designCount, designed + 2) << "a new response designs";
    v[VectorTapFilterFx::cutoff] = 901.0f;
    f.configure (v, 1);
    EXPECT_EQ (f.designCount, designed + 4);
}

// Row 0 is not given, so 1300 Hz is the default. The 20 dB drive is a gain of 10. Opposite inputs
// must leave as exact opposites, which also requires the path to be symmetrical around zero.
TEST (TapFilterEngine, TheSlotDesignsFromItsRowsAndDrivesTheInput)
{
    auto engine =
        test::makeFxEngine (kTapFilter, test::makeEngineSetSettings (kTapFilter, 1, { { 1, 100.0f }, { 2, 20.0f } }));
    float l = 0.25f, r = -0.25f;
    engine->process (l, r);
    const auto& f = engine->getKernelSets().tapFilter;
    EXPECT_NEAR (f.stages[0].cachedCutoffHz, 1300.0, 0.01);
    EXPECT_EQ (f.stages[1].response, 1);
    EXPECT_DOUBLE_EQ (f.stages[0].k, 3.95);
    EXPECT_NEAR (f.driveGain, 10.0f, 1.0e-4f);
    EXPECT_EQ (l, -r) << "both channels share the design";
}

// ---- Vector Resonant Phase ----

FxResonantPhase phaseAt (double rate)
{
    FxResonantPhase p;
    p.prepare (rate);
    return p;
}

struct CoefficientCase
{
    double cutoffHz, rate;
};

class ResonantPhaseCoefficient : public ::testing::TestWithParam<CoefficientCase>
{
};

TEST_P (ResonantPhaseCoefficient, IsOneMinusTheCappedTangent)
{
    const auto& c = GetParam();
    auto p = phaseAt (c.rate);
    p.setParameters (c.cutoffHz, 0.35, 0.0);
    // The test repeats the limits: the cutoff to 8 Hz and 0.45 of the rate, then the tangent to at
    // most pi / 2. For 425 Hz at 48 kHz, tan (0.0278) gives a coefficient of about 0.972; 100000
    // Hz at 44.1 kHz becomes 19845 Hz and reaches the cap.
    const double fc = std::clamp (c.cutoffHz, 8.0, 0.45 * c.rate);
    EXPECT_DOUBLE_EQ (p.coefficient,
                      1.0 - std::min (std::tan (std::numbers::pi * fc / c.rate), std::numbers::pi / 2.0));
    EXPECT_GE (p.coefficient, FxResonantPhase::kMinimumCoefficient);
    EXPECT_LT (p.coefficient, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          ResonantPhaseCoefficient,
                          ::testing::Values (CoefficientCase{ 425.0, kRate },
                                             CoefficientCase{ 1.0, kRate },     // below 8 Hz: 8 Hz
                                             CoefficientCase{ 15000.0, kRate }, // tan above pi / 2: capped
                                             CoefficientCase{ 22093.889, kRate },
                                             CoefficientCase{ 3600.0, 8000.0 },
                                             CoefficientCase{ 100000.0, 44100.0 }));

TEST (ResonantPhaseModel, TheCoefficientBottomsOutAtOneMinusHalfPi)
{
    auto p = phaseAt (kRate);
    // 20000 Hz lies under the 21600 Hz limit, yet the tangent of 75 degrees is 3.73, so the cap at
    // pi / 2 sets the result.
    p.setParameters (20000.0, 0.35, 0.0);
    EXPECT_DOUBLE_EQ (p.coefficient, 1.0 - std::numbers::pi / 2.0);
    EXPECT_NEAR (p.coefficient, -0.5708, 1.0e-4);
}

// setParameters returns the linear drive gain: 32 dB gives 10^1.6, about 39.8, and 60 dB gives the
// same. Values below zero become zero, which makes -6 dB a gain of 1. The normaliser follows the
// limited feedback, so a request for 3.0 yields 1 / 1.9995.
TEST (ResonantPhaseModel, FeedbackStopsAtTheCeilingAndDriveAtThirtyTwoDecibels)
{
    struct Case
    {
        double feedback, driveDb, expectedFeedback, expectedDriveGain;
    };
    const Case cases[] = { { 0.35, 0.0, 0.35, 1.0 },
                           { 1.0, 32.0, 0.9995, std::pow (10.0, 1.6) },
                           { 3.0, 60.0, 0.9995, std::pow (10.0, 1.6) },
                           { -1.0, -6.0, 0.0, 1.0 },
                           { 0.5, 6.0, 0.5, std::pow (10.0, 0.3) } };
    for (const auto& c : cases)
    {
        auto p = phaseAt (kRate);
        EXPECT_DOUBLE_EQ (p.setParameters (425.0, c.feedback, c.driveDb), c.expectedDriveGain) << c.feedback;
        EXPECT_DOUBLE_EQ (p.feedback, c.expectedFeedback) << c.feedback;
        EXPECT_DOUBLE_EQ (p.normaliser, 1.0 / (1.0 + c.expectedFeedback)) << c.feedback;
    }
}

// The editor designs a record of its own to draw the response: the design
// must depend on the arguments alone, not on what the record did before.
TEST (ResonantPhaseModel, TheDesignDependsOnlyOnItsArguments)
{
    auto fresh = phaseAt (kRate);
    fresh.setParameters (1200.0, 0.8, 4.0);

    auto used = phaseAt (kRate);
    used.setParameters (90.0, 0.1, 30.0);
    // Other settings and 500 samples of noise go through this record first, so a design that
    // reused old values would differ. The filter memory is not compared, since the noise may have
    // changed it.
    auto noise = test::noiseSignal (0.5f);
    for (int n = 0; n < 500; ++n)
        used.processSample (noise (n, 0));
    used.setParameters (1200.0, 0.8, 4.0);

    EXPECT_EQ (used.coefficient, fresh.coefficient);
    EXPECT_EQ (used.feedback, fresh.feedback);
    EXPECT_EQ (used.normaliser, fresh.normaliser);
    EXPECT_EQ (used.driveGain, fresh.driveGain);
    EXPECT_EQ (used.slowPole, fresh.slowPole);
}

// Comparisons with NaN are false, so a plain clamp would pass it on into the tangent. Here it must
// act as 425 Hz, 0.35 and 0 dB.
TEST (ResonantPhaseModel, NonFiniteArgumentsTakeTheControlDefaults)
{
    auto p = phaseAt (kRate);
    auto reference = phaseAt (kRate);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_DOUBLE_EQ (p.setParameters (nan, nan, nan), 1.0);
    reference.setParameters (425.0, 0.35, 0.0);
    EXPECT_EQ (p.coefficient, reference.coefficient);
    EXPECT_EQ (p.feedback, reference.feedback);
}

// Feedback at its ceiling with full drive is the hardest case: a tiny offset would be amplified
// and kept circulating, so the output must be exactly 0 for a whole second.
TEST (ResonantPhaseModel, SilenceInGivesSilenceOut)
{
    auto p = phaseAt (kRate);
    p.setParameters (425.0, 0.9995, 32.0);
    for (int n = 0; n < 48000; ++n)
        ASSERT_EQ (p.processSample (0.0f), 0.0f) << n;
}

// At DC the two all-passes pass the loop's input unchanged, so the phase
// difference cancels and only the 1 Hz low-pass term remains: half the
// normalised input, reached over seconds, not milliseconds.
TEST (ResonantPhaseModel, AConstantInputSettlesSlowlyToHalfTheNormalisedLevel)
{
    auto p = phaseAt (kRate);
    p.setParameters (425.0, 0.5, 0.0);
    // Half of 0.4 / (1 + 0.5), about 0.133. A 1 Hz low-pass leaves exp (-2 pi t) of the distance,
    // 0.53 after 0.1 s and 0.002 after 1 s, which fits the 0.2 and 0.01 bounds below.
    const double settled = 0.5 * 0.4 / 1.5;
    std::vector<float> out;
    for (int n = 0; n < 5 * 48000; ++n)
        out.push_back (p.processSample (0.4f));
    EXPECT_NEAR (out.back(), settled, 0.001 * settled);
    EXPECT_LT (std::abs (out[48000] - settled), 0.01 * settled) << "after a second the 1 Hz term has all but settled";
    EXPECT_GT (std::abs (out[4800] - settled), 0.2 * settled) << "after 0.1 s the 1 Hz term is still far from settled";
}

// 100 percent asks for a feedback of 1.0 and gets 0.9995, 12 dB is a gain of 10^0.6, and 425 Hz is
// the default of the row left out.
TEST (ResonantPhaseEngine, TheSlotDesignsBothChannelsFromItsRows)
{
    auto engine = test::makeFxEngine (kResonantPhase,
                                      test::makeEngineSetSettings (kResonantPhase, 0, { { 1, 100.0f }, { 2, 12.0f } }));
    float l = 0.1f, r = 0.1f;
    engine->process (l, r);
    for (const auto& channel : engine->getKernelSets().resonantPhase)
    {
        EXPECT_DOUBLE_EQ (channel.feedback, 0.9995);
        EXPECT_NEAR (channel.driveGain, std::pow (10.0, 0.6), 1.0e-5);
        EXPECT_NEAR (channel.coefficient, 1.0 - std::tan (std::numbers::pi * 425.0 / kRate), 1.0e-5);
    }
}

} // namespace
