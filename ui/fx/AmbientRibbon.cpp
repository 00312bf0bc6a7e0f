/*
 * Paints an animated backdrop of translucent ribbons, followed by a glow and small sparks, and
 * derives the pair of colours such a picture can use. No state is kept between calls: movement
 * comes from the record's time, so equal arguments give an equal picture. The record's energy and
 * its latest transient set the brightness. Layers are painted back to front, and low energy or a
 * low visual level ends the drawing early, after the ribbons or after the glow.
 */
#include "ui/fx/AmbientRibbon.h"

#include "ui/fx/FxPerformancePanel.h"
#include "ui/fx/GlowDot.h"
#include "ui/shell/lookandfeel/ThemePalette.h"

#include <cmath>

namespace velmor::ui
{
namespace
{
// This counts segments, so each ribbon edge has 49 points and the arrays below need one extra
// element.
constexpr int ribbonSamples = 48;
constexpr int ribbonLayers = 5;
constexpr int sparkCount = 12;

// Wraps by floor and not by truncation, so a negative input also lands in the range from 0 up:
// -0.25 gives 0.75.
float fraction (float x) noexcept
{
    return x - std::floor (x);
}
} // namespace

juce::Colour fxPicturePrimary (juce::Colour accent)
{
    return accent.withMultipliedSaturation (1.18f).interpolatedWith (juce::Colours::white, 0.08f);
}

juce::Colour fxPictureSecondary (juce::Colour primary, juce::Colour secondAccent)
{
    const float hue = primary.getHue();
    return primary.withRotatedHue (hue > 0.44f && hue < 0.72f ? 0.2f : 0.12f).interpolatedWith (secondAccent, 0.22f);
}

// Focus is a position across the width, 0 at the left and 1 at the right, where the ribbons are
// thickest and near which they are brightest. Thickness widens the ribbons and the glow and lets
// the sparks swing further.
void drawAmbientRibbon (juce::Graphics& g,
                        juce::Rectangle<float> r,
                        const ThemePalette& palette,
                        juce::Colour a,
                        juce::Colour b,
                        const FxLiveRecord& record,
                        float thickness,
                        float focus)
{
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;
    // Undoes the clip on each way out, including the early returns further down.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (r.getSmallestIntegerContainer());

    const float pi = juce::MathConstants<float>::pi;
    const float tau = record.timeSeconds;
    const float energy = record.energy();
    const float cy = r.getY() + r.getHeight() / 2.0f;
    // The flash fades exponentially after a transient: half a second later about 5 % of it is
    // left, as exp(-3) is roughly 0.05.
    const float kick = std::exp (-6.0f * record.sinceTransientSeconds) * record.transientFlash * std::sqrt (record.mix);

    const auto k1 = palette.colours[ThemePalette::well].interpolatedWith (a, 0.035f);
    const auto k2 = k1.interpolatedWith (b, 0.14f);
    g.setGradientFill (juce::ColourGradient (k1, r.getX(), r.getBottom(), k2, r.getRight(), r.getY(), false));
    g.fillRoundedRectangle (r, 5.0f);

    const int ribbons = record.visualLevel == 1 ? 3 : 5;
    // The constant 0.043 keeps the ribbons faintly visible when there is neither energy nor a
    // recent transient.
    const float alphaBase = 0.075f * kick + 0.043f + 0.2f * energy;
    const float wave = 0.08f + 0.11f * energy;
    std::array<float, ribbonSamples + 1> centre{}, half{};
    for (int i = 0; i < ribbons; ++i)
    {
        const float fi = (float) i;
        // Even and odd ribbons drift in opposite directions, and higher ones faster, so the
        // pattern does not slide along as one piece.
        const float drift = (0.28f + 0.065f * fi) * tau * (i % 2 == 0 ? 1.0f : -1.0f);
        const float base = (0.075f + 0.043f * fi + 0.1f * thickness + 0.075f * energy) * r.getHeight();
        for (int j = 0; j <= ribbonSamples; ++j)
        {
            const float f = (float) j / (float) ribbonSamples;
            // Zero at both ends and 1 in the middle. It calms the waves towards the edges, and its
            // square tapers the ribbon to a point there.
            const float e = std::sin (pi * f);
            centre[(size_t) j] =
                cy + r.getHeight() * (wave * e * std::sin (7.2f * f + 1.61f * fi + drift) + 0.115f * (fi - 2.0f) +
                                      0.06f * e * std::sin (15.0f * f - 0.7f * fi - 0.75f * drift));
            // Distance from the focus thins the ribbon along a bell curve: the factor is 1 at the
            // focus, about 0.38 at off = 1, and never below 0.28.
            const float off = (f - focus) * (0.95f + 0.24f * fi);
            half[(size_t) j] = base * e * e * (0.28f + 0.72f / (1.0f + 6.0f * off * off));
        }
        const auto colour = i % 2 == 0 ? a : b;
        // The limits keep the bright stop clear of the gradient's transparent ends at 0 and 1.
        const float stop = juce::jlimit (0.14f, 0.86f, 0.15f * std::sin (1.27f * fi + drift) + focus);
        // The same ribbon is filled five times, narrowing from full width to 0.28 of it while the
        // alpha factor rises from 0.08 to 0.32. The overlap makes a bright core with soft edges.
        for (int k = 0; k < ribbonLayers; ++k)
        {
            const float n = 1.0f - 0.18f * (float) k;
            juce::Path outline;
            outline.startNewSubPath (r.getX(), centre[0]);
            for (int j = 1; j <= ribbonSamples; ++j)
                outline.lineTo (r.getX() + r.getWidth() * (float) j / (float) ribbonSamples,
                                centre[(size_t) j] - half[(size_t) j] * n);
            // The lower edge is traced backwards, so that the path closes into one band without
            // crossing itself.
            for (int j = ribbonSamples; j >= 0; --j)
                outline.lineTo (r.getX() + r.getWidth() * (float) j / (float) ribbonSamples,
                                centre[(size_t) j] + half[(size_t) j] * n);
            outline.closeSubPath();
            const auto layer = colour.withAlpha ((0.08f + 0.06f * (float) k) * alphaBase);
            juce::ColourGradient fade (
                layer.withAlpha (0.0f), r.getX(), cy, layer.withAlpha (0.0f), r.getRight(), cy, false);
            fade.addColour (stop, layer);
            g.setGradientFill (fade);
            g.fillPath (outline);
        }
    }

    // Near silence the picture ends with the ribbons, even if a transient flash is still fading.
    if (energy <= 0.012f)
        return;
    const float glowX = r.getX() + r.getWidth() * juce::jlimit (0.18f, 0.82f, 0.16f * std::sin (0.73f * tau) + focus);
    drawGlowDot (g, { glowX, cy }, (0.52f + 0.33f * thickness) * r.getHeight(), a, 0.42f * kick + 0.24f * energy);
    if (record.visualLevel <= 1)
        return;
    for (int j = 0; j < sparkCount; ++j)
    {
        const float fj = (float) j;
        // Steps of 0.618034 scatter the sparks without visible regularity: at time 0 the first
        // three start at 0, 0.618 and 0.236. Three speeds keep them from moving in formation, the
        // slowest taking about 71 seconds to cross.
        const float p = fraction ((0.014f + 0.003f * (float) (j % 3)) * tau + 0.618034f * fj);
        const float u = 0.07f + 0.86f * p;
        const float rise = 0.5f + 0.5f * std::sin (2.4f * fj + 1.9f * tau);
        // Squaring keeps a spark dim for longer and makes its peaks brief. The value drives both
        // the size, 0.65 to 1.6 pixels, and the alpha.
        const float s = rise * rise;
        const float q = 0.65f + 0.95f * s;
        const float v = 0.5f + std::sin (2.1f * fj + 10.8f * u + 0.51f * tau) * (0.1f + 0.22f * thickness);
        g.setColour ((j % 2 == 0 ? a : b).withAlpha (juce::jlimit (0.0f, 1.0f, 0.64f * s * energy)));
        g.fillEllipse (r.getX() + r.getWidth() * u - q / 2.0f, r.getY() + r.getHeight() * v - q / 2.0f, q, q);
    }
}
} // namespace velmor::ui
