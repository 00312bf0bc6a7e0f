/*
 * Names itself at construction and draws a constant heading; painting reads no state beyond the
 * component itself.
 */
#include "ui/sources/VelmoraSceneCutoffButton.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraSceneCutoffButton::VelmoraSceneCutoffButton (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraSceneCutoffButton");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraSceneCutoffButton::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "SCENE CUTOFF");
}
