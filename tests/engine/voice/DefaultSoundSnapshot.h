#pragma once

#include "engine/EngineParameterSnapshot.h"
#include "processor/VelmoraAudioProcessor.h"
#include "support/LayoutSound.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace voicetest
{

/** The snapshot the processor applies for the layout's plain sound at 48 kHz
    in blocks of 256, with room for 16 voices: the default sound of the voice
    guards. Built once. */
inline const velmor::EngineParameterSnapshot& defaultSoundSnapshot()
{
    static const auto snapshot = []
    {
        constexpr double rate = 48000.0;
        constexpr int block = 256;
        VelmoraAudioProcessor processor;
        velmor::test::restoreLayoutSound (processor);
        processor.setPlayConfigDetails (0, 2, rate, block);
        processor.prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        auto copy = std::make_unique<velmor::EngineParameterSnapshot> (processor.getAppliedSnapshot());
        processor.releaseResources();
        copy->synth.filterPair.voiceLimit = 16;
        return copy;
    }();
    return *snapshot;
}

} // namespace voicetest
