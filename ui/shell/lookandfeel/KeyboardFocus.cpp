/*
 * Decides whether a component should show its keyboard focus, and draws the ring that shows it.
 * The two parts are independent: drawFocusRing does not check the focus, so callers ask
 * hasVisibleKeyboardFocus first.
 */
#include "ui/shell/lookandfeel/KeyboardFocus.h"

namespace velmor::ui
{
namespace
{
struct RingLine
{
    float grow; // how far the line lies outside the area, on every side
    float alpha;
    float thickness;
};

// Strokes are centred on their line, so the halo covers 0.4 to 2.6 outside the area and the edge 0
// to 1.
constexpr RingLine halo{ 1.5f, 0.22f, 2.2f };
constexpr RingLine edge{ 0.5f, 0.82f, 1.0f };

void strokeRingLine (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, float corner, RingLine line)
{
    const juce::Rectangle<float> grown (area.getX() - line.grow,
                                        area.getY() - line.grow,
                                        juce::jmax (0.0f, area.getWidth() + 2.0f * line.grow),
                                        juce::jmax (0.0f, area.getHeight() + 2.0f * line.grow));
    g.setColour (accent.withAlpha (line.alpha));
    // The corner grows with the rectangle, which keeps both lines concentric with the area's own
    // corners.
    g.drawRoundedRectangle (grown, corner + line.grow, line.thickness);
}
} // namespace

namespace style
{
bool hasVisibleKeyboardFocus (const juce::Component& component, bool trueIfChildIsFocused)
{
    if (!component.hasKeyboardFocus (trueIfChildIsFocused))
        return false;
    if (const auto* visibility = dynamic_cast<const KeyboardFocusVisibility*> (&component.getLookAndFeel()))
        return visibility->isKeyboardFocusVisible();
    return true;
}
} // namespace style

void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, const ThemePalette& palette, float cornerSize)
{
    const auto accent = palette.colour (ThemePalette::accent);
    // The halo goes first so that the sharp edge lies on top where the two overlap.
    strokeRingLine (g, area, accent, cornerSize, halo);
    strokeRingLine (g, area, accent, cornerSize, edge);
}

} // namespace velmor::ui
