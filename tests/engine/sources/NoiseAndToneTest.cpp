/*
 * Drives the noise sources directly, one small state struct at a time, and compares what they
 * return with known values, ranges and rates. The generator supplies white, pink and brown noise,
 * and its white output also feeds the character stage, which shapes it into textures. The tilt
 * filter is checked through the settings it derives from one control, and the sample player
 * through its position, side output and stop flag. Each test sets public state fields by hand to
 * reach an edge case quickly.
 */
#include "engine/sources/NoiseGenerator.h"
#include "engine/sources/NoiseSamplePlayer.h"
#include "engine/sources/SourceCharacterStage.h"
#include "engine/sources/ToneTiltFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST (NoiseGenerator, FirstWhiteValueFromStateZero)
{
    velmor::NoiseGeneratorState state;
    const float first = velmor::renderNoiseSample (state, 0, 0.0f, 1.0f);
    // The output is the new state scaled to -1..1: 1013904223 / 2^31 - 1 = -0.527864, so both
    // expectations describe the same step.
    EXPECT_NEAR (first, -0.527864f, 1.0e-6f);
    EXPECT_EQ (state.generatorState, 1013904223u);
}

TEST (NoiseGenerator, EveryTypeStaysInRange)
{
    for (int type = 0; type <= 3; ++type)
    {
        velmor::NoiseGeneratorState state;
        state.generatorState = 12345;
        for (int i = 0; i < 20000; ++i)
        {
            const float v = velmor::renderNoiseSample (state, type, 0.999f, 0.05f);
            ASSERT_GE (v, -1.0f);
            ASSERT_LE (v, 1.0f);
        }
    }
}

TEST (NoiseGenerator, PinkCounterZeroUpdatesTheLastRow)
{
    velmor::NoiseGeneratorState state;
    velmor::renderNoiseSample (state, 1, 0.0f, 1.0f);
    state.rowCounter = 0xffffffffu; // the next step wraps to 0
    // The step that lands on counter value 0 has to refresh row 15, so its value is kept from
    // before the wrap.
    const float before = state.rows[15];
    velmor::renderNoiseSample (state, 1, 0.0f, 1.0f);
    EXPECT_EQ (state.rowCounter, 0u);
    EXPECT_NE (state.rows[15], before);
}

TEST (NoiseGenerator, BrownIntegratesUnclamped)
{
    velmor::NoiseGeneratorState state;
    state.brown = 5.0f;
    // With these last two arguments the integrator keeps its whole value and takes in no noise, so
    // the result shows that the limit applies to the returned sample and not to the stored state.
    EXPECT_EQ (velmor::renderNoiseSample (state, 2, 1.0f, 0.0f), 1.0f);
    EXPECT_EQ (state.brown, 5.0f);
}

// Counts events per second over 20 seconds of seeded noise; the integer division drops the
// remainder.
int countEvents (int type, double rateHz)
{
    velmor::SourceCharacterStage stage;
    stage.prepare (rateHz);
    velmor::NoiseGeneratorState noise;
    noise.generatorState = 777;
    int events = 0;
    const int seconds = 20;
    for (int i = 0; i < static_cast<int> (rateHz) * seconds; ++i)
    {
        const float before = stage.eventHold;
        stage.process (type, velmor::nextWhiteNoise (noise));
        // Between events the hold value shrinks by exactly eventDecay, so any other result means
        // that a new event was written.
        if (stage.eventHold != before * stage.eventDecay)
            ++events;
    }
    return events / seconds;
}

TEST (SourceCharacterStage, EventRatesHoldAtAnyRate)
{
    for (const double r : { 44100.0, 96000.0 })
    {
        // The tolerance allows 8 to 16 events a second here and 380 to 460 below, at both rates.
        EXPECT_NEAR (countEvents (8, r), 12, 4) << r;
        EXPECT_NEAR (countEvents (9, r), 420, 40) << r;
    }
}

TEST (SourceCharacterStage, EveryTextureStaysInRange)
{
    velmor::NoiseGeneratorState noise;
    for (int type = 3; type <= 15; ++type)
    {
        velmor::SourceCharacterStage stage;
        stage.prepare (48000.0);
        for (int i = 0; i < 10000; ++i)
        {
            const float v = stage.process (type, velmor::nextWhiteNoise (noise));
            // A NaN fails this test too, because both comparisons are false for it.
            ASSERT_TRUE (v >= -1.0f && v <= 1.0f) << type;
        }
    }
}

// A control of 0.51 already selects mode 1 but still counts as flat, and NaN is treated like the
// middle setting.
TEST (ToneTilt, HalfAndJustAboveAreFlat)
{
    struct Case
    {
        float control;
        bool flat;
        int mode;
    };
    for (const auto& c : { Case{ 0.5f, true, 0 },
                           Case{ 0.51f, true, 1 },
                           Case{ 0.0f, false, 0 },
                           Case{ 0.8f, false, 1 },
                           Case{ std::numeric_limits<float>::quiet_NaN(), true, 0 } })
    {
        velmor::ToneTiltFilter tone;
        tone.prepare (48000.0);
        velmor::setToneTilt (tone, c.control);
        EXPECT_EQ (tone.flat, c.flat) << c.control;
        EXPECT_EQ (tone.filter.mode, c.mode) << c.control;
    }

    velmor::ToneTiltFilter tone;
    tone.prepare (48000.0);
    velmor::setToneTilt (tone, 0.51f);
    EXPECT_NEAR (tone.filter.cutoff, 23.3f, 0.1f);
    // The same filter is set twice, so the second cutoff must replace the first.
    velmor::setToneTilt (tone, 0.0f);
    EXPECT_FLOAT_EQ (tone.filter.cutoff, 20.0f);
}

TEST (NoiseSamplePlayer, NonFiniteRatioPlaysAtTheDataRate)
{
    velmor::SampleSourceData data;
    data.channels[0] = { 0.0f, 1.0f, 2.0f, 3.0f };
    data.channels[1] = { 0.0f, -1.0f, -2.0f, -3.0f };
    velmor::NoiseSamplePlayer player;
    player.fixedStart = 0.0;

    EXPECT_EQ (player.render (data, std::numeric_limits<double>::quiet_NaN(), 48000.0, 0.0f, 0.0f, true), 0.0f);
    EXPECT_EQ (player.position, 1.0);
    player.render (data, std::numeric_limits<double>::infinity(), 48000.0, 0.0f, 0.0f, true);
    // The channels are opposite, so the mid is 0 and the side carries the data: at frame 1, (1 -
    // -1) / 2 = 1. Reading frame 1 also shows that the NaN ratio before it moved on by one frame.
    EXPECT_EQ (player.sideOutput, 1.0f);
    player.render (data, 1.0, 48000.0, 0.0f, 0.0f, true);
    player.render (data, 1.0, 48000.0, 0.0f, 0.0f, true);
    // Four calls use up the four frames, and a call after that returns 0.
    EXPECT_TRUE (player.stopped);
    EXPECT_EQ (player.render (data, 1.0, 48000.0, 0.0f, 0.0f, true), 0.0f);
}

TEST (NoiseSamplePlayer, TooShortDataOrNoRateIsSilent)
{
    velmor::SampleSourceData data;
    data.channels[0] = { 1.0f };
    data.channels[1] = { 1.0f };
    velmor::NoiseSamplePlayer player;
    // The data are all ones, so a frame that was read by mistake would show up as a non-zero
    // result.
    EXPECT_EQ (player.render (data, 1.0, 48000.0, 0.0f, 0.0f, false), 0.0f);
    data.channels[0] = { 1.0f, 1.0f };
    data.channels[1] = { 1.0f, 1.0f };
    EXPECT_EQ (player.render (data, 1.0, 0.0, 0.0f, 0.0f, false), 0.0f);
}

} // namespace
