#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What a matrix route's parameters say, read the way the engine reads them:
    a route's source (or its via) and its synth and FX destinations live in
    several fields that later layout versions added, and the newest field that
    holds a value wins. Plain (denormalised) values; a missing parameter is
    absent, a value that is not a number is never taken. Message thread. */
namespace velmor::ui
{
/** The source id 0..48 of route prefix ("mod1" .. "mod64"); via reads the "Via" group. */
int readRouteSource (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix, bool via);
/** The synth destination 0..2026. */
int readRouteSynthDestination (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
/** The FX destination 0..496. */
int readRouteFxDestination (juce::AudioProcessorValueTreeState& tree, const juce::String& prefix);
} // namespace velmor::ui
