#pragma once

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_graphics/juce_graphics.h>

namespace velmor::ui
{
/** What drawWaveLayers draws. */
enum class WaveLayerMode
{
    layersAndFront = 0,
    layersOnly = 1, ///< bands and strokes, no front line
    frontOnly = 2   ///< one front line per family
};

/** The animated figure of the header's display and the preset artwork: three
    families of wavy lines, each a stack of layers receding in depth, with faint
    bands between neighbouring layers, glow strokes and a bright front line.
    A pure function of its arguments (the caller animates it by passing a growing
    time); it allocates only its paths. Orientation 1 runs the lines bottom to
    top, anything else left to right; density 1 draws 10 layers of 40 segments,
    2 draws 20 and above 2 draws 28, each of 64 segments; a mode outside 1..2
    draws layers and front lines; the level (0..1, clamped) raises the
    amplitude. An empty area draws nothing. Message thread. */
void drawWaveLayers (juce::Graphics& g,
                     juce::Rectangle<float> area,
                     double timeSeconds,
                     const ThemePalette& palette,
                     int orientation,
                     int density,
                     int mode,
                     float level);
} // namespace velmor::ui
