// The host state block of the processor: save, restore and the silence that a
// restore begins with.

#include "processor/VelmoraAudioProcessor.h"

#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/StateBlockCodec.h"
#include "processor/StateInstall.h"
#include "processor/StateMigration.h"
#include "processor/StateParameterValues.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "services/diagnostics/DiagnosticService.h"

#include <optional>

namespace
{

using velmor::services::diagnostics::EventKind;

const juce::Identifier kMidiMappingsChild{ "ParameterMidiMappings" };
const juce::Identifier kHardwareXyChild{ "HardwareXY" };

/** Second value of a "state_saved" event that reports a save that wrote nothing. */
constexpr double kSaveFailedMarker = 1.0;

/** Children that only the saved copy carries: their runtime homes are the MIDI
    mapping table and the hardware XY settings, never the live tree. */
void removeSavedOnlyChildren (juce::ValueTree& tree, velmor::state::ParameterValueRecords& records)
{
    for (const auto& type : { kMidiMappingsChild, kHardwareXyChild })
        for (auto child = tree.getChildWithName (type); child.isValid(); child = tree.getChildWithName (type))
            velmor::state::removeChildKeepingRecordsInPlace (tree, records, tree.indexOf (child));
}

} // namespace

//==============================================================================
void VelmoraAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the current parameter values into the tree under its
    // lock. The hardware XY settings and the MIDI mappings live outside the
    // tree; they travel as the last two children of the saved copy only.
    auto state = parameters.copyState();
    writeSceneTargets (state);
    const bool written = velmor::state::writeStateBlock (state, { writeHardwareXy(), writeMidiMappings() }, destData);

    // "state_saved" is recorded once the block is really written; a save that
    // cannot produce a block leaves the destination untouched and says so.
    if (!written)
    {
        diagnostics->recordEvent (EventKind::stateSaved, static_cast<int> (instanceNumber), 0.0, kSaveFailedMarker);
        return;
    }

    diagnostics->recordEvent (
        EventKind::stateSaved, static_cast<int> (instanceNumber), static_cast<double> (destData.getSize()), 0.0);
}

void VelmoraAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The tree is rewritten in place below; the message thread's flush of
    // parameter values must not write it at the same time.
    const velmor::MessageThreadExclusion::Scope exclusive (hostThreadExclusion);

    // Everything that can refuse the block runs before anything changes. The
    // parameters' values mostly come back as records, not tree children.
    parameterIndexMap.makeIdTable();
    auto read = velmor::state::readStateBlock (
        data, sizeInBytes > 0 ? static_cast<size_t> (sizeInBytes) : 0, *parameterIndexMap.idTable);

    if (!read.tree.isValid())
    {
        lastStateRejection = read.error;
        diagnostics->recordEvent (EventKind::stateRejected, static_cast<int> (instanceNumber));
        return;
    }

    // Another plug-in's state: not ours to read, and nothing to report.
    if (!read.tree.hasType (parameters.state.getType()))
        return;

    auto tree = std::move (read.tree);
    auto& records = read.parameterValues;

    silenceForStateLoad();

    // Mappings come only from the block: a block without them leaves none, and
    // a pending learn is dropped.
    readMidiMappings (tree.getChildWithName (kMidiMappingsChild));

    // Hardware positions that were not yet written to their parameters must
    // not overwrite the values the block restores.
    publishSceneTargets();

    // A block without hardware XY settings leaves the current ones.
    if (const auto hardwareXySettings = tree.getChildWithName (kHardwareXyChild); hardwareXySettings.isValid())
        readHardwareXyState (hardwareXySettings);

    removeSavedOnlyChildren (tree, records);

    // Every child's layout position is found once, for all the steps below.
    std::optional<velmor::state::ChildPositions> positions;
    std::optional<velmor::state::PresentIds> present;
    const auto findPositions = [&]
    {
        positions.emplace (tree, parameterIndexMap);
        present.emplace (tree, parameterIndexMap, *positions);
        for (const auto& record : records)
            present->addLayoutPosition (record.position);
    };
    findPositions();

    // The migration finds and adds children by id: an older block that lacks
    // some parameters is worked on as a whole tree.
    if (!present->holdsEveryLayoutId() && !records.empty())
    {
        velmor::state::insertRecordsAsChildren (
            tree, records, parameterIndexMap, velmor::state::RecordValue::asWritten);
        findPositions();
    }

    velmor::state::migrateOlderState (tree, *present, parameterIndexMap);
    velmor::state::sanitiseParameterValues (tree, parameterIndexMap, *positions);
    velmor::state::sanitiseRecordValues (records, parameterIndexMap);

    {
        // The parameters change one by one; the audio thread keeps its
        // previous snapshot while the generation is odd.
        const velmor::StateReplacementGuard::Scope replacing (stateReplacement);

        // Parameters the block does not mention keep their values either way:
        // in place they are simply left alone; a replacement needs a child
        // holding each one's current value.
        if (!velmor::state::installStateInPlace (parameters.state, tree, records, parameterIndexMap, *positions))
        {
            velmor::state::insertRecordsAsChildren (
                tree, records, parameterIndexMap, velmor::state::RecordValue::asNumber);
            velmor::state::keepCurrentValuesOfAbsentParameters (tree, *present, parameterIndexMap);
            parameters.replaceState (tree);
        }
        else
        {
            vectorMotionPathState->stateReplaced(); // the tree was not redirected
        }

        syncNoteClipFromState();
        loadFxRackLayout();
        diagnostics->recordEvent (
            EventKind::stateLoaded, static_cast<int> (instanceNumber), static_cast<double> (sizeInBytes), 0.0);
        readRenderOverrides();
        readEngineQualityOverride();
    }

    undoManager.clearUndoHistory();

    if (presetManager != nullptr)
        presetManager->restoreProjectState();
}

void VelmoraAudioProcessor::silenceForStateLoad()
{
    stopAudition();
    dropPendingEditorNote();
    keyboardLatch->setEnabled (false);

    for (size_t slot = 0; slot < fxSlotHoldValues.size(); ++slot)
    {
        fxSlotHoldValues[slot].exchange (0);
        fxSlotHoldFlags[slot].exchange (false);
    }
}

void VelmoraAudioProcessor::dropPendingEditorNote() noexcept
{
    // The command counter in the upper half stays, so the audio thread sees a new command word.
    uiNotes.dropPending();
}
