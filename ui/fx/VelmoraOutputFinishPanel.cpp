/*
 * Lays out a page around one live element, the signal path visual, with a button that flips it
 * between a strip at the foot and the whole area below the header. The click handler changes the
 * expanded flag, and resized() then places both children from that flag alone. Layout works in
 * fixed page coordinates rather than from the component's size.
 */
#include "ui/fx/VelmoraOutputFinishPanel.h"

#include "engine/EngineDisplaySnapshot.h"
#include "ui/modulation/ModuleVisualRefresh.h"
#include "ui/shell/drawing/PanelHeading.h"

namespace
{
/** The live signal path across the foot of the page, or below the header when expanded. */
const juce::Rectangle<int> collapsedFlowArea{ 20, 749, 1560, 156 };
// Both areas end at y = 905 (749 + 156 and 72 + 833), so expanding only moves the top edge up.
const juce::Rectangle<int> expandedFlowArea{ 20, 72, 1560, 833 };
constexpr int expandButtonX = 1425, expandButtonInset = 8, expandButtonWidth = 138, expandButtonHeight = 26;
} // namespace

juce::Rectangle<int> VelmoraOutputFinishPanel::signalFlowBounds (bool isExpanded) noexcept
{
    return isExpanded ? expandedFlowArea : collapsedFlowArea;
}

juce::Rectangle<int> VelmoraOutputFinishPanel::expandButtonBounds (bool isExpanded) noexcept
{
    // The button follows the visual's top edge: y is 757 when collapsed (749 + 8) and 80 when
    // expanded (72 + 8).
    return {
        expandButtonX, signalFlowBounds (isExpanded).getY() + expandButtonInset, expandButtonWidth, expandButtonHeight
    };
}

VelmoraOutputFinishPanel::VelmoraOutputFinishPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
    , signalFlow (processor, VelmoraModuleVisual::signalFlow, 0)
{
    setName ("VelmoraOutputFinishPanel");
    signalFlow.setComponentID ("output.signalFlow");
    addAndMakeVisible (signalFlow);
    expandButton.setComponentID ("output.flow.expand");
    expandButton.setTooltip ("Expand the live signal path.");
    expandButton.onClick = [this]
    {
        expanded = !expanded;
        expandButton.setButtonText (expanded ? "SHOW LESS" : "SHOW MORE");
        // Called directly because the panel's own size is unchanged, so JUCE would not lay it out
        // again.
        resized();
        repaint();
    };
    addAndMakeVisible (expandButton);
}

void VelmoraOutputFinishPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "OUTPUT / FINISH");
}

void VelmoraOutputFinishPanel::resized()
{
    signalFlow.setBounds (signalFlowBounds (expanded));
    expandButton.setBounds (expandButtonBounds (expanded));
    // The button lies inside the visual's bounds, so it must be in front to be seen and clicked;
    // false leaves the keyboard focus alone.
    expandButton.toFront (false);
}

void VelmoraOutputFinishPanel::refreshSignalFlow()
{
    static const velmor::EngineDisplaySnapshot cleared{};
    velmor::ui::refreshLfoPreview (signalFlow, cleared, false);
}
