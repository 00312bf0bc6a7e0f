/*
 * Paints the panel heading and tracks which filter of its pair has focus, starting with the first.
 */
#include "ui/sources/VelmoraFilterCircuitPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraFilterCircuitPanel::VelmoraFilterCircuitPanel (VelmoraAudioProcessor& processor, int firstFilterIndex)
    : firstFilter (firstFilterIndex)
    , focusedFilter (firstFilterIndex)
    , audioProcessor (processor)
{
    setName ("VelmoraFilterCircuitPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraFilterCircuitPanel::setFocusedFilter (int filterIndex)
{
    // Holds focus inside the pair: with a first filter of 2, a request for 5 gives 3 and one for 0
    // gives 2.
    focusedFilter = juce::jlimit (firstFilter, firstFilter + 1, filterIndex);
    repaint();
}

void VelmoraFilterCircuitPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "FILTER CIRCUITS");
}
