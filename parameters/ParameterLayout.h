#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor
{

/** Builds every automatable parameter of the instrument in its fixed order.
    Deterministic: each call gives the same ids, names, ranges, defaults and
    choices. Message thread; called once per processor. */
juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout();

} // namespace velmor
