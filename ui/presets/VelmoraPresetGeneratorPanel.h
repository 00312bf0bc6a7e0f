#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The preset generator of the preset browser drawer; made on first use.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraPresetGeneratorPanel : public juce::Component
{
public:
    explicit VelmoraPresetGeneratorPanel (VelmoraAudioProcessor& processor);

    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraPresetGeneratorPanel)
};
