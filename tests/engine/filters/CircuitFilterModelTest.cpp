/*
 * Checks the circuit models at two levels: on a bare CircuitFilterModel, stepped by hand after
 * prepare, and through a FilterUnit made by circuitChannel, whose parameter step clamps the raw
 * controls and hands them to the model's design. The bare level suits tests that need exact
 * formulas, single stages or pass counts, since step runs the core without the oversampler and the
 * DC tracker that process wraps around it. The unit level covers what a channel adds: clamping,
 * the response choice, recovery after extreme input and the clearing of state when a setting
 * changes.
 */
#include "engine/filters/CircuitFilterModel.h"
#include "engine/filters/FilterUnit.h"
#include "engine/filters/VoltageLadderModel.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// The circuit models 4 and 7 to 11: the parameter step that feeds them, their
// rates, the pre- and post-stages each circuit has, the Newton limits and
// the recovery from input no circuit should keep.

namespace
{

using velmor::CircuitFilterModel;
using velmor::FilterUnit;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A unit at 1000 Hz and resonance 0.5. Setting cutoff and resonance reaches the model's design by
// itself, whereas a test that writes rawControls directly has to call updateCoefficients
// afterwards.
std::unique_ptr<FilterUnit> circuitChannel (int model, double rate = 48000.0, int response = 0)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setModel (model);
    unit->setMode (response);
    unit->setCutoffAndResonance (1000.0f, 0.5f);
    return unit;
}

// The two amplitudes keep the signal within 0.6 of zero.
float tone (int n)
{
    return static_cast<float> (0.4 * std::sin (0.031 * n) + 0.2 * std::sin (0.17 * n));
}

// The curve x (x^2 + 27) / (9 x^2 + 27) reaches 1 at x = 3 by itself: 3 * 36 / 108. Holding it
// from there on therefore leaves no jump, and the slope is 0 there as well.
TEST (CircuitSaturator, IsTheRationalCurveHeldAtItsKnee)
{
    EXPECT_DOUBLE_EQ (velmor::rationalSaturation (0.5), 0.5 * (0.25 + 27.0) / (9.0 * 0.25 + 27.0));
    EXPECT_DOUBLE_EQ (velmor::rationalSaturation (3.0), 1.0);
    EXPECT_DOUBLE_EQ (velmor::rationalSaturation (-7.0), -1.0);
    EXPECT_DOUBLE_EQ (velmor::rationalSaturationSlope (0.0), 1.0);
    EXPECT_DOUBLE_EQ (velmor::rationalSaturationSlope (3.0), 0.0);
    // Just inside the knee the slope is about 2.8e-8, well under the tolerance.
    EXPECT_NEAR (velmor::rationalSaturationSlope (2.999), 0.0, 1.0e-6); // meets the held part smoothly
    // The slope is the curve's derivative.
    for (const double x : { -2.5, -0.7, 0.1, 1.3, 2.2 })
        EXPECT_NEAR (velmor::rationalSaturationSlope (x),
                     (velmor::rationalSaturation (x + 1.0e-6) - velmor::rationalSaturation (x - 1.0e-6)) / 2.0e-6,
                     1.0e-6);
}

// With v = 0.3 * 1.45 - 0.24 = 0.195, subtracting the curve at the offset makes a zero input give
// a zero response. The slope is taken by the input: the factor 1.45 from the chain rule cancels
// the division by 1.45, which leaves the curve's own slope at v.
TEST (CircuitStageResponse, IsTheSaturatedDifferenceQuotientAndItsSlope)
{
    const auto [response, slope] = velmor::circuitStageResponse (0.3, 1.45, -0.24);
    const double v = 0.3 * 1.45 - 0.24;
    EXPECT_DOUBLE_EQ (response, (velmor::rationalSaturation (v) - velmor::rationalSaturation (-0.24)) / 1.45);
    EXPECT_DOUBLE_EQ (slope, velmor::rationalSaturationSlope (v));
}

// The raw settings come first, then the values the model should hold after the parameter step.
struct ControlCase
{
    std::string label;
    float p1;
    float p2;
    int duoRevision;
    int dcHighPass;
    float expectedP1;
    float expectedP2;
    int expectedRevision;
    int expectedHighPass;
};

class CircuitParameterStep : public testing::TestWithParam<ControlCase>
{
};

TEST_P (CircuitParameterStep, ClampsTheRawControls)
{
    const auto& c = GetParam();
    auto unit = circuitChannel (10);
    // This is a plain write to a member, so the values reach the model's p1 and p2 through the
    // updateCoefficients call below.
    unit->circuitModel.rawControls = { c.p1, c.p2 };
    unit->setCircuitSettings (c.duoRevision, c.dcHighPass);
    unit->updateCoefficients();
    const auto& m = unit->circuitModel;
    EXPECT_FLOAT_EQ (m.p1, c.expectedP1);
    EXPECT_FLOAT_EQ (m.p2, c.expectedP2);
    EXPECT_EQ (m.duoRevision, c.expectedRevision);
    EXPECT_EQ (m.dcHighPass, c.expectedHighPass);
}

INSTANTIATE_TEST_SUITE_P (
    BadInput,
    CircuitParameterStep,
    testing::Values (ControlCase{ "inRange", 0.3f, 0.6f, 1, 2, 0.3f, 0.6f, 1, 2 },
                     ControlCase{ "nanAndTwo", nan, 2.0f, 0, 1, 0.0f, 1.0f, 0, 1 },
                     ControlCase{ "infinities", inf, -inf, 0, 1, 0.0f, 0.0f, 0, 1 },
                     ControlCase{ "negative", -0.5f, 0.5f, 0, 1, 0.0f, 0.5f, 0, 1 },
                     ControlCase{ "revisionSevenHighPassMinusOne", 0.1f, 0.1f, 7, -1, 0.1f, 0.1f, 2, 0 },
                     ControlCase{ "revisionMinusThreeHighPassNine", 0.1f, 0.1f, -3, 9, 0.1f, 0.1f, 0, 3 }),
    [] (const auto& info) { return info.param.label; });

TEST (CircuitParameterStep, FeedsTheDesignWithTheClampedCutoffAndResonance)
{
    auto unit = circuitChannel (7);
    unit->setCutoffAndResonance (30000.0f, 1.5f);
    const auto& m = unit->circuitModel;
    // The cutoff is held at 0.45 of the channel's rate, 21600 Hz here, not of the doubled internal
    // rate.
    EXPECT_FLOAT_EQ (m.cutoffHz, 0.45f * 48000.0f);
    EXPECT_FLOAT_EQ (m.resonance, 1.0f);
    EXPECT_EQ (m.circuitKind, 7);
    // The core's coefficients use the internal 96000 Hz, as the core steps twice per sample at 48
    // kHz. The DC coefficient below uses 48000, because the tracker runs once per output sample,
    // after decimation.
    EXPECT_DOUBLE_EQ (m.g, std::tan (std::numbers::pi * m.cutoffHz / 96000.0));
    EXPECT_DOUBLE_EQ (m.scaledG, 2.55 * m.g);
    EXPECT_DOUBLE_EQ (m.preStageCoefficient, std::tan (115.0 * std::numbers::pi / 96000.0));
    EXPECT_DOUBLE_EQ (m.dcCoefficient, 1.0 - std::exp (-4.0 * std::numbers::pi / 48000.0));
}

TEST (CircuitParameterStep, PicksEachCircuitsHighPassCorner)
{
    const auto cornerOf = [] (int model, float p1, float p2, int dcHighPass)
    {
        auto unit = circuitChannel (model, 96000.0);
        unit->circuitModel.rawControls = { p1, p2 };
        unit->setCircuitSettings (0, dcHighPass);
        unit->updateCoefficients();
        // Undoes tan (pi f / rate) to get the corner back in Hz. At 96 kHz the core runs once per
        // sample, so the channel's rate is also the rate of the design.
        return std::atan (unit->circuitModel.highPassCoefficient) * 96000.0 / std::numbers::pi;
    };
    // 8 * 2^3 is 64 Hz, and the next line's 10 * 2^3.5 is about 113 Hz: models 9 and 10 take the
    // corner from a control, model 7 from its high-pass setting.
    EXPECT_NEAR (cornerOf (9, 0.0f, 0.5f, 1), 8.0 * std::exp2 (3.0), 1.0e-6);
    EXPECT_NEAR (cornerOf (10, 0.5f, 0.0f, 1), 10.0 * std::exp2 (3.5), 1.0e-6);
    EXPECT_NEAR (cornerOf (7, 0.0f, 0.0f, 0), 115.0, 1.0e-6);
    EXPECT_NEAR (cornerOf (7, 0.0f, 0.0f, 2), 150.0, 1.0e-6);
    EXPECT_NEAR (cornerOf (7, 0.0f, 0.0f, 3), 420.0, 1.0e-6);
}

TEST (CircuitRates, RunOnceAt96kAndTwiceAt48k)
{
    EXPECT_EQ (circuitChannel (8, 96000.0)->circuitModel.oversamplingFactor, 1);
    EXPECT_EQ (circuitChannel (8, 88200.0)->circuitModel.oversamplingFactor, 1);
    EXPECT_EQ (circuitChannel (8, 48000.0)->circuitModel.oversamplingFactor, 2);
    EXPECT_DOUBLE_EQ (circuitChannel (8, 48000.0)->circuitModel.internalRate, 96000.0);

    // At 48 kHz each sample steps the core on both half-band samples.
    auto unit = circuitChannel (4, 48000.0);
    // Copied before the first sample, so both records start from the same coefficients and states.
    CircuitFilterModel twin = unit->circuitModel;
    for (int n = 0; n < 400; ++n)
    {
        const float x = tone (n);
        const double y = unit->circuitModel.process (x);
        double first = 0.0;
        double second = 0.0;
        twin.oversampler.upsample (x, first, second);
        // The two steps are separate statements because each changes the state: as arguments of
        // one call their order would be unspecified.
        const double a = twin.step (first);
        const double b = twin.step (second);
        const double decimated = twin.oversampler.downsample (a, b);
        // The tracker moves first and its new value is subtracted; with the old value the exact
        // comparison would fail.
        twin.dcTracker += (decimated - twin.dcTracker) * twin.dcCoefficient;
        ASSERT_EQ (y, decimated - twin.dcTracker) << "sample " << n;
    }
}

TEST (CircuitStages, PrismWithoutItsControlsBypassesBothClippers)
{
    // P1 = 0 and P2 = 0: the same as the plain section of blend 0.72 and scale 0.9.
    CircuitFilterModel prism;
    prism.circuitKind = 11;
    prism.prepare (96000.0);
    // Taken after prepare, so the section has the same coefficients as the circuit it is compared
    // with.
    CircuitFilterModel section = prism;
    for (int n = 0; n < 500; ++n)
    {
        const double x = 2.5 * tone (n); // loud enough that a clipper would be heard
        ASSERT_EQ (prism.step (x), section.solveSection (x, 0, 0.72, 0.9, 0.045)) << "sample " << n;
    }
    EXPECT_FALSE (prism.inputClipper.started);
    EXPECT_FALSE (prism.outputClipper.started);

    // Either control on brings its clipper in.
    CircuitFilterModel driven = prism;
    // Set without a new design: the step itself reads the control to decide whether the clipper
    // runs.
    driven.p1 = 0.5f;
    driven.step (1.0);
    EXPECT_TRUE (driven.inputClipper.started);
    EXPECT_FALSE (driven.outputClipper.started);
    driven.p2 = 0.5f;
    driven.step (1.0);
    EXPECT_TRUE (driven.outputClipper.started);
}

TEST (CircuitStages, TheSoftClipperIsTheAveragedSlopeOfItsAntiderivative)
{
    velmor::AdaaSoftClip clip;
    // At amount 0 the input comes back unchanged and the clipper stays unstarted, so the next call
    // still counts as the first.
    EXPECT_EQ (clip.process (0.7, 0.0), 0.7);
    EXPECT_FALSE (clip.started);
    // On the first call the previous value is the input: x / sqrt (1 + x^2) of k x, over sqrt k.
    const double k = 8.0 * 0.5 + 1.0;
    // With k = 5 the driven value is 1.5, and 1.5 / sqrt (3.25) / sqrt (5) is about 0.372. The
    // difference quotient would be 0 / 0 here, as both its ends are the same value.
    EXPECT_NEAR (clip.process (0.3, 0.5), (k * 0.3) / std::sqrt (1.0 + k * k * 0.09) / std::sqrt (k), 1.0e-12);
    // Then (sqrt (1 + v^2) - sqrt (1 + p^2)) / (v - p), over sqrt k.
    const double p = k * 0.3;
    const double v = k * 0.6;
    // Relies on the call above having left 0.3 as the previous input: v = 3 and p = 1.5 give about
    // 0.405.
    EXPECT_NEAR (clip.process (0.6, 0.5),
                 (std::sqrt (1.0 + v * v) - std::sqrt (1.0 + p * p)) / (v - p) / std::sqrt (k),
                 1.0e-12);
}

TEST (CircuitStages, PalisadeAtTheFlatSettingFeedsTheLadderUnchanged)
{
    // Setting 1 does not listen to the high-pass stage: another corner gives
    // the same output. Setting 0 (the body boost) and 2 (the cut) do.
    const auto run = [] (int dcHighPass, double highPassCoefficient)
    {
        CircuitFilterModel palisade;
        palisade.circuitKind = 7;
        palisade.p1 = 0.6f;
        palisade.resonance = 0.5f;
        palisade.dcHighPass = dcHighPass;
        palisade.prepare (96000.0);
        // Written after prepare, which would otherwise replace it with the corner of the setting.
        palisade.highPassCoefficient = highPassCoefficient;
        std::vector<double> out;
        for (int n = 0; n < 2000; ++n)
            out.push_back (palisade.step (tone (n)));
        return out;
    };
    EXPECT_EQ (run (1, 0.003), run (1, 0.05));
    EXPECT_NE (run (0, 0.003), run (0, 0.05));
    EXPECT_NE (run (2, 0.003), run (2, 0.05));
}

TEST (CircuitStages, CompassSecondRevisionWithoutResonanceIsAPlainLowPass)
{
    // Revision 2 at resonance 0 has no loop: it stays at unity in the
    // passband and has no lift at the cutoff.
    const auto gainAt = [] (float resonance, double hz)
    {
        CircuitFilterModel compass;
        compass.circuitKind = 10;
        compass.duoRevision = 2;
        compass.resonance = resonance;
        compass.cutoffHz = 1000.0f;
        compass.prepare (96000.0);
        const double w = 2.0 * std::numbers::pi * hz / 96000.0;
        double re = 0.0;
        double im = 0.0;
        for (int n = 0; n < 48000; ++n)
        {
            const double y = compass.step (0.01 * std::sin (w * n));
            if (n >= 24000)
            {
                re += y * std::cos (w * n);
                im += y * std::sin (w * n);
            }
        }
        return 2.0 * std::hypot (re, im) / 24000.0 / 0.01;
    };
    EXPECT_NEAR (gainAt (0.0f, 100.0), 1.0, 0.05);
    EXPECT_LT (gainAt (0.0f, 850.0), gainAt (0.0f, 100.0));
    EXPECT_GT (gainAt (0.9f, 850.0), 2.0 * gainAt (0.0f, 850.0));
}

TEST (CircuitStages, ModelFourPassesTheDrivenInputForBandResponses)
{
    for (const int response : { 5, 6, 7, 8 })
    {
        auto unit = circuitChannel (4, 48000.0, response);
        for (int n = 0; n < 100; ++n)
        {
            const float x = tone (n);
            // Equality is exact: these responses must not send the sample through the circuit or
            // the oversampler.
            ASSERT_EQ (unit->processSample (x, 1.0f, 0), x) << "response " << response;
        }
    }
    // The filter responses run the circuit.
    auto lowPass = circuitChannel (4, 48000.0, 0);
    float difference = 0.0f;
    for (int n = 0; n < 100; ++n)
        difference = std::max (difference, std::abs (lowPass->processSample (tone (n), 1.0f, 0) - tone (n)));
    EXPECT_GT (difference, 0.01f);
}

// The pass limit is the largest count the solver may reach, and the noise test expects it to be
// reached exactly.
struct PassCase
{
    std::string label;
    int kind;
    int duoRevision;
    int passLimit;
};

class CircuitNewton : public testing::TestWithParam<PassCase>
{
};

TEST_P (CircuitNewton, StopsAtItsPassLimitAndEarlyWhenSettled)
{
    const auto& c = GetParam();
    CircuitFilterModel model;
    model.circuitKind = c.kind;
    model.duoRevision = c.duoRevision;
    model.resonance = 0.9f;
    model.cutoffHz = 20000.0f; // a wide integrator step: large jumps per sample
    model.prepare (96000.0);
    // Even with nothing to solve the count is 1, so 1 is the floor and the mark of a settled
    // circuit.
    model.step (0.0);
    EXPECT_EQ (model.lastNewtonPasses, 1) << "nothing moves";
    // Loud seeded noise, far beyond the saturators' knee: the solver needs
    // every pass it may take, and never more.
    uint32_t seed = 12345u;
    int most = 0;
    for (int n = 0; n < 4000; ++n)
    {
        // A xorshift generator: the seed must not be 0, which would stay 0 for good.
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // The top 24 bits over 2^23 give 0 up to just under 2, so x lies in -30 .. 30: a shifted
        // value of 12582912 gives 1.5 - 1 = 0.5 and x = 15.
        const double x = 30.0 * (static_cast<double> (seed >> 8) / 8388608.0 - 1.0);
        ASSERT_TRUE (std::isfinite (model.step (x)));
        ASSERT_GE (model.lastNewtonPasses, 1);
        most = std::max (most, model.lastNewtonPasses);
    }
    EXPECT_EQ (most, c.passLimit);
    model.resonance = 0.3f; // below self-oscillation, so that silence settles it
    for (int n = 0; n < 40000; ++n)
        ASSERT_TRUE (std::isfinite (model.step (0.0)));
    EXPECT_EQ (model.lastNewtonPasses, 1) << "rung out";
}

INSTANTIATE_TEST_SUITE_P (Limits,
                          CircuitNewton,
                          testing::Values (PassCase{ "stateVariableSection", 4, 0, 3 },
                                           PassCase{ "palisadeLadder", 7, 0, 3 },
                                           PassCase{ "contourLadder", 8, 0, 3 },
                                           PassCase{ "cinderCoupledStages", 9, 0, 4 },
                                           PassCase{ "compassPair", 10, 0, 3 },
                                           PassCase{ "compassLadder", 10, 1, 3 },
                                           PassCase{ "compassWeightedLadder", 10, 2, 3 },
                                           PassCase{ "prismSection", 11, 0, 3 }),
                          [] (const auto& info) { return info.param.label; });

class CircuitChannels : public testing::TestWithParam<int>
{
};

// The same unit goes through the extremes, an ordinary tone and then silence, with no reset
// between them, so the circuit has to recover by itself.
TEST_P (CircuitChannels, ADivergingInputStaysBoundedAndTheCircuitRecovers)
{
    const int model = GetParam();
    for (const double rate : { 48000.0, 96000.0 })
    {
        auto unit = circuitChannel (model, rate);
        unit->setSecondStage (true);
        unit->setCutoffAndResonance (3000.0f, 1.0f);
        const float extremes[]{ 1.0e30f, -1.0e30f, inf, nan, std::numeric_limits<float>::max(), -inf };
        for (int n = 0; n < 600; ++n)
        {
            const float y = unit->processSample (extremes[n % 6], 32.0f, 0);
            ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
            // The bound grows with the root of the 32.0f passed to processSample: 16 * sqrt (32)
            // is about 90.5.
            ASSERT_LE (std::abs (y), 16.0f * std::sqrt (32.0f)) << "sample " << n;
        }
        for (int n = 0; n < 4000; ++n)
            ASSERT_TRUE (std::isfinite (unit->processSample (tone (n), 1.0f, 0)));
        // Lower resonance lets the ringing die away before the tail is checked.
        unit->setCutoffAndResonance (1000.0f, 0.3f);
        // Starts at 1 so that the check below fails unless the loop has written a sample. The loop
        // lasts one second at either rate, and its last output is the one tested.
        float tail = 1.0f;
        for (int n = 0; n < static_cast<int> (rate); ++n)
            tail = unit->processSample (0.0f, 1.0f, 0);
        EXPECT_LT (std::abs (tail), 1.0e-4f) << rate;
    }
}

TEST_P (CircuitChannels, DesignsAndSamplesAllocateNothing)
{
    auto unit = circuitChannel (GetParam());
    // Created after the unit, whose construction allocates.
    velmor::test::ScopedAllocationCounter counter;
    for (int step = 0; step < 64; ++step)
    {
        unit->circuitModel.rawControls = { 0.015f * static_cast<float> (step), 1.0f - 0.015f * static_cast<float> (step) };
        // Periods 3 and 4 go through all 12 pairs of settings every 12 steps.
        unit->setCircuitSettings (step % 3, step % 4);
        unit->setSecondStage (step % 2 == 0);
        unit->updateCoefficients();
        // The sweep ends at 19000 Hz and a resonance of 1.008, so its last step also passes
        // through the clamp.
        unit->setCutoffAndResonance (100.0f + 300.0f * static_cast<float> (step), 0.016f * static_cast<float> (step));
        for (int n = 0; n < 64; ++n)
            unit->processSample (tone (64 * step + n), 1.0f, 0);
    }
    unit->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P (Models, CircuitChannels, testing::Values (4, 7, 8, 9, 10, 11));

TEST (CircuitChangeOver, AHeardSettingChangeClearsTheCircuit)
{
    auto unit = circuitChannel (10);
    for (int n = 0; n < 200; ++n)
        unit->processSample (tone (n), 1.0f, 0);
    // Shows that the state has moved, as otherwise the zero expected below would prove nothing.
    ASSERT_NE (unit->circuitModel.states[0], 0.0);
    // The clearing must happen inside this call: neither updateCoefficients nor a sample follows
    // before the checks.
    unit->setCircuitSettings (1, 1);
    EXPECT_TRUE (unit->changeOverPending);
    EXPECT_EQ (unit->circuitModel.states[0], 0.0);
    EXPECT_EQ (unit->circuitModel.dcTracker, 0.0);
}

} // namespace
