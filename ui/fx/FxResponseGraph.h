#pragma once

#include <juce_graphics/juce_graphics.h>

class FxPerformancePanel;

namespace velmor::ui
{
struct ThemePalette;
struct FxLiveRecord;

/** The FX performance panel's response graph for the types its paint does not
    draw itself: the ambient ribbon over the plot, the grid, and the captions
    (the picture's title, "CONTROL RESPONSE", its subtitle and, for types 14 and
    up, the current mode's name). Reads the slot through the panel's displayed
    values. Keeps no state; message thread. */
void drawFxResponseGraph (juce::Graphics& g,
                          juce::Rectangle<float> area,
                          const ThemePalette& palette,
                          int type,
                          const FxPerformancePanel& panel,
                          const FxLiveRecord& record,
                          double tempoBpm);

/** The mode whose name the graph shows for a type: the slot's mode held to the
    catalogue's modes, Character Delay's echo variants as 8 and 9, and 0 below type 14. */
int fxResponseGraphVariant (int type, const FxPerformancePanel& panel);
} // namespace velmor::ui
