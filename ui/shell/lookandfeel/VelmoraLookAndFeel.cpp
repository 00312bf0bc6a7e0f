/*
 * Applies a skin to JUCE's colour ids and answers, at paint time, which accent, font and tooltip
 * layout a component gets. applyTheme stores the skin number and palette and then refreshes the
 * ids; setAccentPhase separately moves the animation values that accentColourFor and setAccentFill
 * read. Neither repaints, so the caller must. Focus rings are a third piece of state: a global
 * mouse listener switches them off, and a change repaints the focused window. Tooltips are
 * measured and drawn in two separate calls, which must take the same branch and use the same
 * layout.
 */
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/lookandfeel/ColourRamps.h"
#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/shell/lookandfeel/DrawnText.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/TextSizePreference.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cmath>

namespace
{
using P = velmor::ui::ThemePalette;

constexpr const char* interfaceFaceName = "Segoe UI"; // the logical face every interface font falls back to

// Fonts the look and feel makes, in points before the text-size factor.
constexpr float popupFontHeight = 12.0f;
constexpr int bodyTextButtonHeight = 26; // lower buttons use the caption role
// Heights from 26 to 29 get the body role in plain style; bold starts here.
constexpr int boldButtonMinimumHeight = 30;
constexpr int captionTextRole = 1, bodyTextRole = 3;

constexpr float tooltipFontHeight = 13.0f;
constexpr float tooltipMaximumWidth = 400.0f; // before the text-size factor
constexpr float tooltipCorner = 5.0f;

/** Where a JUCE colour id takes its colour from: a palette slot (or the knob
    face's dark end) with its alpha replaced, or kept when the alpha is negative. */
struct ColourSource
{
    // A plain int rather than P::Slot, because negative markers share this field with the real
    // slots.
    int slot;
    float alpha;
};

// The two markers are negative so that they can't collide with a slot, and differ from each other
// so that a light-skin rule can name the knob colour explicitly. sameAsDarkSkin must be filtered
// out before resolve, which would use it as an array index.
constexpr int knobBottomSource = -1;
constexpr int sameAsDarkSkin = -2;
constexpr float keepAlpha = -1.0f;

// Most rules give one source for both kinds of skin. The piano keys need a second one: the text
// colour makes pale white keys on a dark skin, but on a light skin text is dark, so the raised
// surface is used there.
struct ColourIdRule
{
    int colourId;
    ColourSource colour;
    ColourSource lightSkinColour{ sameAsDarkSkin, keepAlpha };
};

// Keeps the table short: leaving out the alpha keeps the palette colour's own.
constexpr ColourSource slot (int s, float alpha = keepAlpha)
{
    return { s, alpha };
}

// The colour ids JUCE's own widgets read, in the order they are set after the scheme.
constexpr std::array<ColourIdRule, 39> colourIdRules{ {
    { juce::TextEditor::focusedOutlineColourId, slot (P::accent, 0.65f) },
    { juce::TextEditor::highlightColourId, slot (P::accent, 0.25f) },
    { juce::TextEditor::highlightedTextColourId, slot (P::text) },
    { juce::Slider::textBoxHighlightColourId, slot (P::accent, 0.25f) },
    { juce::TooltipWindow::backgroundColourId, slot (P::raised) },
    { juce::TooltipWindow::textColourId, slot (P::text) },
    { juce::TooltipWindow::outlineColourId, slot (P::outlineAccent) },
    { juce::MidiKeyboardComponent::whiteNoteColourId, slot (P::text), slot (P::raised) },
    { juce::MidiKeyboardComponent::blackNoteColourId, slot (P::well), slot (knobBottomSource) },
    { juce::MidiKeyboardComponent::keySeparatorLineColourId, slot (P::outline) },
    { juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, slot (P::accent, 0.16f) },
    { juce::MidiKeyboardComponent::keyDownOverlayColourId, slot (P::accent, 0.48f) },
    { juce::MidiKeyboardComponent::textLabelColourId, slot (P::background), slot (P::text) },
    { juce::ResizableWindow::backgroundColourId, slot (P::background) },
    { juce::Label::textColourId, slot (P::textSecondary) },
    { juce::Slider::thumbColourId, slot (P::accent) },
    { juce::Slider::rotarySliderFillColourId, slot (P::accent) },
    { juce::Slider::rotarySliderOutlineColourId, slot (P::track) },
    { juce::Slider::textBoxTextColourId, slot (P::text) },
    { juce::Slider::textBoxBackgroundColourId, slot (P::well) },
    { juce::Slider::textBoxOutlineColourId, slot (P::outline) },
    { juce::ComboBox::backgroundColourId, slot (P::well) },
    { juce::ComboBox::textColourId, slot (P::text) },
    { juce::ComboBox::outlineColourId, slot (P::outline) },
    { juce::ComboBox::arrowColourId, slot (P::accent) },
    { juce::PopupMenu::backgroundColourId, slot (P::raised) },
    { juce::PopupMenu::textColourId, slot (P::text) },
    { juce::PopupMenu::highlightedBackgroundColourId, slot (P::accent, 0.18f) },
    { juce::PopupMenu::highlightedTextColourId, slot (P::text) },
    { juce::TextButton::buttonColourId, slot (P::raised) },
    { juce::TextButton::buttonOnColourId, slot (P::accent, 0.22f) },
    { juce::TextButton::textColourOffId, slot (P::textSecondary) },
    { juce::TextButton::textColourOnId, slot (P::text) },
    { juce::TextEditor::backgroundColourId, slot (P::well) },
    { juce::TextEditor::textColourId, slot (P::text) },
    { juce::TextEditor::outlineColourId, slot (P::outline) },
    { juce::TabbedButtonBar::tabOutlineColourId, slot (P::outline) },
    { juce::TabbedButtonBar::frontOutlineColourId, slot (P::accent) },
    { juce::TabbedComponent::outlineColourId, slot (P::outline) },
} };

// withAlpha replaces the alpha rather than scaling it, so an accent at 0.25 comes out at 25 %
// whatever alpha the slot had. Zero counts as a real alpha; only negative values mean keep.
juce::Colour resolve (const P& palette, ColourSource source)
{
    const auto colour = source.slot == knobBottomSource ? palette.knobBottom : palette.colours[(size_t) source.slot];
    return source.alpha >= 0.0f ? colour.withAlpha (source.alpha) : colour;
}

/** The tooltip's text laid out as it is drawn: translated, shaped, in the localised font, wrapped. */
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
{
    // Font and maximum width grow by the same factor, so lines break in about the same places at
    // any text size: at a factor of 1.25 the height is 16.25 and the width 500.
    const auto font = velmor::ui::localisedFont (tooltipFontHeight * velmor::ui::textScale());
    const auto width = tooltipMaximumWidth * velmor::ui::textScale();
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    if (velmor::ui::currentLanguageCode() == "ar")
        attributed.setReadingDirection (juce::AttributedString::rightToLeft);
    // The text is translated here, so callers pass the original. Shaping gets the same font and
    // width as the layout below, since it has to fit the lines that will be wrapped.
    attributed.append (velmor::ui::shapeForWrapping (font, velmor::ui::translateText (text), width), font, colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, width);
    return layout;
}

void repaintFocusedWindowDrawnBy (const juce::LookAndFeel& lookAndFeel)
{
    // The focused component may belong to another window of the process with its own look and
    // feel, so the objects are compared by address. The whole top-level window is repainted, not
    // just the component.
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
        focused != nullptr && &focused->getLookAndFeel() == &lookAndFeel)
        focused->getTopLevelComponent()->repaint();
}
} // namespace

// The initial values describe skin 0 at phase 0, matching the member defaults, so the object can
// be used before applyTheme or setAccentPhase is called. The palette must exist before
// refreshColours reads it.
VelmoraLookAndFeel::VelmoraLookAndFeel()
    : palette (velmor::ui::themePalette (0))
    , accentGradient (velmor::ui::accentGradientForPhase (0.0))
    , cycleColour (velmor::ui::accentCycleColour (0.0))
{
    setDefaultSansSerifTypefaceName (interfaceFaceName);
    refreshColours();
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

VelmoraLookAndFeel::~VelmoraLookAndFeel()
{
    // The desktop keeps a plain pointer to the listener, so leaving it registered would send later
    // mouse presses to a destroyed object.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

void VelmoraLookAndFeel::applyTheme (int newSkinIndex)
{
    // The number is stored as given. It must be 0..14: outside that range the palette would be
    // skin 0's, while the tests for skin 0 in the accent methods would fail and nothing would
    // animate. Both members are set before the refresh, which reads both.
    skinIndex = newSkinIndex;
    palette = velmor::ui::themePalette (newSkinIndex);
    refreshColours();
}

void VelmoraLookAndFeel::refreshColours()
{
    const auto c = [this] (P::Slot s) { return palette.colour (s); };
    // Setting the scheme makes JUCE reset its own colour ids from these nine colours, so it has to
    // run before the rules below; run afterwards, it would overwrite them. The colours are matched
    // by position: window, widget and menu background, outline, text, fill, highlighted text,
    // highlighted fill, menu text.
    setColourScheme ({ c (P::background),
                       c (P::well),
                       c (P::raised),
                       c (P::outline),
                       c (P::text),
                       c (P::accent),
                       c (P::text),
                       c (P::accent).withAlpha (0.22f),
                       c (P::text) });

    const bool light = velmor::ui::isLightSkin (skinIndex);
    for (const auto& rule : colourIdRules)
    {
        const auto source = light && rule.lightSkinColour.slot != sameAsDarkSkin ? rule.lightSkinColour : rule.colour;
        setColour (rule.colourId, resolve (palette, source));
    }
}

void VelmoraLookAndFeel::setAccentPhase (double phaseSeconds)
{
    // The phase and the two values derived from it change together. accentColourFor works from the
    // phase and setAccentFill from the stored gradient, so updating one alone would put solid and
    // gradient accents out of step.
    accentPhase = phaseSeconds;
    accentGradient = velmor::ui::accentGradientForPhase (phaseSeconds);
    cycleColour = velmor::ui::accentCycleColour (phaseSeconds);
}

void VelmoraLookAndFeel::setKeyboardFocusVisible (bool visible)
{
    // Repeated calls with the same value end here, so they cost no repaint.
    if (visible == keyboardFocusVisible)
        return;
    keyboardFocusVisible = visible;
    repaintFocusedWindowDrawnBy (*this);
}

void VelmoraLookAndFeel::mouseDown (const juce::MouseEvent& event)
{
    // Presses arrive from the whole process, so those on components with another look and feel are
    // ignored; otherwise a click in one editor would hide the rings in another.
    if (keyboardFocusVisible && event.eventComponent != nullptr && &event.eventComponent->getLookAndFeel() == this)
        setKeyboardFocusVisible (false);
}

bool VelmoraLookAndFeel::hasExplicitAccent (const juce::Component& component)
{
    // Sliders are excluded even when they carry a role, so on skin 0 they stay animated. On the
    // other skins accentColourFor still uses their role.
    return dynamic_cast<const juce::Slider*> (&component) == nullptr &&
           component.getProperties().contains (velmor::ui::property::accentRole);
}

juce::Colour VelmoraLookAndFeel::accentColourFor (const juce::Component& component) const
{
    const auto& properties = component.getProperties();
    // A spectrum position wins over both the animation and the role, on every skin. Without one,
    // role 3 on skin 1 gives that palette's accent3, 0xffcacaca, and a component with no role gets
    // role 0, the main accent.
    if (const auto* position = properties.getVarPointer (velmor::ui::styleProperty::sourceSpectrumPosition))
        return velmor::ui::spectrumColour ((float) *position);
    // The default skin animates every accent that is not chosen on purpose.
    if (skinIndex == 0 && !hasExplicitAccent (component))
        return velmor::ui::animatedAccentColour (0.5f, accentPhase, false);
    return velmor::ui::paletteAccentColour (palette,
                                            (int) properties.getWithDefault (velmor::ui::property::accentRole, 0));
}

void VelmoraLookAndFeel::setAccentFill (
    juce::Graphics& g, const juce::Component& component, juce::Rectangle<float> area, float alpha, bool vertical) const
{
    // Other skins, disabled components and chosen accents get one flat colour; the gradient is
    // kept for live components on skin 0.
    if (skinIndex != 0 || !component.isEnabled() || hasExplicitAccent (component))
    {
        g.setColour (accentColourFor (component).withAlpha (alpha));
        return;
    }
    // An empty area leaves no distance to spread the gradient over, so its first colour is used
    // alone.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
    {
        g.setColour (accentGradient.getColour (0).withAlpha (alpha));
        return;
    }

    // A copy is moved into place because the stored gradient is shared by all components. For an
    // area starting at x 10 and 100 wide, the horizontal ends fall at 10 and 110.
    auto gradient = accentGradient;
    if (!vertical)
    {
        gradient.point1 = { area.getX(), area.getCentreY() };
        gradient.point2 = { area.getRight(), area.getCentreY() };
    }
    else if (dynamic_cast<const juce::ScrollBar*> (&component) != nullptr)
    {
        // A scroll bar's thumb reads from the top of its track.
        gradient.point1 = { area.getCentreX(), area.getY() };
        gradient.point2 = { area.getCentreX(), area.getBottom() };
    }
    else
    {
        // Other vertical fills start at the bottom, so the first colour sits at the low end and
        // the last at the top.
        gradient.point1 = { area.getCentreX(), area.getBottom() };
        gradient.point2 = { area.getCentreX(), area.getY() };
    }
    // Scales the opacity of each gradient colour, so differences in alpha between them survive,
    // unlike the withAlpha used for flat fills.
    gradient.multiplyOpacity (alpha);
    g.setGradientFill (gradient);
}

juce::Font VelmoraLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // A button 24 high gets the caption role in plain, 28 the body role in plain and 32 the body
    // role in bold. The text-size factor is applied afterwards, so it doesn't affect which role is
    // chosen.
    const auto role = buttonHeight < bodyTextButtonHeight ? captionTextRole : bodyTextRole;
    const auto style = buttonHeight >= boldButtonMinimumHeight ? juce::Font::bold : juce::Font::plain;
    auto font = velmor::ui::fontForTextRole (role, style);
    return font.withHeight (font.getHeight() * velmor::ui::textScale());
}

juce::Font VelmoraLookAndFeel::getPopupMenuFont()
{
    return velmor::ui::localisedFont (popupFontHeight * velmor::ui::textScale());
}

juce::Rectangle<int> VelmoraLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                           juce::Point<int> screenPosition,
                                                           juce::Rectangle<int> parentArea)
{
    const auto shown = velmor::ui::translateText (tipText);
    // JUCE's own tooltip is measured with the translated text because drawTooltip also draws the
    // translation; measuring the original could give a box of the wrong size.
    if (!velmor::ui::themedTooltipsActive())
        return juce::LookAndFeel_V2::getTooltipBounds (shown, screenPosition, parentArea);
    const auto layout = layoutTooltip (tipText, palette.colour (P::text));
    // Sizes are rounded up, so a text 100.2 wide gets 101 pixels rather than losing its edge. The
    // colour passed to the layout has no effect on its size.
    return velmor::ui::layout::tooltipBounds (
        { (int) std::ceil (layout.getWidth()), (int) std::ceil (layout.getHeight()) }, screenPosition, parentArea);
}

void VelmoraLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    if (!velmor::ui::themedTooltipsActive())
    {
        juce::LookAndFeel_V4::drawTooltip (g, velmor::ui::translateText (text), width, height);
        return;
    }
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, tooltipCorner);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The half-pixel inset keeps the one-pixel line inside the box: at width 200 it runs from 0.5
    // to 199.5 and covers 0 to 200. The lower limit of zero stops a tiny box from giving a
    // negative size.
    g.drawRoundedRectangle (0.5f,
                            0.5f,
                            juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f),
                            tooltipCorner,
                            1.0f);
    // Lays the text out again with the same font and width as getTooltipBounds, so the lines break
    // as they were measured.
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

namespace velmor::ui
{
bool themedTooltipsActive()
{
    // Either condition is enough to leave JUCE's tooltips: English at 125 % and another language
    // at 100 % both use the themed ones.
    return !(textSizePercentage() == 100 && currentLanguageCode() == "en");
}

ThemePalette paletteFor (juce::Component& component)
{
    // Returns a copy, so a caller's palette doesn't follow a later applyTheme and has to be
    // fetched again.
    if (auto* lf = dynamic_cast<VelmoraLookAndFeel*> (&component.getLookAndFeel()))
        return lf->getPalette();
    return themePalette (0);
}
} // namespace velmor::ui
