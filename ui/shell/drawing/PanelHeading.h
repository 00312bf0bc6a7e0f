#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
/** Fills a panel with its skin's panel colour and draws its heading at the top left. */
void drawPanelHeading (juce::Graphics& g, juce::Component& panel, const juce::String& heading);
} // namespace velmor::ui
