/*
 * Checks the numbers behind the accent drawing: the decibel scale, a level follower and the stops
 * of the accent gradient. Time reaches the follower through the nowMs field of its input, so each
 * follower test lays out a timeline of updates and their order is part of the test. State carries
 * over from one update to the next, which is why these tests build their own follower. The
 * gradient tests compare stops with the colour functions instead of literal colours.
 */
#include "ui/shell/drawing/AccentHelpers.h"
#include "ui/shell/drawing/FlowActivityFollower.h"
#include "ui/shell/lookandfeel/ColourRamps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using velmor::ui::FlowActivityFollower;

TEST (DecibelsToUnit, MapsA62DbScaleOntoZeroToOne)
{
    struct Case
    {
        bool enabled;
        float dB, unit;
    };
    // The scale is linear between its ends: -31 dB gives (-31 + 62) / 62 = 0.5. Finite values past
    // either end are clamped, but NaN and positive infinity both give 0, so infinity does not
    // count as full level.
    const Case cases[] = {
        { true, -70.0f, 0.0f },
        { true, -62.0f, 0.0f },
        { true, -31.0f, 0.5f },
        { true, 0.0f, 1.0f },
        { true, 6.0f, 1.0f },
        { false, -31.0f, 0.0f },
        { true, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { true, std::numeric_limits<float>::infinity(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (velmor::ui::decibelsToUnit (c.enabled, c.dB), c.unit) << c.dB << " enabled " << c.enabled;
}

FlowActivityFollower::Input activeAt (double ms, float dB, int mode = 0)
{
    // Both channels carry the same level, and the slot is active and enabled, so a test varies
    // just time, level and mode.
    FlowActivityFollower::Input input;
    input.levelDb[0] = input.levelDb[1] = dB;
    input.active = true;
    input.enabledValue = 1.0f;
    input.mixPercent = 40.0f;
    input.mode = mode;
    input.nowMs = ms;
    return input;
}

TEST (FlowActivityFollower, AHitFlashesAndTheEnvelopesRiseFasterThanTheyFall)
{
    FlowActivityFollower follower;
    // The quiet first update gives the next one something to jump from.
    follower.update (activeAt (0.0, -120.0f));
    follower.update (activeAt (200.0, 0.0f)); // a jump to full level
    EXPECT_FLOAT_EQ (follower.flash, 1.0f);
    EXPECT_DOUBLE_EQ (follower.sinceHitSeconds, 0.0);
    EXPECT_FLOAT_EQ (follower.mix, 0.4f);
    // 70 ms (the longest step) of rise with 22 ms and 43 ms time constants.
    EXPECT_NEAR (follower.envelope[0], 1.0f - std::exp (-0.07f / 0.022f), 1.0e-5f);
    // 200 ms have passed, but the step is held to 70 ms: envelope 0 reaches about 0.958 and the
    // slower envelope 1 about 0.804.
    EXPECT_NEAR (follower.envelope[1], 1.0f - std::exp (-0.07f / 0.043f), 1.0e-5f);

    // Falling uses a 160 ms time constant, so 20 ms leave exp(-0.125), about 0.88 of the value:
    // roughly 0.958 becomes 0.846.
    const float before = follower.envelope[0];
    follower.update (activeAt (220.0, -120.0f));
    EXPECT_NEAR (follower.envelope[0], before * std::exp (-0.02f / 0.16f), 1.0e-5f);
}

TEST (FlowActivityFollower, AGapOfMoreThanPointFourSecondsStartsFromRest)
{
    FlowActivityFollower follower;
    follower.update (activeAt (0.0, 0.0f));
    follower.update (activeAt (50.0, 0.0f));
    ASSERT_GT (follower.envelope[0], 0.5f);
    // A decay held to the 70 ms step would still leave about 65 percent of the old envelope, so a
    // value near 0 shows that the gap cleared it.
    follower.update (activeAt (500.0, -120.0f)); // 450 ms later
    EXPECT_NEAR (follower.envelope[0], 0.0f, 1.0e-6f) << "no burst of decay from the old level";
    EXPECT_FLOAT_EQ (follower.flash, 0.0f);
}

TEST (FlowActivityFollower, HitsAreSpacedAndQuietMode0ClearsTheFlash)
{
    FlowActivityFollower follower;
    follower.update (activeAt (0.0, -120.0f));
    follower.update (activeAt (20.0, 0.0f));
    ASSERT_DOUBLE_EQ (follower.sinceHitSeconds, 0.0);
    // The level drops first so that the next update is a real jump again, and the spacing between
    // hits is what holds it back.
    follower.update (activeAt (40.0, -120.0f));
    follower.update (activeAt (60.0, 0.0f)); // 40 ms after the last hit
    EXPECT_GT (follower.sinceHitSeconds, 0.0) << "a second hit within 0.13 s is ignored";

    // The silence is fed in 20 ms steps, well under the 0.4 s gap that starts from rest, so the
    // flash has to run out by itself.
    for (double t = 80.0; t < 2000.0; t += 20.0)
        follower.update (activeAt (t, -120.0f));
    EXPECT_FLOAT_EQ (follower.flash, 0.0f);
}

TEST (FlowActivityFollower, RepaintsAreThrottledByMode)
{
    for (int mode : { 0, 1 })
    {
        // Each mode gets a new follower, so the last repaint of mode 0 cannot delay the first one
        // of mode 1.
        FlowActivityFollower follower;
        int repaints = 0;
        for (double t = 100.0; t <= 1060.0; t += 10.0)
            repaints += follower.update (activeAt (t, -20.0f, mode)) ? 1 : 0;
        const int spacingMs = mode == 1 ? 48 : 30;
        // The steps land on a 10 ms grid: each repaint waits for the first step at least the spacing later.
        const int expected = 1 + 960 / (((spacingMs + 9) / 10) * 10);
        // Mode 0 keeps its 30 ms: 960 / 30 = 32, plus the first repaint makes 33. In mode 1, 48 ms
        // rounds up to 50, 960 / 50 gives 19, and the total is 20.
        EXPECT_EQ (repaints, expected) << "mode " << mode;
    }
}

TEST (FlowActivityFollower, AnInactiveOrDisabledSlotResetsOnceAndRepaints)
{
    FlowActivityFollower follower;
    follower.update (activeAt (0.0, 0.0f));
    auto disabled = activeAt (10.0, 0.0f);
    disabled.enabledValue = 0.0f;
    // Going to rest asks for one repaint, which takes the old drawing off the screen.
    EXPECT_TRUE (follower.update (disabled));
    EXPECT_FLOAT_EQ (follower.envelope[0], 0.0f);
    EXPECT_FALSE (follower.update (disabled)) << "already at rest";
}

TEST (AccentGradient, RunsAcrossTheAreaWithTheAnimatedAccentAtBothEnds)
{
    const juce::Rectangle<float> area (10.0f, 20.0f, 100.0f, 40.0f);
    for (bool cycling : { false, true })
        for (bool vertical : { false, true })
        {
            const auto g = velmor::ui::makeAccentGradient (area, 7.5, vertical, cycling, 0.5f);
            EXPECT_FALSE (g.isRadial);
            EXPECT_EQ (g.getNumColours(), cycling ? 25 : 9);
            // The area's centre is (60, 40), so a vertical gradient runs down x = 60 and a
            // horizontal one along y = 40.
            EXPECT_EQ (g.point1, vertical ? juce::Point<float> (60.0f, 20.0f) : juce::Point<float> (10.0f, 40.0f));
            EXPECT_EQ (g.point2, vertical ? juce::Point<float> (60.0f, 60.0f) : juce::Point<float> (110.0f, 40.0f));
            EXPECT_EQ (g.getColour (0), velmor::ui::animatedAccentColour (0.0f, 7.5, cycling).withAlpha (0.5f));
            const int last = g.getNumColours() - 1;
            EXPECT_EQ (g.getColour (last), velmor::ui::animatedAccentColour (1.0f, 7.5, cycling).withAlpha (0.5f));
            // The expected alpha goes through the same conversion from float to 8 bits, so the
            // test does not depend on how 0.5 is rounded.
            for (int i = 0; i <= last; ++i)
                EXPECT_EQ (g.getColour (i).getAlpha(), juce::Colour().withAlpha (0.5f).getAlpha());
        }
}

/** Equal within one step of each 8-bit channel (the stops are computed in float). */
bool close (juce::Colour a, juce::Colour b)
{
    // The 8-bit channels promote to int before the subtraction, so a negative difference survives
    // for std::abs. Alpha gets no tolerance.
    return std::abs (a.getRed() - b.getRed()) <= 1 && std::abs (a.getGreen() - b.getGreen()) <= 1 &&
           std::abs (a.getBlue() - b.getBlue()) <= 1 && a.getAlpha() == b.getAlpha();
}

TEST (AccentGradient, CyclingStopsTravelWithAPeriodOf42Seconds)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 10.0f, 10.0f);
    // 3 s and 45 s lie one whole period apart and must match, while 13 s is 10 s further on and
    // must not.
    const auto a = velmor::ui::makeAccentGradient (area, 3.0, false, true, 1.0f);
    const auto b = velmor::ui::makeAccentGradient (area, 45.0, false, true, 1.0f);
    const auto c = velmor::ui::makeAccentGradient (area, 13.0, false, true, 1.0f);
    EXPECT_TRUE (close (a.getColour (5), b.getColour (5)));
    EXPECT_FALSE (close (a.getColour (5), c.getColour (5)));
    // Stop i sits at i / 24 with the spectrum colour at 0.5 - 0.5 cos(pi (i / 24 - 2 phase / 42)).
    const double x = 5.0 / 24.0 - 2.0 * 3.0 / 42.0;
    // Here x is about 0.208 - 0.143 = 0.065, so the spectrum is read near 0.011. Adding 42 s
    // lowers x by 2, a full turn of the cosine.
    EXPECT_TRUE (
        close (a.getColour (5),
               velmor::ui::spectrumColour ((float) (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * x)))));
    EXPECT_NEAR (a.getColourPosition (5), 5.0 / 24.0, 1.0e-6);
}

} // namespace
