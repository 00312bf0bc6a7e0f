#include "processor/ParameterTreeFlush.h"

#include "processor/KeptLatest.h"
#include "processor/ParameterIndexMap.h"
#include "processor/StateTreeNames.h"

#include <memory>
#include <vector>

namespace velmor
{

namespace
{

/** The layout position of each child of the tree walked last in this
    process (-1 for a child of no layout parameter). Processors with the
    same layout build their trees in the same order, so a later walk finds
    each child's position here and only confirms it. */
struct ChildPositionsSeen
{
    std::vector<int> positions;
};

KeptLatest<ChildPositionsSeen>& childPositionsSeen()
{
    static KeptLatest<ChildPositionsSeen> kept;
    return kept;
}

/** The tree gives each child the parameter's own id string, so the same text
    is mostly the same characters; otherwise the text is compared. */
bool isIdOf (const juce::String& id, const juce::RangedAudioParameter& parameter)
{
    return id.getCharPointer() == parameter.paramID.getCharPointer() || id == parameter.paramID;
}

/** The layout position of a PARAM child, or -1 for any other child. */
int positionOf (const juce::ValueTree& child, const ParameterIndexMap& layout, int guess)
{
    if (!child.hasType (state::kParamType))
        return -1;

    const auto* id = child.getPropertyPointer (state::kIdProperty);
    if (id == nullptr || !id->isString())
        return -1;

    const auto text = id->toString();
    if (juce::isPositiveAndBelow (guess, layout.parameters.size()) && isIdOf (text, *layout.parameters[guess]))
        return guess;

    return layout.find (text);
}

} // namespace

int writeLiveValuesIntoTree (juce::ValueTree& state, const ParameterIndexMap& layout, juce::UndoManager* undoManager)
{
    const auto seen = childPositionsSeen().get();
    const auto guessAt = [&seen] (size_t childIndex)
    { return seen != nullptr && childIndex < seen->positions.size() ? seen->positions[childIndex] : -1; };

    auto walked = std::make_shared<ChildPositionsSeen>();
    walked->positions.reserve (static_cast<size_t> (state.getNumChildren()));
    bool asSeen = seen != nullptr && seen->positions.size() == static_cast<size_t> (state.getNumChildren());
    int written = 0;

    for (auto child : state)
    {
        const auto childIndex = walked->positions.size();
        const int position = positionOf (child, layout, guessAt (childIndex));
        walked->positions.push_back (position);
        asSeen = asSeen && position == guessAt (childIndex);

        const auto* live = juce::isPositiveAndBelow (position, static_cast<int> (layout.rawValues.size()))
                               ? layout.rawValues[static_cast<size_t> (position)]
                               : nullptr;
        if (live == nullptr)
            continue;

        // The tree writes its float value as a var, which holds it as a double.
        const float value = live->load();
        if (const auto* held = child.getPropertyPointer (state::kValueProperty); held == nullptr)
            child.setProperty (state::kValueProperty, static_cast<double> (value), nullptr);
        else if (static_cast<float> (*held) != value)
            child.setProperty (state::kValueProperty, static_cast<double> (value), undoManager);
        else
            continue;

        ++written;
    }

    if (!asSeen)
        childPositionsSeen().set (std::move (walked));

    return written;
}

} // namespace velmor
