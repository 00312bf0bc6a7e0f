// The FX page's controls that exist so far: the SIGNAL FLOW button and the
// call-out it opens with the rack's signal-flow diagram.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
constexpr int fxBuiltIndex = 4;
constexpr int diagramWidth = 930, diagramHeight = 270;
} // namespace

void VelmoraAudioProcessorEditor::setupFxPage()
{
    auto& page = builtPages[(size_t) fxBuiltIndex];
    fxSignalFlowButton.setComponentID ("fx.signalFlow");
    fxSignalFlowButton.setClickingTogglesState (true);
    fxSignalFlowButton.setTooltip ("Inspect the current linear or parallel A/B and post FX path. Numbers match the "
                                   "chain positions; bypassed effects keep their place.");
    fxSignalFlowButton.onClick = [this] { toggleFxSignalFlow(); };
    page.addChildComponent (fxSignalFlowButton);
    refreshFxRackPage();
}

void VelmoraAudioProcessorEditor::toggleFxSignalFlow()
{
    if (auto* open = fxSignalFlowCallout.getComponent(); open != nullptr && open->isVisible())
    {
        open->dismiss();
        fxSignalFlowCallout = nullptr;
        fxSignalFlowDiagram = nullptr;
    }
    else
    {
        auto diagram = std::make_unique<VelmoraModuleVisual> (audioProcessor, VelmoraModuleVisual::fxChain, 0);
        diagram->setComponentID ("fx.signalFlow.diagram");
        diagram->setSize (diagramWidth, diagramHeight);
        fxSignalFlowDiagram = diagram.get();
        fxSignalFlowCallout = &velmor::ui::showPanelCallout (fxSignalFlowButton, std::move (diagram));
    }
    refreshFxRackPage();
}

void VelmoraAudioProcessorEditor::refreshFxRackPage()
{
    // SIGNAL FLOW shows while the rack holds an effect, and is on while its call-out is open.
    const bool open = fxSignalFlowCallout != nullptr && fxSignalFlowCallout->isVisible();
    fxSignalFlowButton.setVisible (audioProcessor.countActiveFxSlots() > 0);
    fxSignalFlowButton.setToggleState (open, juce::dontSendNotification);
}
