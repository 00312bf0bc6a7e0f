#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The diagnostics call-out: the local log and the support report.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraDiagnosticsPanel : public juce::Component
{
public:
    explicit VelmoraDiagnosticsPanel (VelmoraAudioProcessor& processor);

    void refresh();
    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDiagnosticsPanel)
};
