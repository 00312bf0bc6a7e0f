#pragma once

#include "processor/VelmoraAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

/** A prepared processor with a stereo buffer and a MIDI buffer sized up front,
    and helpers to set parameters the way a host does. */
struct ProcessorTestRig
{
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    VelmoraAudioProcessor processor;
    juce::AudioBuffer<float> buffer{ 2, blockSize };
    juce::MidiBuffer midi;

    ProcessorTestRig()
    {
        processor.prepareToPlay (sampleRate, blockSize);
        midi.ensureSize (4096);
    }

    ~ProcessorTestRig() { processor.releaseResources(); }

    /** Sets a parameter's plain value through the host path. */
    void setPlain (const juce::String& id, float plain)
    {
        auto* parameter = processor.getParameterTree().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    void resetToDefault (const juce::String& id)
    {
        if (auto* parameter = processor.getParameterTree().getParameter (id))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    void render (int numSamples = blockSize)
    {
        buffer.setSize (2, numSamples, false, false, true);
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    const velmor::SynthParameterBlock& applied() const { return processor.getAppliedSnapshot().synth; }

    bool bufferIsFinite() const
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (!std::isfinite (buffer.getSample (channel, i)))
                    return false;
        return true;
    }
};

/** The message thread's turn after a block: the work the rigs' blocks asked
    for (learned controllers, scene moves, holds, the keyboard's display),
    run at once rather than at the processors' next timer tick, then a short
    run of the message loop for everything else that waits there. */
template <typename... Rigs>
void serveMessageThread (Rigs&... rigs)
{
    (rigs.processor.runRequestedMessageThreadWork(), ...);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
