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
    /** SHOW MORE / SHOW LESS: the live signal path fills the page below its header, or the foot of the page. */
    juce::TextButton& getExpandButton() noexcept { return expandButton; }
    bool isExpanded() const noexcept { return expanded; }

    /** The signal path's place: collapsed across the foot, expanded below the header. */
    static juce::Rectangle<int> signalFlowBounds (bool expanded) noexcept;
    /** SHOW MORE's place: at the right, 8 units below the top of the signal path. */
    static juce::Rectangle<int> expandButtonBounds (bool expanded) noexcept;

private:
    VelmoraAudioProcessor& audioProcessor;
    VelmoraModuleVisual signalFlow;
    juce::TextButton expandButton{ "SHOW MORE" };
    bool expanded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraOutputFinishPanel)
};
