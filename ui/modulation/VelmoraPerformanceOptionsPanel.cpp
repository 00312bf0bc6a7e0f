/*
 * Draws the heading of this page; the processor reference is kept but not otherwise used, so
 * painting reads no parameters.
 */
#include "ui/modulation/VelmoraPerformanceOptionsPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraPerformanceOptionsPanel::VelmoraPerformanceOptionsPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraPerformanceOptionsPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraPerformanceOptionsPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "DSP / VOICES");
}
