// A parameter change made through the VST3 host, followed by rendered blocks.

#include "HostedPluginSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Sets a filter cutoff through the host, starts a note and renders 16 blocks, 4096 samples or
// about 85 ms, checking each sample of both channels for NaN and infinity and finally that the
// parameter kept its value.
TEST (HostedRender, RendersFiniteAudioAfterAParameterChange)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    auto instance = hosttest::loadBundle (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);

    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    auto* cutoff = hosttest::findParameter (*instance, "Filter 2 Cutoff");
    ASSERT_NE (cutoff, nullptr);

    cutoff->setValueNotifyingHost (0.3f);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    for (int block = 0; block < 16; ++block)
    {
        buffer.clear();
        instance->processBlock (buffer, midi);
        // The note-on belongs to the first block only; left in the buffer, it could start the note
        // again in later blocks.
        midi.clear();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (channel, i))) << "block " << block;
    }

    EXPECT_NEAR (cutoff->getValue(), 0.3f, 1.0e-3f);
    instance->releaseResources();
}

} // namespace
