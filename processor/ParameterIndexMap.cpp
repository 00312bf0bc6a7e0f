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
