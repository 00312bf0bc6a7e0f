#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The content of the stand-alone program's "Audio/MIDI Settings" dialog: the
    device selector, the "Mute audio input" switch when the processor could feed
    its output back into its input, and a Tempo row for the processor's
    performanceTempoBpm parameter when it has one. Message thread. */
class VelmoraAudioSettingsContent : public juce::Component
{
public:
    /** The id of the parameter the Tempo row edits. */
    static constexpr const char* tempoParameterId = "performanceTempoBpm";
    /** The height of the Tempo row's strip at the bottom. */
    static constexpr int tempoRowHeight = 38;

    /** muteInput: the holder's switch value; hasFeedbackLoop: whether to show it. */
    VelmoraAudioSettingsContent (juce::AudioProcessor* processor,
                                 juce::AudioDeviceManager& deviceManager,
                                 int maxAudioInputChannels,
                                 int maxAudioOutputChannels,
                                 bool hasFeedbackLoop,
                                 juce::Value& muteInput);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** Keeps the width and takes the height the rows need. */
    void setToRecommendedSize();
    int getRecommendedHeight() const;

    bool hasTempoRow() const noexcept { return tempoParameter != nullptr; }
    juce::Slider& getTempoSlider() noexcept { return tempoSlider; }
    juce::Label& getTempoLabel() noexcept { return tempoLabel; }
    juce::AudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }

private:
    void configureTempoRow();
    void sendTempoToParameter();
    double parameterTempo() const;

    juce::AudioProcessor* processor;
    bool feedbackLoop;
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label shouldMuteLabel{ "Feedback Loop:", "Feedback Loop:" };
    juce::ToggleButton shouldMuteButton{ "Mute audio input" };
    juce::Label tempoLabel;
    juce::Slider tempoSlider;
    juce::RangedAudioParameter* tempoParameter = nullptr;
    bool isResizing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioSettingsContent)
};

/** The processor's parameter with the Tempo row's id, or null. */
juce::RangedAudioParameter* findTempoParameter (juce::AudioProcessor& processor);
