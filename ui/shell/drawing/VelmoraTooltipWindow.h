#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The editor's tooltip window. JUCE's own delay is set to 1 ms; the wait the
    user sees is kept here: a tip appears once the pointer has rested 1.2 s
    within 3 pixels over one component with no mouse button held, never while a
    slider shows its value pop-up, and never while the enabled query says no.
    Message thread. */
class VelmoraTooltipWindow : public juce::TooltipWindow
{
public:
    static constexpr juce::uint32 restTimeMs = 1200;
    static constexpr float restRadius = 3.0f;

    VelmoraTooltipWindow (juce::Component* parent, int juceDelayMs);

    /** Whether tooltips are enabled; when unset they always are. */
    std::function<bool()> enabledQuery;

    juce::String getTipFor (juce::Component& component) override;

private:
    juce::Component::SafePointer<juce::Component> tracked;
    juce::Point<float> trackedPosition;
    juce::uint32 trackedTime = 0;
    juce::String cachedTip;
};
