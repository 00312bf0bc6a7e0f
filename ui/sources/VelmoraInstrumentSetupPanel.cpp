/*
 * Holds the selected view as a number that is clamped on both construction and change, and paints
 * the panel heading.
 */
#include "ui/sources/VelmoraInstrumentSetupPanel.h"

#include "ui/shell/drawing/PanelHeading.h"

namespace
{
int clampedView (int view)
{
    // Relies on unisonView being the lowest and voiceView the highest enumerator.
    return juce::jlimit (
        (int) VelmoraInstrumentSetupPanel::unisonView, (int) VelmoraInstrumentSetupPanel::voiceView, view);
}
} // namespace

VelmoraInstrumentSetupPanel::VelmoraInstrumentSetupPanel (VelmoraAudioProcessor& processor, int view)
    : audioProcessor (processor)
    , shownView (clampedView (view))
{
    setName ("VelmoraInstrumentSetupPanel");
    juce::ignoreUnused (audioProcessor);
}

void VelmoraInstrumentSetupPanel::setView (int view)
{
    const int next = clampedView (view);
    // Compared after clamping, so asking for 9 while view 2 is shown causes no repaint.
    if (next == shownView)
        return;
    shownView = next;
    repaint();
}

void VelmoraInstrumentSetupPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "INSTRUMENT SETUP");
}
