#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class VelmoraAudioProcessor;

/** The home dashboard: oscillator strips, scenes, filter, noise and effect sections.
    Owned by the editor; built and used on the message thread. The processor
    outlives it. This is the panel's frame: it carries its name and the entry
    points the editor calls; its controls are added by the panel's own work. */
class VelmoraDashboard : public juce::Component
{
public:
    explicit VelmoraDashboard (VelmoraAudioProcessor& processor, int skin);

    /** Takes the palette of another skin. */
    void applySkin (int skinIndex);
    int getSkinIndex() const noexcept { return skinIndex; }

    std::function<void (int code)> onNavigate;
    std::function<void (int slot)> onFxSlotSelected;
    std::function<void (int oscillator)> onOscillatorSelected;
    std::function<void (int filter)> onFilterSelected;
    std::function<void()> onOpenVectorMotion;
    std::function<void()> onOpenMidiXy;
    std::function<void (int mseg)> onOpenMseg;

private:
    int skinIndex = 0;

public:
    void paint (juce::Graphics& g) override;

private:
    VelmoraAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraDashboard)
};
