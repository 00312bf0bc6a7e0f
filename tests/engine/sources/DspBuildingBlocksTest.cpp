/*
 * Pins down the edge behaviour of the small stateful signal blocks: a linear ramp, a state
 * variable filter, a zone envelope and a halfband resampler with its stereo decimator. The tests
 * drive a block through its setters and then read its public fields directly, so they depend on
 * the internal state as well as on the output. The decimator is checked against a model built from
 * downsample, run side by side on the same input, with outputs and held states compared as bits.
 */
#include "engine/sources/HalfbandOversampler2x.h"
#include "engine/sources/HalfbandStereoDecimation.h"
#include "engine/sources/LinearRamp.h"
#include "engine/sources/StateVariableFilter.h"
#include "engine/sources/ZoneEnvelope.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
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
    // 0.01 s at 1000 Hz is 10 steps; taking one leaves 9, so the ramp is under way when the second
    // target arrives.
    ramp.getNextValue();
    const int stepsBefore = ramp.stepsLeft;
    const float stepBefore = ramp.step;

    // 5.0e-7 is about four float steps above 1.0f, so the two targets are different numbers. The
    // setter has to treat them as the same and keep the old target, not restart the ramp.
    ramp.setTargetValue (1.0f + 5.0e-7f);

    EXPECT_EQ (ramp.stepsLeft, stepsBefore);
    EXPECT_EQ (ramp.step, stepBefore);
    EXPECT_EQ (ramp.target, 1.0f);
}

TEST (LinearRamp, SubSampleRampTimeTakesExactlyOneStep)
{
    velmor::LinearRamp ramp;
    // 100 Hz times 0.002 s is 0.2 of a sample, which counts as one step and not as a jump.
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
    // 48000 times 0.0137 is 657.6, so the ramp takes hundreds of additions. Their rounding errors
    // add up, which is why the last step has to store the target itself for the exact comparison
    // to hold.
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

    // The ramp had 100 steps and 40 are done. The new rate and time would give 48000 steps, but
    // they apply to later ramps; the running one keeps its 60 and still ends on its target.
    ramp.prepare (96000.0, 0.5);

    EXPECT_EQ (ramp.stepsLeft, 60);
    EXPECT_NEAR (ramp.step, (1.0f - ramp.current) / 60.0f, 1.0e-7f);
}

TEST (LinearRamp, ZeroOrNanRampTimeJumps)
{
    // NaN compares false with everything, so a test for zero or less does not catch it; it needs
    // its own case.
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
    // 1.0e9 times 1.0e6 is 1.0e15 steps, far beyond int32_t, and converting such a double to an
    // integer is undefined in C++. Clamped to 2147483647 steps, the step is still about 4.7e-10
    // and so above zero.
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
    // The upper limit is 0.45 of the sample rate: 0.45 * 48000 = 21600.
    EXPECT_EQ (filter.cutoff, 21600.0f);

    filter.a1 = 123.0f; // a recomputation would overwrite this
    // The argument is 30000 again while the filter holds 21600, so recognising an unchanged call
    // has to allow for the clamp.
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
        // A fresh filter starts with both states at zero, so one non-zero input is enough to show
        // whether they moved.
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
        // The states feed later samples, so a NaN left here would spoil the output long after the
        // bad input.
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
    // The other filter keeps the mode it was built with, so the test also fixes low-pass as the
    // default.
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
    // A negative second argument means the note is not released yet; with no attack or decay the
    // gain is already the sustain level.
    EXPECT_EQ (env.gainAt (1.0, -1.0), 0.5f);
    EXPECT_EQ (env.gainAt (1.0, 0.1), 0.0f);

    env.release = 0.25f;
    EXPECT_EQ (env.gainAt (2.0, 0.25), 0.0f);
    // The release starts from the sustain level 0.5, so 40 dB below it is 0.005; at the full 0.25
    // s the gain is exactly 0.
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
    // The first half is left out so the filters can settle. The rest is 24000 samples, 500 whole
    // cycles, so a unit sine has an rms of 1 / sqrt (2). With 48 samples a cycle the crest is
    // missed by at most half a sample, which costs about 0.2 percent of the peak.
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
    // Starting from 1.0 shows that upsample really writes both outputs.
    double a = 1.0;
    double b = 1.0;
    o.upsample (0.0, a, b);
    EXPECT_EQ (a, 0.0);
    EXPECT_EQ (b, 0.0);
}

/** The stages' bits, for comparing states exactly (NaN included). */
std::array<uint64_t, 13> stageBits (const velmor::HalfbandOversampler2x& o)
{
    std::array<uint64_t, 13> bits{};
    for (size_t i = 0; i < 3; ++i)
    {
        // Slots run in threes, so index 7 in a failure message is upStatesA[1].
        bits[i] = std::bit_cast<uint64_t> (o.downStatesA[i]);
        bits[3 + i] = std::bit_cast<uint64_t> (o.downStatesB[i]);
        bits[6 + i] = std::bit_cast<uint64_t> (o.upStatesA[i]);
        bits[9 + i] = std::bit_cast<uint64_t> (o.upStatesB[i]);
    }
    bits[12] = std::bit_cast<uint64_t> (o.delayedBranch);
    return bits;
}

TEST (HalfbandStereoDecimation, GivesDownsampleOnEachSideBitForBit)
{
    // Each frame count, over runs that start from held states: a loud
    // noise, a tail that decays through the states' floor, and a NaN on the
    // right only (which must stay on its side). Both forms: the dispatched
    // one (AVX where the processor has AVX2) and the baseline one.
    for (const auto decimate : { velmor::decimateStereoFrames, velmor::decimateStereoFramesBaseline })
        for (const int framesPerSample : { 1, 2, 3, 4 })
        {
            // Stages 0 and 1 serve the left side, 2 and 3 the right. Both arrays live outside the
            // loop over counts, so a run begins with the states the previous one left.
            std::array<velmor::HalfbandOversampler2x, 4> paired{};
            std::array<velmor::HalfbandOversampler2x, 4> plain{};
            uint32_t noise = 0x9e3779b9u;
            const auto white = [&noise]
            {
                noise = noise * 1664525u + 1013904223u;
                // The shift keeps 24 bits, which a float holds exactly; dividing by 2^23 and
                // subtracting 1 gives values from -1 up to just below 1.
                return static_cast<float> (noise >> 8) / 8388608.0f - 1.0f;
            };
            // The run of 3 must stay last: its NaN remains in the states and would mask later
            // comparisons.
            for (const int count : { 1, 7, 256, 300, 3 })
            {
                const auto n = static_cast<size_t> (framesPerSample);
                std::vector<std::array<float, 2>> frames (static_cast<size_t> (count) * n);
                for (size_t f = 0; f < frames.size(); ++f)
                {
                    const float decay = count == 300 ? std::pow (0.8f, static_cast<float> (f)) : 1.0f;
                    frames[f] = { decay * white(), decay * 4.0f * white() };
                }
                if (count == 3)
                    frames[1][1] = std::numeric_limits<float>::quiet_NaN();

                std::vector<std::array<float, 2>> outputs (static_cast<size_t> (count));
                decimate ({ paired[0], paired[1], paired[2], paired[3] },
                          frames.data(),
                          count,
                          framesPerSample,
                          outputs.data());

                for (size_t i = 0; i < static_cast<size_t> (count); ++i)
                {
                    for (size_t side = 0; side < 2; ++side)
                    {
                        auto& first = plain[2 * side];
                        auto& second = plain[2 * side + 1];
                        // Missing frames read as 0 instead of running into the next sample's. One
                        // frame is paired with a zero, and with two or three the first two are
                        // used.
                        const auto frame = [&] (size_t k) { return k < n ? frames[i * n + k][side] : 0.0f; };
                        float expected = 0.0f;
                        if (framesPerSample == 4)
                        {
                            // Four frames go through two halvings. The order matters, since the
                            // first stage carries its state from a to b.
                            const double a = first.downsample (frame (0), frame (1));
                            const double b = first.downsample (frame (2), frame (3));
                            expected = static_cast<float> (second.downsample (a, b));
                        }
                        else
                            expected = static_cast<float> (first.downsample (frame (0), frame (1)));
                        // Bits are compared because NaN never equals NaN, even when both sides
                        // agree.
                        ASSERT_EQ (std::bit_cast<uint32_t> (outputs[i][side]), std::bit_cast<uint32_t> (expected))
                            << framesPerSample << " frames, run of " << count << ", sample " << i << ", side " << side;
                    }
                }
                for (size_t stage = 0; stage < 4; ++stage)
                    ASSERT_EQ (stageBits (paired[stage]), stageBits (plain[stage]))
                        << framesPerSample << " frames, run of " << count << ", stage " << stage;
            }
            if (framesPerSample == 4)
            {
                // Equal states alone would also pass if both paths had lost the NaN; this shows
                // that it got through.
                EXPECT_TRUE (std::isnan (paired[3].delayedBranch) || std::isnan (paired[3].downStatesA[0]))
                    << "the NaN reached the right side's second stage";
                EXPECT_FALSE (std::isnan (paired[1].delayedBranch)) << "and stayed off the left side";
            }
        }
}

} // namespace
