#include "presets/VelmoraPresetManager.h"

#include "processor/VelmoraAudioProcessor.h"

VelmoraPresetManager::VelmoraPresetManager (VelmoraAudioProcessor& ownerProcessor,
                                            juce::AudioProcessorValueTreeState& parameterTree,
                                            juce::UndoManager& undo,
                                            PresetLoadedCallback callback)
    : processor (ownerProcessor),
      parameters (parameterTree),
      undoManager (undo),
      onPresetLoaded (std::move (callback))
{
    velmor::buildParameterReference (processor, parameterReference);
}

void VelmoraPresetManager::applyCategoryRoutingDefaults (const juce::String&, const juce::String&) {}

void VelmoraPresetManager::assignMacroTemplates (const juce::String&, const juce::String&) {}

void VelmoraPresetManager::setWavetableRandomiser (WavetableRandomiser randomiser)
{
    wavetableRandomiser = std::move (randomiser);
}

void VelmoraPresetManager::restoreProjectState()
{
    presetName = "Project State";
    presetCategory = "Project";
    status = "Project state loaded.";

    const auto identity = parameters.state.getChildWithName ("PresetIdentity");

    if (identity.isValid() && static_cast<int> (identity.getProperty ("schema")) == 1
        && identity.getProperty ("name").toString().isNotEmpty())
    {
        presetName = identity.getProperty ("name").toString();
        presetCategory = identity.getProperty ("category").toString();
        presetId = identity.getProperty ("id").toString();
        status = "Project state loaded: " + presetName;
    }

    if (onPresetLoaded)
        onPresetLoaded();
}

void VelmoraPresetManager::syncPresetIdentity() {}

juce::File VelmoraPresetManager::getUserPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Kelvo")
        .getChildFile ("Velmora")
        .getChildFile ("Presets")
        .getChildFile ("User");
}
