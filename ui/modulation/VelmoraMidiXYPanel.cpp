/*
 * Draws the panel's heading, "MIDI XY"; refresh() asks for a repaint and changes nothing the panel
 * holds.
 */
#include "ui/modulation/VelmoraMidiXYPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraMidiXYPanel::VelmoraMidiXYPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraMidiXYPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraMidiXYPanel::refresh()
{
    repaint();
}

void VelmoraMidiXYPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "MIDI XY");
}
