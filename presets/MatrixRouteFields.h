#pragma once

#include <juce_core/juce_core.h>

namespace velmor
{

/** "mod" + route 1..64 + field: the parameter id of a matrix route's field. */
inline juce::String modRouteParameterId (int route, const char* field)
{
    return "mod" + juce::String (route) + field;
}

/** The source selectors of the newer route encodings; any of them set means
    the route does not use the old-style source code. */
inline constexpr const char* kNewRouteSourceFields[] = {
    "SourceV6", "SourceV47", "SourceNoteEventV151", "SourceLorenzZV167"
};

/** The level parameter of source 0..3. */
inline juce::String sourceGainParameterId (int source)
{
    return source == 0 ? juce::String ("oscillatorGain") : "osc" + juce::String (source + 1) + "Gain";
}

} // namespace velmor
