#pragma once

#include "ui/shell/lookandfeel/ThemePalette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmor::ui
{
/** The background of a call-out panel: the panel card on the panel's bounds
    less 1 pixel (3 more at the bottom) and its section header, in the palette
    of the panel's look and feel (the first skin's when that is another look
    and feel). Returns the palette for the rest of the painting. Message thread. */
ThemePalette drawCalloutCard (juce::Graphics& g,
                              const juce::Component& panel,
                              ThemePalette::Slot accentSlot,
                              juce::Rectangle<int> header,
                              const juce::String& title,
                              const juce::String& subtitle);
} // namespace velmor::ui
