#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VelmoraAudioProcessor;

/** The editor window of one processor. Message thread only; the processor
    outlives it. While open it asks the processor for meter values. */
class VelmoraAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VelmoraAudioProcessorEditor (VelmoraAudioProcessor& processor);
    ~VelmoraAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessorEditor)
};
