/*
 * Shows the page heading and keeps which of four envelopes is selected, repainting when a clamped
 * index differs from the current one.
 */
#include "ui/modulation/VelmoraMsegEditor.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraMsegEditor::VelmoraMsegEditor (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraMsegEditor");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraMsegEditor::setSelectedMseg (int index)
{
    // Index 7 becomes 3.
    const auto clamped = juce::jlimit (0, 3, index);
    if (clamped == selectedMseg)
        return;
    selectedMseg = clamped;
    repaint();
}

void VelmoraMsegEditor::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "MSEG");
}
