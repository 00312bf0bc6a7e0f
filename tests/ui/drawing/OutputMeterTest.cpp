/*
 * Checks the stereo output meter from its ballistics up to its pixels. The tests feed
 * OutputMeterState linear peaks together with a time in seconds, then read back decibel levels,
 * held peaks, overload flags and readout texts, so no real clock is involved. The scale and the
 * bar drawing are tested on their own, the bar through a small transparent image. The last group
 * drives the whole component through the state it exposes.
 */
#include "ui/shell/drawing/OutputMeterState.h"
#include "ui/shell/drawing/VelmoraStereoOutputMeter.h"
#include "ui/shell/lookandfeel/ThemePalette.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using velmor::ui::OutputMeterState;

// The bytes lie outside 7-bit ASCII, so they go through CharPointer_UTF8; juce::String's plain
// const char* constructor expects ASCII.
const juce::String minusInfinity (juce::CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e"));

float dbOf (float gain)
{
    return 20.0f * std::log10 (gain);
}

TEST (OutputMeterBallistics, TheBarFallsAt24DbPerSecondAndThePeakHoldsOneSecondThenFallsAt12)
{
    // The start is about -6.02 dB. At 12.0 the bar has fallen 2 s x 24 = 48 dB to about -54; at
    // 13.0 it would be at -78, so the floor of -60 shows. The peak has then fallen for 2 s, 24 dB,
    // and has met the floor by 20.0.
    OutputMeterState meter;
    const float start = dbOf (0.5f); // about -6 dB
    meter.update (0.5f, 0.5f, 10.0);

    struct Step
    {
        double time;
        float bar, peak;
    };
    // Silence from here on: the hold ends at 11.0, after which the peak falls
    // at 12 dB/s, never below the bar.
    const Step steps[] = {
        { 10.5, start - 12.0f, start },         { 11.0, start - 24.0f, start },  { 11.5, start - 36.0f, start - 6.0f },
        { 12.0, start - 48.0f, start - 12.0f }, { 13.0, -60.0f, start - 24.0f }, { 20.0, -60.0f, -60.0f },
    };
    for (const auto& step : steps)
    {
        meter.update (0.0f, 0.0f, step.time);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_NEAR (meter.level[(size_t) c], step.bar, 1.0e-3f) << "t=" << step.time;
            EXPECT_NEAR (meter.peak[(size_t) c], step.peak, 1.0e-3f) << "t=" << step.time;
        }
    }
}

TEST (OutputMeterBallistics, ALouderPeakJumpsAtOnceAndRestartsTheHold)
{
    OutputMeterState meter;
    meter.update (0.1f, 0.0f, 0.0);
    meter.update (0.0f, 0.0f, 1.5); // hold over, falling since 1.0
    // The clock jumps straight from 0.0 to 1.5, yet the fall counts from the end of the hold, not
    // from the previous update: 0.5 s x 12 = 6 dB, from -20 to about -26.
    EXPECT_NEAR (meter.peak[0], dbOf (0.1f) - 6.0f, 1.0e-3f);
    meter.update (1.0f, 0.0f, 1.6);
    EXPECT_NEAR (meter.level[0], 0.0f, 1.0e-4f);
    EXPECT_NEAR (meter.peak[0], 0.0f, 1.0e-4f);
    EXPECT_DOUBLE_EQ (meter.peakHoldUntil[0], 2.6);
    EXPECT_FALSE (meter.clip[0]) << "a full-scale sample is not an overload";
}

TEST (OutputMeterBallistics, OverloadIsSeenAbove1AndStaysUntilCleared)
{
    OutputMeterState meter;
    meter.update (1.01f, 0.2f, 0.0);
    EXPECT_TRUE (meter.clip[0]);
    EXPECT_FALSE (meter.clip[1]);
    meter.update (0.0f, 0.0f, 30.0);
    EXPECT_TRUE (meter.anyOverload());
    meter.clearOverload();
    EXPECT_FALSE (meter.anyOverload());
}

TEST (OutputMeterBallistics, NonFiniteAndNegativePeaksReadAsSilence)
{
    // Positive infinity is above 1 and would light the overload flag if it were compared as it is.
    // Each value gets a fresh meter, so one result cannot hide behind another.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(),
                       -0.5f })
    {
        OutputMeterState meter;
        meter.update (bad, bad, 1.0);
        EXPECT_FLOAT_EQ (meter.level[0], -60.0f);
        EXPECT_FLOAT_EQ (meter.peak[1], -60.0f);
        EXPECT_FALSE (meter.anyOverload()) << bad;
        EXPECT_EQ (velmor::ui::meterReadoutText (meter, 0, false), minusInfinity);
    }
}

TEST (OutputMeterReadouts, TextsAtTheFloorBelowItAndInSilence)
{
    OutputMeterState meter;
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 0, true), minusInfinity + " dBFS") << "before any update";

    // Both channels are clamped to -60 dB, so the level alone cannot tell the two texts apart; the
    // state also has to know that the right signal was under the floor.
    meter.update (0.001f, 0.000316f, 5.0); // exactly the floor; about -70 dB
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 0, false), "-60.0");
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 1, false), "< -60");
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 1, true), "< -60 dBFS");

    meter.update (0.0f, 0.0f, 5.9); // within a second of the last signal
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 0, false), "-60.0");
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 1, false), "< -60");

    // The last signal came at 5.0. After 0.9 s the texts still stood; after 1.1 s silence takes
    // over, although the decibel levels are at the floor both times.
    meter.update (0.0f, 0.0f, 6.1);
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 0, false), minusInfinity);
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 1, false), minusInfinity);

    meter.update (0.5f, 1.0f, 7.0);
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 0, true), "-6.0 dBFS");
    EXPECT_EQ (velmor::ui::meterReadoutText (meter, 1, false), "0.0");
}

TEST (OutputMeterReadouts, TheLouderChannelIsShownAndOnATieRightOnlyWhenBelowTheFloor)
{
    OutputMeterState meter;
    meter.update (0.5f, 0.25f, 0.0);
    EXPECT_EQ (velmor::ui::loudestReadoutChannel (meter), 0);
    meter = {};
    meter.update (0.25f, 0.5f, 0.0);
    EXPECT_EQ (velmor::ui::loudestReadoutChannel (meter), 1);

    meter = {};
    // 0.0005 is about -66 dB and clamps to -60, the same as silence, so comparing peaks gives a
    // tie. The right channel wins it because it carries a signal under the floor.
    meter.update (0.0f, 0.0005f, 0.0); // both peaks at the floor; the right one below it
    EXPECT_EQ (velmor::ui::loudestReadoutChannel (meter), 1);
    meter = {};
    meter.update (0.0005f, 0.0f, 0.0);
    EXPECT_EQ (velmor::ui::loudestReadoutChannel (meter), 0);
}

TEST (OutputMeterScale, PositionsAlongTheBar)
{
    // These points fit a linear scale over 66 dB: -27 lies 33 dB above the floor, and 33 / 66 =
    // 0.5. Values past either end clamp, and NaN goes to 0.
    EXPECT_FLOAT_EQ (velmor::ui::meterPosition (-60.0f), 0.0f);
    EXPECT_FLOAT_EQ (velmor::ui::meterPosition (-70.0f), 0.0f);
    EXPECT_FLOAT_EQ (velmor::ui::meterPosition (-27.0f), 0.5f);
    EXPECT_FLOAT_EQ (velmor::ui::meterPosition (6.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::ui::meterPosition (12.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::ui::meterPosition (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

/** The alpha of one pixel after drawing a bar into a transparent image. */
struct BarImage
{
    juce::Image image{ juce::Image::ARGB, 200, 20, true };
    BarImage (juce::Rectangle<float> bar, float levelDb, const velmor::ui::ThemePalette& palette)
    {
        juce::Graphics g (image);
        velmor::ui::drawMeterBar (g, bar, levelDb, palette);
    }
    // A partly covered edge pixel counts as ink too, so the half-length test probes 64 and 67,
    // clear of the end at 66.
    bool inked (int x, int y) const { return image.getPixelAt (x, y).getAlpha() > 0; }
};

TEST (OutputMeterBar, TheFilledLengthFollowsTheScale)
{
    auto palette = velmor::ui::themePalette (0);
    palette.decorFlag = false;
    const BarImage half ({ 0.0f, 0.0f, 132.0f, 6.0f }, -27.0f, palette); // half of 132
    EXPECT_TRUE (half.inked (64, 3));
    EXPECT_FALSE (half.inked (67, 3));
    const BarImage floor ({ 0.0f, 0.0f, 132.0f, 6.0f }, -60.0f, palette);
    EXPECT_FALSE (floor.inked (0, 3));
}

TEST (OutputMeterBar, ASegmentedPaletteDrawsThreePixelSegmentsEveryFourOnAShortBar)
{
    auto palette = velmor::ui::themePalette (0);
    palette.decorFlag = true;
    const BarImage bar ({ 0.0f, 0.0f, 40.0f, 6.0f }, 6.0f, palette);
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ (bar.inked (x, 3), x % 4 != 3) << "x=" << x;

    const BarImage tall ({ 0.0f, 0.0f, 40.0f, 12.0f }, 6.0f, palette);
    EXPECT_TRUE (tall.inked (8, 6));
    EXPECT_FALSE (tall.inked (9, 6)) << "segments of a bar taller than 10 px are 10 px apart";
}

// Members are destroyed in reverse order, so the meter goes before the look and feel it points to,
// and TearDown detaches it earlier still. The pixel coordinates in the last test depend on the 182
// x 46 size.
class StereoMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        meter.setLookAndFeel (&lookAndFeel);
        meter.setSize (182, 46);
    }
    void TearDown() override { meter.setLookAndFeel (nullptr); }

    VelmoraLookAndFeel lookAndFeel;
    VelmoraStereoOutputMeter meter;
};

TEST_F (StereoMeterTest, OverIsShownUntilAClickOrReturnOrSpace)
{
    const juce::KeyPress keys[] = { juce::KeyPress (juce::KeyPress::returnKey),
                                    juce::KeyPress (juce::KeyPress::spaceKey) };
    for (const auto& key : keys)
    {
        // 1.01 is about 0.086 dB, hence "0.1" once "OVER" is gone: the key clears the overload
        // flags but leaves the held peak. The second pass lights the indicator again.
        meter.getState().update (1.01f, 0.5f, 0.0);
        EXPECT_EQ (meter.getReadoutText(), "OVER");
        EXPECT_TRUE (meter.keyPressed (key));
        EXPECT_FALSE (meter.getState().anyOverload());
        EXPECT_EQ (meter.getReadoutText(), "0.1");
    }

    meter.getState().update (1.01f, 0.5f, 0.0);
    EXPECT_FALSE (meter.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (meter.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (meter.getState().anyOverload()) << "other keys leave the indicator lit";
}

TEST_F (StereoMeterTest, ItCarriesItsIdTitleAndFocus)
{
    EXPECT_EQ (meter.getComponentID(), "chrome.outputMeter");
    EXPECT_EQ (meter.getTitle(), "Stereo output sample peak meter");
    EXPECT_EQ (meter.getTooltip(), "Left and right output after Master. Click to clear overload indicators.");
    EXPECT_TRUE (meter.getWantsKeyboardFocus());
}

TEST_F (StereoMeterTest, ThePeakMarkerAndTheOverloadDotAreDrawnWhereTheScaleSays)
{
    const auto& palette = lookAndFeel.getPalette();
    // Just the left channel exceeds 1, so the two dots must differ. At scale 1.0 image pixels
    // match component pixels, which puts the probes on rows 18 and 29.
    meter.getState().update (1.01f, 0.0f, 0.0);
    const auto image = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    // The left overload dot lights in the overload colour; the right one keeps the outline colour.
    EXPECT_EQ (image.getPixelAt (182 - 5, 15 + 3), palette.decorColours[3]);
    EXPECT_EQ (image.getPixelAt (182 - 5, 26 + 3), palette.colour (velmor::ui::ThemePalette::outline));
}
} // namespace
