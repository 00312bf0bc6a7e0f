#include "processor/ParameterStateInstall.h"

#include "processor/KeptLatest.h"
#include "processor/StateTreeNames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace velmor
{

namespace
{

/** A parameter with its id's first sixteen bytes as two big-endian words
    (zero past the id's end), so that most comparisons of two ids are two
    comparisons of numbers. */
struct SortKey
{
    uint64_t head = 0, next = 0;
    const char* id = nullptr;
    const juce::RangedAudioParameter* parameter = nullptr;
};

uint64_t bigEndianWord (const char* bytes, size_t length) noexcept
{
    uint64_t word = 0;
    for (size_t i = 0; i < 8; ++i)
        word = (word << 8) | (i < length ? static_cast<unsigned char> (bytes[i]) : 0u);
    return word;
}

SortKey keyOf (const juce::RangedAudioParameter& parameter) noexcept
{
    const char* id = parameter.paramID.toRawUTF8();
    const size_t length = std::strlen (id);
    return { bigEndianWord (id, length), length > 8 ? bigEndianWord (id + 8, length - 8) : 0, id, &parameter };
}

/** The tree orders its parameters by id, compared character by character as
    code points. UTF-8 keeps the code points' order in its bytes, so an
    unsigned byte comparison gives the same order; two ids that agree in their
    first sixteen bytes are at least that long and go on from there. */
bool idComesBefore (const SortKey& a, const SortKey& b) noexcept
{
    if (a.head != b.head)
        return a.head < b.head;
    if (a.next != b.next)
        return a.next < b.next;
    return std::strcmp (a.id, b.id) < 0;
}

/** The order by id of the list installed last in this process, as
    positions in that list. Processors with the same layout list the same ids
    in the same order, so a later install only confirms it. */
struct IdOrderSeen
{
    std::vector<int> positions;
};

KeptLatest<IdOrderSeen>& idOrderSeen()
{
    static KeptLatest<IdOrderSeen> kept;
    return kept;
}

/** True when `order` names every key once, each one's id before the next
    one's: then it is the one order by id. */
bool isOrderById (const std::vector<int>& order, const std::vector<SortKey>& keys)
{
    if (order.size() != keys.size())
        return false;

    std::vector<bool> named (keys.size(), false);
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto position = static_cast<size_t> (order[i]);
        if (position >= keys.size() || named[position])
            return false;
        if (i > 0 && !idComesBefore (keys[static_cast<size_t> (order[i - 1])], keys[position]))
            return false;
        named[position] = true;
    }

    return true;
}

/** The keys' positions ordered by id: the order kept from the last install
    when it still holds, else sorted afresh and kept. */
std::shared_ptr<const IdOrderSeen> orderById (const std::vector<SortKey>& keys)
{
    if (auto seen = idOrderSeen().get(); seen != nullptr && isOrderById (seen->positions, keys))
        return seen;

    auto sorted = std::make_shared<IdOrderSeen>();
    sorted->positions.resize (keys.size());
    std::iota (sorted->positions.begin(), sorted->positions.end(), 0);
    std::sort (sorted->positions.begin(),
               sorted->positions.end(),
               [&keys] (int a, int b)
               { return idComesBefore (keys[static_cast<size_t> (a)], keys[static_cast<size_t> (b)]); });
    idOrderSeen().set (sorted);
    return sorted;
}

/** A parameter's PARAM child as the tree's first flush leaves it: its id,
    then its unsnapped default in plain units, a float held as a double.

    Attaching gives each parameter its default snapped to the range; where
    that differs from the unsnapped default the tree holds after
    construction, the attach moves the parameter and the flush writes the
    value it then took, so such a child is left without a value. */
juce::ValueTree makeParameterChild (const juce::RangedAudioParameter& parameter)
{
    juce::ValueTree child (state::kParamType);
    child.setProperty (state::kIdProperty, parameter.paramID, nullptr);

    const float normalisedDefault = parameter.getDefaultValue();
    const float unsnapped = parameter.getNormalisableRange().convertFrom0to1 (normalisedDefault);
    if (parameter.convertFrom0to1 (normalisedDefault) == unsnapped)
        child.setProperty (state::kValueProperty, static_cast<double> (unsnapped), nullptr);

    return child;
}

} // namespace

int installParameterState (juce::AudioProcessorValueTreeState& parameterTree,
                           const juce::Identifier& stateType,
                           std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters)
{
    jassert (!parameterTree.state.isValid());

    std::vector<SortKey> taken;
    taken.reserve (parameters.size());

    for (auto& parameter : parameters)
        if (const auto* added = parameterTree.createAndAddParameter (std::move (parameter)))
            taken.push_back (keyOf (*added));

    juce::ValueTree state (stateType);
    for (const int position : orderById (taken)->positions)
        state.appendChild (makeParameterChild (*taken[static_cast<size_t> (position)].parameter), nullptr);

    parameterTree.state = state;
    return static_cast<int> (taken.size());
}

} // namespace velmor
