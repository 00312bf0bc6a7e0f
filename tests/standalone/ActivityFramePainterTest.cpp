#include "standalone/ActivityFramePainter.h"
#include "ui/PixelProbes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
using namespace velmor::standalone;

const juce::Colour background{ 0xff091119 }, border{ 0xff344c63 }, textColour{ 0xffcde0ef };
const juce::Colour waveColours[3]{ juce::Colour (0xff46b3fb), juce::Colour (0xff3973c1), juce::Colour (0xff9d66cc) };

/** One still frame of a language at a pixel size, kept as a test artefact. */
juce::Image stillFrame (const juce::String& language, int width = 440, int height = 216)
{
    ActivityFramePainter painter (buildActivityModel (language));
    juce::Image frame (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
    painter.paint (frame, activityStillFrameSeconds);
    velmor::test::keepArtefact (frame, "activity", "still-" + language + "-" + juce::String (width));
    return frame;
}

/** The cosine between a pixel's and a colour's offsets from the background. */
double directionMatch (juce::Colour pixel, juce::Colour colour)
{
    const auto offset = [] (juce::Colour c)
    {
        return std::array<double, 3>{ (double) c.getRed() - background.getRed(),
                                      (double) c.getGreen() - background.getGreen(),
                                      (double) c.getBlue() - background.getBlue() };
    };
    const auto p = offset (pixel), q = offset (colour);
    const double dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    const double lengths =
        std::sqrt (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) * std::sqrt (q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    return lengths > 0.0 ? dot / lengths : 0.0;
}

/** Equal but for the last step of JUCE's 8-bit edge coverage. */
bool nearlyEqual (juce::Colour a, juce::Colour b)
{
    return velmor::test::colourDistance (a, b) < 3.0f;
}

class StillFrameTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { frame = new juce::Image (stillFrame ("en")); }
    static void TearDownTestSuite() { delete frame; }
    static juce::Image* frame;
};
juce::Image* StillFrameTest::frame = nullptr;

TEST_F (StillFrameTest, HasAOnePixelBorderAroundTheBackground)
{
    for (const auto [x, y] : { std::pair{ 0, 100 }, { 439, 100 }, { 220, 0 }, { 220, 215 }, { 0, 0 }, { 439, 215 } })
        EXPECT_TRUE (nearlyEqual (frame->getPixelAt (x, y), border)) << x << "," << y;
    for (const auto [x, y] : { std::pair{ 1, 100 }, { 5, 5 }, { 438, 214 }, { 20, 186 }, { 420, 120 } })
        EXPECT_EQ (frame->getPixelAt (x, y), background) << x << "," << y;
}

TEST_F (StillFrameTest, DrawsTheWordmarkHalfSizeAboveTheWaves)
{
    // The L's upright of the 424 x 56 wordmark (130.5, 27 px there) lands at
    // (114 + 65.25, 24 + 13.5) in the window: a light pixel near the glyph colour.
    EXPECT_LT (velmor::test::colourDistance (frame->getPixelAt (179, 37), juce::Colour (0xffe0ebf4)), 60.0f);
    // Left of the first glyph (the wordmark starts at 114 + 1.5) nothing is drawn.
    EXPECT_EQ (frame->getPixelAt (112, 37), background);
    const auto ink = velmor::test::inkColumns (*frame, { 100, 24, 240, 28 }, background);
    EXPECT_NEAR (ink.getStart(), 115, 2);
    EXPECT_NEAR (ink.getEnd(), 322, 3);
}

TEST_F (StillFrameTest, DrawsTheProgressTrackAndTheHighlightAtItsStillPosition)
{
    // At T = 5.2 the highlight starts at 145 + 52 (1 - cos 8.58) = 231.52 and runs 46 units.
    EXPECT_EQ (frame->getPixelAt (160, 185), border);
    EXPECT_EQ (frame->getPixelAt (160, 186), border);
    EXPECT_EQ (frame->getPixelAt (290, 185), border);
    EXPECT_EQ (frame->getPixelAt (250, 185), waveColours[0]);
    EXPECT_EQ (frame->getPixelAt (275, 186), waveColours[0]);
    EXPECT_EQ (frame->getPixelAt (225, 186), border);
    // The track ends with round caps at 144 and 296.
    EXPECT_EQ (frame->getPixelAt (140, 185), background);
    EXPECT_EQ (frame->getPixelAt (300, 185), background);
    EXPECT_EQ (frame->getPixelAt (220, 183), background);
}

TEST_F (StillFrameTest, DrawsEachWaveInItsOwnColourBetweenThePictureAndTheText)
{
    for (int layer = 0; layer < 3; ++layer)
    {
        const auto points = activityWave (layer, activityStillFrameSeconds);
        // The column where this layer lies farthest from the other two.
        int best = 24;
        float bestGap = 0.0f;
        for (int j = 12; j <= 84; ++j)
        {
            float gap = 1.0e9f;
            for (int other = 0; other < 3; ++other)
                if (other != layer)
                    gap = std::min (gap,
                                    std::abs (points[(size_t) j].y -
                                              activityWave (other, activityStillFrameSeconds)[(size_t) j].y));
            if (gap > bestGap)
                bestGap = gap, best = j;
        }
        ASSERT_GT (bestGap, 6.0f) << layer; // clear of the other layers' 8 unit glow
        // The strongest pixel of the line's column near the point: a 1 px line
        // at a fractional height shares its ink between two rows.
        const auto p = points[(size_t) best];
        auto pixel = background;
        for (int y = juce::roundToInt (p.y) - 2; y <= juce::roundToInt (p.y) + 1; ++y)
        {
            const auto candidate = frame->getPixelAt (juce::roundToInt (p.x), y);
            if (velmor::test::colourDistance (candidate, background) > velmor::test::colourDistance (pixel, background))
                pixel = candidate;
        }
        // Over the background alone a pixel is background + a (wave - background):
        // its offset from the background points the way of its wave's colour.
        int nearest = 0;
        for (int c = 1; c < 3; ++c)
            if (directionMatch (pixel, waveColours[c]) > directionMatch (pixel, waveColours[nearest]))
                nearest = c;
        EXPECT_EQ (nearest, layer) << "column " << best;
        EXPECT_GT (velmor::test::colourDistance (pixel, background), 60.0f) << layer;
    }
    // The waves stay between y = 99 +- 21 x (1 + 0.25) plus their glow.
    for (int x = 40; x < 400; x += 7)
    {
        EXPECT_EQ (frame->getPixelAt (x, 66), background) << x;
        EXPECT_EQ (frame->getPixelAt (x, 132), background) << x;
    }
}

TEST (ActivityWave, FollowsItsFormulaAtTheEndsAndTheMiddle)
{
    // The ends sit on the centre line (the envelope is zero there); the middle
    // point of layer 0 at T = 0 is 99 + 0.92 x 21 x (sin(1.16 pi) + 0.25 sin(2.15 pi)).
    const auto points = activityWave (0, 0.0);
    EXPECT_FLOAT_EQ (points.front().x, 32.0f);
    EXPECT_FLOAT_EQ (points.back().x, 408.0f);
    EXPECT_NEAR (points.front().y, 99.0f, 1.0e-4f);
    EXPECT_NEAR (points.back().y, 99.0f, 1.0e-4f);
    const double pi = juce::MathConstants<double>::pi;
    EXPECT_NEAR (points[48].y, 99.0 + 0.92 * 21.0 * (std::sin (1.16 * pi) + 0.25 * std::sin (2.15 * pi)), 1.0e-3);
    EXPECT_NEAR (activityProgressStart (0.0), 145.0f, 1.0e-5f);
    EXPECT_NEAR (activityProgressStart (5.2), 231.52f, 0.01f);
}

struct MessageCase
{
    const char* language;
};

class ActivityMessageDrawingTest : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P (ActivityMessageDrawingTest, CentresTheSentenceInTheTextColour)
{
    const auto frame = stillFrame (GetParam().language);
    const juce::Rectangle<int> area (15, 131, 410, 47);
    const auto ink = velmor::test::inkColumns (frame, area, background);
    ASSERT_FALSE (ink.isEmpty());
    const int leftMargin = ink.getStart() - area.getX(), rightMargin = area.getRight() - ink.getEnd();
    EXPECT_NEAR (leftMargin, rightMargin, 6) << GetParam().language;
    EXPECT_EQ (velmor::test::inkBands (frame, area, background), 1);
    // The brightest ink is the text colour.
    float closest = 1.0e9f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = ink.getStart(); x < ink.getEnd(); ++x)
            closest = std::min (closest, velmor::test::colourDistance (frame.getPixelAt (x, y), textColour));
    EXPECT_LT (closest, 40.0f);
}

INSTANTIATE_TEST_SUITE_P (Languages,
                          ActivityMessageDrawingTest,
                          ::testing::Values (MessageCase{ "en" },
                                             MessageCase{ "ar" },
                                             MessageCase{ "ja" },
                                             MessageCase{ "hi" },
                                             MessageCase{ "th" },
                                             MessageCase{ "hu" }));

TEST (ActivityFrameScaling, ScalesTheDesignToTheDisplaysPixels)
{
    const auto frame = stillFrame ("en", 880, 432);
    // At 200 % the border is two pixels wide and the track sits at y = 372.
    EXPECT_EQ (frame.getPixelAt (0, 200), border);
    EXPECT_EQ (frame.getPixelAt (1, 200), border);
    EXPECT_EQ (frame.getPixelAt (2, 200), background);
    EXPECT_EQ (frame.getPixelAt (320, 371), border);
    EXPECT_EQ (frame.getPixelAt (500, 372), waveColours[0]);
    EXPECT_EQ (ActivityFramePainter::messagePixelArea (880, 432), juce::Rectangle<int> (30, 262, 820, 94));
    EXPECT_EQ (ActivityFramePainter::messagePixelArea (550, 270), juce::Rectangle<int> (19, 164, 512, 58));
}

TEST (ActivityFrameScaling, AveragesTheMessageDownBlockByBlock)
{
    juce::Image source (juce::Image::RGB, 8, 4, true, juce::SoftwareImageType());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            source.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::white : juce::Colours::black);
    source.setPixelAt (6, 3, juce::Colours::white);
    const auto reduced = averageDown (source, 2, 1);
    EXPECT_EQ (reduced.getPixelAt (0, 0), juce::Colour (128, 128, 128)); // 8 of 16 white: 127.5 rounds up
    EXPECT_EQ (reduced.getPixelAt (1, 0), juce::Colour (143, 143, 143)); // 9 of 16 white
    const auto same = averageDown (source, 8, 4);
    EXPECT_EQ (same.getPixelAt (1, 0), juce::Colours::black);
    EXPECT_EQ (same.getPixelAt (6, 3), juce::Colours::white);
}

TEST (ActivityFrameRobustness, PaintsWithoutPicturesWhenTheModelIsEmpty)
{
    ActivityFramePainter painter (ActivityModel{});
    juce::Image frame (juce::Image::ARGB, 440, 216, false, juce::SoftwareImageType());
    painter.paint (frame, activityStillFrameSeconds);
    EXPECT_EQ (frame.getPixelAt (0, 100), border);
    EXPECT_EQ (frame.getPixelAt (220, 150), background);
    EXPECT_EQ (frame.getPixelAt (250, 185), waveColours[0]);
}
} // namespace
