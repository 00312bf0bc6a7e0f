/*
 * Pins down the geometry and colours that pages and panels share. Parameterised tables cover the
 * accent chosen from a page title and the inner areas of a graph frame, which need no image. The
 * remaining drawing tests paint into a small in-memory image and probe single pixels or count
 * them, with palettes altered where a default colour could blur the result. Expected positions are
 * whole pixels, so a layout change of one pixel shows up here.
 */
#include "../PixelProbes.h"

#include "ui/shell/drawing/PanelDrawing.h"
#include "ui/shell/lookandfeel/ThemePalette.h"

#include <gtest/gtest.h>

// The shared page and panel drawing: pure geometry as tables, drawing read back from small images.

namespace
{
using P = velmor::ui::ThemePalette;
using velmor::test::colourDistance;

struct AccentCase
{
    const char* title;
    P::Slot slot;
};

class PageAccentTest : public ::testing::TestWithParam<AccentCase>
{
};

TEST_P (PageAccentTest, TitleWordsChooseThePageAccent)
{
    // A palette whose accents are all different, so a wrong slot cannot pass by coincidence.
    P palette = velmor::ui::themePalette (0);
    // The loop relies on the accent slots being consecutive in the enum. Red moves by 20 and blue
    // by 10 from one slot to the next, which keeps neighbouring accents distinct.
    for (int s = P::accent; s <= P::accent7; ++s)
        palette.colours[(size_t) s] = juce::Colour ((juce::uint8) (20 * s), 40, (juce::uint8) (200 - 10 * s));
    EXPECT_EQ (velmor::ui::pageAccentColour (palette, GetParam().title), palette.colour (GetParam().slot))
        << GetParam().title;
}

// The lower-case "mod matrix" shows that letter case does not matter. Titles without a known word,
// the empty one included, fall back to the plain accent, and two different titles may share a
// slot, as with accent3.
INSTANTIATE_TEST_SUITE_P (Titles,
                          PageAccentTest,
                          ::testing::Values (AccentCase{ "MODULATION", P::accent1 },
                                             AccentCase{ "ARP / SEQUENCER", P::accent3 },
                                             AccentCase{ "MACROS / MIDI", P::accent5 },
                                             AccentCase{ "TONE / CHARACTER", P::accent3 },
                                             AccentCase{ "MSEG EDITOR", P::accent6 },
                                             AccentCase{ "mod matrix", P::accent1 },
                                             AccentCase{ "SYNTH / VOICE", P::accent },
                                             AccentCase{ "", P::accent }));

struct FrameCase
{
    juce::Rectangle<float> frame;
    juce::Rectangle<float> title, plot, footer, gutter;
};

class GraphFrameTest : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P (GraphFrameTest, InnerAreasFollowTheFrame)
{
    const auto& c = GetParam();
    // For the 300 x 200 frame at (10, 20), the 8-pixel margin leaves 284 x 184 at (18, 28). The
    // title takes 18 from the top and the footer 16 from the bottom, so 150 remain between 46 and
    // 196. The gutter takes 24 on the left, and the plot is the rest, inset by 2 at the sides and
    // 5 above and below: 256 x 140 at (44, 51).
    const auto areas = velmor::ui::graphFrameAreas (c.frame);
    EXPECT_EQ (areas.title, c.title);
    EXPECT_EQ (areas.plot, c.plot);
    EXPECT_EQ (areas.footer, c.footer);
    EXPECT_EQ (areas.gutter, c.gutter);
}

INSTANTIATE_TEST_SUITE_P (
    Frames,
    GraphFrameTest,
    ::testing::Values (
        // 10 x 10 leaves nothing inside the 8-pixel margin: every area is empty.
        FrameCase{ { 0, 0, 10, 10 }, { 8, 8, 0, 0 }, { 10, 13, 0, 0 }, { 8, 8, 0, 0 }, { 8, 8, 0, 0 } },
        FrameCase{ { 10, 20, 300, 200 },
                   { 18, 28, 284, 18 },
                   { 44, 51, 256, 140 },
                   { 18, 196, 284, 16 },
                   { 18, 46, 24, 150 } },
        // A frame too low for a footer: the title takes what there is.
        FrameCase{ { 0, 0, 100, 30 }, { 8, 8, 84, 14 }, { 34, 27, 56, 0 }, { 8, 22, 84, 0 }, { 8, 22, 24, 0 } }));

TEST (PanelDrawing, SectionHeaderOfATwentyPixelAreaTakesItAllWithATwelvePixelBar)
{
    const auto palette = velmor::ui::themePalette (1);
    const auto accent = juce::Colour (0xffff0000);
    juce::Image image (juce::Image::ARGB, 120, 40, true);
    // The header function trims this rectangle in place, so afterwards it holds what is left for
    // the panel's content: here nothing, with its top moved from 10 to 30.
    juce::Rectangle<int> area (10, 10, 100, 20);
    {
        juce::Graphics g (image);
        velmor::ui::drawPanelSectionHeader (g, area, palette, accent, "", "");
    }
    EXPECT_EQ (area.getHeight(), 0);
    EXPECT_EQ (area.getY(), 30);
    // The bar runs from 4 below the strip's top for s - 8 = 12 rows.
    int barRows = 0;
    // Colour is compared with alpha forced to 1, so the separate alpha test is what keeps faint
    // pixels of a similar hue out of the count.
    for (int y = 0; y < 40; ++y)
        if (colourDistance (image.getPixelAt (11, y).withAlpha (1.0f), accent) < 30.0f &&
            image.getPixelAt (11, y).getAlpha() > 200)
            ++barRows;
    EXPECT_EQ (barRows, 12);
    EXPECT_GT (image.getPixelAt (11, 15).getAlpha(), 200);
    EXPECT_LT (image.getPixelAt (11, 12).getAlpha(), 60);
}

TEST (PanelDrawing, SectionHeaderWithSubtitleIndentsWhatIsLeft)
{
    juce::Image image (juce::Image::ARGB, 300, 100, true);
    juce::Graphics g (image);
    juce::Rectangle<int> area (0, 0, 300, 100);
    velmor::ui::drawPanelSectionHeader (g, area, velmor::ui::themePalette (1), juce::Colours::red, "T", "Sub");
    // The header uses 27 rows and the content moves 12 to the right; the right and bottom edges
    // stay at 300 and 100.
    EXPECT_EQ (area, juce::Rectangle<int> (12, 27, 288, 73));
}

TEST (PanelDrawing, SectionHeaderStripPutsTheSubtitleBesideTheTitleFromFiveHundredPixels)
{
    EXPECT_FALSE (velmor::ui::sectionHeaderIsWide (499.0f, "sub"));
    EXPECT_TRUE (velmor::ui::sectionHeaderIsWide (500.0f, "sub"));
    EXPECT_FALSE (velmor::ui::sectionHeaderIsWide (900.0f, ""));
}

/** The backdrop of a black palette with a white dot tint: dots are the only bright pixels. */
juce::Image backdrop (int width, int height)
{
    auto palette = velmor::ui::themePalette (1);
    // The page accent passed below is black as well, so no tint or glow from an accent can add to
    // the bright pixels being counted.
    palette.colours[(size_t) P::background] = juce::Colours::black;
    palette.colours[(size_t) P::backdropTint] = juce::Colours::white;
    palette.colours[(size_t) P::accent1] = juce::Colours::black;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    velmor::ui::paintPageBackdrop (g, image.getBounds(), palette, juce::Colours::black);
    return image;
}

int brightPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getBrightness() > 0.02f ? 1 : 0;
    return count;
}

TEST (PanelDrawing, BackdropDotsStartAtTwentyFourAndRepeatEveryThirtyTwo)
{
    EXPECT_EQ (brightPixels (backdrop (24, 200)), 0) << "24 pixels wide or less: no dots";
    // Width 25 is the first that contains column 24. Going on from row 168, the next row of dots
    // would be 200, just outside an image 200 high. In the same way 57 x 73 is the smallest size
    // that holds column 56 and row 72.
    const auto narrow = backdrop (25, 200);
    EXPECT_EQ (brightPixels (narrow), 4) << "one column: rows 72, 104, 136 and 168";
    EXPECT_GT (narrow.getPixelAt (24, 72).getBrightness(), 0.02f);
    EXPECT_GT (narrow.getPixelAt (24, 168).getBrightness(), 0.02f);
    EXPECT_EQ (brightPixels (backdrop (57, 73)), 2) << "columns 24 and 56 on row 72";
}

TEST (PanelDrawing, HeaderRuleAtFiftyEightFadesFromThePageAccent)
{
    auto palette = velmor::ui::themePalette (1);
    juce::Image image (juce::Image::ARGB, 1600, 80, true);
    {
        juce::Graphics g (image);
        // An opaque background gives the fading rule a known colour to blend into, and gives row
        // 62 something exact to compare with.
        g.fillAll (palette.colour (P::background));
        velmor::ui::paintPageHeader (g, image.getBounds(), palette, "MODULATION", "", false, false);
    }
    const auto accent = palette.colour (P::accent1);
    const auto nearStart = image.getPixelAt (200, 58), nearEnd = image.getPixelAt (1570, 58);
    EXPECT_LT (colourDistance (nearStart, accent), 50.0f) << nearStart.toDisplayString (true);
    EXPECT_GT (colourDistance (nearEnd, accent), colourDistance (nearStart, accent) + 40.0f) << "the rule fades out";
    EXPECT_EQ (image.getPixelAt (200, 62), palette.colour (P::background)) << "one pixel high";
}

TEST (PanelDrawing, LogDisplayPositionIsDenseAtTheStartAndClamped)
{
    EXPECT_FLOAT_EQ (velmor::ui::logDisplayPosition (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (velmor::ui::logDisplayPosition (1.0f), 1.0f);
    // The value fits log (1 + 15x) / log 16: for 0.2 that is log 4 / log 16 = 0.5, so the first
    // fifth of the input takes half of the display.
    EXPECT_NEAR (velmor::ui::logDisplayPosition (0.2f), std::log (4.0f) / std::log (16.0f), 1e-6f);
    EXPECT_FLOAT_EQ (velmor::ui::logDisplayPosition (-3.0f), 0.0f);
    EXPECT_FLOAT_EQ (velmor::ui::logDisplayPosition (7.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::ui::logDisplayPosition (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (PanelDrawing, GlowStrokeIsWiderThanItsLineAndSharpInTheMiddle)
{
    juce::Image image (juce::Image::ARGB, 60, 40, true);
    juce::Path line;
    line.startNewSubPath (5.0f, 20.0f);
    line.lineTo (55.0f, 20.0f);
    {
        juce::Graphics g (image);
        velmor::ui::strokeWithGlow (g, line, juce::Colours::white, 2.0f);
    }
    EXPECT_EQ (image.getPixelAt (30, 20).getAlpha(), 255);
    // The 2-pixel line covers rows 19 and 20. Row 24 spans 4 to 5 pixels from the centre, so the
    // glow covers it in part; row 27 is out of its reach.
    const auto halo = image.getPixelAt (30, 24).getAlpha();
    EXPECT_GT (halo, 5) << "the glow reaches 4.5 pixels from the centre";
    EXPECT_LT (halo, 80);
    EXPECT_EQ (image.getPixelAt (30, 27).getAlpha(), 0);
}
} // namespace
