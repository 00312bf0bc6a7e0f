#include "processor/ParameterIndexMap.h"

#include "processor/LayoutIdTable.h"

#include <cstring>
#include <system_error>
#include <thread>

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
    const auto count = static_cast<size_t> (parameters.size());
    rawValues.assign (count, nullptr);

    const auto lookUp = [this, &tree] (size_t begin, size_t end) noexcept
    {
        for (size_t i = begin; i < end; ++i)
            rawValues[i] = tree.getRawParameterValue (parameters.getUnchecked (static_cast<int> (i))->getParameterID());
    };

    // Each lookup walks the tree's ordered map of some 24,000 ids, comparing
    // text at every level. Nothing adds to that map once the tree is built, so
    // a second thread may walk it at the same time: it takes the first half of
    // the ids, this thread the second, and each writes its own entries only.
    constexpr size_t fewEnoughForOneThread = 512;
    const size_t half = count / 2;
    std::thread helper;
    if (count >= fewEnoughForOneThread)
    {
        try
        {
            helper = std::thread (lookUp, size_t{ 0 }, half);
        }
        catch (const std::system_error&)
        {
        }
    }

    if (helper.joinable())
    {
        lookUp (half, count);
        helper.join();
    }
    else
    {
        lookUp (0, count);
    }
}

std::atomic<float>* ParameterIndexMap::findRawValue (const juce::String& id) const
{
    const int index = find (id);
    return juce::isPositiveAndBelow (index, static_cast<int> (rawValues.size()))
               ? rawValues[static_cast<size_t> (index)]
               : nullptr;
}
