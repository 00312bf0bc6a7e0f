#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include "ui/shell/controls/TextPropertyKeys.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/TextShaping.h"
#include "ui/shell/text/TextSizePreference.h"
#include "ui/shell/text/Translation.h"

namespace
{
constexpr float labelFontHeight = 13.0f;
constexpr float buttonFontHeight = 12.0f;
constexpr float popupFontHeight = 14.0f;
constexpr float tooltipFontHeight = 13.0f;
constexpr float tooltipMaximumWidth = 400.0f; // before the text-size factor
constexpr float tooltipCorner = 5.0f;
constexpr float minimumHorizontalScale = 0.72f;
constexpr float lineSpacing = 1.15f; // line height as a multiple of the font height
constexpr float disabledAlpha = 0.5f;

namespace textProperty = velmor::ui::textProperty;

bool isLiteral (const juce::Component* component)
{
    return component != nullptr && (bool) component->getProperties()[textProperty::literalText];
}

/** A label's text is literal when the label or the control it belongs to says so. */
bool isLiteralLabel (juce::Label& label)
{
    return isLiteral (&label) || isLiteral (label.getParentComponent());
}

juce::String shownText (const juce::String& text, bool literal)
{
    return literal ? text : velmor::ui::translateText (text);
}

juce::Font enlarged (const juce::Font& font)
{
    return velmor::ui::localisedFont (font.getHeight() * velmor::ui::textScale(), font.getStyleFlags());
}

int linesThatFit (juce::Rectangle<int> area, const juce::Font& font)
{
    return juce::jmax (1, (int) ((float) area.getHeight() / (font.getHeight() * lineSpacing)));
}

/** The tooltip's text laid out as it is drawn: translated, shaped, in the localised font, wrapped. */
juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
{
    const auto font = velmor::ui::localisedFont (tooltipFontHeight * velmor::ui::textScale());
    const auto width = tooltipMaximumWidth * velmor::ui::textScale();
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (velmor::ui::shapeForWrapping (font, velmor::ui::translateText (text), width), font, colour);
    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (attributed, width);
    return layout;
}
} // namespace

VelmoraLookAndFeel::VelmoraLookAndFeel()
{
    applyTheme (0);
}

void VelmoraLookAndFeel::applyTheme (int newSkinIndex)
{
    using P = velmor::ui::ThemePalette;
    skinIndex = velmor::ui::sanitizeSkinIndex (newSkinIndex);
    palette = velmor::ui::themePalette (skinIndex);
    const auto c = [this] (P::Slot slot) { return palette.colour (slot); };

    setColour (juce::ResizableWindow::backgroundColourId, c (P::background));
    setColour (juce::Label::textColourId, c (P::textSecondary));
    setColour (juce::TextButton::buttonColourId, c (P::raised));
    setColour (juce::TextButton::buttonOnColourId, c (P::accent));
    setColour (juce::TextButton::textColourOffId, c (P::textSecondary));
    setColour (juce::TextButton::textColourOnId, c (P::background));
    setColour (juce::ComboBox::backgroundColourId, c (P::well));
    setColour (juce::ComboBox::textColourId, c (P::text));
    setColour (juce::ComboBox::outlineColourId, c (P::outline));
    setColour (juce::ComboBox::arrowColourId, c (P::textSecondary));
    setColour (juce::PopupMenu::backgroundColourId, c (P::raised));
    setColour (juce::PopupMenu::textColourId, c (P::text));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c (P::accent));
    setColour (juce::Slider::rotarySliderFillColourId, c (P::accent));
    setColour (juce::Slider::rotarySliderOutlineColourId, c (P::track));
    setColour (juce::Slider::thumbColourId, palette.knobRim);
    setColour (juce::Slider::textBoxTextColourId, c (P::text));
    setColour (juce::Slider::textBoxBackgroundColourId, c (P::well));
    setColour (juce::Slider::textBoxOutlineColourId, c (P::outline));
    setColour (juce::TextEditor::backgroundColourId, c (P::well));
    setColour (juce::TextEditor::textColourId, c (P::text));
    setColour (juce::TextEditor::outlineColourId, c (P::outline));
    setColour (juce::TooltipWindow::backgroundColourId, c (P::raised));
    setColour (juce::TooltipWindow::textColourId, c (P::text));
    setColour (juce::TooltipWindow::outlineColourId, c (P::outlineAccent));
    setColour (juce::TabbedComponent::backgroundColourId, c (P::panel));
    setColour (juce::ToggleButton::textColourId, c (P::textSecondary));
    setColour (juce::ToggleButton::tickColourId, c (P::accent));
}

juce::Font VelmoraLookAndFeel::getLabelFont (juce::Label& label)
{
    return velmor::ui::localisedFont (juce::jmax (labelFontHeight, label.getFont().getHeight()),
                                      label.getFont().isBold());
}

juce::Font VelmoraLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return velmor::ui::localisedFont (juce::jmin (buttonFontHeight, (float) buttonHeight * 0.6f), true);
}

juce::Font VelmoraLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return velmor::ui::localisedFont (juce::jmin (14.0f, (float) box.getHeight() * 0.6f));
}

juce::Font VelmoraLookAndFeel::getPopupMenuFont()
{
    return velmor::ui::localisedFont (popupFontHeight * velmor::ui::textScale());
}

void VelmoraLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledAlpha));

    // The insets JUCE gives button text: a little from the rounded ends, less where a button joins its neighbour.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const juce::Rectangle<int> area (
        leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - 2 * yIndent);
    if (area.getWidth() <= 0)
        return;

    const auto text = shownText (button.getButtonText(), isLiteral (&button));
    velmor::ui::drawScaledFittedText (g,
                                      text,
                                      area,
                                      velmor::ui::justificationForText (text, juce::Justification::centred),
                                      1,
                                      minimumHorizontalScale);
}

void VelmoraLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const auto alpha = label.isEnabled() ? 1.0f : disabledAlpha;
    if (!label.isBeingEdited())
    {
        const auto font = enlarged (getLabelFont (label));
        const auto text = shownText (label.getText(), isLiteralLabel (label));
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const auto justification = (bool) label.getProperties()[textProperty::fixedTextAlignment]
                                       ? label.getJustificationType()
                                       : velmor::ui::justificationForText (text, label.getJustificationType());
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        velmor::ui::drawDisplayText (g,
                                     text,
                                     area,
                                     justification,
                                     linesThatFit (area, font),
                                     juce::jmax (label.getMinimumHorizontalScale(), minimumHorizontalScale));
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds());
}

void VelmoraLookAndFeel::drawComboBoxTextWhenNothingSelected (juce::Graphics& g,
                                                              juce::ComboBox& box,
                                                              juce::Label& label)
{
    g.setColour (findColour (juce::ComboBox::textColourId).withMultipliedAlpha (box.isEnabled() ? 0.5f : 0.38f));
    const auto font = enlarged (label.getLookAndFeel().getLabelFont (label));
    g.setFont (font);
    const auto text = shownText (box.getTextWhenNothingSelected(), isLiteral (&box));
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    velmor::ui::drawDisplayText (g,
                                 text,
                                 area,
                                 velmor::ui::justificationForText (text, label.getJustificationType()),
                                 1,
                                 minimumHorizontalScale);
}

void VelmoraLookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g,
                                                       const juce::Rectangle<int>& area,
                                                       bool highlighted,
                                                       const juce::PopupMenu::Item& item,
                                                       const juce::PopupMenu::Options& options)
{
    const bool hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || item.subMenu->getNumItems() > 0);
    const auto text = velmor::ui::shapeForDisplay (shownText (item.text, isLiteral (options.getTargetComponent())));
    drawPopupMenuItem (g,
                       area,
                       item.isSeparator,
                       item.isEnabled,
                       highlighted,
                       item.isTicked,
                       hasSubMenu,
                       text,
                       item.shortcutKeyDescription,
                       item.image.get(),
                       item.colour != juce::Colour() ? &item.colour : nullptr);
}

void VelmoraLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const juce::String& text,
                                                               bool isSeparator,
                                                               int standardMenuItemHeight,
                                                               int& idealWidth,
                                                               int& idealHeight,
                                                               const juce::PopupMenu::Options& options)
{
    const auto shown = velmor::ui::shapeForDisplay (shownText (text, isLiteral (options.getTargetComponent())));
    getIdealPopupMenuItemSize (shown, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void VelmoraLookAndFeel::drawPopupMenuSectionHeaderWithOptions (juce::Graphics& g,
                                                                const juce::Rectangle<int>& area,
                                                                const juce::String& sectionName,
                                                                const juce::PopupMenu::Options& options)
{
    drawPopupMenuSectionHeader (
        g, area, velmor::ui::shapeForDisplay (shownText (sectionName, isLiteral (options.getTargetComponent()))));
}

juce::Rectangle<int> VelmoraLookAndFeel::getTooltipBounds (const juce::String& tipText,
                                                           juce::Point<int> screenPosition,
                                                           juce::Rectangle<int> parentArea)
{
    // Padding and offsets from the pointer as JUCE places its tooltips.
    const auto layout = layoutTooltip (tipText, juce::Colours::black);
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);
    return juce::Rectangle<int> (
               screenPosition.x > parentArea.getCentreX() ? screenPosition.x - (w + 12) : screenPosition.x + 24,
               screenPosition.y > parentArea.getCentreY() ? screenPosition.y - (h + 6) : screenPosition.y + 6,
               w,
               h)
        .constrainedWithin (parentArea);
}

void VelmoraLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds ((float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, tooltipCorner);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), tooltipCorner, 1.0f);
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

namespace velmor::ui
{
ThemePalette paletteFor (juce::Component& component)
{
    if (auto* lf = dynamic_cast<VelmoraLookAndFeel*> (&component.getLookAndFeel()))
        return lf->getPalette();
    return themePalette (0);
}
} // namespace velmor::ui
