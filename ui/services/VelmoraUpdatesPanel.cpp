/*
 * Names the panel and paints its heading; refresh draws nothing itself but asks JUCE for a later
 * repaint.
 */
#include "ui/services/VelmoraUpdatesPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraUpdatesPanel::VelmoraUpdatesPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraUpdatesPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraUpdatesPanel::refresh()
{
    repaint();
}

void VelmoraUpdatesPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "UPDATES");
}
