#include "processor/ParameterIndexMap.h"

#include "processor/LayoutIdTable.h"

#include <cstring>

size_t ParameterIndexMap::IdHash::operator() (const juce::String& id) const noexcept
{
    constexpr uint64_t offsetBasis = 14695981039346656037ull;
    constexpr uint64_t prime = 1099511628211ull;

    uint64_t hash = offsetBasis;
    for (auto* byte = id.toRawUTF8(); *byte != 0; ++byte)
    {
        hash ^= static_cast<uint8_t> (*byte);
        hash *= prime;
    }
    return static_cast<size_t> (hash);
}

bool ParameterIndexMap::IdEqual::operator() (const juce::String& a, const juce::String& b) const noexcept
{
    return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
}

void ParameterIndexMap::build (const juce::Array<juce::AudioProcessorParameter*>& processorParameters)
{
    parameters.clearQuick();
    indexById.clear();
    idTable.reset();
    parameters.ensureStorageAllocated (processorParameters.size());
    indexById.reserve (static_cast<size_t> (processorParameters.size()));

    for (auto* parameter : processorParameters)
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            indexById.insert_or_assign (ranged->getParameterID(), parameters.size());
            parameters.add (ranged);
        }
    }

    for (auto& slot : controllerMappings)
        slot.store (0);
}

int ParameterIndexMap::find (const juce::String& id) const
{
    const auto found = indexById.find (id);
    return found != indexById.end() ? found->second : -1;
}

void ParameterIndexMap::makeIdTable()
{
    if (idTable == nullptr)
        idTable = std::make_shared<const velmor::LayoutIdTable> (parameters);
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
