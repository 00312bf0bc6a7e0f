#include "ui/fx/VelmoraOutputFinishPanel.h"

#include "engine/EngineDisplaySnapshot.h"
#include "ui/modulation/ModuleVisualRefresh.h"
#include "ui/shell/drawing/PanelHeading.h"

namespace
{
/** The live signal path across the foot of the page (collapsed layout). */
const juce::Rectangle<int> signalFlowArea{ 20, 749, 1560, 156 };
} // namespace

VelmoraOutputFinishPanel::VelmoraOutputFinishPanel (VelmoraAudioProcessor& processor)
    : audioProcessor (processor)
    , signalFlow (processor, VelmoraModuleVisual::signalFlow, 0)
{
    setName ("VelmoraOutputFinishPanel");
    signalFlow.setComponentID ("output.signalFlow");
    addAndMakeVisible (signalFlow);
}

void VelmoraOutputFinishPanel::paint (juce::Graphics& g)
{
    velmor::ui::drawPanelHeading (g, *this, "OUTPUT / FINISH");
}

void VelmoraOutputFinishPanel::resized()
{
    signalFlow.setBounds (signalFlowArea);
}

void VelmoraOutputFinishPanel::refreshSignalFlow()
{
    static const velmor::EngineDisplaySnapshot cleared{};
    velmor::ui::refreshLfoPreview (signalFlow, cleared, false);
}
