/*
 * Paints the drawer body from back to front in one pass: two offset shadows, the surface gradient,
 * one or two radial washes clipped to the same rounded shape, then the outline and top line.
 * Everything is placed relative to a body rectangle inset by one pixel, and no state but the glow
 * flag is kept between paints.
 */
#include "ui/shell/drawing/VelmoraDrawerBackground.h"

#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

namespace
{
using P = velmor::ui::ThemePalette;

// Dividing by this makes the shares exact at that alpha: a palette shadowAlpha of 0.92 paints the
// outer shadow at 0.62, and 0.46 halves it to 0.31.
constexpr float referenceShadowAlpha = 0.92f; // the default skin's shadow alpha the two shadows are tuned to
constexpr float outerShadowShare = 0.62f, innerShadowShare = 0.74f;
constexpr float bodyCorner = 10.0f, innerShadowCorner = 11.0f, outerShadowCorner = 15.0f;
constexpr float washDepth = 120.0f;
} // namespace

VelmoraDrawerBackground::VelmoraDrawerBackground()
{
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void VelmoraDrawerBackground::setGlow (bool shouldGlow)
{
    glow = shouldGlow;
    repaint();
}

void VelmoraDrawerBackground::paint (juce::Graphics& g)
{
    const auto* lf = dynamic_cast<const VelmoraLookAndFeel*> (&getLookAndFeel());
    const auto palette = lf != nullptr ? lf->getPalette() : velmor::ui::themePalette (0);
    const auto X = 1.0f, Y = 1.0f;
    // Clamped so that a component under two pixels wide or high gives an empty body, not a
    // negative size.
    const auto W = (float) juce::jmax (getWidth() - 2, 0), H = (float) juce::jmax (getHeight() - 2, 0);
    const juce::Rectangle<float> body (X, Y, W, H);

    g.setColour (palette.shadow.withAlpha (palette.shadowAlpha * outerShadowShare / referenceShadowAlpha));
    // Spreads five pixels past the left and right of the body but starts three below its top and
    // ends thirteen below its bottom, so the shadow falls downwards.
    g.fillRoundedRectangle (
        X - 5.0f, Y + 3.0f, juce::jmax (W + 10.0f, 0.0f), juce::jmax (H + 10.0f, 0.0f), outerShadowCorner);
    g.setColour (palette.shadow.withAlpha (palette.shadowAlpha * innerShadowShare / referenceShadowAlpha));
    g.fillRoundedRectangle (
        X - 1.0f, Y + 2.0f, juce::jmax (W + 2.0f, 0.0f), juce::jmax (H + 2.0f, 0.0f), innerShadowCorner);

    g.setGradientFill (juce::ColourGradient (
        palette.colour (P::raised).brighter (0.055f), X, Y, palette.colour (P::panel), X + W, Y + H, false));
    g.fillRoundedRectangle (body, bodyCorner);
    // A radial gradient takes its radius from the distance between its two points. At W = 400 they
    // lie 208 across and 120 down from each other, so the wash fades out about 240 pixels from its
    // centre.
    g.setGradientFill (juce::ColourGradient (palette.colour (P::accent).withAlpha (0.055f),
                                             X + 0.18f * W,
                                             Y,
                                             juce::Colours::transparentBlack,
                                             X + 0.7f * W,
                                             Y + washDepth,
                                             true));
    g.fillRoundedRectangle (body, bodyCorner);
    if (glow)
    {
        const auto colour = palette.colour (P::accent1);
        // Both points hang from the right edge by fixed offsets, so the radius stays at about 528
        // pixels whatever the drawer's size.
        g.setGradientFill (juce::ColourGradient (colour.withAlpha (0.08f),
                                                 X + W - 105.0f,
                                                 Y + 215.0f,
                                                 colour.withAlpha (0.0f),
                                                 X + W - 585.0f,
                                                 Y + 435.0f,
                                                 true));
        g.fillRoundedRectangle (body, bodyCorner);
    }
    // Drawn after the washes so that they do not tint the outline.
    g.setColour (palette.colour (P::outlineAccent).withAlpha (0.82f));
    g.drawRoundedRectangle (body, bodyCorner, 1.0f);
    g.setColour (palette.colour (P::accent).withAlpha (0.42f));
    g.drawLine (X + 16.0f, Y + 1.0f, X + W - 16.0f, Y + 1.0f, 1.0f);
}
