/*
 * Names the panel and paints its heading; refresh only marks the component dirty, so the drawing
 * follows in a later paint call.
 */
#include "ui/services/VelmoraDiagnosticsPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

VelmoraDiagnosticsPanel::VelmoraDiagnosticsPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
{
    setName ("VelmoraDiagnosticsPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraDiagnosticsPanel::refresh()
{
    repaint();
}

void VelmoraDiagnosticsPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "HELP / DIAGNOSTICS");
}
