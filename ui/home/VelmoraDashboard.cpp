/*
 * Keeps the home page's skin index and paints its heading; applySkin() stores the new index first
 * and then asks for the repaint.
 */
#include "ui/home/VelmoraDashboard.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraDashboard::VelmoraDashboard (VelmoraAudioProcessor& processor, int skin)
    : skinIndex (skin)
    , audioProcessor (processor)
{
    setName ("VelmoraDashboard");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraDashboard::applySkin (int newSkinIndex)
{
    skinIndex = newSkinIndex;
    repaint();
}

void VelmoraDashboard::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "HOME");
}
