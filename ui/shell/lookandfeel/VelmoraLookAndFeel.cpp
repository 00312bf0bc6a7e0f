#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include "ui/shell/text/LocalisedFont.h"

namespace
{
constexpr float labelFontHeight = 13.0f;
constexpr float buttonFontHeight = 12.0f;
constexpr float popupFontHeight = 14.0f;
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
    return velmor::ui::localisedFont (popupFontHeight);
}

juce::Typeface::Ptr VelmoraLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // JUCE's default sans-serif placeholder goes to the resolved interface family.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        juce::Font resolved (font);
        resolved.setTypefaceName (velmor::ui::resolveTypefaceName ("Segoe UI"));
        return juce::Typeface::createSystemTypefaceFor (resolved);
    }
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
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
