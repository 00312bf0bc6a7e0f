/*
 * Gives the panel its component name and, on each repaint, draws its heading through the shared
 * drawing helper.
 */
#include "ui/presets/VelmoraPresetGeneratorPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraPresetGeneratorPanel::VelmoraPresetGeneratorPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraPresetGeneratorPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraPresetGeneratorPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "PRESET GENERATOR");
}
