#pragma once

#include "ProcessorStateSupport.h"
#include "ProcessorTestRig.h"

#include <cmath>
#include <map>

/** A slot value against the plain value a test expects: the parameter's
    normalised storage rounds a plain value by up to a few float steps. */
#define EXPECT_SLOT_VALUE(actual, expected) EXPECT_NEAR ((actual), (expected), 1.0e-4f + 2.0e-6f * std::abs (expected))

/** Helpers for the tests of the FX slot and rack edits: slot parameters by
    slot index, the rack state, and undo compared against a saved state. */
namespace fxedit
{

inline juce::String id (int slot, const juce::String& suffix)
{
    return "fxSlot" + juce::String (slot + 1) + suffix;
}

inline float value (VelmoraAudioProcessor& processor, int slot, const juce::String& suffix)
{
    return statetest::plainValue (processor, id (slot, suffix));
}

inline void set (VelmoraAudioProcessor& processor, int slot, const juce::String& suffix, float plain)
{
    statetest::setPlain (processor, id (slot, suffix), plain);
}

/** Puts effect type `type` into a slot through its type code, as a host would. */
inline void setType (VelmoraAudioProcessor& processor, int slot, int type)
{
    set (processor, slot, "TypeCode", (float) (type + 1));
}

inline juce::ValueTree rack (VelmoraAudioProcessor& processor)
{
    return processor.getParameterTree().state.getChildWithName ("FxRackState");
}

/** The stored rack order. */
inline std::array<int, 16> storedOrder (VelmoraAudioProcessor& processor)
{
    std::array<int, 16> order{};
    for (int n = 0; n < 16; ++n)
        order[(size_t) n] = (int) rack (processor).getProperty ("position" + juce::String (n + 1), -1);
    return order;
}

/** Writes a rack order into the state and reads it as a preset load does. */
inline void placeOrder (VelmoraAudioProcessor& processor, const std::array<int, 16>& order)
{
    auto state = processor.ensureFxRackState();
    for (int n = 0; n < 16; ++n)
        state.setProperty ("position" + juce::String (n + 1), order[(size_t) n], nullptr);
    processor.loadFxRackLayout();
}

/** Everything an edit may change: each parameter's value and the rack state. Reads without flushing. */
struct SavedState
{
    std::map<juce::String, float> values;
    juce::String rack;
};

/** The rack state's properties as sorted "key=value" lines, whatever order they were written in. */
inline juce::String rackProperties (VelmoraAudioProcessor& processor)
{
    const auto tree = rack (processor);
    juce::StringArray lines;
    for (int i = 0; i < tree.getNumProperties(); ++i)
        lines.add (tree.getPropertyName (i).toString() + "=" + tree[tree.getPropertyName (i)].toString());
    lines.sort (false);
    return lines.joinIntoString ("\n");
}

inline SavedState save (VelmoraAudioProcessor& processor)
{
    return { statetest::parameterValues (processor), rackProperties (processor) };
}

/** The ids whose values differ, and "FxRackState" when the rack state does. */
inline juce::StringArray differences (const SavedState& a, const SavedState& b)
{
    juce::StringArray ids;
    for (const auto& [key, v] : a.values)
        if (b.values.at (key) != v)
            ids.add (key);
    if (a.rack != b.rack)
        ids.add ("FxRackState");
    return ids;
}

/** Undoes one step as the editor does: pending values flushed, undo, mirrors refreshed. */
inline void undo (VelmoraAudioProcessor& processor)
{
    processor.getParameterTree().copyState();
    processor.getUndoManager().undo();
    processor.refreshStateMirrors();
}

inline int undoSteps (VelmoraAudioProcessor& processor)
{
    processor.getParameterTree().copyState();
    return processor.getUndoManager().getUndoDescriptions().size();
}

/** A processor whose start-up is flushed and whose undo history is empty. */
struct EditRig
{
    ProcessorTestRig rig;
    VelmoraAudioProcessor& processor = rig.processor;

    EditRig() { forgetHistory(); }

    void forgetHistory()
    {
        processor.getParameterTree().copyState();
        processor.getUndoManager().clearUndoHistory();
    }
};

} // namespace fxedit
