#include "processor/StateInstall.h"

#include "processor/ParameterTreeAccess.h"
#include "processor/StateMigration.h"
#include "processor/StateTreeNames.h"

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
    (and tell the host), as installing a whole new tree would.

    Given the tree's own listener, the child is written without it, and the
    parameter is set here instead, as that listener would set it
    (AudioProcessorValueTreeState::setNewState in JUCE 7.0: the parameter takes
    the child's value unless its live value already is that). The listener
    would first look the parameter up by id in its string-ordered map, which
    made a load that changes every parameter half again as slow. The live
    child is the parameter's own tree already (the parameter tree linked it
    when the child came in), so nothing else of the listener's work is left
    out. Without the parameter's live value the listener is told as before. */
void applyLoadedValue (const juce::ValueTree& loadedChild,
                       juce::ValueTree& liveChild,
                       const ParameterIndexMap& layout,
                       int index,
                       juce::ValueTree::Listener* treeListener)
{
    auto* parameter = layout.parameters[index];

    // A child without a value gives its parameter the default, as a replacement does.
    const auto* loadedValue = loadedChild.getPropertyPointer (kValueProperty);
    const float loaded = loadedValue != nullptr ? static_cast<float> (*loadedValue) : defaultPlainValue (*parameter);

    const auto* liveValue = liveChild.getPropertyPointer (kValueProperty);
    const bool treeHolds = liveValue != nullptr && static_cast<float> (*liveValue) == loaded;

    const auto position = static_cast<size_t> (index);
    auto* rawValue = position < layout.rawValues.size() ? layout.rawValues[position] : nullptr;

    if (treeHolds)
    {
        if (currentPlainValue (layout, index) != loaded)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (loaded));
    }
    else if (treeListener != nullptr && rawValue != nullptr)
    {
        liveChild.setPropertyExcludingListener (treeListener, kValueProperty, loaded, nullptr);
        if (rawValue->load() != loaded)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (loaded));
    }
    else
    {
        liveChild.setProperty (kValueProperty, loaded, nullptr);
    }
}

bool installInPlace (juce::ValueTree& live,
                     juce::ValueTree& incoming,
                     const ParameterIndexMap& layout,
                     const ChildPositions& positions,
                     juce::ValueTree::Listener* treeListener)
{
    auto liveChildren = sortLiveChildren (live, layout);
    if (!liveChildren.complete)
        return false;

    live.copyPropertiesFrom (incoming, nullptr);

    for (auto& other : liveChildren.others)
        live.removeChild (other, nullptr);

    std::vector<juce::ValueTree> moved;
    int childIndex = -1;

    for (const auto& child : incoming)
    {
        ++childIndex;
        const auto* id = child.getPropertyPointer (kIdProperty);
        const bool isParameter = child.hasType (kParamType) && id != nullptr && id->isString();

        if (const int index = isParameter ? positions.of (childIndex) : -1; index >= 0)
            applyLoadedValue (child, liveChildren.byIndex[static_cast<size_t> (index)], layout, index, treeListener);
        else
            moved.push_back (child);
    }

    for (auto& child : moved)
    {
        incoming.removeChild (child, nullptr);
        live.appendChild (child, nullptr);
    }

    return true;
}

} // namespace

bool installStateInPlace (juce::ValueTree& live, juce::ValueTree& incoming, const ParameterIndexMap& layout)
{
    return installInPlace (live, incoming, layout, ChildPositions (incoming, layout), nullptr);
}

bool installStateInPlace (juce::AudioProcessorValueTreeState& tree,
                          juce::ValueTree& incoming,
                          const ParameterIndexMap& layout,
                          const ChildPositions& positions)
{
    return installInPlace (tree.state, incoming, layout, positions, &velmor::parameterTreeListener (tree));
}

} // namespace velmor::state
