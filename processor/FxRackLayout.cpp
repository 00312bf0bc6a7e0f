/*
 * Keeps the rack's slot order, routing mode and slot branches in two places: a child tree of the
 * plugin state and atomic fields that the getters load. loadFxRackLayout creates the tree if
 * needed, repairs and clamps its values, writes them back and fills the atomics, while
 * refreshFxRackLayoutMirror fills the atomics alone from a given tree. Edits of order and branch
 * go through the two write methods, which update both places and record the tree change for undo.
 * Tree keys count from 1, while slots, positions and array indices count from 0.
 */
#include "processor/FxRackLayout.h"
#include "processor/VelmoraAudioProcessor.h"

#include <algorithm>

namespace velmor
{

// At most n of the 16 indices are taken when entry n is handled, so a free one is always left and
// the result is a permutation for any input. Stored 3, 3, 0, 3 at the start gives 3, 1, 0, 2: the
// second 3 falls back to its own index 1, and the last finds 3 taken and gets 2, the lowest left.
std::array<int, 16> repairFxRackOrder (const std::array<int, 16>& storedPositions) noexcept
{
    constexpr int slotCount = 16;
    std::array<bool, slotCount> taken{};
    std::array<int, slotCount> order{};

    const auto isFree = [&taken] (int index) { return index >= 0 && index < slotCount && !taken[(size_t) index]; };

    for (int n = 0; n < slotCount; ++n)
    {
        int position = storedPositions[(size_t) n];

        if (!isFree (position))
            position = n;

        if (!isFree (position))
        {
            for (int candidate = 0; candidate < slotCount; ++candidate)
            {
                if (isFree (candidate))
                {
                    position = candidate;
                    break;
                }
            }
        }

        if (position >= 0 && position < slotCount)
            taken[(size_t) position] = true;
        order[(size_t) n] = position;
    }

    return order;
}

} // namespace velmor

namespace
{

constexpr int rackSlotCount = 16;

juce::Identifier positionKey (int n)
{
    return juce::Identifier ("position" + juce::String (n));
}
// Named by slot, not by rack position, so a slot keeps its branch when the order changes.
juce::Identifier branchKey (int n)
{
    return juce::Identifier ("slot" + juce::String (n) + "Branch");
}

const juce::Identifier fxRackStateType ("FxRackState");
const juce::Identifier topologySchemaKey ("topologySchema");
const juce::Identifier routingModeKey ("routingMode");
const juce::Identifier bankSchemaKey ("bankSchema");
constexpr int currentSchema = 1;

// A missing property reads as 0 and the rest are pulled into 0..2, so a stored 7 becomes 2.
int limitedChoice (const juce::ValueTree& tree, const juce::Identifier& key)
{
    return std::clamp (static_cast<int> (tree.getProperty (key, 0)), 0, 2);
}

// Lies outside 0..15, so the repair replaces it like any other bad position.
constexpr int unreadablePosition = -1;

/** A stored position as a number: states read back from XML hold numbers as
    text, so whole-number text counts; other text is unreadable. */
int storedPosition (const juce::var& value, int absent)
{
    if (value.isVoid())
        return absent;
    if (!value.isString())
        return static_cast<int> (value);

    const auto text = value.toString().trim();
    // The last test rejects a lone minus sign, whose empty remainder would pass as digits only.
    // Text such as -3 is accepted here and left to the repair.
    const bool wholeNumber =
        text.isNotEmpty() && text.substring (text[0] == '-' ? 1 : 0).containsOnly ("0123456789") && text != "-";
    return wholeNumber ? text.getIntValue() : unreadablePosition;
}

/** The rack order from the stored positions (an absent one reads as its own index), repaired. */
std::array<int, rackSlotCount> repairedOrder (const juce::ValueTree& rack)
{
    std::array<int, rackSlotCount> stored{};
    for (int n = 1; n <= rackSlotCount; ++n)
        stored[(size_t) n - 1] = storedPosition (rack.getProperty (positionKey (n)), n - 1);
    return velmor::repairFxRackOrder (stored);
}

} // namespace

juce::ValueTree VelmoraAudioProcessor::ensureFxRackState()
{
    auto rack = parameters.state.getChildWithName (fxRackStateType);
    if (rack.isValid())
        return rack;

    // Created without undo: making the child is never a step of its own.
    rack = juce::ValueTree (fxRackStateType);
    for (int n = 1; n <= rackSlotCount; ++n)
        rack.setProperty (positionKey (n), n - 1, nullptr);
    rack.setProperty (bankSchemaKey, currentSchema, nullptr);
    rack.setProperty (topologySchemaKey, currentSchema, nullptr);
    rack.setProperty (routingModeKey, 0, nullptr);
    for (int n = 1; n <= rackSlotCount; ++n)
        rack.setProperty (branchKey (n), 0, nullptr);
    // Attached once filled, so listeners on the parent tree see one complete child.
    parameters.state.appendChild (rack, nullptr);
    return rack;
}

// The slot counts from 0 and is not range-checked here, so callers clamp it first. An undo reverts
// the tree property but not the atomic, which has to be refreshed from the tree.
void VelmoraAudioProcessor::writeFxSlotBranch (juce::ValueTree& rack, int slot, int branch)
{
    fxSlotBranches[(size_t) slot].store (branch);
    rack.setProperty (branchKey (slot + 1), branch, &undoManager);
}

// Stores the order as given, without repair, so it must already be a permutation of 0..15.
void VelmoraAudioProcessor::writeFxRackOrder (juce::ValueTree& rack, const std::array<int, 16>& order)
{
    for (int n = 1; n <= rackSlotCount; ++n)
    {
        fxRackOrder[(size_t) n - 1].store (order[(size_t) n - 1]);
        rack.setProperty (positionKey (n), order[(size_t) n - 1], &undoManager);
    }
}

void VelmoraAudioProcessor::loadFxRackLayout()
{
    auto rack = ensureFxRackState();

    // Slot order, repaired into a permutation and written back.
    const auto order = repairedOrder (rack);
    for (int n = 1; n <= rackSlotCount; ++n)
    {
        rack.setProperty (positionKey (n), order[(size_t) n - 1], nullptr);
        fxRackOrder[(size_t) n - 1].store (order[(size_t) n - 1]);
    }

    // A rack written before routing existed plays LINEAR with every slot on branch A.
    if (static_cast<int> (rack.getProperty (topologySchemaKey, 0)) <= 0)
    {
        rack.setProperty (routingModeKey, 0, nullptr);
        for (int n = 1; n <= rackSlotCount; ++n)
            rack.setProperty (branchKey (n), 0, nullptr);
        rack.setProperty (topologySchemaKey, 1, nullptr);
    }

    // Read after the upgrade above, so an old rack's routing value cannot reach the atomic.
    const int routingMode = limitedChoice (rack, routingModeKey);
    fxRoutingMode.store (routingMode);
    rack.setProperty (routingModeKey, routingMode, nullptr);

    for (int n = 1; n <= rackSlotCount; ++n)
    {
        const int branch = limitedChoice (rack, branchKey (n));
        fxSlotBranches[(size_t) n - 1].store (branch);
        rack.setProperty (branchKey (n), branch, nullptr);
    }

    if (static_cast<int> (rack.getProperty (bankSchemaKey, 0)) <= 0)
        rack.setProperty (bankSchemaKey, 1, nullptr);

    syncSlotImpulses (rack);
}

// The given tree is only read: bad values are repaired for the atomics and stay as stored.
void VelmoraAudioProcessor::refreshFxRackLayoutMirror (const juce::ValueTree& rack)
{
    const auto order = repairedOrder (rack);
    for (int n = 0; n < rackSlotCount; ++n)
        fxRackOrder[(size_t) n].store (order[(size_t) n]);

    // Routing and branches stored before routing existed are void.
    const bool topologyKnown = static_cast<int> (rack.getProperty (topologySchemaKey, 0)) > 0;
    fxRoutingMode.store (topologyKnown ? limitedChoice (rack, routingModeKey) : 0);
    for (int n = 1; n <= rackSlotCount; ++n)
        fxSlotBranches[(size_t) n - 1].store (topologyKnown ? limitedChoice (rack, branchKey (n)) : 0);
}
