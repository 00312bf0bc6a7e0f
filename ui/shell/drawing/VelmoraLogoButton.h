#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The product wordmark in the editor's header. A right click or Shift+F10
    asks for the logo's context menu through onContextMenu; a mouse press never
    holds the button down. The last glyph is drawn in the accent (the animated
    one on skin 0). Message thread. */
class VelmoraLogoButton : public juce::Button
{
public:
    VelmoraLogoButton();

    /** Set by the editor to open the logo menu. */
    std::function<void()> onContextMenu;

    void mouseDown (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
