#pragma once

#include "ui/shell/visuals/ParameterReader.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The geometry of the small module pictures (unison spread, step sequence,
    macro levels), as pure rules of the parameters and the plot area. */
namespace velmor::ui::smallpictures
{
static constexpr int maximumUnisonVoices = 8;
static constexpr int numSteps = 32;
static constexpr int numMacros = 8;

struct UnisonVoice
{
    juce::Point<float> centre;
    float blend = 0.5f; ///< accent towards accent1, (m + 1) / 2
    float haloRadiusX = 4.0f, haloRadiusY = 4.0f;
};

/** The voices of the unison picture in a plot (x, y, w, h): one voice sits at the
    centre; the curve bends the spacing by the exponent 1 + curve / 50. */
std::vector<UnisonVoice> unisonVoices (const ParameterReader& value, juce::Rectangle<float> plot);

struct StepBar
{
    juce::Rectangle<float> bar;
    juce::Point<float> pitchDot;
    bool inSequence = true;
    float blend = 0.0f; ///< towards accent1, i / 31
};

/** The 32 steps' bars and pitch dots in an area; steps beyond the length are muted, not hidden. */
std::vector<StepBar> stepBars (const ParameterReader& value, juce::Rectangle<float> area);

struct MacroRow
{
    juce::Rectangle<float> name, track, level;
};

/** The eight rows below a title of height th: name, track and level bar (at least 2 wide). */
std::vector<MacroRow> macroRows (const ParameterReader& value, juce::Rectangle<float> area, float titleHeight);

/** The palette slot of a macro colour index: accent, accent1, accent2, accent4..7, text (index clamped to 0..7). */
int macroColourSlot (int colourIndex);
} // namespace velmor::ui::smallpictures
