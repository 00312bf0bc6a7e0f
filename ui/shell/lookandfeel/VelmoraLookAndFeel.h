#pragma once

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look and feel: the palette of the current skin mapped onto JUCE's
    colour ids, with every font taken from the localised interface font.
    Message thread. */
class VelmoraLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VelmoraLookAndFeel();

    /** Takes the palette of a skin (sanitised) and re-sets the colour ids. */
    void applyTheme (int skinIndex);
    const velmor::ui::ThemePalette& getPalette() const noexcept { return palette; }
    int getSkinIndex() const noexcept { return skinIndex; }

    /** Focus rings are drawn only while the user moves focus with the keyboard. */
    void setKeyboardFocusVisible (bool visible) noexcept { keyboardFocusVisible = visible; }
    bool isKeyboardFocusVisible() const noexcept { return keyboardFocusVisible; }

    juce::Font getLabelFont (juce::Label& label) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    juce::Font getPopupMenuFont() override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    velmor::ui::ThemePalette palette;
    int skinIndex = 0;
    bool keyboardFocusVisible = false;
};

namespace velmor::ui
{
/** The palette of the component's look and feel, or skin 0's when it is not the editor's. */
ThemePalette paletteFor (juce::Component& component);
} // namespace velmor::ui
