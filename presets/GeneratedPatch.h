#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <utility>
#include <vector>

namespace velmor
{

/** The preset generator's current variation, as the preset manager loads it. */
struct GeneratedPatch
{
    juce::String name;
    juce::String category;
    std::vector<std::pair<juce::String, float>> plainValues; // parameter id, plain value, in order
    std::array<juce::String, 4> wavetableIds;                // oscillators A..D; empty means "factory:core"
    std::array<juce::String, 16> impulseIds;                 // FX slots 1..16; empty means none
};

} // namespace velmor
