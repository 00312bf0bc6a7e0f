// The refresh after undo and redo: every mirror that the processor keeps of
// non-parameter state is read again from the state tree, which an undo or
// redo may have changed under it. Nothing is written back. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "presets/VelmoraPresetManager.h"

#include <algorithm>

namespace
{

constexpr const char* sourceWavetableKeys[] = {
    "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId"
};

} // namespace

void VelmoraAudioProcessor::refreshStateMirrors()
{
    // Hardware scene moves not yet written to their parameters are dropped.
    publishSceneTargets();

    if (presetManager != nullptr)
        presetManager->syncPresetIdentity();

    syncNoteClipFromState();
    syncMacroRouteMirror();

    // The child is read as it is: a missing one reads as the defaults and is not created.
    const auto rack = parameters.state.getChildWithName ("FxRackState");
    syncSlotImpulses (rack);
    refreshFxRackLayoutMirror (rack);

    bool libraryRescanned = false;
    for (int source = 0; source < (int) std::size (sourceWavetableKeys); ++source)
        syncSourceWavetableFromState (source, sourceWavetableKeys[source], libraryRescanned);
}
