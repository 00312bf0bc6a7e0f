#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The sampled-instrument setup panel of the SOURCE SETUP workspace.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraInstrumentSetupPanel : public juce::Component
{
public:
    /** The views the panel shows. */
    enum View
    {
        unisonView = 0,
        layersView = 1,
        voiceView = 2,
    };

    /** view: 0 unison, 1 layers, 2 voice (clamped). */
    VelmoraInstrumentSetupPanel (VelmoraAudioProcessor& processor, int view);

    void paint (juce::Graphics& g) override;

    /** Switches the panel to another view (clamped to 0..2); repaints when it changed. */
    void setView (int view);
    int getView() const noexcept { return shownView; }

private:
    VelmoraAudioProcessor& audioProcessor;
    int shownView = unisonView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraInstrumentSetupPanel)
};
