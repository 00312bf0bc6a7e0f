#pragma once

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_graphics/juce_graphics.h>

class VelmoraModuleVisual;

/** The pictures of the module visuals: thin drawing over the pure rules of
    each kind. Each takes the visual (for its parameters and the processor),
    the palette and the area to draw in. Message thread. */
namespace velmor::ui::visuals
{
void drawPlotGrid (juce::Graphics& g, const ThemePalette& palette, juce::Rectangle<float> area);

void drawVectorMotion (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawVoiceSignalFlow (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawFxChainFlow (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawLfoWave (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawLfoWaveCompact (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawPhaseShape (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawUnisonSpread (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawStepSequence (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawMacroCards (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);
void drawMacroLevels (juce::Graphics& g, const VelmoraModuleVisual& visual, const ThemePalette& palette, juce::Rectangle<float> area);

/** A one-line translated text at a font height and style, fitted down to 0.72 of its width. */
void drawFitted (juce::Graphics& g,
                 const juce::String& text,
                 juce::Rectangle<float> area,
                 juce::Colour colour,
                 float height,
                 bool bold,
                 juce::Justification justification);

/** The three source colours by oscillator A..D: accent, accent4, accent1, accent2. */
juce::Colour oscillatorColour (const ThemePalette& palette, int oscillator);
} // namespace velmor::ui::visuals
