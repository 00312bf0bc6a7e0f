#pragma once

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
namespace style
{
/** Implemented by a look and feel that shows focus rings only while the user
    moves the keyboard focus with the keyboard; components ask it through
    hasVisibleKeyboardFocus without knowing the concrete look and feel. */
class KeyboardFocusVisibility
{
public:
    virtual ~KeyboardFocusVisibility() = default;
    virtual bool isKeyboardFocusVisible() const = 0;
};

/** True when the component has the keyboard focus (or a child of it, with the
    flag) and its look and feel shows focus rings now; a look and feel that does
    not implement KeyboardFocusVisibility always shows them. Message thread. */
bool hasVisibleKeyboardFocus (const juce::Component& component, bool trueIfChildIsFocused);
} // namespace style

/** The keyboard-focus ring around a rectangle: a faint wide halo and a sharp
    inner line, both in the palette's main accent. Message thread. */
void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, const ThemePalette& palette, float cornerSize);

} // namespace velmor::ui
