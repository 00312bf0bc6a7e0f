#pragma once

#include "parameters/ParameterLayoutBuilder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace velmor
{

/** Builds every automatable parameter of the instrument in its fixed order.
    Deterministic: each call gives the same ids, names, ranges, defaults and
    choices. Message thread; called once per processor. */
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

/** One family of the catalogue and the layout positions it occupies. */
struct ParameterFamilyBounds
{
    const char* name;
    int begin;
    int end;
};

/** The catalogue's families in layout order, with their positions. */
std::vector<ParameterFamilyBounds> parameterFamilyBounds();

} // namespace velmor
