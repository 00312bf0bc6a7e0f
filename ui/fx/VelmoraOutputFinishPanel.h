#pragma once

#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The output finish page: the last stage after the effects rack.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name, the live
    signal path and the entry points the editor calls; its controls are added
    by the panel's own work. */
class VelmoraOutputFinishPanel : public juce::Component
{
public:
    explicit VelmoraOutputFinishPanel (VelmoraAudioProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The periodic refresh of the live signal path: its visual compares what it
        shows with the current state (an empty display snapshot, not live) and
        repaints only when that changed. The editor calls it on every tick
        while the page is showing. */
    void refreshSignalFlow();

    VelmoraModuleVisual& getSignalFlowVisual() noexcept { return signalFlow; }

private:
    VelmoraAudioProcessor& audioProcessor;
    VelmoraModuleVisual signalFlow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraOutputFinishPanel)
};
