#include "processor/ParameterIndexMap.h"

#include "processor/LayoutIdTable.h"

#include <array>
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
    // other threads may walk it at the same time: the ids are cut into equal
    // runs, helpers take all but the last and this thread the last, and each
    // writes its own entries only. A helper that cannot be started leaves its
    // run to this thread.
    constexpr size_t fewEnoughForOneThread = 512;
    constexpr size_t runs = 4;
    if (count < fewEnoughForOneThread)
    {
        lookUp (0, count);
        return;
    }

    std::array<std::thread, runs - 1> helpers;
    const auto runStart = [count] (size_t run) { return count * run / runs; };
    for (size_t run = 0; run + 1 < runs; ++run)
    {
        try
        {
            helpers[run] = std::thread (lookUp, runStart (run), runStart (run + 1));
        }
        catch (const std::system_error&)
        {
        }
    }

    for (size_t run = 0; run + 1 < runs; ++run)
        if (!helpers[run].joinable())
            lookUp (runStart (run), runStart (run + 1));
    lookUp (runStart (runs - 1), count);

    for (auto& helper : helpers)
        if (helper.joinable())
            helper.join();
}

std::atomic<float>* ParameterIndexMap::findRawValue (const juce::String& id) const
{
    const int index = find (id);
    return juce::isPositiveAndBelow (index, static_cast<int> (rawValues.size()))
               ? rawValues[static_cast<size_t> (index)]
               : nullptr;
}
