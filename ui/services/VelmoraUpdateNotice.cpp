/*
 * Names the notice and paints its heading through the drawing helper that the other panels also
 * use.
 */
#include "ui/services/VelmoraUpdateNotice.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraUpdateNotice::VelmoraUpdateNotice (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraUpdateNotice");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraUpdateNotice::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "UPDATE AVAILABLE");
}
