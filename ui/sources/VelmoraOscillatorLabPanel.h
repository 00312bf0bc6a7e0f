#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The oscillator lab of the CHARACTER page: source engines and FM operators.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraOscillatorLabPanel : public juce::Component
{
public:
    explicit VelmoraOscillatorLabPanel (VelmoraAudioProcessor& processor);

    void setFmMode (bool shouldShowFm);
    bool isFmMode() const noexcept { return fmMode; }

private:
    bool fmMode = false;

public:
    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraOscillatorLabPanel)
};
