/*
 * Draws buttons, toggles, combo boxes, labels, sliders and popup items through a
 * VelmoraLookAndFeel into memory images and reads single pixels or the extent of the ink. Button
 * bodies go on a transparent image so that opacity can be read, while button text and whole
 * components go on a black backdrop that counts as empty. Text choices are checked without reading
 * glyphs: an observer collects the strings handed to the translation during a drawing. Observer
 * and language outlive a single test, so the fixture resets both afterwards.
 */
#include "PixelProbes.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/lookandfeel/ColourRamps.h"
#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/Translation.h"

#include <gtest/gtest.h>

#include <set>

// Small controls drawn by the look and feel into images, read pixel by pixel.

namespace
{
using velmor::test::colourDistance;
using velmor::test::inkColumns;
using P = velmor::ui::ThemePalette;
namespace sp = velmor::ui::styleProperty;

constexpr int graphiteSkin = 1; // plain colours, no animated accent
const juce::Colour backdrop (0xff000000);

class ControlDrawingTest : public ::testing::Test
{
protected:
    // Runs even after a failed ASSERT, which leaves a test before its own clean-up. A language
    // left on "ar" or "de" would change the texts and widths in later tests.
    void TearDown() override
    {
        velmor::ui::setTranslationObserverForTesting (nullptr);
        velmor::ui::setPreferredLanguage ("en", false);
    }

    const P& palette() const { return lf.getPalette(); }

    /** A button's body as the look and feel draws it, over a transparent image. */
    juce::Image buttonBody (juce::Button& b, bool highlighted = false, bool down = false)
    {
        // Cleared to transparent, so the alpha of a pixel afterwards is just what the drawing put
        // there.
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, b, {}, highlighted, down);
        return image;
    }

    juce::Image buttonText (juce::TextButton& b, bool highlighted = false)
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        lf.drawButtonText (g, b, highlighted, false);
        return image;
    }

    /** The texts that reach the translation while a drawing runs. */
    std::set<juce::String> translatedWhile (const std::function<void()>& drawing)
    {
        // Holds each text once however often it is drawn, so count gives 0 or 1 and says nothing
        // about repeats.
        std::set<juce::String> seen;
        velmor::ui::setTranslationObserverForTesting ([&seen] (const juce::String& t) { seen.insert (t); });
        drawing();
        // The observer refers to the local set, so it has to go before this function returns.
        velmor::ui::setTranslationObserverForTesting (nullptr);
        return seen;
    }

    VelmoraLookAndFeel lf;
};

TEST_F (ControlDrawingTest, DisabledButtonIsDrawnAtThirtyEightPercentOpacity)
{
    lf.applyTheme (graphiteSkin);
    juce::TextButton b;
    b.setSize (60, 26);
    const auto enabled = buttonBody (b).getPixelAt (30, 13);
    b.setEnabled (false);
    const auto disabled = buttonBody (b).getPixelAt (30, 13);
    // With the enabled button fully opaque, the alpha of the disabled one is the applied opacity
    // itself.
    ASSERT_EQ (enabled.getAlpha(), 255);
    EXPECT_NEAR (disabled.getFloatAlpha(), 0.38f, 0.01f);
    EXPECT_LT (colourDistance (disabled.withAlpha (1.0f), enabled), 6.0f) << "the same colour, only fainter";
}

TEST_F (ControlDrawingTest, AnimatedSkinDrawsAPrimaryButtonInTheGradientAndAnExplicitAccentPlainly)
{
    lf.applyTheme (0);
    juce::TextButton b;
    b.setSize (200, 26);
    velmor::ui::setButtonRole (b, velmor::ui::primaryButton);
    const auto animated = buttonBody (b);
    // Row 0 is the top edge of the body, and both points lie 80 pixels from the centre of the 200,
    // so a colour that runs from left to right makes them differ.
    const auto left = animated.getPixelAt (20, 0), right = animated.getPixelAt (180, 0);
    EXPECT_GT (std::abs ((int) right.getRed() - (int) left.getRed()), 30)
        << "blue at the left edge, violet at the right";

    // Having the property at all is what counts as an explicit accent; its value 0 must not be
    // taken for unset.
    b.getProperties().set (velmor::ui::property::accentRole, 0);
    const auto plain = buttonBody (b);
    EXPECT_EQ (plain.getPixelAt (20, 0), plain.getPixelAt (180, 0));
    // Hue is compared because it doesn't depend on how transparent the edge is drawn.
    EXPECT_NEAR (plain.getPixelAt (20, 0).getHue(), juce::Colour (0xff3c9df7).getHue(), 0.02f);
    // The accent bar at the left is the plain accent too.
    EXPECT_LT (colourDistance (plain.getPixelAt (2, 13).withAlpha (1.0f), juce::Colour (0xff3c9df7)), 40.0f);
}

TEST_F (ControlDrawingTest, DisabledPrimaryButtonDropsTheGradientAndTheFocusRing)
{
    lf.applyTheme (0);
    lf.setKeyboardFocusVisible (true);
    juce::TextButton b;
    b.setSize (200, 26);
    velmor::ui::setButtonRole (b, velmor::ui::primaryButton);
    b.setEnabled (false);
    const auto image = buttonBody (b);
    EXPECT_EQ (image.getPixelAt (20, 0), image.getPixelAt (180, 0));
    // The two opacities multiply: a fill at 0.16 drawn at the disabled 0.38 gives about 0.061, and
    // the tolerance accepts roughly 0.041 to 0.081.
    EXPECT_NEAR (image.getPixelAt (100, 13).getFloatAlpha(), 0.38f * 0.16f, 0.02f);
}

TEST_F (ControlDrawingTest, DestructiveButtonIsPlainAccentThreeEvenOnTheAnimatedSkin)
{
    lf.applyTheme (0);
    const juce::Colour accent3 (0xffff76a6);
    juce::TextButton b ("DELETE");
    b.setSize (200, 26);
    velmor::ui::setButtonRole (b, velmor::ui::destructiveButton);
    const auto hovered = buttonBody (b, true);
    // Equal colours at both ends show that the gradient is not used, even though skin 0 gives it
    // to a primary button.
    EXPECT_EQ (hovered.getPixelAt (20, 0), hovered.getPixelAt (180, 0));
    EXPECT_LT (colourDistance (hovered.getPixelAt (100, 0).withAlpha (1.0f), accent3), 30.0f);

    const auto text = buttonText (b, true);
    const auto ink = inkColumns (text, text.getBounds(), backdrop);
    ASSERT_FALSE (ink.isEmpty());
    // Glyph edges blend with the black backdrop, so only pixels close to the accent count, and a
    // handful of them isn't enough to pass.
    int accentInk = 0;
    for (int x = ink.getStart(); x < ink.getEnd(); ++x)
        for (int y = 0; y < text.getHeight(); ++y)
            if (colourDistance (text.getPixelAt (x, y), accent3) < 40.0f)
                ++accentInk;
    EXPECT_GT (accentInk, 10) << "a hovered destructive caption turns accent3";
}

TEST_F (ControlDrawingTest, ToggleDrawsItsTickOnlyWhenOn)
{
    lf.applyTheme (graphiteSkin);
    juce::ToggleButton t ("MPE");
    t.setSize (100, 24);
    t.setLookAndFeel (&lf);
    const auto box = velmor::ui::layout::toggleBox (t.getLocalBounds());
    // A point relative to the box, cut down to whole pixels. The same pixel is read in both
    // states: the box's well when off, the tick's stroke when on.
    const juce::Point<int> onTheTick ((int) (box.getX() + 6.6f), (int) (box.getY() + 12.0f));

    const auto off = velmor::test::paintOver (t, backdrop);
    EXPECT_LT (colourDistance (off.getPixelAt (onTheTick.x, onTheTick.y), palette().colour (P::well)), 12.0f);
    EXPECT_LT (
        colourDistance (off.getPixelAt ((int) box.getX(), (int) box.getCentreY()), palette().colour (P::outline)),
        40.0f);

    t.setToggleState (true, juce::dontSendNotification);
    const auto on = velmor::test::paintOver (t, backdrop);
    EXPECT_GT (on.getPixelAt (onTheTick.x, onTheTick.y).getBrightness(), 0.6f) << "the tick in the text colour";
    const auto textArea = velmor::ui::layout::toggleTextArea (t.getLocalBounds());
    // Searches from one pixel right of the box to the right edge, so the box isn't taken for
    // caption ink. A box ending at 20 would give a start of 21 and a width of 79, which ends at
    // 100.
    const auto caption = inkColumns (on, { (int) box.getRight() + 1, 0, 100 - (int) box.getRight() - 1, 24 }, backdrop);
    ASSERT_FALSE (caption.isEmpty());
    EXPECT_GE (caption.getStart(), textArea.getX());
    EXPECT_LE (caption.getStart(), textArea.getX() + 2) << "left-justified beside the box";
    t.setLookAndFeel (nullptr);
}

TEST_F (ControlDrawingTest, EffectsRowPutsItsStateLabelAtTheRightOfItsText)
{
    lf.applyTheme (graphiteSkin);
    juce::TextButton row;
    row.getProperties().set (sp::fxRow, true);
    row.setToggleState (true, juce::dontSendNotification);
    row.setSize (120, 24);
    const auto area = velmor::ui::layout::buttonTextArea (row.getLocalBounds(), true);
    const auto labelStart = area.getRight() - velmor::ui::layout::fxRowStateLabelWidth (area.getWidth());
    // The row has no caption yet, so the ink found can only be the state label.
    auto ink = inkColumns (buttonText (row), row.getLocalBounds(), backdrop);
    ASSERT_FALSE (ink.isEmpty()) << "ON";
    EXPECT_GE (ink.getStart(), labelStart);
    EXPECT_LE (ink.getEnd(), area.getRight());

    // At 40 pixels the label takes the whole text area and the caption has none left.
    row.setButtonText ("DELAY");
    row.setSize (40, 24);
    ink = inkColumns (buttonText (row), row.getLocalBounds(), backdrop);
    // Drawing again without a caption gives the ink of the label alone; equal ranges mean that
    // DELAY added nothing outside it.
    row.setButtonText ({});
    EXPECT_EQ (ink, inkColumns (buttonText (row), row.getLocalBounds(), backdrop));
}

TEST_F (ControlDrawingTest, ATenPixelButtonDrawsNoText)
{
    juce::TextButton b ("SAVE");
    b.setSize (10, 24);
    const auto image = buttonText (b);
    EXPECT_TRUE (inkColumns (image, image.getBounds(), backdrop).isEmpty());
}

TEST_F (ControlDrawingTest, ComboTextAndChevronKeepToTheirZones)
{
    lf.applyTheme (8); // a green accent, far from the text colour
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.addItem ("Sine", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (120, 20);
    auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    // For a box 120 wide the label ends at 6 + 88 = 94, short of the arrow zone that starts at 97.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (6, 1, 88, 18));
    EXPECT_TRUE (label->getBorderSize().isEmpty());

    const auto image = velmor::test::paintOver (box, backdrop);
    const auto zoneStart = 119 - 22;
    const juce::Colour accent (0xff80ef9c);
    int chevronInk = 0;
    // Leaves out the top and bottom three rows, where the box's outline runs.
    for (int x = 0; x < 120; ++x)
        for (int y = 3; y < 17; ++y)
            if (colourDistance (image.getPixelAt (x, y), accent) < 60.0f)
            {
                EXPECT_GT (x, zoneStart) << "accent ink left of the arrow zone at " << x << "," << y;
                ++chevronInk;
            }
    EXPECT_GT (chevronInk, 2);

    // The id goes first because setting it lays nothing out; it is the resize that positions the
    // label again, now with the wider margins of this id.
    box.setComponentID ("nav.editors");
    box.setSize (200, 40);
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (10, 1, 154, 38));
    box.setLookAndFeel (nullptr);
}

TEST_F (ControlDrawingTest, LabelWrapsIntoAsManyLinesAsItsHeightHolds)
{
    lf.applyTheme (graphiteSkin);
    juce::Label label;
    label.setLookAndFeel (&lf);
    // Without a border the full 40 or 13 pixels are there for text, so the height alone decides
    // between three lines and one.
    label.setBorderSize ({});
    label.setFont (juce::Font (11.5f));
    label.getProperties().set (velmor::ui::textProperty::literalText, true);
    label.setText ("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen",
                   juce::dontSendNotification);
    label.setSize (120, 40);
    auto image = velmor::test::paintOver (label, backdrop);
    EXPECT_EQ (velmor::test::inkBands (image, image.getBounds(), backdrop), 3);
    label.setSize (120, 13);
    image = velmor::test::paintOver (label, backdrop);
    EXPECT_EQ (velmor::test::inkBands (image, image.getBounds(), backdrop), 1);
    label.setLookAndFeel (nullptr);
}

TEST_F (ControlDrawingTest, SliderLabelShowsTheEffectiveValueAndReadoutsTheirWell)
{
    lf.applyTheme (graphiteSkin);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel (&lf);
    slider.setRange (0.0, 1.0, 0.01);
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setSize (200, 24);
    // The effective value differs from the slider's own 0.5, so the two texts show which of them
    // was drawn.
    slider.getProperties().set (velmor::ui::property::effectiveValue, 0.25);
    slider.getProperties().set (velmor::ui::property::valueReadout, true);

    juce::Image image;
    const auto seen = translatedWhile ([&] { image = velmor::test::paintOver (slider, backdrop); });
    EXPECT_EQ (seen.count (slider.getTextFromValue (0.25)), 1u);
    EXPECT_EQ (seen.count (slider.getTextFromValue (0.5)), 0u);

    auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    // Two pixels in from the corner, past the edge line and away from the digits.
    const auto corner = box->getBounds().getTopLeft() + juce::Point<int> (2, 2);
    EXPECT_EQ (image.getPixelAt (corner.x, corner.y), palette().colour (P::well));
    slider.setLookAndFeel (nullptr);
}

TEST_F (ControlDrawingTest, ComboLabelShowsTheEffectiveChoiceAndKeepsALiteralBoxUntranslated)
{
    juce::ComboBox box;
    box.setLookAndFeel (&lf);
    box.addItem ("Sine", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    box.setSize (120, 20);

    box.getProperties().set (velmor::ui::property::effectiveChoiceText, "Square");
    auto seen = translatedWhile ([&] { velmor::test::paintOver (box, backdrop); });
    EXPECT_EQ (seen.count ("Square"), 1u);
    EXPECT_EQ (seen.count ("Sine"), 0u);

    // Has to be removed first: with "Square" still in force, "Sine" would be absent for that
    // reason and the literal check would prove nothing.
    box.getProperties().remove (velmor::ui::property::effectiveChoiceText);
    box.getProperties().set (velmor::ui::textProperty::literalText, true);
    seen = translatedWhile ([&] { velmor::test::paintOver (box, backdrop); });
    EXPECT_EQ (seen.count ("Sine"), 0u) << "the label lacks the property; its combo box has it";
    box.setLookAndFeel (nullptr);
}

/** One popup item drawn into an image over the menu's background. */
juce::Image drawMenuItem (VelmoraLookAndFeel& lf, const juce::String& text, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (lf.findColour (juce::PopupMenu::backgroundColourId));
    // The flags are, in order: not a separator, active, not highlighted, not ticked, no submenu.
    lf.drawPopupMenuItem (g, area, false, true, false, false, false, text, {}, nullptr, nullptr);
    return image;
}

TEST_F (ControlDrawingTest, ArabicMenuItemIsRightAlignedInItsTextColumn)
{
    const juce::Rectangle<int> area{ 0, 0, 240, 26 };
    const auto column = velmor::ui::layout::popupItemTextColumn (area, false, 0, 0);
    const auto background = lf.findColour (juce::PopupMenu::backgroundColourId);

    // German is the left-aligned reference for the same item and column.
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("de", false));
    const auto german = inkColumns (drawMenuItem (lf, "Appearance", area), column, background);
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("ar", false));
    const auto image = drawMenuItem (lf, "Appearance", area);
    velmor::test::keepArtefact (image, "look-and-feel", "menu-item-ar");
    const auto arabic = inkColumns (image, column, background);

    constexpr int edgeSlack = 3; // side bearing of the outermost glyph
    ASSERT_FALSE (german.isEmpty());
    ASSERT_FALSE (arabic.isEmpty());
    EXPECT_LE (german.getStart(), column.getX() + edgeSlack);
    EXPECT_GE (arabic.getEnd(), column.getRight() - edgeSlack);
    // A text that filled the column would reach the right edge without being right-aligned; the
    // free space on the left rules that out.
    EXPECT_GT (arabic.getStart(), column.getX() + 3 * edgeSlack);
}

TEST_F (ControlDrawingTest, MenusForLiteralTargetsAreDrawnAndMeasuredUntranslated)
{
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("de", false));
    juce::Component literalTarget, plainTarget;
    literalTarget.getProperties().set (velmor::ui::textProperty::literalText, true);
    juce::PopupMenu::Item item ("Appearance");
    item.itemID = 1;
    const juce::Rectangle<int> area{ 0, 0, 240, 26 };
    juce::Image image (juce::Image::ARGB, 240, 26, true);
    juce::Graphics g (image);

    // The property sits on the component the menu belongs to, so the look and feel has to find it
    // through the options rather than on the item.
    const auto literal = juce::PopupMenu::Options().withTargetComponent (&literalTarget);
    const auto plain = juce::PopupMenu::Options().withTargetComponent (&plainTarget);
    EXPECT_EQ (
        translatedWhile ([&] { lf.drawPopupMenuItemWithOptions (g, area, false, item, literal); }).count ("Appearance"),
        0u);
    EXPECT_EQ (
        translatedWhile ([&] { lf.drawPopupMenuItemWithOptions (g, area, false, item, plain); }).count ("Appearance"),
        1u);

    const auto translated = velmor::ui::translateText ("Appearance");
    // If both texts were the same, the literal and translated widths would agree whichever one was
    // measured.
    ASSERT_NE (translated, "Appearance");
    int literalWidth = 0, translatedWidth = 0, expectedLiteral = 0, expectedTranslated = 0, h = 0;
    lf.getIdealPopupMenuItemSizeWithOptions ("Appearance", false, 26, literalWidth, h, literal);
    lf.getIdealPopupMenuItemSizeWithOptions ("Appearance", false, 26, translatedWidth, h, plain);
    // The qualified call skips the override and measures exactly the text it is given, which is
    // what each width is held against. h is only there because the call needs it.
    lf.juce::LookAndFeel_V4::getIdealPopupMenuItemSize ("Appearance", false, 26, expectedLiteral, h);
    lf.juce::LookAndFeel_V4::getIdealPopupMenuItemSize (translated, false, 26, expectedTranslated, h);
    EXPECT_EQ (literalWidth, expectedLiteral);
    EXPECT_EQ (translatedWidth, expectedTranslated);
}
} // namespace
