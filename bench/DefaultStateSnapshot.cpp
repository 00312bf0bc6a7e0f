/*
 * Runs a temporary processor through one block without MIDI events, then hands its applied
 * snapshot to the caller.
 */
#include "DefaultStateSnapshot.h"

#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace bench
{

std::unique_ptr<velmor::EngineParameterSnapshot> defaultStateSnapshot (double sampleRate, int blockSize)
{
    VelmoraAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The result is its own heap object, since the processor is a local destroyed on return.
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot> (processor.getAppliedSnapshot());
    processor.releaseResources();
    return snapshot;
}

} // namespace bench
