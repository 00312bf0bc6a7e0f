#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace velmor::ui
{
/** The two parameters that hold the vector base position (x, y) as the engine
    resolves them: a factory scene map's X / Y, else "vectorX" / "vectorY"
    without own scene positions, else the positions of the active scene bank
    (3 with the custom scene on). Message thread. */
std::pair<juce::String, juce::String> vectorPositionParameterIds (juce::AudioProcessorValueTreeState& parameters);

/** The XY field of a pad of the given size (a zero-height field below 121
    units of height). Pure. */
juce::Rectangle<float> vectorPadField (int width, int height) noexcept;

/** A pad position (0..1, y upwards) as a pixel of the field. Pure. */
juce::Point<float> vectorPadPixel (juce::Rectangle<float> field, juce::Point<float> position) noexcept;

/** The pad position (each 0..1, clamped) under a pixel of the field. Pure. */
juce::Point<float> vectorPadPosition (juce::Rectangle<float> field, juce::Point<float> pixel) noexcept;
} // namespace velmor::ui
