#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
/** The animated accent as a linear gradient over an area, top to bottom when
    vertical, else left to right: the look and feel's animated accent at both
    ends, with 23 travelling spectrum stops when cycling (one turn in 42 s) or
    7 stops of the blue-violet blend with its slow 48 s sway. Every stop has the
    given alpha. Pure; message thread. */
juce::ColourGradient
makeAccentGradient (juce::Rectangle<float> area, double phaseSeconds, bool vertical, bool cycling, float alpha);

/** Repaints a visible component when it is a slider, button, scroll bar or combo
    box, and does the same below it: what draws with the accent follows a new
    accent colour while static panels stay as they are. Message thread. */
void repaintInteractiveControls (juce::Component& component);
} // namespace velmor::ui
