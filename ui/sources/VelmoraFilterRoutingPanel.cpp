/*
 * Names the component at construction and paints a single fixed heading, so a repaint draws the
 * same text each time.
 */
#include "ui/sources/VelmoraFilterRoutingPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraFilterRoutingPanel::VelmoraFilterRoutingPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraFilterRoutingPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraFilterRoutingPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "FILTER ROUTING");
}
