/*
 * Stores an FM mode flag that callers can query, and paints a heading that is the same in either
 * mode.
 */
#include "ui/sources/VelmoraOscillatorLabPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraOscillatorLabPanel::VelmoraOscillatorLabPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraOscillatorLabPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraOscillatorLabPanel::setFmMode (bool shouldShowFm)
{
    fmMode = shouldShowFm;
    // Requested on every call, even when the flag keeps its value.
    repaint();
}

void VelmoraOscillatorLabPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "OSCILLATOR LAB");
}
