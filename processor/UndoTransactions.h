#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::undo
{

/** The brackets that the processor's edit operations put around their writes so
    that each edit appears in the undo history (and to the host) as one step
    with its name. Parameter changes reach the undo history only when the
    parameter tree flushes its values into its PARAM children (its own periodic
    flush or any copyState); tree properties written with the undo manager are
    recorded at once. Message thread only.

    - NamedStep: the step collects everything recorded until some later edit
      starts a new transaction.
    - ClosedNamedStep: flushes pending, unrelated parameter changes before the
      name, flushes the edit's own parameter changes under the name, and then
      starts an unnamed transaction so that the next edit does not join it.
    - NamedStepWithoutFlush: the name, the writes, then an unnamed transaction.
    - Unnamed writes (tree writes with the undo manager, no new transaction) and
      writes without undo (root state keys, layout repairs) need no bracket. */

/** Opens a transaction with a name; it stays open after the scope ends. */
class NamedStep
{
public:
    NamedStep (juce::UndoManager& undoManager, const juce::String& name) { undoManager.beginNewTransaction (name); }

    NamedStep (const NamedStep&) = delete;
    NamedStep& operator= (const NamedStep&) = delete;
};

/** Opens a named transaction and closes it again at the end of the scope. */
class NamedStepWithoutFlush
{
public:
    NamedStepWithoutFlush (juce::UndoManager& manager, const juce::String& name)
        : undoManager (manager)
    {
        undoManager.beginNewTransaction (name);
    }

    ~NamedStepWithoutFlush() { undoManager.beginNewTransaction(); }

    NamedStepWithoutFlush (const NamedStepWithoutFlush&) = delete;
    NamedStepWithoutFlush& operator= (const NamedStepWithoutFlush&) = delete;

private:
    juce::UndoManager& undoManager;
};

/** A named transaction that holds exactly the parameter changes made inside
    the scope: pending changes are flushed before the name, the scope's own
    changes are flushed under it, and the transaction is closed afterwards. */
class ClosedNamedStep
{
public:
    ClosedNamedStep (juce::AudioProcessorValueTreeState& parameterTree,
                     juce::UndoManager& manager,
                     const juce::String& name)
        : parameters (parameterTree)
        , undoManager (manager)
    {
        parameters.copyState();
        undoManager.beginNewTransaction (name);
    }

    ~ClosedNamedStep()
    {
        parameters.copyState();
        undoManager.beginNewTransaction();
    }

    ClosedNamedStep (const ClosedNamedStep&) = delete;
    ClosedNamedStep& operator= (const ClosedNamedStep&) = delete;

private:
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
};

/** The descriptions that the undo history shows for the processor's edit operations. */
namespace stepName
{
inline constexpr const char* removeFxSlot = "Remove FX slot";
inline constexpr const char* resetFxSlot = "Reset FX slot parameters";
inline constexpr const char* changeFxType = "Change FX type";
inline constexpr const char* selectImpulseResponse = "Select impulse response";
inline constexpr const char* importImpulseResponse = "Import impulse response";
inline constexpr const char* editImpulseDesign = "Edit impulse design";
inline constexpr const char* changeImpulseScaling = "Change impulse scaling";
inline constexpr const char* changeFxRoutingTopology = "Change FX routing topology";
inline constexpr const char* changeFxBranch = "Change FX branch";
inline constexpr const char* pasteFxSlot = "Paste FX slot";
inline constexpr const char* addFxEffect = "Add FX effect";
inline constexpr const char* clearFxRack = "Clear FX rack";
inline constexpr const char* reorderFxChain = "Reorder FX chain";
inline constexpr const char* loadFxEffectPreset = "Load FX effect preset";
inline constexpr const char* loadFxRackPreset = "Load FX rack preset";
inline constexpr const char* selectFilterCircuit = "Select filter circuit";
inline constexpr const char* randomizeSequencerPattern = "Randomize sequencer pattern";
inline constexpr const char* rotateSequencerLeft = "Rotate sequencer left";
inline constexpr const char* rotateSequencerRight = "Rotate sequencer right";
inline constexpr const char* pasteSequencerPattern = "Paste sequencer pattern";

/** "Select " and the model name of the chosen effect mode. */
inline juce::String selectFxMode (const juce::String& modelName)
{
    return "Select " + modelName;
}

/** "Factory FX " and the display name of the effect type. */
inline juce::String factoryFx (const juce::String& typeName)
{
    return "Factory FX " + typeName;
}

/** "Switch OSC " and the source number 1..4, then " FM bank". */
inline juce::String switchSourceFmBank (int sourceNumber)
{
    return "Switch OSC " + juce::String (sourceNumber) + " FM bank";
}

/** "Copy shared FM to OSC " and the source number 1..4. */
inline juce::String copySharedFmToSource (int sourceNumber)
{
    return "Copy shared FM to OSC " + juce::String (sourceNumber);
}

/** "Store sequencer bank " and the bank number 1..8. */
inline juce::String storeSequencerBank (int bankNumber)
{
    return "Store sequencer bank " + juce::String (bankNumber);
}
} // namespace stepName

} // namespace velmor::undo
