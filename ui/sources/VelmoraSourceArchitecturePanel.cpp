/*
 * Paints the panel heading and remembers whether rack mode was requested.
 */
#include "ui/sources/VelmoraSourceArchitecturePanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraSourceArchitecturePanel::VelmoraSourceArchitecturePanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraSourceArchitecturePanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraSourceArchitecturePanel::enableRackMode()
{
    // One-way: the class has no call that clears the flag, and repeated calls only request another
    // repaint.
    rackMode = true;
    repaint();
}

void VelmoraSourceArchitecturePanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "SOURCE ARCHITECTURE");
}
