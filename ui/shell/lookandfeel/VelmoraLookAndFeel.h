#pragma once

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's look and feel: the palette of the current skin mapped onto JUCE's
    colour ids, with every font taken from the localised interface font. Button,
    label, combo box, menu and tooltip texts are translated when they are drawn
    (unless the component asks for its literal text) and drawn through the one
    text-drawing step, enlarged by the text-size preference. Message thread. */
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

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&,
                                       const juce::Rectangle<int>& area,
                                       bool highlighted,
                                       const juce::PopupMenu::Item& item,
                                       const juce::PopupMenu::Options& options) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text,
                                               bool isSeparator,
                                               int standardMenuItemHeight,
                                               int& idealWidth,
                                               int& idealHeight,
                                               const juce::PopupMenu::Options& options) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&,
                                                const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options& options) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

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
