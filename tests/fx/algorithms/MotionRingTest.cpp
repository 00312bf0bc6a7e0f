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

constexpr int kType = 18;
constexpr int kTremolo = 0, kHarmonicTremolo = 1, kAutoPan = 2, kVibrato = 3, kRotary = 4, kRingMod = 6, kShifter = 7;
constexpr int kRate = 0, kDepth = 1, kFrequency = 2, kShape = 4, kDriveShift = 6;
constexpr double kFs = 48000.0;

FxEngineSettings motionSettings (int mode, float depth)
{
    auto s = makeFxSettings (kType, mode);
    s.mainValues[kDepth] = depth;
    return s;
}

class MotionRingNoDepth : public ::testing::TestWithParam<int>
{
};

TEST_P (MotionRingNoDepth, PassesTheInput)
{
    auto engine = makeFxEngine (kType, motionSettings (GetParam(), 0.0f));
    const auto input = test::noiseSignal (0.8f);
    for (int n = 0; n < 9600; ++n)
    {
        const float l = input (n, 0), r = input (n, 1);
        float outLeft = l, outRight = r;
        engine->process (outLeft, outRight);
        ASSERT_NEAR (outLeft, l, 1.0e-6f) << "mode " << GetParam() << " at " << n;
        ASSERT_NEAR (outRight, r, 1.0e-6f) << "mode " << GetParam() << " at " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Modes,
                          MotionRingNoDepth,
                          ::testing::Values (kTremolo, kHarmonicTremolo, kAutoPan, kRingMod, kShifter));

TEST (MotionRing, VibratoWithoutDepthStillDelaysEightMilliseconds)
{
    auto engine = makeFxEngine (kType, motionSettings (kVibrato, 0.0f));
    const auto out = renderFx (*engine, 1000, test::impulseSignal);
    EXPECT_NEAR (out.left[384], 1.0f, 1.0e-6f); // 8 ms at 48 kHz
    EXPECT_NEAR (out.right[384], 1.0f, 1.0e-6f);
    EXPECT_EQ (out.left[383], 0.0f);
    EXPECT_EQ (out.left[385], 0.0f);
}

struct ShapeCase
{
    float shape;
    double (*lfo) (double f);
};

class MotionRingShapes : public ::testing::TestWithParam<ShapeCase>
{
};

// With a constant input of 1 at full depth the tremolo's output is
// 0.5 - 0.5 g, so the LFO value g can be read back from every sample.
TEST_P (MotionRingShapes, ShapeControlSelectsTheWave)
{
    const auto& c = GetParam();
    auto s = motionSettings (kTremolo, 100.0f);
    s.mainValues[kShape] = c.shape;
    s.mainValues[kRate] = 1.0f;
    auto engine = makeFxEngine (kType, s);
    const auto out = renderFx (*engine, 48000, [] (int64_t, int) { return 1.0f; });
    for (int n = 11; n < 48000; n += 997)
    {
        const double f = n / kFs;
        EXPECT_NEAR (1.0 - 2.0 * out.left[static_cast<std::size_t> (n)], c.lfo (f), 1.0e-5)
            << "shape " << c.shape << " at " << n;
    }
}

double sineWave (double f)
{
    return std::sin (2.0 * std::numbers::pi * f);
}
double triangleWave (double f)
{
    return 1.0 - 4.0 * std::fabs (f - 0.5);
}
double squareWave (double f)
{
    return f < 0.5 ? 1.0 : -1.0;
}
double rampWave (double f)
{
    return 2.0 * f - 1.0;
}

INSTANTIATE_TEST_SUITE_P (Shapes,
                          MotionRingShapes,
                          ::testing::Values (ShapeCase{ 0.0f, sineWave },
                                             ShapeCase{ 0.49f, sineWave },
                                             ShapeCase{ 0.5f, triangleWave },
                                             ShapeCase{ 1.49f, triangleWave },
                                             ShapeCase{ 1.5f, squareWave },
                                             ShapeCase{ 2.6f, rampWave },
                                             ShapeCase{ 3.0f, rampWave }));

TEST (MotionRing, AutoPanSwingsEachChannelBetweenZeroAndTwice)
{
    auto s = motionSettings (kAutoPan, 100.0f);
    s.mainValues[kRate] = 2.0f;
    auto engine = makeFxEngine (kType, s);
    const auto out = renderFx (*engine, 48000, [] (int64_t, int) { return 0.5f; });
    const auto [lo, hi] = std::minmax_element (out.left.begin(), out.left.end());
    EXPECT_NEAR (*lo, 0.0f, 1.0e-6f);
    EXPECT_NEAR (*hi, 1.0f, 1.0e-6f);
    for (std::size_t n = 0; n < out.left.size(); n += 101)
        EXPECT_NEAR (out.left[n] + out.right[n], 1.0f, 1.0e-6f) << n; // opposite directions
}

TEST (MotionRing, QuadratureTableIsTheWindowedHilbertFilter)
{
    auto engine = makeFxEngine (kType, motionSettings (kShifter, 0.0f));
    const auto& table = engine->getQuadratureFilter().table;
    for (int i = 0; i < QuadratureFilter::tapCount; ++i)
    {
        const int k = i - 31;
        const auto& tap = table[static_cast<std::size_t> (i)];
        if (k % 2 == 0)
        {
            EXPECT_EQ (tap.coefficient, 0.0f) << i;
            EXPECT_EQ (tap.window, 0.0f) << i;
            continue;
        }
        EXPECT_FLOAT_EQ (tap.coefficient, static_cast<float> (2.0 / (std::numbers::pi * k))) << i;
        EXPECT_FLOAT_EQ (tap.window, static_cast<float> (0.54 - 0.46 * std::cos (2.0 * std::numbers::pi * i / 62.0)))
            << i;
    }
    EXPECT_NEAR (table[0].window, 0.08f, 1.0e-6f);
    EXPECT_NEAR (table[32].coefficient, 2.0f / std::numbers::pi_v<float>, 1.0e-6f);
}

// With the continuous switch on and "DRIVE / SHIFT" at 50 the carrier
// stands still at 0, so the shifted path is the input 31 samples late.
TEST (MotionRing, QuadraturePathLagsThirtyOneSamples)
{
    auto s = motionSettings (kShifter, 50.0f);
    s.continuousShift = true;
    s.mainValues[kDriveShift] = 50.0f;
    auto engine = makeFxEngine (kType, s);
    const auto out = renderFx (*engine, 200, test::impulseSignal);
    EXPECT_FLOAT_EQ (out.left[0], 0.5f); // the dry half of the mix
    EXPECT_FLOAT_EQ (out.left[31], 0.5f);
    for (std::size_t n = 1; n < out.left.size(); ++n)
        if (n != 31)
            EXPECT_EQ (out.left[n], 0.0f) << n;
}

struct ShiftCase
{
    bool continuous;
    float shift;
    double peakHz;
};

class MotionRingShifter : public ::testing::TestWithParam<ShiftCase>
{
};

TEST_P (MotionRingShifter, ShiftsByTheCarrier)
{
    const auto& c = GetParam();
    auto s = motionSettings (kShifter, 100.0f);
    s.continuousShift = c.continuous;
    s.mainValues[kDriveShift] = c.shift;
    s.mainValues[kFrequency] = 200.0f;
    auto engine = makeFxEngine (kType, s);
    const auto out = renderFx (*engine, 48000, test::sineSignal (0.5f, 1000.0));
    for (const double hz : { 800.0, 1000.0, 1200.0 })
    {
        const double a = test::amplitudeAt (out.left, 4800, 48000, hz);
        if (hz == c.peakHz)
            EXPECT_NEAR (a, 0.5, 0.03) << hz;
        else
            EXPECT_LT (a, 0.02) << hz;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          MotionRingShifter,
                          ::testing::Values (ShiftCase{ false, 50.0f, 1200.0 }, // up by FREQUENCY from 50
                                             ShiftCase{ false, 100.0f, 1200.0 },
                                             ShiftCase{ false, 49.0f, 800.0 },  // down below 50
                                             ShiftCase{ true, 50.0f, 1000.0 },  // no shift at all
                                             ShiftCase{ true, 0.0f, 1200.0 })); // (50 - 0) x 0.02 x 200 Hz up

TEST (MotionRing, RotorGlidesWithSixHundredFiftyMsAndTheDrumTurnsSlower)
{
    auto s = motionSettings (kRotary, 70.0f);
    s.mainValues[kRate] = 0.5f;
    auto engine = makeFxEngine (kType, s);
    renderFx (*engine, 31200, test::noiseSignal (0.3f)); // 0.65 s
    EXPECT_NEAR (engine->getRotorRate(), 0.5 * (1.0 - std::exp (-1.0)), 1.0e-4);
    // Both phases start at 0 and stay below one turn here.
    EXPECT_NEAR (engine->getMotionCarrierPhase(), 0.731 * engine->getMotionLfoPhase(), 1.0e-9);
    EXPECT_GT (engine->getMotionLfoPhase(), 0.05);
}

TEST (MotionRing, ResetKeepsTheTablesAndClearsThePhases)
{
    auto s = motionSettings (kRotary, 70.0f);
    auto engine = makeFxEngine (kType, s);
    renderFx (*engine, 4800, test::noiseSignal (0.3f));
    engine->reset();
    EXPECT_EQ (engine->getMotionLfoPhase(), 0.0);
    EXPECT_EQ (engine->getMotionCarrierPhase(), 0.0);
    EXPECT_EQ (engine->getRotorRate(), 0.0);
    EXPECT_FLOAT_EQ (engine->getQuadratureFilter().table[32].coefficient, 2.0f / std::numbers::pi_v<float>);
}

} // namespace
