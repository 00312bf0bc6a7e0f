#include "processor/ParameterIndexMap.h"

void ParameterIndexMap::build (const juce::Array<juce::AudioProcessorParameter*>& processorParameters)
{
    parameters.clearQuick();
    indexById.clear();
    parameters.ensureStorageAllocated (processorParameters.size());

    for (auto* parameter : processorParameters)
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            indexById.set (ranged->getParameterID(), parameters.size());
            parameters.add (ranged);
        }
    }

    for (auto& slot : controllerMappings)
        slot.store (0);
}

int ParameterIndexMap::find (const juce::String& id) const
{
    return indexById.contains (id) ? indexById[id] : -1;
}

void ParameterIndexMap::bindRawValues (juce::AudioProcessorValueTreeState& tree)
{
    rawValues.clear();
    rawValues.reserve (static_cast<size_t> (parameters.size()));

    for (auto* parameter : parameters)
        rawValues.push_back (tree.getRawParameterValue (parameter->getParameterID()));
}

std::atomic<float>* ParameterIndexMap::findRawValue (const juce::String& id) const
{
    const int index = find (id);
    return juce::isPositiveAndBelow (index, static_cast<int> (rawValues.size()))
               ? rawValues[static_cast<size_t> (index)]
               : nullptr;
}
