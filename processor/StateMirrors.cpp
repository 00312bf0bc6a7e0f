// The refresh after undo and redo: every mirror that the processor keeps of
// non-parameter state is read again from the state tree, which an undo or
// redo may have changed under it. Nothing is written back. Message thread.

#include "processor/VelmoraAudioProcessor.h"

#include "presets/VelmoraPresetManager.h"

#include <algorithm>

namespace
{

constexpr int routeCount = 64;
constexpr const char* sourceWavetableKeys[] = {
    "oscAWavetableId", "oscBWavetableId", "oscCWavetableId", "oscDWavetableId"
};

float limitedRouteValue (const juce::ValueTree& macros, const juce::String& key)
{
    const auto value = static_cast<float> (macros.getProperty (key, 0.0));
    return std::isnan (value) ? 0.0f : std::clamp (value, -1.0f, 1.0f);
}

} // namespace

void VelmoraAudioProcessor::refreshStateMirrors()
{
    // Hardware scene moves not yet written to their parameters are dropped.
    velmor::markSceneTargetsConsumed (sceneTargets, pushedSceneTargets);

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

void VelmoraAudioProcessor::syncMacroRouteMirror()
{
    // The macro ranges of the 64 matrix routes from "Macro2State" (not
    // created when absent: a missing child gives the defaults).
    const auto macros = parameters.state.getChildWithName ("Macro2State");
    for (int route = 0; route < routeCount; ++route)
    {
        const auto prefix = "route" + juce::String (route + 1);
        modulationRouteMirror.enabled[(size_t) route].store ((bool) macros.getProperty (prefix + "Enabled", false));
        modulationRouteMirror.range[(size_t) route][0].store (limitedRouteValue (macros, prefix + "Min"));
        modulationRouteMirror.range[(size_t) route][1].store (limitedRouteValue (macros, prefix + "Max"));
    }
}
