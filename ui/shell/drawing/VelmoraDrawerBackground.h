#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The body of a drawer: a double shadow, a gradient surface with an accent
    wash (and, with the glow flag, a second wash), an outline and an accent line
    along the top. First child of its drawer; takes no clicks; not accessible.
    Paints with skin 0's palette when its look and feel is not the editor's.
    Message thread. */
class VelmoraDrawerBackground : public juce::Component
{
public:
    VelmoraDrawerBackground();

    void setGlow (bool shouldGlow);
    bool hasGlow() const noexcept { return glow; }

    void paint (juce::Graphics& g) override;

private:
    bool glow = false;
};
