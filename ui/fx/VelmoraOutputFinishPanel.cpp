#include "ui/fx/VelmoraOutputFinishPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraOutputFinishPanel::VelmoraOutputFinishPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraOutputFinishPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraOutputFinishPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "OUTPUT / FINISH");
}
