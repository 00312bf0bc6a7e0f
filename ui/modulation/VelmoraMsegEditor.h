#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The multi-segment envelope editor page.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraMsegEditor : public juce::Component
{
public:
    explicit VelmoraMsegEditor (VelmoraAudioProcessor& processor);

    /** Selects MSEG n (clamped to 0..3); nothing when it is already selected. */
    void setSelectedMseg (int index);
    int getSelectedMseg() const noexcept { return selectedMseg; }

private:
    int selectedMseg = 0;

public:
    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraMsegEditor)
};
