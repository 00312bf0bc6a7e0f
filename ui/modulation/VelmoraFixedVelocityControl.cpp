/*
 * Shows a panel frame with a heading: the constructor names the component and keeps the processor
 * reference, and paint draws the title.
 */
#include "ui/modulation/VelmoraFixedVelocityControl.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraFixedVelocityControl::VelmoraFixedVelocityControl (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraFixedVelocityControl");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraFixedVelocityControl::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "FIXED VELOCITY");
}
