#include "ui/sources/VelmoraInstrumentSetupPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraInstrumentSetupPanel::VelmoraInstrumentSetupPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraInstrumentSetupPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraInstrumentSetupPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "INSTRUMENT SETUP");
}
