/*
 * Draws the wordmark as stroked line shapes, with no font involved. Each glyph is stored as
 * polylines in a unit cell, scaled into its own box by glyphPath, then stroked twice, a wide faint
 * glow under a sharp line. The boxes come from productWordmarkGlyphBox, which other code can call
 * to find the same positions. The last glyph alone may take its own colour or a gradient.
 */
#include "ui/shell/drawing/ProductWordmark.h"

#include <array>
#include <initializer_list>
#include <vector>

namespace velmor
{
namespace
{
// An area 710 wide has cells of 100 and glyphs 88 wide, so the last glyph's box ends at 688.
constexpr float cellsAcross = 7.1f; // seven cells and a little air at the end
constexpr float glyphWidthShare = 0.88f;
constexpr float glowWidth = 5.5f, glowOpacity = 0.075f;
constexpr float strokeWidth = 2.6f;

using Polyline = std::vector<juce::Point<float>>;
using Glyph = std::vector<Polyline>;

/** The glyph shapes in a unit cell (0..1 each way, y down): open polylines. */
const std::array<Glyph, productWordmarkGlyphs>& glyphs()
{
    // The table is built once, on first use, and then shared, so painting does not allocate these
    // vectors again. Its order is the drawing order from left to right, and the final entry is the
    // one coloured separately.
    static const std::array<Glyph, productWordmarkGlyphs> shapes{ {
        // V
        { { { 0.05f, 0.05f }, { 0.5f, 0.95f }, { 0.95f, 0.05f } } },
        // E
        { { { 0.9f, 0.05f }, { 0.1f, 0.05f }, { 0.1f, 0.95f }, { 0.9f, 0.95f } }, { { 0.1f, 0.5f }, { 0.75f, 0.5f } } },
        // L
        { { { 0.12f, 0.05f }, { 0.12f, 0.95f }, { 0.9f, 0.95f } } },
        // M
        { { { 0.06f, 0.95f }, { 0.06f, 0.05f }, { 0.5f, 0.62f }, { 0.94f, 0.05f }, { 0.94f, 0.95f } } },
        // O
        { { { 0.5f, 0.05f },
            { 0.82f, 0.14f },
            { 0.95f, 0.5f },
            { 0.82f, 0.86f },
            { 0.5f, 0.95f },
            { 0.18f, 0.86f },
            { 0.05f, 0.5f },
            { 0.18f, 0.14f },
            { 0.5f, 0.05f } } },
        // R
        { { { 0.1f, 0.95f },
            { 0.1f, 0.05f },
            { 0.68f, 0.05f },
            { 0.88f, 0.18f },
            { 0.88f, 0.37f },
            { 0.68f, 0.5f },
            { 0.1f, 0.5f } },
          { { 0.5f, 0.5f }, { 0.9f, 0.95f } } },
        // A
        { { { 0.05f, 0.95f }, { 0.5f, 0.05f }, { 0.95f, 0.95f } }, { { 0.24f, 0.6f }, { 0.76f, 0.6f } } },
    } };
    return shapes;
}

// Each polyline starts a new subpath, which lifts the pen between strokes; otherwise the middle
// bar of the E would be joined to its outline. Shapes are never closed here, so the O repeats its
// first point. Width and height scale separately, so glyphs stretch with the box.
juce::Path glyphPath (const Glyph& glyph, juce::Rectangle<float> box)
{
    juce::Path path;
    for (const auto& line : glyph)
        for (size_t k = 0; k < line.size(); ++k)
        {
            const juce::Point<float> p (box.getX() + line[k].x * box.getWidth(),
                                        box.getY() + line[k].y * box.getHeight());
            if (k == 0)
                path.startNewSubPath (p);
            else
                path.lineTo (p);
        }
    return path;
}
} // namespace

juce::Rectangle<float> productWordmarkGlyphBox (juce::Rectangle<float> area, int glyph)
{
    const auto cell = area.getWidth() / cellsAcross;
    return { area.getX() + (float) glyph * cell, area.getY(), glyphWidthShare * cell, area.getHeight() };
}

void drawProductWordmark (juce::Graphics& g,
                          juce::Rectangle<float> area,
                          juce::Colour glyphColour,
                          juce::Colour lastGlyphColour,
                          const std::optional<juce::ColourGradient>& lastGlyphGradient)
{
    // Both widths are fixed and do not scale with the area, so a small wordmark looks heavier.
    const juce::PathStrokeType glow (glowWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const juce::PathStrokeType main (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    for (int i = 0; i < productWordmarkGlyphs; ++i)
    {
        const auto path = glyphPath (glyphs()[(size_t) i], productWordmarkGlyphBox (area, i));
        const bool last = i == productWordmarkGlyphs - 1;
        const auto colour = last ? lastGlyphColour : glyphColour;
        // A gradient, when given, takes the place of lastGlyphColour completely.
        if (last && lastGlyphGradient.has_value())
        {
            // The opacity change works in place, so it is made on a copy and the sharp stroke
            // still gets the full gradient.
            auto faint = *lastGlyphGradient;
            faint.multiplyOpacity (glowOpacity);
            g.setGradientFill (faint);
            g.strokePath (path, glow);
            g.setGradientFill (*lastGlyphGradient);
            g.strokePath (path, main);
            continue;
        }
        // Multiplying keeps the glow in proportion to a translucent colour: an alpha of 0.5 gives
        // 0.0375.
        g.setColour (colour.withMultipliedAlpha (glowOpacity));
        g.strokePath (path, glow);
        g.setColour (colour);
        g.strokePath (path, main);
    }
}
} // namespace velmor
