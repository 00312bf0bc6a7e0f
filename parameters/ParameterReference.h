#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace velmor
{

/** One parameter as the preset files, compare snapshots and the dashboard list it. */
struct ParameterReferenceEntry
{
    juce::String id;
    juce::String name;
    juce::String group;
    juce::String label;
    juce::String description;
    float defaultValue = 0.0f;
    int numSteps = 0;
    bool discrete = false;
};

using ParameterReference = std::vector<ParameterReferenceEntry>;

/** Replaces the list with every parameter of the processor that has an id,
    sorted stably by group title and then by name (natural order, ignoring
    case). The order is the order of entries in written preset files.
    Message thread. */
void buildParameterReference (const juce::AudioProcessor& processor, ParameterReference& reference);

/** The group title under which a parameter is listed. */
juce::String parameterGroupTitle (const juce::String& id);

/** A one-line description of a parameter. */
juce::String describeParameter (const juce::String& id, const juce::String& name);

} // namespace velmor
