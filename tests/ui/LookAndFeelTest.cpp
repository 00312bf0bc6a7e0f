/*
 * Checks the colours, accents, button roles, fonts and focus rings given to JUCE controls, mostly
 * against values written out here. Widget colours come from a table that feeds a parameterised
 * test, where one look-and-feel object is switched from dark skin 0 to light skin 3. The accent
 * tests share a slider and a button whose properties steer accentColourFor, and the fill and focus
 * ring tests draw into small images and read pixels back. Exact colours are compared as hex
 * strings, sampled ones by distance, channel or alpha. The text size step outlives the object
 * under test, so the font test saves it and puts it back.
 */
#include "PixelProbes.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/lookandfeel/ColourRamps.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"
#include "ui/shell/text/TextSizePreference.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

namespace
{
using velmor::ui::ThemePalette;
using C = juce::Colour;

// The true argument keeps the alpha in the string, so two colours that differ only in opacity
// compare unequal. Comparing strings also makes a failed expectation print both colours in
// readable hex.
std::string hex (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// A proportion of 0 gives a and 1 gives b. For the classic outline, red goes from 0x4e (78)
// towards 0xee (238) by 0.6 and lands near 174.
juce::Colour mix (juce::uint32 a, juce::uint32 b, float proportionOfB)
{
    return C (a).interpolatedWith (C (b), proportionOfB);
}

/** The skins' colours the table below names, written from the skins' own values. */
namespace spectral
{
// Expected values for skin 0. The accent here also serves later tests as the colour of role 0 and
// as the hue of the focus ring.
const C background (0xff040b13), raised (0xff121e29), well (0xff030a11), outline (0xff2e4e60),
    outlineAccent (0xff738fff), text (0xffedf8fc), textSecondary (0xffa8c0cc), accent (0xff3c9df7), track (0xff1a4d63),
    knobBottom (0xff080f16);
}
namespace classic // a light skin: table skin 3
{
// The two outlines are blends rather than plain values: outline sits 60% of the way from the
// secondary text colour to a pale tone, outlineAccent 20% of the way from the accent to that same
// tone.
const C background (0xffe6dfd0), raised (0xfffaf5eb),
    well (0xffddd6c8), outline = mix (0xff4e5356, 0xffeee9df, 0.6f), outlineAccent = mix (0xff255d85, 0xffeee9df, 0.2f),
                       text (0xff272c32), textSecondary (0xff4e5356), accent (0xff255d85), track (0xff9ba4a9),
                       knobBottom (0xff141d27);
}

// One widget colour and what it must be on skin 0 (dark) and skin 3 (light). The name becomes part
// of the test's name, so it has to be unique in the table and hold only letters, digits or
// underscores.
struct ColourIdRow
{
    const char* name;
    int colourId;
    juce::Colour dark, light;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the row's own namespace.
// Without it a failure would print the struct as raw bytes instead of its name.
void PrintTo (const ColourIdRow& row, std::ostream* os)
{
    *os << row.name;
}

// A row added here becomes a test of its own with no other change.
std::vector<ColourIdRow> colourIdRows()
{
    namespace d = spectral;
    namespace l = classic;
    // Most rows take the same named colour from both skins, but the piano keys do not. White keys
    // use the text colour on the dark skin and the raised colour on the light one, black keys use
    // well against knobBottom, and key labels use background against text. Swapping these to match
    // the other rows would break the expectation.
    return {
        { "editorFocusedOutline",
          juce::TextEditor::focusedOutlineColourId,
          d::accent.withAlpha (0.65f),
          l::accent.withAlpha (0.65f) },
        { "editorHighlight",
          juce::TextEditor::highlightColourId,
          d::accent.withAlpha (0.25f),
          l::accent.withAlpha (0.25f) },
        { "editorHighlightedText", juce::TextEditor::highlightedTextColourId, d::text, l::text },
        { "sliderBoxHighlight",
          juce::Slider::textBoxHighlightColourId,
          d::accent.withAlpha (0.25f),
          l::accent.withAlpha (0.25f) },
        { "tooltipBackground", juce::TooltipWindow::backgroundColourId, d::raised, l::raised },
        { "tooltipText", juce::TooltipWindow::textColourId, d::text, l::text },
        { "tooltipOutline", juce::TooltipWindow::outlineColourId, d::outlineAccent, l::outlineAccent },
        { "whiteNote", juce::MidiKeyboardComponent::whiteNoteColourId, d::text, l::raised },
        { "blackNote", juce::MidiKeyboardComponent::blackNoteColourId, d::well, l::knobBottom },
        { "keySeparator", juce::MidiKeyboardComponent::keySeparatorLineColourId, d::outline, l::outline },
        { "keyHover",
          juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId,
          d::accent.withAlpha (0.16f),
          l::accent.withAlpha (0.16f) },
        { "keyDown",
          juce::MidiKeyboardComponent::keyDownOverlayColourId,
          d::accent.withAlpha (0.48f),
          l::accent.withAlpha (0.48f) },
        { "keyLabel", juce::MidiKeyboardComponent::textLabelColourId, d::background, l::text },
        { "windowBackground", juce::ResizableWindow::backgroundColourId, d::background, l::background },
        { "labelText", juce::Label::textColourId, d::textSecondary, l::textSecondary },
        { "sliderThumb", juce::Slider::thumbColourId, d::accent, l::accent },
        { "rotaryFill", juce::Slider::rotarySliderFillColourId, d::accent, l::accent },
        { "rotaryOutline", juce::Slider::rotarySliderOutlineColourId, d::track, l::track },
        { "sliderBoxText", juce::Slider::textBoxTextColourId, d::text, l::text },
        { "sliderBoxBackground", juce::Slider::textBoxBackgroundColourId, d::well, l::well },
        { "sliderBoxOutline", juce::Slider::textBoxOutlineColourId, d::outline, l::outline },
        { "comboBackground", juce::ComboBox::backgroundColourId, d::well, l::well },
        { "comboText", juce::ComboBox::textColourId, d::text, l::text },
        { "comboOutline", juce::ComboBox::outlineColourId, d::outline, l::outline },
        { "comboArrow", juce::ComboBox::arrowColourId, d::accent, l::accent },
        { "menuBackground", juce::PopupMenu::backgroundColourId, d::raised, l::raised },
        { "menuText", juce::PopupMenu::textColourId, d::text, l::text },
        { "menuHighlight",
          juce::PopupMenu::highlightedBackgroundColourId,
          d::accent.withAlpha (0.18f),
          l::accent.withAlpha (0.18f) },
        { "menuHighlightedText", juce::PopupMenu::highlightedTextColourId, d::text, l::text },
        { "button", juce::TextButton::buttonColourId, d::raised, l::raised },
        { "buttonOn", juce::TextButton::buttonOnColourId, d::accent.withAlpha (0.22f), l::accent.withAlpha (0.22f) },
        { "buttonTextOff", juce::TextButton::textColourOffId, d::textSecondary, l::textSecondary },
        { "buttonTextOn", juce::TextButton::textColourOnId, d::text, l::text },
        { "editorBackground", juce::TextEditor::backgroundColourId, d::well, l::well },
        { "editorText", juce::TextEditor::textColourId, d::text, l::text },
        { "editorOutline", juce::TextEditor::outlineColourId, d::outline, l::outline },
        { "tabOutline", juce::TabbedButtonBar::tabOutlineColourId, d::outline, l::outline },
        { "frontTabOutline", juce::TabbedButtonBar::frontOutlineColourId, d::accent, l::accent },
        { "tabbedOutline", juce::TabbedComponent::outlineColourId, d::outline, l::outline },
    };
}

class ColourIdTest : public ::testing::TestWithParam<ColourIdRow>
{
protected:
    // GoogleTest builds a new fixture for each case, so no row sees colours left by another.
    VelmoraLookAndFeel lf;
};

// Both skins are applied to one object in turn, so a colour that is set for the dark skin but not
// replaced on the switch to the light one fails the second check.
TEST_P (ColourIdTest, DarkAndLightSkinsSetTheWidgetColours)
{
    lf.applyTheme (0);
    EXPECT_EQ (hex (lf.findColour (GetParam().colourId)), hex (GetParam().dark)) << "dark skin 0";
    lf.applyTheme (3);
    EXPECT_EQ (hex (lf.findColour (GetParam().colourId)), hex (GetParam().light)) << "light skin 3";
}

// The lambda turns the row's name into the test's suffix, so a failing colour can be picked out
// and run by name instead of by index.
INSTANTIATE_TEST_SUITE_P (Ids,
                          ColourIdTest,
                          ::testing::ValuesIn (colourIdRows()),
                          [] (const auto& info) { return std::string (info.param.name); });

// JUCE's V4 look-and-feel keeps a colour scheme apart from the single colour ids, so a theme
// change has to reach both. This covers the scheme, the table above covers the ids.
TEST (VelmoraLookAndFeel, ColourSchemeFollowsThePalette)
{
    VelmoraLookAndFeel lf;
    lf.applyTheme (3);
    using U = juce::LookAndFeel_V4::ColourScheme;
    const auto scheme = lf.getCurrentColourScheme();
    EXPECT_EQ (hex (scheme.getUIColour (U::windowBackground)), hex (classic::background));
    EXPECT_EQ (hex (scheme.getUIColour (U::widgetBackground)), hex (classic::well));
    EXPECT_EQ (hex (scheme.getUIColour (U::menuBackground)), hex (classic::raised));
    EXPECT_EQ (hex (scheme.getUIColour (U::outline)), hex (classic::outline));
    EXPECT_EQ (hex (scheme.getUIColour (U::defaultFill)), hex (classic::accent));
    // The same accent at 0.22 alpha as the buttonOn row, so a change to one of them has to be made
    // in both places.
    EXPECT_EQ (hex (scheme.getUIColour (U::highlightedFill)), hex (classic::accent.withAlpha (0.22f)));
    EXPECT_EQ (hex (scheme.getUIColour (U::menuText)), hex (classic::text));
}

// Skin 5 has no named constants here, so the two key colours are literals. It guards against key
// colours that fit only skin 3, the light skin the table uses.
TEST (VelmoraLookAndFeel, SecondLightSkinDrawsKeysFromItsRaisedAndKnobColours)
{
    VelmoraLookAndFeel lf;
    lf.applyTheme (5);
    EXPECT_EQ (hex (lf.findColour (juce::MidiKeyboardComponent::whiteNoteColourId)), hex (C (0xffffffff)));
    EXPECT_EQ (hex (lf.findColour (juce::MidiKeyboardComponent::blackNoteColourId)), hex (C (0xff1d2e3b)));
    EXPECT_EQ (lf.getSkinIndex(), 5);
    EXPECT_EQ (lf.getPalette().id, "premium");
}

// No theme is applied first: the constructor alone has to leave skin 0 selected, the phase at zero
// and the gradient already built.
TEST (VelmoraLookAndFeel, StartsOnTheFirstSkinWithTheAnimationAtRest)
{
    VelmoraLookAndFeel lf;
    EXPECT_EQ (lf.getSkinIndex(), 0);
    EXPECT_FALSE (lf.isKeyboardFocusVisible());
    EXPECT_EQ (lf.getAccentPhase(), 0.0);
    EXPECT_EQ (hex (lf.getCycleColour()), hex (C (0xff56d9ff)));
    // The gradient's first stop must equal the animated colour at position 0, which ties the
    // stored gradient to the free function that computes it.
    EXPECT_EQ (hex (lf.getAccentGradient().getColour (0)), hex (velmor::ui::animatedAccentColour (0.0f, 0.0, false)));

    // Moving the phase must rebuild the gradient as well as the cycle colour. Stop 4 is compared
    // with position 0.5, the middle of the gradient.
    lf.setAccentPhase (21.0);
    EXPECT_EQ (hex (lf.getCycleColour()), hex (velmor::ui::accentCycleColour (21.0)));
    EXPECT_EQ (hex (lf.getAccentGradient().getColour (4)), hex (velmor::ui::animatedAccentColour (0.5f, 21.0, false)));
}

// Accent choice: which colour a component is drawn in.

class AccentChoiceTest : public ::testing::Test
{
protected:
    // Starts on skin 0 for each test, and the slider and button start without properties, so a
    // test sets just the ones it is about.
    VelmoraLookAndFeel lf;
    juce::Slider slider;
    juce::TextButton button;
};

TEST_F (AccentChoiceTest, SlidersAnimateOnTheFirstSkinWhateverTheirRole)
{
    // The role stays set through the whole test: skin 0 ignores it for a slider, and skin 7 then
    // uses it.
    slider.getProperties().set (velmor::ui::property::accentRole, 5);
    lf.applyTheme (0);
    lf.setAccentPhase (12.0);
    EXPECT_FALSE (VelmoraLookAndFeel::hasExplicitAccent (slider));
    // A single colour for a whole control is taken from the middle of the animated gradient,
    // position 0.5, at the current phase.
    EXPECT_EQ (hex (lf.accentColourFor (slider)), hex (velmor::ui::animatedAccentColour (0.5f, 12.0, false)));
    lf.applyTheme (7);
    EXPECT_EQ (hex (lf.accentColourFor (slider)), hex (C (0xffa1d9b7))) << "accent5 of skin 7";
}

// Runs the button through three states: no role on skin 0 gives the animated colour, role 2 on
// skin 0 gives a fixed one, and no role on skin 7 gives that skin's main accent. Unlike the slider
// above, a button's role counts as explicit on skin 0.
TEST_F (AccentChoiceTest, AButtonThatNamesARoleKeepsItsColourOnTheFirstSkin)
{
    lf.applyTheme (0);
    EXPECT_EQ (hex (lf.accentColourFor (button)), hex (velmor::ui::animatedAccentColour (0.5f, 0.0, false)));
    button.getProperties().set (velmor::ui::property::accentRole, 2);
    EXPECT_TRUE (VelmoraLookAndFeel::hasExplicitAccent (button));
    EXPECT_EQ (hex (lf.accentColourFor (button)), hex (C (0xffffb647)));
    lf.applyTheme (7);
    button.getProperties().remove (velmor::ui::property::accentRole);
    EXPECT_EQ (hex (lf.accentColourFor (button)), hex (C (0xffff7c89))) << "the main accent of skin 7";
}

TEST_F (AccentChoiceTest, SpectrumPositionWinsOverTheRoleOnEverySkin)
{
    for (int skin : { 0, 7, 13 })
    {
        lf.applyTheme (skin);
        // The casts give the braced list a single element type. Without them the slider and button
        // pointers differ and the list cannot be deduced.
        for (juce::Component* c : { (juce::Component*) &slider, (juce::Component*) &button })
        {
            // The role is set alongside the position so that both compete. The expected colour is
            // the same on all three skins, which shows that neither the role nor the palette had a
            // say.
            c->getProperties().set (velmor::ui::property::accentRole, 4);
            c->getProperties().set (velmor::ui::styleProperty::sourceSpectrumPosition, 0.59);
            EXPECT_EQ (hex (lf.accentColourFor (*c)), hex (C (0xff3c9df7))) << "skin " << skin;
        }
    }
}

/** Fills an image through setAccentFill and returns it. */
juce::Image
fillWithAccent (VelmoraLookAndFeel& lf, const juce::Component& c, juce::Rectangle<float> area, bool vertical)
{
    // Cleared to transparent, so whatever colour is read back came from the fill.
    juce::Image image (juce::Image::ARGB, 64, 16, true);
    juce::Graphics g (image);
    lf.setAccentFill (g, c, area, 1.0f, vertical);
    // Paints the whole image with the current fill, not just the area passed in. That is why a
    // zero-width area still leaves pixels to read.
    g.fillAll();
    return image;
}

TEST_F (AccentChoiceTest, AccentFillIsTheAnimatedGradientOnlyWhereItCanBe)
{
    lf.applyTheme (0);
    const auto across = fillWithAccent (lf, button, { 0.0f, 0.0f, 64.0f, 16.0f }, false);
    EXPECT_LT (
        velmor::test::colourDistance (across.getPixelAt (0, 8), velmor::ui::animatedAccentColour (0.0f, 0.0, false)),
        3.0f)
        << "the first pixel samples the gradient half a pixel in";
    // Compares the red channel because the two ends of the gradient differ clearly in it. The
    // order of the subtraction does not matter, as the absolute value is taken.
    EXPECT_GT (std::abs (across.getPixelAt (63, 8).getRed() - across.getPixelAt (0, 8).getRed()), 60)
        << "blue at the left, violet at the right";

    const auto upwards = fillWithAccent (lf, button, { 0.0f, 0.0f, 64.0f, 16.0f }, true);
    // Two pixels in one row must match, since a vertical gradient varies only with y.
    EXPECT_EQ (hex (upwards.getPixelAt (10, 15)), hex (upwards.getPixelAt (50, 15))) << "a vertical gradient";
    // Image rows count downwards, so row 15 is the bottom. Less red there means the blue start of
    // the gradient lies at the bottom and the fill grows upwards, as a vertical slider does.
    EXPECT_LT (upwards.getPixelAt (10, 15).getRed(), upwards.getPixelAt (10, 0).getRed())
        << "the start is at the bottom";

    // With no width, the start and end of a horizontal gradient would fall on the same point, so a
    // single colour is expected: the gradient's first stop.
    const auto empty = fillWithAccent (lf, button, { 0.0f, 0.0f, 0.0f, 16.0f }, false);
    EXPECT_EQ (hex (empty.getPixelAt (0, 8)), hex (empty.getPixelAt (63, 8)))
        << "a zero-width area gets a plain colour";
    EXPECT_EQ (hex (empty.getPixelAt (0, 8)), hex (lf.getAccentGradient().getColour (0)));
}

// Takes the three reasons for a plain fill one at a time and undoes each before the next, so that
// a pass cannot be owed to a reason left over from an earlier step.
TEST_F (AccentChoiceTest, AccentFillIsPlainForExplicitAccentsDisabledControlsAndOtherSkins)
{
    lf.applyTheme (0);
    const juce::Rectangle<float> area{ 0.0f, 0.0f, 64.0f, 16.0f };
    button.setEnabled (false);
    auto image = fillWithAccent (lf, button, area, false);
    EXPECT_EQ (hex (image.getPixelAt (0, 8)), hex (image.getPixelAt (63, 8)));
    button.setEnabled (true);

    // Role 0 is still an explicit role: having the property is what counts, not a non-zero value.
    // The right-hand pixel is the telling one, because the animated gradient would have turned
    // violet there.
    button.getProperties().set (velmor::ui::property::accentRole, 0);
    image = fillWithAccent (lf, button, area, false);
    EXPECT_EQ (hex (image.getPixelAt (63, 8)), hex (spectral::accent));

    button.getProperties().remove (velmor::ui::property::accentRole);
    lf.applyTheme (8);
    image = fillWithAccent (lf, button, area, false);
    EXPECT_EQ (hex (image.getPixelAt (0, 8)), hex (C (0xff80ef9c)));
    EXPECT_EQ (hex (image.getPixelAt (63, 8)), hex (C (0xff80ef9c)));
}

// Roles and fonts.

struct RoleRow
{
    // The role number passed in and the four flags it must produce. Quiet and chrome, or primary
    // and chrome, can be set together.
    int role;
    bool quiet, primary, destructive, chrome;
};

class ButtonRoleTest : public ::testing::TestWithParam<RoleRow>
{
};

TEST_P (ButtonRoleTest, SetsAllFourStyleProperties)
{
    juce::TextButton b;
    // Leaves flags set beforehand, so a role that wrote only its own true flags would keep stale
    // ones and fail.
    velmor::ui::setButtonRole (b, velmor::ui::primaryChromeButton); // every role replaces what was there
    velmor::ui::setButtonRole (b, GetParam().role);
    namespace sp = velmor::ui::styleProperty;
    const auto& p = b.getProperties();
    // A missing property reads as false, so the false expectations below would pass even if
    // nothing had been written. Checking that the keys exist rules that out.
    for (const auto* key : { &sp::quiet, &sp::primaryAction, &sp::destructiveAction, &sp::chromeControl })
        EXPECT_TRUE (p.contains (*key)) << key->toString();
    EXPECT_EQ ((bool) p[sp::quiet], GetParam().quiet);
    EXPECT_EQ ((bool) p[sp::primaryAction], GetParam().primary);
    EXPECT_EQ ((bool) p[sp::destructiveAction], GetParam().destructive);
    EXPECT_EQ ((bool) p[sp::chromeControl], GetParam().chrome);
}

// Roles 6 and -1 must give the same four false flags as role 0. Cases are named by index because a
// minus sign is not allowed in a test name, so role -1 appears as role7.
INSTANTIATE_TEST_SUITE_P (Roles,
                          ButtonRoleTest,
                          ::testing::Values (RoleRow{ 0, false, false, false, false },
                                             RoleRow{ 1, true, false, false, false },
                                             RoleRow{ 2, false, true, false, false },
                                             RoleRow{ 3, false, true, false, true },
                                             RoleRow{ 4, false, false, true, false },
                                             RoleRow{ 5, true, false, false, true },
                                             RoleRow{ 6, false, false, false, false },
                                             RoleRow{ -1, false, false, false, false }),
                          [] (const auto& info) { return "role" + std::to_string (info.index); });

TEST (FontForTextRole, HeightsByRole)
{
    // The last two entries, 9 and -4, expect the same 12.0 height as roles 3 and 4.
    const std::array<std::pair<int, float>, 11> heights{ { { 0, 9.0f },
                                                           { 1, 11.0f },
                                                           { 2, 11.0f },
                                                           { 3, 12.0f },
                                                           { 4, 12.0f },
                                                           { 5, 13.0f },
                                                           { 6, 15.0f },
                                                           { 7, 16.0f },
                                                           { 8, 19.0f },
                                                           { 9, 12.0f },
                                                           { -4, 12.0f } } };
    for (const auto& [role, height] : heights)
        EXPECT_FLOAT_EQ (velmor::ui::fontForTextRole (role, juce::Font::plain).getHeight(), height) << "role " << role;
    EXPECT_TRUE (velmor::ui::fontForTextRole (6, juce::Font::bold).isBold());
}

TEST (VelmoraLookAndFeel, FontsFollowTheTextSizeWhereTheyShould)
{
    VelmoraLookAndFeel lf;
    juce::TextButton b;
    juce::Label label;
    juce::ComboBox box;
    // A height of 10 makes the scaled result easy to read: at step 3 it must become 13.
    label.setFont (juce::Font (10.0f));
    // The step is shared by the whole process, not held by lf. Left at 3, it would change the
    // fonts that later tests measure.
    const auto restoreStep = velmor::ui::textSizeStep();

    ASSERT_TRUE (velmor::ui::setTextSizeStep (0, false));
    // The font depends on the button's height: 20 gives 11 and 26 gives 12, while bold starts at
    // exactly 30, hence the pair of checks at 29 and 30.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (b, 20).getHeight(), 11.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (b, 26).getHeight(), 12.0f);
    EXPECT_FALSE (lf.getTextButtonFont (b, 29).isBold());
    EXPECT_TRUE (lf.getTextButtonFont (b, 30).isBold());
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 12.0f);

    // Step 3 scales by 1.3, so 11 becomes 14.3 and the menu's 12 becomes 15.6. The tolerance
    // allows for float rounding in the multiplication.
    ASSERT_TRUE (velmor::ui::setTextSizeStep (3, false));
    EXPECT_EQ (velmor::ui::textSizeStep(), 3);
    EXPECT_NEAR (lf.getTextButtonFont (b, 20).getHeight(), 11.0f * 1.3f, 1e-4f);
    EXPECT_NEAR (lf.getLabelFont (label).getHeight(), 13.0f, 1e-4f);
    EXPECT_NEAR (lf.getPopupMenuFont().getHeight(), 12.0f * 1.3f, 1e-4f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 12.0f) << "combo boxes keep their size";
    velmor::ui::setTextSizeStep (restoreStep, false);
}

TEST (KeyboardFocus, RingsAreHiddenUntilAskedForAndNeverOnUnfocusedControls)
{
    // Declared before the button so that it is destroyed after it.
    VelmoraLookAndFeel lf;
    juce::TextButton b;
    b.setLookAndFeel (&lf);
    lf.setKeyboardFocusVisible (true);
    EXPECT_TRUE (lf.isKeyboardFocusVisible());
    // The button is in no window and cannot hold the focus, so the result must be false even
    // though rings are switched on.
    EXPECT_FALSE (velmor::ui::style::hasVisibleKeyboardFocus (b, true)) << "the button does not have the focus";
    lf.setKeyboardFocusVisible (false);
    EXPECT_FALSE (lf.isKeyboardFocusVisible());
    b.setLookAndFeel (nullptr);
}

TEST (KeyboardFocus, RingIsAFaintHaloOutsideASharpAccentLine)
{
    juce::Image image (juce::Image::ARGB, 40, 30, true);
    {
        // The inner scope ends the drawing context before pixels are read, so all drawing has
        // reached the image.
        juce::Graphics g (image);
        // The area spans x 10 to 30 and y 10 to 20. Pixel 9 in row 15 therefore touches its left
        // edge from outside, pixel 8 is one further out, and (20, 15) is the centre.
        velmor::ui::drawFocusRing (g, { 10.0f, 10.0f, 20.0f, 10.0f }, velmor::ui::themePalette (0), 2.0f);
    }
    const auto line = image.getPixelAt (9, 15); // the sharp line, half a pixel outside the area
    const auto halo = image.getPixelAt (8, 15); // the wide halo further out
    const auto inside = image.getPixelAt (20, 15);
    EXPECT_GT (line.getFloatAlpha(), 0.5f);
    EXPECT_LT (halo.getFloatAlpha(), line.getFloatAlpha());
    // Together with the check above, this holds the halo between barely visible and as strong as
    // the line.
    EXPECT_GT (halo.getFloatAlpha(), 0.05f);
    EXPECT_EQ (inside.getAlpha(), 0);
    // Hue ignores alpha, so a partly covered pixel can still be matched to the accent. It runs
    // from 0 to 1, which makes 0.02 about 7 degrees.
    EXPECT_NEAR (line.getHue(), spectral::accent.getHue(), 0.02f);
}
} // namespace
