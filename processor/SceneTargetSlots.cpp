// The 9 x 3 scene target slots: scene positions and depths that MIDI moved on
// the audio thread, held as stamped words until the message thread writes
// them into their parameters (or a restore or load drops them).

#include "processor/VelmoraAudioProcessor.h"

#include "engine/modulation/SceneStartingPoints.h"
#include "processor/SceneTargetWords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kPadScene = 4;          ///< the vector pad's row; scenes 0..3 are the banks
constexpr int kFirstFactoryScene = 5; ///< rows 5..8 are factory scene maps 1..4
constexpr int kCustomBank = 3;
constexpr float kPercent = 100.0f;

const char* axisName (int axis)
{
    return axis == velmor::kSceneTargetX ? "X" : "Y";
}

} // namespace

juce::String VelmoraAudioProcessor::sceneTargetParameterId (int scene, int axis, int activeBank)
{
    if (scene >= kFirstFactoryScene)
    {
        const auto prefix = "sceneFactory" + juce::String (scene - kFirstFactoryScene + 1);
        if (axis == velmor::kSceneTargetX || axis == velmor::kSceneTargetY)
            return prefix + axisName (axis);
        return prefix + "Depth";
    }

    // The bank in force keeps its depth in the pad's amount, the others in their layer depths.
    if (axis == velmor::kSceneTargetDepth)
        return scene == activeBank ? juce::String ("vectorAmount") : "sceneLayerDepth" + juce::String (scene);

    if (scene == kPadScene)
        return juce::String ("vector") + axisName (axis);

    return "scenePosition" + juce::String (scene) + axisName (axis);
}

int VelmoraAudioProcessor::sceneTargetActiveBank() const
{
    if (readParameterPlain ("sceneCustomEnabled", 0.0f) >= 0.5f)
        return kCustomBank;

    const float bank = readParameterPlain ("homeSceneBank", 0.0f);
    return std::isfinite (bank) ? std::clamp (static_cast<int> (bank), 0, kCustomBank - 1) : 0;
}

void VelmoraAudioProcessor::pushSceneTargetsToParameters()
{
    const int bank = sceneTargetActiveBank();
    velmor::forEachPendingSceneTarget (sceneTargets,
                                       pushedSceneTargets,
                                       [&] (int scene, int axis, uint64_t live)
                                       {
                                           setParameterIfChanged (sceneTargetParameterId (scene, axis, bank),
                                                                  velmor::sceneTargetWordValue (live) * kPercent);
                                           pushedSceneTargets[scene][axis].store (live);
                                       });
}

void VelmoraAudioProcessor::writeSceneTargets (juce::ValueTree& savedState) const
{
    static const juce::Identifier idKey{ "id" }, valueKey{ "value" };

    const int bank = sceneTargetActiveBank();
    velmor::forEachPendingSceneTarget (
        sceneTargets,
        pushedSceneTargets,
        [&] (int scene, int axis, uint64_t live)
        {
            auto child = savedState.getChildWithProperty (idKey, sceneTargetParameterId (scene, axis, bank));
            if (child.isValid())
                child.setProperty (valueKey, (double) velmor::sceneTargetWordValue (live) * kPercent, nullptr);
        });
}

void VelmoraAudioProcessor::publishSceneTargets()
{
    velmor::markSceneTargetsConsumed (sceneTargets, pushedSceneTargets);
}

float VelmoraAudioProcessor::liveSceneTarget (int scene, int axis, float fraction) const noexcept
{
    return velmor::sceneTargetValue (&sceneTargets, &pushedSceneTargets, scene, axis, fraction);
}

void VelmoraAudioProcessor::writeLiveSceneTarget (int scene, int axis, float fraction) noexcept
{
    if (scene < 0 || scene >= velmor::kSceneTargetScenes || axis < 0 || axis >= velmor::kSceneTargetsPerScene)
        return;

    // Every write takes a new non-zero stamp, so that a repeated value is a new move.
    sceneTargets[scene][axis].store (
        velmor::stampedSceneTargetWord (velmor::nextSceneTargetStamp (sceneTargetStamp), fraction));
}

velmor::SceneSetup
VelmoraAudioProcessor::makeSceneStartingPoint (int kind,
                                               const std::array<float, velmor::sceneTarget::count>& current) noexcept
{
    return velmor::makeSceneStartingPoint (kind, current);
}

const std::array<velmor::SceneSetup, 4>& VelmoraAudioProcessor::builtInSceneStarts() noexcept
{
    return velmor::builtInSceneStarts();
}
