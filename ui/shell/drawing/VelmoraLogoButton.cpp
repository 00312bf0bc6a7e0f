/*
 * Draws the wordmark at a fixed place and turns two gestures, a popup-menu press and Shift+F10,
 * into one callback. Presses stop here, while other keys go on to the base button. Painting reads
 * palette and skin from the look and feel and draws nothing under a foreign one.
 */
#include "ui/shell/drawing/VelmoraLogoButton.h"

#include "ui/shell/drawing/ProductWordmark.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

namespace
{
using P = velmor::ui::ThemePalette;

// In the button's own pixels and independent of its size: resizing the button moves the focus ring
// but not the glyphs.
const juce::Rectangle<float> wordmarkArea (6.0f, 12.0f, 174.0f, 19.0f);
constexpr float focusInset = 2.0f, focusCorner = 4.0f;
} // namespace

VelmoraLogoButton::VelmoraLogoButton()
    : juce::Button ("Velmora")
{
}

void VelmoraLogoButton::mouseDown (const juce::MouseEvent& event)
{
    // Not passed on: the logo is never held down by a press.
    if (event.mods.isPopupMenu() && onContextMenu != nullptr)
        onContextMenu();
}

bool VelmoraLogoButton::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::F10Key, juce::ModifierKeys::shiftModifier, 0))
    {
        if (onContextMenu != nullptr)
            onContextMenu();
        // The key counts as handled even when no callback is set, so it does not travel on to the
        // parent.
        return true;
    }
    return juce::Button::keyPressed (key);
}

void VelmoraLogoButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto* lf = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    if (lf == nullptr)
        return;
    const auto& palette = lf->getPalette();
    const auto last = lf->getSkinIndex() == 0 ? lf->getCycleColour() : palette.colour (P::accent);
    velmor::drawProductWordmark (g, wordmarkArea, palette.colour (P::text), last);
    if (velmor::ui::style::hasVisibleKeyboardFocus (*this, false))
    {
        const auto bounds = getLocalBounds().toFloat();
        // The ring's size is clamped at zero for a button narrower or lower than twice the inset.
        velmor::ui::drawFocusRing (g,
                                   { focusInset,
                                     focusInset,
                                     juce::jmax (0.0f, bounds.getWidth() - 2.0f * focusInset),
                                     juce::jmax (0.0f, bounds.getHeight() - 2.0f * focusInset) },
                                   palette,
                                   focusCorner);
    }
}
