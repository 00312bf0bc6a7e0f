/*
 * Feeds single stereo samples through an output stage and compares the results, then does the same
 * with a ring that stores averaged mono values. Each test prepares its own stage or ring with a
 * sample rate first, because the gain ramp, the declick decay and the decimation depend on that
 * rate. The stage carries its gain ramp, last output and declick weight from one sample to the
 * next, so the order of calls inside a test is part of what it checks. The tests read and set
 * public fields directly.
 */
#include "engine/EngineOutputStage.h"
#include "engine/ScopeRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using velmor::EngineOutputStage;
using velmor::ScopeRing;

struct StereoOut
{
    float left;
    float right;
};

// processSample() works in place on references, so the by-value parameters serve as the buffer and
// the caller's values stay untouched. Each call also moves any ramp or fade on by one sample.
StereoOut run (EngineOutputStage& stage, float left, float right, bool limit = false)
{
    stage.processSample (left, right, limit);
    return { left, right };
}

TEST (EngineOutputStage, LimitClampsToFourOnlyWhenSwitchedOn)
{
    EngineOutputStage stage;
    stage.prepare (48000.0);

    const auto limited = run (stage, 10.0f, -10.0f, true);
    EXPECT_EQ (limited.left, 4.0f);
    EXPECT_EQ (limited.right, -4.0f);

    // Same stage as above: the limit belongs to the single call and does not stay on.
    const auto open = run (stage, 10.0f, -10.0f, false);
    EXPECT_EQ (open.left, 10.0f);
    EXPECT_EQ (open.right, -10.0f);
}

TEST (EngineOutputStage, GainRunsBeforeTheLimit)
{
    EngineOutputStage stage;
    stage.prepare (48000.0);
    stage.jumpGain (2.0f);

    const auto out = run (stage, 3.0f, 1.5f, true);
    EXPECT_EQ (out.left, 4.0f);  // 3 x 2 = 6, then limited
    EXPECT_EQ (out.right, 3.0f); // 1.5 x 2 stays below the limit
    // The remembered output is the value after the limit, 4 and not 6. A later declick fades from
    // this value.
    EXPECT_EQ (stage.lastLeft, 4.0f);
}

struct RampCase
{
    double sampleRate;
    // Ten milliseconds in samples: 48000 x 0.01 = 480 and 44100 x 0.01 = 441.
    int expectedSteps;
};

class EngineOutputStageRamp : public testing::TestWithParam<RampCase>
{
};

TEST_P (EngineOutputStageRamp, GainChangeLandsExactlyAfterTenMilliseconds)
{
    const auto [rate, steps] = GetParam();
    EngineOutputStage stage;
    stage.prepare (rate);
    stage.jumpGain (1.0f);
    stage.rampGainTo (0.5f);
    ASSERT_EQ (stage.gainStepsLeft, steps);

    // Runs one sample fewer than the ramp needs. The strict comparison fails if the gain reaches
    // its target early.
    for (int i = 1; i < steps; ++i)
    {
        const auto out = run (stage, 1.0f, 1.0f);
        ASSERT_GT (out.left, 0.5f) << "sample " << i;
    }

    // The last step must give exactly 0.5, with no rounding residue from the steps before. The
    // second call shows that the gain stays there.
    EXPECT_EQ (run (stage, 1.0f, 1.0f).left, 0.5f);
    EXPECT_EQ (run (stage, 1.0f, 1.0f).left, 0.5f);
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineOutputStageRamp, testing::Values (RampCase { 48000.0, 480 }, RampCase { 44100.0, 441 }));

TEST (EngineOutputStage, TinyGainChangesAreIgnored)
{
    EngineOutputStage stage;
    stage.prepare (48000.0);
    stage.jumpGain (1.0f);
    // Near 1 a float moves in steps of about 1.2e-7, so this target really differs from 1.0f. The
    // request is dropped as too small, not lost in rounding.
    stage.rampGainTo (1.0f + 5.0e-7f);
    EXPECT_EQ (stage.gainStepsLeft, 0);
    EXPECT_EQ (stage.gainTarget, 1.0f);
}

TEST (EngineOutputStage, NonFiniteAndDenormalProductsBecomeZero)
{
    EngineOutputStage stage;
    stage.prepare (48000.0);

    EXPECT_EQ (run (stage, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()).left, 0.0f);
    EXPECT_EQ (run (stage, 1.0f, -std::numeric_limits<float>::infinity()).right, 0.0f);
    EXPECT_EQ (run (stage, std::numeric_limits<float>::denorm_min(), 0.0f).left, 0.0f);
}

TEST (EngineOutputStage, DeclickFadesFromTheLastOutputWithATwoMillisecondConstant)
{
    constexpr double rate = 48000.0;
    EngineOutputStage stage;
    stage.prepare (rate);

    // Opposite signs on the two channels show that each one fades from its own held value.
    for (int i = 0; i < 8; ++i)
        run (stage, 0.8f, -0.8f);

    stage.declickRequested = true;
    // 48000 x 0.002 = 96 samples per time constant, so the factor per sample is exp(-1/96), about
    // 0.9896.
    const float decay = static_cast<float> (std::exp (-1.0 / (rate * 0.002)));

    // The first sample after the request is the held output; then the weight decays per sample.
    float weight = 1.0f;
    for (int i = 0; i < 200; ++i)
    {
        const auto out = run (stage, 0.0f, 0.0f);
        EXPECT_NEAR (out.left, 0.8f * weight, 1e-5f) << "sample " << i;
        EXPECT_NEAR (out.right, -0.8f * weight, 1e-5f) << "sample " << i;
        weight *= decay;
    }

    // Every 2 ms (96 samples) the held sound drops by a factor e.
    EXPECT_NEAR (stage.declickGain, std::exp (-200.0 / 96.0), 1e-4);
}

TEST (EngineOutputStage, DeclickAfterClearedOutputFadesInFromSilence)
{
    EngineOutputStage stage;
    stage.prepare (48000.0);
    run (stage, 1.0f, 1.0f);

    // Without this call the fade would start from the held 1.0 and the first sample below would
    // not be 0.
    stage.clearOutput();
    stage.declickRequested = true;

    const auto first = run (stage, 1.0f, 1.0f);
    EXPECT_EQ (first.left, 0.0f);

    float previous = first.left;
    // With a held value of 0 and an input of 1 the output is 1 - weight. After these 100 samples
    // the weight is exp(-100/96), about 0.35, which leaves about 0.65, above the final bound of
    // 0.6.
    for (int i = 0; i < 100; ++i)
    {
        const auto out = run (stage, 1.0f, 1.0f);
        EXPECT_GT (out.left, previous);
        previous = out.left;
    }
    EXPECT_GT (previous, 0.6f);
}

TEST (EngineOutputStage, DeclickEndsBelowItsFloor)
{
    EngineOutputStage stage;
    stage.prepare (48000.0);
    run (stage, 1.0f, 1.0f);
    stage.declickRequested = true;

    // The cap of one second of samples turns a fade that never ends into a failed expectation
    // instead of a hang.
    for (int i = 0; i < 48000 && stage.declickGain >= 0.0f; ++i)
    {
        run (stage, 0.25f, 0.25f);
        if (stage.declickGain == 0.0f)
            break;
    }

    EXPECT_EQ (stage.declickGain, 0.0f);
    EXPECT_EQ (run (stage, 0.25f, 0.25f).left, 0.25f);
}

//==============================================================================
TEST (ScopeRing, DecimationFollowsTheSampleRate)
{
    // The expected values fit rate / 12000 rounded down, but at least 1: 44100 / 12000 = 3.675
    // gives 3, while 8000 and 0 give 1.
    const std::pair<double, int> cases[] = { { 48000.0, 4 }, { 44100.0, 3 }, { 96000.0, 8 }, { 12000.0, 1 }, { 8000.0, 1 }, { 0.0, 1 } };

    for (const auto& [rate, expected] : cases)
    {
        ScopeRing ring;
        ring.prepare (rate);
        EXPECT_EQ (ring.decimation, expected) << rate;
    }
}

TEST (ScopeRing, WritesTheMonoAverageOfEachGroup)
{
    ScopeRing ring;
    ring.prepare (48000.0);

    // The decimation is 4 here, so three pushes only collect. The fourth writes one entry and
    // resets the count: (0.5 + 1 + 0 + 2) / 4 = 0.875.
    ring.push (1.0f, 0.0f);
    ring.push (1.0f, 1.0f);
    ring.push (0.0f, 0.0f);
    EXPECT_EQ (ring.writeIndex, 0);
    EXPECT_EQ (ring.sampleCount, 3);

    ring.push (2.0f, 2.0f);
    EXPECT_EQ (ring.writeIndex, 1);
    EXPECT_EQ (ring.sampleCount, 0);
    EXPECT_FLOAT_EQ (ring.entries[0], (0.5f + 1.0f + 0.0f + 2.0f) / 4.0f);
}

TEST (ScopeRing, CopiesOldestFirstAfterWrapping)
{
    ScopeRing ring;
    // This rate gives a decimation of 1, so each push writes one entry and the values can be
    // followed by number.
    ring.prepare (12000.0);

    // Pushes the values 0 to size + 4. The last five overwrite 0 to 4, which leaves 5 as the
    // oldest entry.
    for (int i = 0; i < ScopeRing::size + 5; ++i)
        ring.push (static_cast<float> (i), static_cast<float> (i));

    // -1 is never pushed, so it remains if the callback misses the first or last index.
    float first = -1.0f;
    float last = -1.0f;
    ring.copyOldestFirst ([&] (int index, float value)
                          {
                              if (index == 0)
                                  first = value;
                              if (index == ScopeRing::size - 1)
                                  last = value;
                          });

    EXPECT_EQ (first, 5.0f);
    EXPECT_EQ (last, static_cast<float> (ScopeRing::size + 4));
}

} // namespace
