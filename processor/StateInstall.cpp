#include "processor/StateInstall.h"

#include "processor/StateMigration.h"
#include "processor/StateTreeNames.h"

#include <limits>
#include <vector>

namespace velmor::state
{

namespace
{

/** The layout position of a PARAM child, or -1 for any other child. A walk
    over the children in order passes `expected`, moved on past each position
    found (see findInLayoutOrder). */
int layoutIndexOf (const juce::ValueTree& child, const ParameterIndexMap& layout, int& expected)
{
    if (!child.hasType (kParamType))
        return -1;

    const auto* id = child.getPropertyPointer (kIdProperty);
    const int index = id != nullptr && id->isString() ? findInLayoutOrder (layout, id->toString(), expected) : -1;
    if (index >= 0)
        expected = index + 1;
    return index;
}

/** The live tree's child of every layout parameter, and its other children. */
struct LiveChildren
{
    std::vector<juce::ValueTree> byIndex;
    std::vector<juce::ValueTree> others;
    bool complete = false;
};

LiveChildren sortLiveChildren (const juce::ValueTree& live, const ParameterIndexMap& layout)
{
    LiveChildren sorted;
    sorted.byIndex.resize (static_cast<size_t> (layout.parameters.size()));
    size_t found = 0;
    int expected = 0;

    for (const auto& child : live)
    {
        const int index = layoutIndexOf (child, layout, expected);

        if (index < 0)
        {
            sorted.others.push_back (child);
            continue;
        }

        // A parameter with two children is not a tree this can update in place.
        auto& slot = sorted.byIndex[static_cast<size_t> (index)];
        if (slot.isValid())
            return sorted;

        slot = child;
        ++found;
    }

    sorted.complete = found == sorted.byIndex.size();
    return sorted;
}

float currentPlainValue (const ParameterIndexMap& layout, int index)
{
    const auto position = static_cast<size_t> (index);
    if (position < layout.rawValues.size() && layout.rawValues[position] != nullptr)
        return layout.rawValues[position]->load();

    const auto* parameter = layout.parameters[index];
    return parameter->convertFrom0to1 (parameter->getValue());
}

/** Gives one parameter its loaded value. The live child's value is what the
    parameter tree listens to: writing it makes the tree set the parameter
    (and tell the host), as installing a whole new tree would. */
void applyLoadedValue (const juce::var* loadedValue,
                       juce::ValueTree& liveChild,
                       const ParameterIndexMap& layout,
                       int index)
{
    auto* parameter = layout.parameters[index];

    // A child without a value gives its parameter the default, as a replacement does.
    const float loaded = loadedValue != nullptr ? static_cast<float> (*loadedValue) : defaultPlainValue (*parameter);

    const auto* liveValue = liveChild.getPropertyPointer (kValueProperty);
    const bool treeHolds = liveValue != nullptr && static_cast<float> (*liveValue) == loaded;

    if (!treeHolds)
        liveChild.setProperty (kValueProperty, loaded, nullptr);
    else if (currentPlainValue (layout, index) != loaded)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (loaded));
}

} // namespace

bool installStateInPlace (juce::ValueTree& live,
                          juce::ValueTree& incoming,
                          const ParameterIndexMap& layout,
                          const ChildPositions& positions)
{
    return installStateInPlace (live, incoming, {}, layout, positions);
}

bool installStateInPlace (juce::ValueTree& live,
                          juce::ValueTree& incoming,
                          const ParameterValueRecords& records,
                          const ParameterIndexMap& layout,
                          const ChildPositions& positions)
{
    auto liveChildren = sortLiveChildren (live, layout);
    if (!liveChildren.complete)
        return false;

    live.copyPropertiesFrom (incoming, nullptr);

    for (auto& other : liveChildren.others)
        live.removeChild (other, nullptr);

    // Values are given in block order: where a parameter appears twice, the
    // later value stays, whichever form each appearance was read in.
    size_t nextRecord = 0;
    const auto applyRecordsUpTo = [&] (int childIndex)
    {
        for (; nextRecord < records.size() && records[nextRecord].childrenBefore <= childIndex; ++nextRecord)
        {
            const auto& record = records[nextRecord];
            const juce::var value (record.value);
            applyLoadedValue (
                &value, liveChildren.byIndex[static_cast<size_t> (record.position)], layout, record.position);
        }
    };

    std::vector<juce::ValueTree> moved;
    int childIndex = -1;

    for (const auto& child : incoming)
    {
        ++childIndex;
        applyRecordsUpTo (childIndex);

        const auto* id = child.getPropertyPointer (kIdProperty);
        const bool isParameter = child.hasType (kParamType) && id != nullptr && id->isString();

        if (const int index = isParameter ? positions.of (childIndex) : -1; index >= 0)
            applyLoadedValue (child.getPropertyPointer (kValueProperty),
                              liveChildren.byIndex[static_cast<size_t> (index)],
                              layout,
                              index);
        else
            moved.push_back (child);
    }

    applyRecordsUpTo (std::numeric_limits<int>::max());

    for (auto& child : moved)
    {
        incoming.removeChild (child, nullptr);
        live.appendChild (child, nullptr);
    }

    return true;
}

bool installStateInPlace (juce::ValueTree& live, juce::ValueTree& incoming, const ParameterIndexMap& layout)
{
    return installStateInPlace (live, incoming, layout, ChildPositions (incoming, layout));
}

} // namespace velmor::state
