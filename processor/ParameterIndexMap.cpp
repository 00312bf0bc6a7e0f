#include "processor/ParameterIndexMap.h"

#include "processor/KeptLatest.h"
#include "processor/LayoutIdTable.h"

#include <array>
#include <cstring>
#include <system_error>
#include <thread>
#include <typeinfo>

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

namespace
{

/** The parameter list that the last build of the process bound, and its map:
    per position the parameter's class and, for a ranged one, its id. */
struct KeptIdIndex
{
    std::vector<const std::type_info*> classes;
    std::vector<juce::String> ids; ///< empty for a parameter that is not ranged
    std::shared_ptr<const ParameterIndexMap::IdIndex> index;
};

velmor::KeptLatest<KeptIdIndex>& keptIdIndex()
{
    static velmor::KeptLatest<KeptIdIndex> kept;
    return kept;
}

/** True when the list shows, position by position, the kept list's classes
    and ids. Then every position the kept list found ranged holds a
    parameter of the same class, so it is ranged as well. */
bool showsKeptList (const juce::Array<juce::AudioProcessorParameter*>& list, const KeptIdIndex& kept)
{
    if (static_cast<size_t> (list.size()) != kept.classes.size())
        return false;

    for (int i = 0; i < list.size(); ++i)
    {
        const auto position = static_cast<size_t> (i);
        auto* parameter = list.getUnchecked (i);
        if (parameter == nullptr || typeid (*parameter) != *kept.classes[position])
            return false;

        const auto& id = kept.ids[position];
        if (id.isNotEmpty() && std::strcmp (static_cast<juce::RangedAudioParameter*> (parameter)->paramID.toRawUTF8(),
                                            id.toRawUTF8()) != 0)
            return false;
    }
    return true;
}

} // namespace

void ParameterIndexMap::build (const juce::Array<juce::AudioProcessorParameter*>& processorParameters)
{
    parameters.clearQuick();
    idTable.reset();
    parameters.ensureStorageAllocated (processorParameters.size());

    for (auto& slot : controllerMappings)
        slot.store (0);

    const auto kept = keptIdIndex().get();

    // A list seen before: its ranged parameters are the positions whose kept
    // id is set (a list with a ranged parameter of an empty id is never
    // kept), and the map is the kept one.
    if (kept != nullptr && showsKeptList (processorParameters, *kept))
    {
        for (int i = 0; i < processorParameters.size(); ++i)
            if (kept->ids[static_cast<size_t> (i)].isNotEmpty())
                parameters.add (static_cast<juce::RangedAudioParameter*> (processorParameters.getUnchecked (i)));
        indexById = kept->index;
        return;
    }

    auto index = std::make_shared<IdIndex>();
    index->reserve (static_cast<size_t> (processorParameters.size()));
    auto seen = std::make_shared<KeptIdIndex>();
    seen->classes.reserve (static_cast<size_t> (processorParameters.size()));
    seen->ids.resize (static_cast<size_t> (processorParameters.size()));
    bool keepable = true;

    for (int i = 0; i < processorParameters.size(); ++i)
    {
        auto* parameter = processorParameters.getUnchecked (i);
        if (parameter == nullptr)
        {
            keepable = false;
            continue;
        }

        seen->classes.push_back (&typeid (*parameter));
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            index->insert_or_assign (ranged->paramID, parameters.size());
            parameters.add (ranged);
            seen->ids[static_cast<size_t> (i)] = ranged->paramID;
            keepable = keepable && ranged->paramID.isNotEmpty();
        }
    }

    indexById = index;
    if (!keepable)
        return;

    seen->index = std::move (index);
    keptIdIndex().set (std::move (seen));
}

int ParameterIndexMap::find (const juce::String& id) const
{
    if (indexById == nullptr)
        return -1;
    const auto found = indexById->find (id);
    return found != indexById->end() ? found->second : -1;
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
