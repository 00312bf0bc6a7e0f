#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The filter circuit panel of one filter pair (filters 1 and 2, or 3 and 4).
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraFilterCircuitPanel : public juce::Component
{
public:
    explicit VelmoraFilterCircuitPanel (VelmoraAudioProcessor& processor, int firstFilterIndex);

    int getFirstFilterIndex() const noexcept { return firstFilter; }
    /** Focuses filter (first filter index + offset), offset 0 or 1. */
    void setFocusedFilter (int filterIndex);
    int getFocusedFilter() const noexcept { return focusedFilter; }

private:
    int firstFilter = 0;
    int focusedFilter = 0;

public:
    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraFilterCircuitPanel)
};
