#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/sources/LinearRamp.h"
#include "engine/sources/StateVariableFilter.h"
#include "engine/sources/ZoneEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

TEST (LinearRamp, ValueNearTheTargetLeavesARunningRampUndisturbed)
{
    velmor::LinearRamp ramp;
    ramp.prepare (1000.0, 0.01);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);
    ramp.getNextValue();
    const int stepsBefore = ramp.stepsLeft;
    const float stepBefore = ramp.step;

    ramp.setTargetValue (1.0f + 5.0e-7f);

    EXPECT_EQ (ramp.stepsLeft, stepsBefore);
    EXPECT_EQ (ramp.step, stepBefore);
    EXPECT_EQ (ramp.target, 1.0f);
}

TEST (LinearRamp, SubSampleRampTimeTakesExactlyOneStep)
{
    velmor::LinearRamp ramp;
    ramp.prepare (100.0, 0.002);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (0.7f);

    EXPECT_EQ (ramp.stepsLeft, 1);
    EXPECT_EQ (ramp.getNextValue(), 0.7f);
    EXPECT_FALSE (ramp.isSmoothing());
}

TEST (LinearRamp, LastStepLandsOnTheTargetBitForBit)
{
    velmor::LinearRamp ramp;
    ramp.prepare (48000.0, 0.0137);
    ramp.setCurrentAndTargetValue (0.1f);
    ramp.setTargetValue (0.3333333f);

    float value = 0.0f;
    while (ramp.isSmoothing())
        value = ramp.getNextValue();

    EXPECT_EQ (value, 0.3333333f);
    EXPECT_EQ (ramp.current, ramp.target);
}

TEST (LinearRamp, PrepareDuringARampKeepsTheRemainingSteps)
{
    velmor::LinearRamp ramp;
    ramp.prepare (1000.0, 0.1);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);
    for (int i = 0; i < 40; ++i)
        ramp.getNextValue();

    ramp.prepare (96000.0, 0.5);

    EXPECT_EQ (ramp.stepsLeft, 60);
    EXPECT_NEAR (ramp.step, (1.0f - ramp.current) / 60.0f, 1.0e-7f);
}

TEST (LinearRamp, ZeroOrNanRampTimeJumps)
{
    for (const double seconds : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        velmor::LinearRamp ramp;
        ramp.prepare (48000.0, seconds);
        ramp.setTargetValue (0.5f);
        EXPECT_EQ (ramp.current, 0.5f) << seconds;
        EXPECT_FALSE (ramp.isSmoothing()) << seconds;
    }
}

TEST (LinearRamp, StepCountBeyondTheCounterIsClamped)
{
    velmor::LinearRamp ramp;
    ramp.prepare (1.0e9, 1.0e6);
    ramp.setCurrentAndTargetValue (0.0f);
    ramp.setTargetValue (1.0f);

    EXPECT_EQ (ramp.stepsLeft, std::numeric_limits<int32_t>::max());
    EXPECT_GT (ramp.step, 0.0f);
    EXPECT_GT (ramp.getNextValue(), 0.0f);
}

TEST (StateVariableFilter, SecondIdenticalSetParametersChangesNothingAndCutoffIsClamped)
{
    velmor::StateVariableFilter filter;
    filter.setSampleRate (48000.0);
    filter.setParameters (30000.0f, 0.7f);
    EXPECT_EQ (filter.cutoff, 21600.0f);

    filter.a1 = 123.0f; // a recomputation would overwrite this
    filter.setParameters (30000.0f, 0.7f);
    EXPECT_EQ (filter.a1, 123.0f);
}

TEST (StateVariableFilter, NormalisedParametersClampCutoffAndMapResonance)
{
    velmor::StateVariableFilter filter;
    filter.setSampleRate (48000.0);
    filter.setNormalisedParameters (5.0f, 2.0f);
    EXPECT_EQ (filter.cutoff, 10.0f);
    EXPECT_FLOAT_EQ (filter.q, 20.0f);
}

TEST (StateVariableFilter, BypassLeavesTheStatesEveryOtherModeAdvancesThem)
{
    for (int mode = 0; mode <= 5; ++mode)
    {
        velmor::StateVariableFilter filter;
        filter.setSampleRate (48000.0);
        filter.setParameters (1000.0f, 0.7f);
        filter.mode = mode;
        filter.processSample (1.0f);
        const bool advanced = filter.ic1eq != 0.0f || filter.ic2eq != 0.0f;
        EXPECT_EQ (advanced, mode != velmor::StateVariableFilter::bypass) << "mode " << mode;
    }
}

TEST (StateVariableFilter, NanInputGivesZero)
{
    for (const int mode : { velmor::StateVariableFilter::lowPass,
                            velmor::StateVariableFilter::bandPass,
                            velmor::StateVariableFilter::bypass })
    {
        velmor::StateVariableFilter filter;
        filter.setSampleRate (48000.0);
        filter.setParameters (1000.0f, 0.7f);
        filter.mode = mode;
        EXPECT_EQ (filter.processSample (std::numeric_limits<float>::quiet_NaN()), 0.0f) << mode;
        EXPECT_EQ (filter.ic1eq, 0.0f);
    }
}

TEST (StateVariableFilter, LowPassPassesDcAndHighPassBlocksIt)
{
    velmor::StateVariableFilter low;
    velmor::StateVariableFilter high;
    for (auto* f : { &low, &high })
    {
        f->setSampleRate (48000.0);
        f->setParameters (500.0f, 0.7071f);
    }
    high.mode = velmor::StateVariableFilter::highPass;

    float lowOut = 0.0f;
    float highOut = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        lowOut = low.processSample (1.0f);
        highOut = high.processSample (1.0f);
    }

    EXPECT_NEAR (lowOut, 1.0f, 1.0e-4f);
    EXPECT_NEAR (highOut, 0.0f, 1.0e-4f);
}

TEST (ZoneEnvelope, EdgeCases)
{
    velmor::ZoneEnvelope env;
    env.attack = 0.0f;
    env.decay = 0.0f;
    env.sustain = 0.5f;
    env.release = 0.0f;
    EXPECT_EQ (env.gainAt (1.0, -1.0), 0.5f);
    EXPECT_EQ (env.gainAt (1.0, 0.1), 0.0f);

    env.release = 0.25f;
    EXPECT_EQ (env.gainAt (2.0, 0.25), 0.0f);
    EXPECT_NEAR (env.gainAt (2.0, 0.125), 0.5f * 0.01f, 1.0e-6f); // 40 dB down halfway

    env.attack = 0.1f;
    EXPECT_NEAR (env.gainAt (0.05, -1.0), 0.5f, 1.0e-6f);
}

TEST (HalfbandOversampler2x, UpThenDownPassesASineAtUnityGain)
{
    velmor::HalfbandOversampler2x up{};
    velmor::HalfbandOversampler2x down{};
    constexpr int length = 48000;
    constexpr double hz = 1000.0;
    constexpr double rate = 48000.0;
    std::vector<double> out (length);

    for (int n = 0; n < length; ++n)
    {
        double a = 0.0;
        double b = 0.0;
        up.upsample (std::sin (2.0 * std::numbers::pi * hz * n / rate), a, b);
        out[static_cast<size_t> (n)] = down.downsample (a, b);
    }

    double sumSquares = 0.0;
    double peak = 0.0;
    for (int n = length / 2; n < length; ++n)
    {
        sumSquares += out[static_cast<size_t> (n)] * out[static_cast<size_t> (n)];
        peak = std::max (peak, std::abs (out[static_cast<size_t> (n)]));
    }

    const double rms = std::sqrt (sumSquares / (length / 2));
    EXPECT_NEAR (rms, 1.0 / std::sqrt (2.0), 0.01);
    EXPECT_NEAR (peak, 1.0, 0.01);
}

TEST (HalfbandOversampler2x, ClearedInstanceIsThirteenZeroDoubles)
{
    static_assert (sizeof (velmor::HalfbandOversampler2x) == 13 * sizeof (double));
    velmor::HalfbandOversampler2x o{};
    double a = 1.0;
    double b = 1.0;
    o.upsample (0.0, a, b);
    EXPECT_EQ (a, 0.0);
    EXPECT_EQ (b, 0.0);
}

} // namespace
