/*
 * Exercises VelmoraLookAndFeel and its geometry helpers without running an editor. Layout
 * functions are called directly and compared with tables of rectangles. Drawing methods are called
 * with a Graphics on an in-memory image, while the slider, tab bar or call-out passed along
 * supplies the value, properties and enabled state. Many tests draw twice and compare the same
 * pixel, so that one changed setting is the sole cause of a difference. The pixel positions depend
 * on the fixed component sizes and on the skin applied first.
 */
#include "../EditorTestSupport.h"
#include "../PixelProbes.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/lookandfeel/KnobGeometry.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/TextSizePreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// Sliders, knobs, scroll bars, tooltips, tabs and call-outs as the look and feel
// draws them: layouts as tables, drawings read back from small images.

namespace
{
using velmor::test::colourDistance;
using P = velmor::ui::ThemePalette;
namespace key = velmor::ui::property;

constexpr int graphiteSkin = 1;  // plain colours, no animated accent, plain knobs
constexpr int segmentedSkin = 8; // its knobs draw the value arc in segments
// JUCE measures rotary angles clockwise from twelve o'clock. The travel is 1.6 pi, or 288 degrees,
// with its middle at 2 pi, straight up; split into 24 segments, each step is 12 degrees.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

struct LayoutCase
{
    int width, height, boxHeight;
    juce::Rectangle<int> knob;
    int boxY;
};

class RotaryLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (RotaryLayoutTest, KnobSitsAboveItsBox)
{
    const auto& c = GetParam();
    VelmoraLookAndFeel lf;
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lf);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, c.width, c.boxHeight);
    slider.setSize (c.width, c.height);
    const auto layout = lf.getSliderLayout (slider);
    EXPECT_EQ (layout.sliderBounds, c.knob);
    EXPECT_EQ (layout.textBoxBounds.getY(), c.boxY);
    EXPECT_EQ (layout.textBoxBounds.getHeight(),
               juce::LookAndFeel_V2().getSliderLayout (slider).textBoxBounds.getHeight())
        << "the box keeps JUCE's height";
    // The look and feel is a local object that the slider points to, so the slider lets go of it
    // before both are destroyed.
    slider.setLookAndFeel (nullptr);
}

// In the first case the knob is 76 square, centred at (200 - 76) / 2 = 62, and the box starts 4
// below it at 80 instead of at the bottom edge. In the second the width of 50 is the limit, not
// the 54 left above the box. In the last the requested box is taller than the slider, so the knob
// shrinks to nothing at the centre line.
INSTANTIATE_TEST_SUITE_P (Sizes,
                          RotaryLayoutTest,
                          ::testing::Values (LayoutCase{ 200, 120, 20, { 62, 0, 76, 76 }, 80 },
                                             LayoutCase{ 50, 70, 16, { 0, 0, 50, 50 }, 50 },
                                             // 60 left for the knob: under 80, so no gap.
                                             LayoutCase{ 100, 80, 20, { 20, 0, 60, 60 }, 60 },
                                             LayoutCase{ 100, 15, 20, { 50, 0, 0, 0 }, 0 }));

TEST (SliderLayout, NumericOnlySliderIsAllTextBox)
{
    VelmoraLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    // The property overrides the text box position set in the constructor: the box takes the whole
    // area and no track is left to draw or drag.
    slider.getProperties().set (key::numericOnly, true);
    slider.setSize (120, 24);
    const auto layout = lf.getSliderLayout (slider);
    EXPECT_TRUE (layout.sliderBounds.isEmpty());
    EXPECT_EQ (layout.textBoxBounds, slider.getLocalBounds());
}

struct SegmentCase
{
    float lo, hi;
    int count, first, last;
};

class KnobSegmentTest : public ::testing::TestWithParam<SegmentCase>
{
};

TEST_P (KnobSegmentTest, LitSegmentsCoverTheValueSpan)
{
    const auto& c = GetParam();
    // The table gives spans as shares of the travel. From 0.5 to 0.75 is steps 12 up to 18, so the
    // lit indices are 12 to 17. From 0 to 0.01 is 0.24 of a step, less than the 0.62 a full
    // segment covers, so one shortened segment remains.
    const auto range = endAngle - startAngle, step = range / 24.0f;
    auto spans =
        velmor::ui::segmentedArcSpans (startAngle, range, startAngle + c.lo * range, startAngle + c.hi * range);
    // A segment that starts at the end of the span (to float rounding) is kept with no
    // length, a ten-thousandth of a radian at most: it draws nothing.
    spans.erase (std::remove_if (spans.begin(), spans.end(), [] (const auto& s) { return s.to - s.from < 1e-4f; }),
                 spans.end());
    ASSERT_EQ ((int) spans.size(), c.count);
    // An empty list has passed the count check by now, and front() or back() on it would be
    // undefined.
    if (spans.empty())
        return;
    EXPECT_EQ (spans.front().index, c.first);
    EXPECT_EQ (spans.back().index, c.last);
    for (const auto& s : spans)
    {
        EXPECT_LE (s.to - s.from, 0.62f * step + 1e-5f) << "a segment leaves a gap of 0.38 of its step";
        EXPECT_GE (s.from, startAngle + c.lo * range - 1e-5f);
        EXPECT_LE (s.to, startAngle + c.hi * range + 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Spans,
                          KnobSegmentTest,
                          ::testing::Values (SegmentCase{ 0.0f, 1.0f, 24, 0, 23 },
                                             SegmentCase{ 0.0f, 0.5f, 12, 0, 11 },
                                             SegmentCase{ 0.5f, 1.0f, 12, 12, 23 },
                                             SegmentCase{ 0.5f, 0.75f, 6, 12, 17 },
                                             SegmentCase{ 0.0f, 0.01f, 1, 0, 0 }));

TEST (KnobGeometry, ArcWeightFadesShortArcsSmoothly)
{
    // The arguments are an angle and a radius, so their product is the arc length in pixels. The
    // weight is 0 up to half a pixel and 1 from two pixels; 1.25 lies midway between these and
    // gives 0.5.
    EXPECT_FLOAT_EQ (velmor::ui::arcWeight (0.0f, 30.0f), 0.0f);
    EXPECT_FLOAT_EQ (velmor::ui::arcWeight (0.5f / 30.0f, 30.0f), 0.0f) << "half a pixel of arc";
    EXPECT_NEAR (velmor::ui::arcWeight (1.25f / 30.0f, 30.0f), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ (velmor::ui::arcWeight (2.0f / 30.0f, 30.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::ui::arcWeight (-1.0f, 30.0f), 1.0f) << "the direction does not matter";
}

TEST (KnobGeometry, FacePathsFollowTheirStyle)
{
    const juce::Rectangle<float> face (10, 10, 40, 40);
    EXPECT_EQ (velmor::ui::makeKnobPath (face, 0, 0.0f).getBounds(), face) << "the plain face is its ellipse";
    // Style 4 is a square of 0.8 times the face, 32 of 40. Turned by 45 degrees a sharp-cornered
    // one would be about 45 wide; the check asks for more than 36. The hexagon has corners at top
    // and bottom, hence full height and a width of 40 x 0.866, about 34.6.
    const auto square = velmor::ui::makeKnobPath (face, 4, 0.0f).getBounds();
    EXPECT_NEAR (square.getWidth(), 32.0f, 0.01f);
    const auto turned = velmor::ui::makeKnobPath (face, 4, juce::MathConstants<float>::pi / 4.0f).getBounds();
    EXPECT_GT (turned.getWidth(), 36.0f) << "the square turns with the value";
    const auto hexagon = velmor::ui::makeKnobPath (face, 5, 0.0f).getBounds();
    EXPECT_NEAR (hexagon.getHeight(), 40.0f, 0.01f) << "first corner at twelve o'clock";
    EXPECT_NEAR (hexagon.getWidth(), 40.0f * std::sqrt (3.0f) / 2.0f, 0.01f);
    const auto flute = velmor::ui::makeKnobPath (face, 8, 0.0f).getBounds();
    EXPECT_NEAR (flute.getHeight(), 40.0f, 0.05f) << "a lobe at the top: radius 0.94 + 0.06";
}

// Draws one knob straight through the look and feel, with no window or repaint. The probe helpers
// assume the default 80-pixel drawing, whose centre is (40, 40), so another size would need other
// coordinates. The look and feel is declared first and so outlives the knob.
class KnobDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        knob.setRange (0.0, 1.0);
        knob.setSize (80, 80);
        knob.setLookAndFeel (&lf);
    }
    void TearDown() override { knob.setLookAndFeel (nullptr); }

    juce::Image drawKnob (int size = 80)
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The position comes from the knob's own value and range, so a test changes the drawing
        // just by calling setValue or setRange.
        const auto position = (float) knob.valueToProportionOfLength (knob.getValue());
        lf.drawRotarySlider (g, 0, 0, size, size, position, startAngle, endAngle, knob);
        return image;
    }

    static juce::Colour pixelContaining (const juce::Image& image, float x, float y)
    {
        // Pixel n covers n up to n + 1, so the pixel that contains a point is found by rounding
        // down, not to the nearest.
        return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
    }

    /** The pixel on the track's circle at an angle. */
    static juce::Colour onTrack (const juce::Image& image, float angle)
    {
        // This radius is 37.1, the default that differsAt uses as well. With angles clockwise from
        // the top and y growing downwards, x takes the sine and y the negative cosine.
        const auto r = 38.0f - 0.9f;
        return pixelContaining (image, 40.0f + r * std::sin (angle), 40.0f - r * std::cos (angle));
    }

    /** Separate runs of the track circle, from start to end, drawn in the segment colour of their step. */
    int segmentRuns (const juce::Image& image) const
    {
        const auto& palette = lf.getPalette();
        const auto step = (endAngle - startAngle) / 24.0f;
        // A run ends only after a real gap: pixel rounding along the circle flickers at a
        // segment's anti-aliased edge. 2000 samples give a step 83 samples, a gap about 32.
        constexpr int samples = 2000, shortestGap = 12;
        // Starting with a full gap already counted lets a segment lit at the very first sample
        // open a run.
        int runs = 0, unlit = shortestGap;
        for (int i = 0; i <= samples; ++i)
        {
            const auto a = startAngle + (endAngle - startAngle) * (float) i / (float) samples;
            // The last sample lies at the end angle and would give step 24, so the index is
            // limited to 23. The colour moves from accent towards accent6 by k / 46, reaching
            // halfway at step 23.
            const auto k = juce::jlimit (0, 23, (int) ((a - startAngle) / step));
            const auto colour =
                palette.colour (P::accent).interpolatedWith (palette.colour (P::accent6), (float) k / 46.0f);
            if (colourDistance (onTrack (image, a), colour) < 50.0f)
            {
                runs += unlit >= shortestGap ? 1 : 0;
                unlit = 0;
            }
            else
                ++unlit;
        }
        return runs;
    }

    /** Whether two drawings differ clearly at a point of a circle of the knob. */
    static bool differsAt (const juce::Image& a, const juce::Image& b, float angle, float radius = 37.1f)
    {
        const auto x = 40.0f + radius * std::sin (angle), y = 40.0f - radius * std::cos (angle);
        return colourDistance (pixelContaining (a, x, y), pixelContaining (b, x, y)) > 60.0f;
    }

    VelmoraLookAndFeel lf;
    juce::Slider knob{ juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

TEST_F (KnobDrawingTest, SegmentedSkinDrawsTheValueInTwentyFourSegments)
{
    lf.applyTheme (segmentedSkin);
    // The run counter below is built for the segmented style; if the skin changed its style, the
    // counts would fail for a misleading reason.
    ASSERT_EQ (lf.getPalette().knobStyle, 7);
    knob.setValue (1.0);
    EXPECT_EQ (segmentRuns (drawKnob()), 24);
    knob.setValue (0.5);
    EXPECT_EQ (segmentRuns (drawKnob()), 12);
    knob.setValue (0.0);
    EXPECT_EQ (segmentRuns (drawKnob()), 0);
}

TEST_F (KnobDrawingTest, DisabledKnobShowsNoValueArcUnlessItIsAReadOnlyTarget)
{
    lf.applyTheme (graphiteSkin);
    const auto middle = (startAngle + endAngle) / 2.0f;
    // Value 1 is compared with value 0 in the same enabled state, so the changed look of a
    // disabled knob cancels out and just the arc is left. The probe at the middle of the travel is
    // reached by the arc at 1 but not at 0.
    const auto arcShown = [&]
    {
        knob.setValue (0.0);
        const auto empty = drawKnob();
        knob.setValue (1.0);
        return differsAt (drawKnob(), empty, middle);
    };
    EXPECT_TRUE (arcShown());
    knob.setEnabled (false);
    EXPECT_FALSE (arcShown());
    knob.getProperties().set (key::allowReadOnlyModTarget, true);
    EXPECT_TRUE (arcShown()) << "drawn live";
}

TEST_F (KnobDrawingTest, BipolarArcStartsAtZero)
{
    lf.applyTheme (graphiteSkin);
    knob.setValue (0.0);
    const auto reference = drawKnob(); // a unipolar knob at its start: no arc at all
    knob.setRange (-1.0, 1.0);
    knob.setValue (0.0);
    const auto atZero = drawKnob();
    const auto twelve = juce::MathConstants<float>::twoPi; // the middle of the travel
    for (const auto a : { startAngle + 0.2f, twelve - 0.3f, twelve + 0.2f, endAngle - 0.2f })
        EXPECT_FALSE (differsAt (atZero, reference, a)) << "value 0 draws no arc, at " << a;
    // In a range of -1 to 1, 0.5 is three quarters of the travel, so the arc runs from 2 pi to 2.4
    // pi. The probe at 2 pi + 0.2 falls inside; the ones before twelve and near 2.8 pi fall
    // outside.
    knob.setValue (0.5);
    const auto half = drawKnob();
    EXPECT_TRUE (differsAt (half, reference, twelve + 0.2f)) << "from zero towards 0.5";
    EXPECT_FALSE (differsAt (half, reference, twelve - 0.3f)) << "nothing left of zero";
    EXPECT_FALSE (differsAt (half, reference, endAngle - 0.2f)) << "nothing past the value";
}

TEST_F (KnobDrawingTest, ModulationRangeArcSpansItsTwoEnds)
{
    lf.applyTheme (graphiteSkin);
    knob.setValue (0.0);
    const auto plain = drawKnob();
    knob.getProperties().set (key::modRangeMin, 0.25);
    knob.getProperties().set (key::modRangeMax, 0.75);
    const auto ranged = drawKnob();
    const auto at = [] (float share) { return startAngle + (endAngle - startAngle) * share; };
    // The range arc has its own circle of radius 33.3, inside the value track at 37.1. The value
    // stays at 0 throughout, so the properties alone change what is drawn there.
    const auto rr = 38.0f - 4.7f;
    EXPECT_TRUE (differsAt (ranged, plain, at (0.5f), rr));
    EXPECT_FALSE (differsAt (ranged, plain, at (0.1f), rr));
    EXPECT_FALSE (differsAt (ranged, plain, at (0.9f), rr));
    knob.getProperties().set (key::modRangeMax, 7.0); // clamped to the end of the travel
    EXPECT_TRUE (differsAt (drawKnob(), plain, at (0.9f), rr));
}

TEST_F (KnobDrawingTest, KnobUnderEightPixelsDrawsNothing)
{
    // The smaller side decides: 40 rows would be enough, 7 columns are not. The image starts
    // transparent, so a single touched pixel fails the test.
    juce::Image image (juce::Image::ARGB, 7, 40, true);
    {
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 7, 40, 0.5f, startAngle, endAngle, knob);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST_F (KnobDrawingTest, FocusRingAppearsOnlyWithVisibleKeyboardFocus)
{
    lf.applyTheme (graphiteSkin);
    velmor::test::tolerateXErrorsOnce();
    juce::Component window;
    window.setSize (100, 100);
    window.setLookAndFeel (&lf);
    window.addAndMakeVisible (knob);
    window.addToDesktop (0);
    window.setVisible (true);
    knob.setWantsKeyboardFocus (true);
    // Keyboard focus goes to a component that is showing on screen, which is why this test needs a
    // real window while the others draw without one.
    knob.grabKeyboardFocus();
    ASSERT_TRUE (knob.hasKeyboardFocus (true));
    // The knob holds the focus in both drawings, so the ring must come from the visibility flag
    // and not from the focus alone.
    const auto withoutRing = drawKnob();
    lf.setKeyboardFocusVisible (true);
    const auto withRing = drawKnob();
    // Just outside the knob square's left edge at its middle: only the ring's halo reaches it.
    EXPECT_GT (colourDistance (withRing.getPixelAt (1, 40), withoutRing.getPixelAt (1, 40)), 20.0f);
    EXPECT_EQ (withRing.getPixelAt (40, 40), withoutRing.getPixelAt (40, 40)) << "the face is the same";
    lf.setKeyboardFocusVisible (false);
    window.removeFromDesktop();
    window.setLookAndFeel (nullptr);
}

class LinearSliderDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lf.applyTheme (graphiteSkin);
        slider.setRange (0.0, 1.0);
        slider.setSize (200, 20);
    }

    juce::Image draw()
    {
        juce::Image image (juce::Image::ARGB, 200, 20, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The three position arguments stay 0 whatever the value is, so the fill and the marker
        // these tests see must be worked out from the slider and its properties.
        lf.drawLinearSlider (g, 0, 0, 200, 20, 0.0f, 0.0f, 0.0f, slider.getSliderStyle(), slider);
        return image;
    }

    VelmoraLookAndFeel lf;
    juce::Slider slider{ juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
};

TEST_F (LinearSliderDrawingTest, ModulationMarkerShowsTheEffectivePositionClamped)
{
    slider.setValue (0.2);
    const auto plain = draw();
    const auto differs = [&plain] (const juce::Image& image, int x)
    { return colourDistance (image.getPixelAt (x, 6), plain.getPixelAt (x, 6)) > 60.0f; };
    slider.getProperties().set (key::modLivePosition, 0.8);
    const auto marked = draw();
    EXPECT_TRUE (differs (marked, 160)) << "a marker at 0.8 of the width";
    EXPECT_FALSE (differs (marked, 150));
    EXPECT_LT (colourDistance (marked.getPixelAt (160, 6), lf.getPalette().colour (P::accent1)),
               colourDistance (plain.getPixelAt (160, 6), lf.getPalette().colour (P::accent1)))
        << "in accent1";
    slider.getProperties().set (key::modLivePosition, 0.2);
    EXPECT_FALSE (differs (draw(), 40)) << "equal to the value: no marker";
    // The live position is still 0.2, equal to the value, which alone gives no marker. One at the
    // far end therefore shows that effectivePosition takes precedence; 1.7 is limited to 1, and
    // 199 is the last column.
    slider.getProperties().set (key::effectivePosition, 1.7);
    EXPECT_TRUE (differs (draw(), 199)) << "clamped to the end";
}

TEST_F (LinearSliderDrawingTest, FillFollowsTheValueAndNumericOnlyDrawsNothing)
{
    const auto accent = lf.getPalette().colour (P::accent);
    slider.setValue (0.0);
    EXPECT_GT (colourDistance (draw().getPixelAt (100, 10), accent), 100.0f) << "no fill at the minimum";
    slider.setValue (1.0);
    EXPECT_LT (colourDistance (draw().getPixelAt (100, 10), accent), 40.0f) << "the fill spans the track";
    slider.getProperties().set (key::numericOnly, true);
    EXPECT_EQ (draw().getPixelAt (100, 10), juce::Colour (juce::Colours::black));
}

struct TooltipCase
{
    juce::Point<int> text, mouse;
    juce::Rectangle<int> expected;
};

class TooltipPlacementTest : public ::testing::TestWithParam<TooltipCase>
{
};

TEST_P (TooltipPlacementTest, TipGoesToTheRoomierSideOfThePointer)
{
    // The tip is the text size plus 14 by 6, so 86 x 14 becomes 100 x 20. To the right it starts
    // 24 from the pointer, 100 + 24 = 124; to the left it ends 12 before it, 900 - 12 - 100 = 788.
    // Vertically the distance is 6 either way: 106 below, or 700 - 6 - 20 = 674 above.
    const auto& c = GetParam();
    EXPECT_EQ (velmor::ui::layout::tooltipBounds (c.text, c.mouse, { 0, 0, 1000, 800 }), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Places,
    TooltipPlacementTest,
    ::testing::Values (TooltipCase{ { 86, 14 }, { 100, 100 }, { 124, 106, 100, 20 } },   // below and right
                       TooltipCase{ { 86, 14 }, { 900, 700 }, { 788, 674, 100, 20 } },   // above and left
                       TooltipCase{ { 86, 14 }, { 990, 100 }, { 878, 106, 100, 20 } },   // left of the pointer
                       TooltipCase{ { 1200, 14 }, { 10, 10 }, { 0, 16, 1000, 20 } },     // kept inside
                       TooltipCase{ { 86, 14 }, { 100, 795 }, { 124, 769, 100, 20 } })); // above near the bottom

class TooltipThemeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Text size and language are not held by the fixture, so without this reset they would
        // carry over into tests that run later.
        velmor::ui::setTextSizeStep (0, false);
        velmor::ui::setPreferredLanguage ("en", false);
    }
    VelmoraLookAndFeel lf;
};

TEST_F (TooltipThemeTest, EnglishAtHundredPercentIsJucesOwnAndOtherwiseThemed)
{
    const juce::String tip ("Choose the filter to edit. Full model and response settings are on Tone / Character.");
    const juce::Rectangle<int> parent (0, 0, 1920, 1080);
    velmor::ui::setPreferredLanguage ("en", false);
    velmor::ui::setTextSizeStep (0, false);
    EXPECT_FALSE (velmor::ui::themedTooltipsActive());
    juce::LookAndFeel_V2 stock;
    EXPECT_EQ (lf.getTooltipBounds (tip, { 100, 100 }, parent), stock.getTooltipBounds (tip, { 100, 100 }, parent));

    velmor::ui::setTextSizeStep (1, false); // 110 %
    EXPECT_TRUE (velmor::ui::themedTooltipsActive());
    const auto themed = lf.getTooltipBounds (tip, { 100, 100 }, parent);
    // The 14 is the horizontal padding around the text, the same as in the placement table, so the
    // widest tip is 454.
    EXPECT_LE (themed.getWidth(), 440 + 14) << "the layout wraps at 400 x 1.1";
    EXPECT_NE (themed, stock.getTooltipBounds (tip, { 100, 100 }, parent));
    EXPECT_EQ (themed.getX(), 124);
    EXPECT_EQ (themed.getY(), 106);

    // The image has exactly the size of the tip, so its corner pixel is the tip's own corner and
    // row 0 its top edge.
    juce::Image image (juce::Image::ARGB, themed.getWidth(), themed.getHeight(), true);
    {
        juce::Graphics g (image);
        lf.drawTooltip (g, tip, themed.getWidth(), themed.getHeight());
    }
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "a rounded corner";
    EXPECT_LT (colourDistance (image.getPixelAt (themed.getWidth() / 2, 0), lf.getPalette().colour (P::outlineAccent)),
               60.0f)
        << "the themed outline";
}

TEST (ChromeDrawing, CallOutBorderIsNarrowForTheInspector)
{
    VelmoraLookAndFeel lf;
    velmor::test::tolerateXErrorsOnce(); // a call-out box without a parent goes on the desktop
    juce::Component content;
    content.setSize (50, 50);
    juce::CallOutBox box (content, { 0, 0, 10, 10 }, nullptr);
    EXPECT_EQ (lf.getCallOutBoxBorderSize (box), 20);
    // The ID is looked up when the size is asked for, so the same box changes from 20 to 12
    // without being rebuilt.
    box.setComponentID ("velmor.inspector.callout");
    EXPECT_EQ (lf.getCallOutBoxBorderSize (box), 12);
}

TEST (ChromeDrawing, TabTextAreaVanishesOnNarrowTabs)
{
    // The text area loses 6 at each side and 2 at top and bottom: 80 x 30 at (10, 5) becomes 68 x
    // 26 at (16, 7). A tab 12 wide or 4 high has nothing left, and the size stops at 0 rather than
    // going negative.
    EXPECT_EQ (velmor::ui::layout::tabTextArea ({ 0, 0, 12, 30 }).getWidth(), 0);
    EXPECT_EQ (velmor::ui::layout::tabTextArea ({ 0, 0, 13, 30 }).getWidth(), 1);
    EXPECT_EQ (velmor::ui::layout::tabTextArea ({ 0, 0, 80, 4 }).getHeight(), 0);
    EXPECT_EQ (velmor::ui::layout::tabTextArea ({ 10, 5, 80, 30 }), juce::Rectangle<int> (16, 7, 68, 26));
}

TEST (ChromeDrawing, DefaultSkinScrollBarThumbIsTheAccentAndFaintWhenDisabled)
{
    VelmoraLookAndFeel lf;
    lf.applyTheme (0);
    juce::ScrollBar bar (true);
    bar.setSize (12, 200);
    const auto draw = [&]
    {
        juce::Image image (juce::Image::ARGB, 12, 200, true);
        juce::Graphics g (image);
        // The thumb starts at 50 and is 80 long, so it covers rows 50 to 130: row 20 shows bare
        // track and row 90 the middle of the thumb.
        lf.drawScrollbar (g, bar, 0, 0, 12, 200, true, 50, 80, false, false);
        return image;
    };
    const auto well = lf.getPalette().colour (P::well);
    const auto enabled = draw();
    EXPECT_EQ (enabled.getPixelAt (6, 20), well) << "the track";
    EXPECT_GT (colourDistance (enabled.getPixelAt (6, 90), well), 100.0f) << "the accent thumb";
    bar.setEnabled (false);
    // The expected colour is blended here the way the drawing would blend it over the track; the
    // small tolerance leaves room for rounding.
    const auto faint = well.overlaidWith (lf.accentColourFor (bar).withAlpha (0.38f));
    EXPECT_LT (colourDistance (draw().getPixelAt (6, 90), faint), 8.0f) << "a plain colour at 0.38";
}
} // namespace

namespace
{
TEST (ChromeDrawing, FrontTabCarriesTheAccentBarAndALighterBody)
{
    VelmoraLookAndFeel lf;
    lf.applyTheme (graphiteSkin);
    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&lf);
    bar.addTab ("SYNTH", juce::Colours::black, -1);
    bar.addTab ("FX", juce::Colours::black, -1);
    bar.setSize (240, 30);
    bar.setCurrentTabIndex (0);
    // Returns the active area with the image, because the tab body may be smaller than its button
    // and the probes must be placed relative to the body.
    const auto drawTab = [&] (int index)
    {
        auto* button = bar.getTabButton (index);
        juce::Image image (juce::Image::ARGB, button->getWidth(), button->getHeight(), true);
        juce::Graphics g (image);
        lf.drawTabButton (*button, g, false, false);
        return std::pair{ image, button->getActiveArea() };
    };
    const auto& palette = lf.getPalette();
    const auto [front, frontArea] = drawTab (0);
    const auto [back, backArea] = drawTab (1);
    // The probes sit 3 pixels in from the left, away from the centred label. For tabs at the top
    // the bottom row borders the page, and that is where the front tab has its bar and the back
    // tab does not.
    EXPECT_EQ (front.getPixelAt (frontArea.getX() + 3, frontArea.getBottom() - 1), palette.colour (P::accent));
    EXPECT_EQ (front.getPixelAt (frontArea.getX() + 3, frontArea.getY() + 2), palette.colour (P::raised));
    EXPECT_EQ (back.getPixelAt (backArea.getX() + 3, backArea.getBottom() - 1), palette.colour (P::backgroundAlt))
        << "no bar on a back tab";
    bar.setLookAndFeel (nullptr);
}

TEST (ChromeDrawing, InspectorCallOutIsOutlinedInTheAccentOutline)
{
    VelmoraLookAndFeel lf;
    lf.applyTheme (graphiteSkin);
    velmor::test::tolerateXErrorsOnce(); // a call-out box without a parent goes on the desktop
    juce::Component content;
    content.setSize (50, 50);
    juce::CallOutBox box (content, { 0, 0, 10, 10 }, nullptr);
    box.setComponentID ("velmor.inspector.callout");
    juce::Path shape;
    shape.addRectangle (10.5f, 10.5f, 80.0f, 60.0f); // edges on pixel centres
    juce::Image image (juce::Image::ARGB, 100, 90, true);
    juce::Image unused;
    {
        juce::Graphics g (image);
        lf.drawCallOutBoxBackground (box, g, shape, unused);
    }
    const auto& palette = lf.getPalette();
    EXPECT_LT (colourDistance (image.getPixelAt (40, 10), palette.colour (P::outlineAccent)), 70.0f) << "the outline";
    // The two probes lie just inside opposite corners of the shape, which spans 10.5 to 90.5
    // across and 10.5 to 70.5 down, so they catch both ends of the fill. Row 72 is already below
    // the shape; ink there can come from the shadow but not from the body.
    EXPECT_LT (colourDistance (image.getPixelAt (12, 12), palette.colour (P::raised)), 12.0f)
        << "raised at the top left";
    EXPECT_LT (colourDistance (image.getPixelAt (87, 67), palette.colour (P::panel)), 12.0f)
        << "panel at the bottom right";
    EXPECT_GT (image.getPixelAt (40, 72).getAlpha(), 0) << "the shadow below";
}
} // namespace
