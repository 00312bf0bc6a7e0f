/*
 * Sets its component name when built and paints one fixed heading across repaints, with no state
 * that changes it.
 */
#include "ui/sources/VelmoraNoiseSelector.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraNoiseSelector::VelmoraNoiseSelector (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraNoiseSelector");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraNoiseSelector::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "NOISE TEXTURE");
}
