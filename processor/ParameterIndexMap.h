#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** Parameter id to layout position, plus the MIDI controller mapping slots.
    Built once at construction; lookups by id happen off the audio thread only. */
struct ParameterIndexMap
{
    static constexpr int controllerSlots = 128;

    juce::Array<juce::RangedAudioParameter*> parameters;
    juce::HashMap<juce::String, int> indexById { 101 };
    std::array<std::atomic<juce::RangedAudioParameter*>, controllerSlots> controllerMappings {};
    int learnTarget = -1;

    /** Walks the processor's parameters in order; a repeated id keeps its last index. */
    void build (const juce::Array<juce::AudioProcessorParameter*>& processorParameters);

    /** The layout position of an id, or -1. */
    int find (const juce::String& id) const;
};
