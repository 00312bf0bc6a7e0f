/*
 * Draws the editor's scroll bars, tab buttons and call-out boxes with the colours of the current
 * palette. Scroll bars and call-outs first decide between the custom drawing and a stock JUCE one,
 * by skin index, component ID or both, and return early for the stock case. Tabs are drawn the
 * same way in every skin. The call-out's background and its border size are separate callbacks
 * that depend on the same component ID, so they must change together.
 */
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include "ui/shell/lookandfeel/ControlLayout.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/Translation.h"

// Scroll bars, tab buttons and the inspector's call-out boxes.

namespace
{
using P = velmor::ui::ThemePalette;

constexpr int glassSkin = 14; // its preset list keeps JUCE's classic scroll bar
// The IDs are compared exactly with getComponentID(). A component whose ID differs gets the stock
// drawing without any warning.
constexpr const char* presetListScrollBarId = "preset.list.scrollbar";
constexpr const char* inspectorCalloutId = "velmor.inspector.callout";
constexpr int inspectorCalloutBorder = 12, stockCalloutBorder = 20;

constexpr float scrollCorner = 4.0f;
constexpr float thumbActiveAlpha = 1.0f, thumbRestAlpha = 0.85f, thumbDisabledAlpha = 0.38f;

constexpr float disabledOpacity = 0.38f;
constexpr float tabHoverBrighten = 0.065f, tabDownDarken = 0.09f;
constexpr int frontTabBar = 2;
constexpr float tabFontHeight = 12.0f, tabMinimumScale = 0.72f;

constexpr float calloutShadowAlpha = 0.5f, calloutShadowDrop = 3.0f, calloutOutlineAlpha = 0.9f;

/** An extent reduced by the thumb's 1-pixel inset on both sides; 0 below 3. */
int insetExtent (int extent)
{
    // Narrow extents give 0 instead of a negative size: 2 becomes 0, 3 becomes 1 and 12 becomes
    // 10.
    return extent < 3 ? 0 : extent - 2;
}
} // namespace

void VelmoraLookAndFeel::drawScrollbar (juce::Graphics& g,
                                        juce::ScrollBar& bar,
                                        int x,
                                        int y,
                                        int width,
                                        int height,
                                        bool vertical,
                                        int thumbStart,
                                        int thumbSize,
                                        bool mouseOver,
                                        bool mouseDown)
{
    if (skinIndex == glassSkin && bar.getComponentID() == presetListScrollBarId)
    {
        // Naming the base class bypasses virtual dispatch; an unqualified call would enter this
        // override again and never end.
        juce::LookAndFeel_V2::drawScrollbar (
            g, bar, x, y, width, height, vertical, thumbStart, thumbSize, mouseOver, mouseDown);
        return;
    }
    // Only skin 0 goes on to the trough and accent thumb below; the remaining skins use the V4
    // bar.
    if (skinIndex != 0)
    {
        juce::LookAndFeel_V4::drawScrollbar (
            g, bar, x, y, width, height, vertical, thumbStart, thumbSize, mouseOver, mouseDown);
        return;
    }
    g.setColour (palette.colour (P::well));
    g.fillRoundedRectangle ((float) x + 1.0f,
                            (float) y + 1.0f,
                            (float) juce::jmax (0, width - 2),
                            (float) juce::jmax (0, height - 2),
                            scrollCorner);
    // Only the long axis uses thumbStart and thumbSize. A vertical bar 12 wide at x 0, with a
    // thumb of 30 starting at 40, gives a rectangle at (1, 41) measuring 10 by 28.
    const auto thumb =
        vertical ? juce::Rectangle<int> (x + 1, thumbStart + 1, insetExtent (width), insetExtent (thumbSize))
                 : juce::Rectangle<int> (thumbStart + 1, y + 1, insetExtent (thumbSize), insetExtent (height));
    auto alpha = mouseOver || mouseDown ? thumbActiveAlpha : thumbRestAlpha;
    // Comes last so that disabled overrides hover and drag. It fades the thumb alone; the trough
    // keeps its full colour.
    if (!bar.isEnabled())
        alpha = thumbDisabledAlpha;
    setAccentFill (g, bar, thumb.toFloat(), alpha, vertical);
    g.fillRoundedRectangle (thumb.toFloat(), scrollCorner);
}

void VelmoraLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool mouseDown)
{
    const auto area = button.getActiveArea();
    const bool front = button.isFrontTab();
    const bool enabled = button.isEnabled();
    // Fill, bar and caption fade together as one picture. The matching end call is at the bottom,
    // so a return added in between would leave the layer open.
    if (!enabled)
        g.beginTransparencyLayer (disabledOpacity);

    auto fill = palette.colour (front ? P::raised : P::backgroundAlt);
    // Hover and press add up, brightening first; a disabled tab ignores both.
    if (enabled && mouseOver)
        fill = fill.brighter (tabHoverBrighten);
    if (enabled && mouseDown)
        fill = fill.darker (tabDownDarken);
    g.setColour (fill);
    g.fillRect (area);
    if (front)
    {
        g.setColour (palette.colour (P::accent));
        // withTop keeps the bottom edge, leaving a strip 2 pixels high: an area from 0 to 30 gives
        // a bar from 28 to 30.
        g.fillRect (area.withTop (area.getBottom() - frontTabBar));
    }
    g.setColour (palette.colour (front ? P::text : P::textSecondary));
    g.setFont (velmor::ui::localisedFont (tabFontHeight, front ? juce::Font::bold : juce::Font::plain));
    velmor::ui::drawScaledFittedText (g,
                                      velmor::ui::translateText (button.getButtonText()),
                                      velmor::ui::layout::tabTextArea (button.getLocalBounds()),
                                      juce::Justification::centred,
                                      1,
                                      tabMinimumScale);
    // Drawn last so that neither fill nor caption covers the ring.
    if (enabled && velmor::ui::style::hasVisibleKeyboardFocus (button, false))
        velmor::ui::drawFocusRing (g, area.toFloat().reduced (1.0f), palette, 3.0f);

    if (!enabled)
        g.endTransparencyLayer();
}

void VelmoraLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box,
                                                   juce::Graphics& g,
                                                   const juce::Path& path,
                                                   juce::Image& cachedImage)
{
    if (box.getComponentID() != inspectorCalloutId)
    {
        // The cached image serves only the stock drawing; the inspector's box is painted afresh on
        // each call.
        juce::LookAndFeel_V4::drawCallOutBoxBackground (box, g, path, cachedImage);
        return;
    }
    g.setColour (palette.shadow.withAlpha (calloutShadowAlpha));
    // The shadow is the same outline moved 3 pixels down without blur. It has to come before the
    // body, which then leaves only its lower edge showing.
    g.fillPath (path, juce::AffineTransform::translation (0.0f, calloutShadowDrop));
    const auto bounds = path.getBounds();
    // The gradient runs diagonally across the bounds of the whole path, from raised at the top
    // left to panel at the bottom right.
    g.setGradientFill (juce::ColourGradient (
        palette.colour (P::raised), bounds.getTopLeft(), palette.colour (P::panel), bounds.getBottomRight(), false));
    g.fillPath (path);
    g.setColour (palette.colour (P::outlineAccent).withAlpha (calloutOutlineAlpha));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

int VelmoraLookAndFeel::getCallOutBoxBorderSize (const juce::CallOutBox& box)
{
    // Uses the same ID test as drawCallOutBoxBackground, so the narrower border goes only to the
    // box with the custom background.
    return box.getComponentID() == inspectorCalloutId ? inspectorCalloutBorder : stockCalloutBorder;
}
