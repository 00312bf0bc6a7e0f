#pragma once

#include "ui/shell/lookandfeel/KeyboardFocus.h"
#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's one look and feel. It holds the palette of the current skin and
    maps it onto JUCE's colour ids, so stock widgets follow the skin; it draws
    buttons, toggles, combo boxes, labels, text-editor outlines and popup menus
    itself; it decides which accent colour a component is drawn in (the animated
    accent of the default skin, or the colour of the component's accent role);
    and it shows keyboard-focus rings only after the focus moved by the Tab key,
    until the next mouse press anywhere (it listens to every mouse press of the
    process). Every text it draws is translated when drawn (unless the component
    asks for its literal text) and drawn through drawDisplayText.

    The editor owns it and installs it as its own look and feel; panels copy its
    palette when they paint. Message thread only. */
class VelmoraLookAndFeel : public juce::LookAndFeel_V4,
                           public velmor::ui::style::KeyboardFocusVisibility,
                           public juce::MouseListener
{
public:
    VelmoraLookAndFeel();
    ~VelmoraLookAndFeel() override;

    /** Takes the palette of a skin (the caller passes 0..14) and re-sets the colour ids; repaints nothing. */
    void applyTheme (int skinIndex);
    /** Re-applies the palette to JUCE's colour scheme and colour ids. */
    void refreshColours();
    const velmor::ui::ThemePalette& getPalette() const noexcept { return palette; }
    int getSkinIndex() const noexcept { return skinIndex; }

    /** Moves the accent animation to a phase in seconds: the animated accent, its
        gradient and the eight-colour cycle follow. Repaints nothing. */
    void setAccentPhase (double phaseSeconds);
    double getAccentPhase() const noexcept { return accentPhase; }
    const juce::ColourGradient& getAccentGradient() const noexcept { return accentGradient; }
    juce::Colour getCycleColour() const noexcept { return cycleColour; }

    /** Shows or hides focus rings; on a change, the window of the focused
        component repaints when that component draws with this look and feel. */
    void setKeyboardFocusVisible (bool visible);
    bool isKeyboardFocusVisible() const override { return keyboardFocusVisible; }

    /** The accent a component is drawn in: its spectrum position's colour when it
        has one; on the default skin the animated accent unless it names an accent
        role (sliders always animate there); otherwise its role's colour. */
    juce::Colour accentColourFor (const juce::Component& component) const;
    /** True for a component other than a slider that names an accent role. */
    static bool hasExplicitAccent (const juce::Component& component);
    /** Sets the context's fill to the component's accent at an alpha: on the default
        skin, for an enabled component without an explicit accent, the animated
        gradient laid across the area (left to right, or bottom to top when vertical). */
    void setAccentFill (juce::Graphics& g,
                        const juce::Component& component,
                        juce::Rectangle<float> area,
                        float alpha,
                        bool vertical) const;

    // Buttons and toggles
    void drawButtonBackground (
        juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    // Text editors, combo boxes and labels
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawComboBox (juce::Graphics&,
                       int width,
                       int height,
                       bool buttonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBoxTextWhenNothingSelected (juce::Graphics&, juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label& label) override;

    // Popup menus
    void drawPopupMenuItem (juce::Graphics&,
                            const juce::Rectangle<int>& area,
                            bool isSeparator,
                            bool isActive,
                            bool isHighlighted,
                            bool isTicked,
                            bool hasSubMenu,
                            const juce::String& text,
                            const juce::String& shortcutKeyText,
                            const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuItemWithOptions (juce::Graphics&,
                                       const juce::Rectangle<int>& area,
                                       bool highlighted,
                                       const juce::PopupMenu::Item& item,
                                       const juce::PopupMenu::Options& options) override;
    void
    drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& name) override;
    void drawPopupMenuSectionHeaderWithOptions (juce::Graphics&,
                                                const juce::Rectangle<int>& area,
                                                const juce::String& sectionName,
                                                const juce::PopupMenu::Options& options) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text,
                                    bool isSeparator,
                                    int standardMenuItemHeight,
                                    int& idealWidth,
                                    int& idealHeight) override;
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text,
                                               bool isSeparator,
                                               int standardMenuItemHeight,
                                               int& idealWidth,
                                               int& idealHeight,
                                               const juce::PopupMenu::Options& options) override;

    // Sliders and knobs
    void drawLinearSlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float minSliderPos,
                           float maxSliderPos,
                           juce::Slider::SliderStyle style,
                           juce::Slider& slider) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics&,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPosProportional,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;

    // Scroll bars, tabs and call-outs
    void drawScrollbar (juce::Graphics&,
                        juce::ScrollBar& scrollbar,
                        int x,
                        int y,
                        int width,
                        int height,
                        bool isScrollbarVertical,
                        int thumbStartPosition,
                        int thumbSize,
                        bool isMouseOver,
                        bool isMouseDown) override;
    void drawTabButton (juce::TabBarButton& button, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawCallOutBoxBackground (juce::CallOutBox& box,
                                   juce::Graphics&,
                                   const juce::Path& path,
                                   juce::Image& cachedImage) override;
    int getCallOutBoxBorderSize (const juce::CallOutBox& box) override;

    // Tooltips
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText,
                                           juce::Point<int> screenPosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** Any mouse press of the process on a component drawn by this look and feel hides the focus rings. */
    void mouseDown (const juce::MouseEvent& event) override;

private:
    bool keyboardFocusVisible = false;
    int skinIndex = 0;
    velmor::ui::ThemePalette palette;
    double accentPhase = 0.0;
    juce::ColourGradient accentGradient;
    juce::Colour cycleColour;
};

namespace velmor::ui
{
/** True unless the interface is English at 100 % text size, where tooltips are JUCE's own. */
bool themedTooltipsActive();
/** The palette of the component's look and feel, or skin 0's when it is not the editor's. */
ThemePalette paletteFor (juce::Component& component);
} // namespace velmor::ui
