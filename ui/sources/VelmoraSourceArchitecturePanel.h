#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The source architecture panel of the CHARACTER page.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraSourceArchitecturePanel : public juce::Component
{
public:
    explicit VelmoraSourceArchitecturePanel (VelmoraAudioProcessor& processor);

    /** Shows the panel as a rack of the four sources. */
    void enableRackMode();
    bool isRackMode() const noexcept { return rackMode; }

private:
    bool rackMode = false;

public:
    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraSourceArchitecturePanel)
};
