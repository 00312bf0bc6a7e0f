#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace velmor
{
/** The number of glyphs of the product word. */
constexpr int productWordmarkGlyphs = 7;

/** The product word drawn as seven stroked glyphs into a rectangle: each glyph
    0.88 of a cell of width / 7.1, as high as the rectangle, under a faint wide
    glow. Glyphs 0..5 take the glyph colour, the last one its own colour or,
    when given, a gradient. Shared by the editor's logo and the stand-alone
    program's start-up window. Message thread (or any thread with its own context). */
void drawProductWordmark (juce::Graphics& g,
                          juce::Rectangle<float> area,
                          juce::Colour glyphColour,
                          juce::Colour lastGlyphColour,
                          const std::optional<juce::ColourGradient>& lastGlyphGradient = std::nullopt);

/** Where glyph i of the wordmark sits in a rectangle. Pure. */
juce::Rectangle<float> productWordmarkGlyphBox (juce::Rectangle<float> area, int glyph);
} // namespace velmor
