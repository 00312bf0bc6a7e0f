/*
 * Gives the panel its component name and paints its heading through the same helper as the other
 * pages.
 */
#include "ui/library/VelmoraWavetableBrowser.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraWavetableBrowser::VelmoraWavetableBrowser (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraWavetableBrowser");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraWavetableBrowser::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "WAVETABLE BROWSER");
}
