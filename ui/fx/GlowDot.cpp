/*
 * Fills a circle with a radial gradient that reaches zero alpha exactly at its edge, so no rim
 * shows.
 */
#include "ui/fx/GlowDot.h"

namespace velmor::ui
{
void drawGlowDot (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour, float alpha)
{
    // Replaces the colour's own alpha; the middle stops are shares of this clamped value.
    const auto inner = colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
    juce::ColourGradient glow (inner, centre.x, centre.y, inner.withAlpha (0.0f), centre.x + radius, centre.y, true);
    glow.addColour (0.24, inner.withMultipliedAlpha (0.56f));
    glow.addColour (0.66, inner.withMultipliedAlpha (0.12f));
    g.setGradientFill (glow);
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}
} // namespace velmor::ui
