#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The scene cutoff switch of the SYNTH page's filter section.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraSceneCutoffButton : public juce::Component
{
public:
    explicit VelmoraSceneCutoffButton (VelmoraAudioProcessor& processor);

    /** Called after the switch changed what the filter section shows. */
    std::function<void()> onChange;
    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraSceneCutoffButton)
};
