#pragma once

#include "parameters/ParameterReference.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

class VelmoraAudioProcessor;

/** Presets of one processor: loading, the current preset's identity and the
    project state. Message thread only, except the load counter, which the
    audio thread reads to skip snapshots of blocks that overlap a load. */
class VelmoraPresetManager
{
public:
    using PresetLoadedCallback = std::function<void()>;
    using WavetableRandomiser = std::function<int (uint32_t seed, float probability, bool enabled)>;

    VelmoraPresetManager (VelmoraAudioProcessor& processor,
                          juce::AudioProcessorValueTreeState& parameters,
                          juce::UndoManager& undoManager,
                          PresetLoadedCallback onPresetLoaded);

    void applyCategoryRoutingDefaults (const juce::String& text, const juce::String& secondText);
    void assignMacroTemplates (const juce::String& name, const juce::String& category);
    void setWavetableRandomiser (WavetableRandomiser randomiser);

    /** Presents a loaded host state as the current preset and runs the preset-loaded callback. */
    void restoreProjectState();
    void syncPresetIdentity();

    /** Odd while a preset load runs; read by the audio thread with acquire order. */
    uint32_t getLoadCounter() const noexcept { return loadCounter.load (std::memory_order_acquire); }

    juce::String getStatus() const { return status; }
    juce::String getPresetName() const { return presetName; }
    juce::String getPresetCategory() const { return presetCategory; }
    juce::String getPresetId() const { return presetId; }

    /** Every parameter in the order preset files and compare snapshots list them. */
    const velmor::ParameterReference& getParameterReference() const noexcept { return parameterReference; }

    static juce::File getUserPresetFolder();

private:
    VelmoraAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
    PresetLoadedCallback onPresetLoaded;
    WavetableRandomiser wavetableRandomiser;
    velmor::ParameterReference parameterReference;

    std::atomic<uint32_t> loadCounter { 0 };
    juce::String status { "Ready" };
    juce::String presetName { "Init" };
    juce::String presetCategory { "Init" };
    juce::String presetId { "factory:init" };
};
