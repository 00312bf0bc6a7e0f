// The editor's 24 module visuals: made once on their pages, placed on every
// layout pass and refreshed on every timer tick.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/EnvelopeLiveData.h"
#include "ui/modulation/ModulationGenerators.h"
#include "ui/modulation/ModuleVisualRefresh.h"
#include "ui/modulation/VelmoraEnvelopeActivity.h"
#include "ui/shell/editor/ModulationPageControls.h"
#include "ui/shell/editor/ModuleVisualPlacement.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"

namespace
{
const juce::Identifier lfoPageProperty{ "uiLfoPage" };
constexpr int characterBuiltIndex = 3;
constexpr int modulationBuiltIndex = 1;
constexpr int synthEnvelopeSlot = 15;
/** The ROUTING page's signal-flow visual, which the vector-motion workspace hides. */
constexpr int routingSignalFlowSlot = 2;
} // namespace

void VelmoraAudioProcessorEditor::setupModuleVisuals()
{
    namespace mv = velmor::ui::modulevisuals;
    for (int slot = 0; slot < mv::numVisuals; ++slot)
    {
        const auto& s = mv::slots()[(size_t) slot];
        auto& visual = moduleVisuals[(size_t) slot];
        visual = std::make_unique<VelmoraModuleVisual> (audioProcessor, s.kind, s.index);
        // The MODULATION page's visuals move into its LFO and ENV views when those are built.
        auto& page = builtPages[(size_t) s.builtPage];
        page.addAndMakeVisible (*visual);
        visual->toBack();
        builtPageBackgrounds[(size_t) s.builtPage].toBack();
    }
}

int VelmoraAudioProcessorEditor::shownLfoPage() const
{
    return juce::jlimit (0, 1, (int) audioProcessor.getParameterTree().state.getProperty (lfoPageProperty, 0));
}

void VelmoraAudioProcessorEditor::layoutModuleVisuals()
{
    namespace mv = velmor::ui::modulevisuals;
    const int lfoPage = shownLfoPage();
    // Decided here rather than shown and then hidden again by the workspace layout
    // later in the same pass.
    const bool motionWorkspace =
        filterCircuitPanel != nullptr && instrumentSetupPanels[0] != nullptr && instrumentSetupPanels[1] != nullptr;
    for (int slot = 0; slot < mv::numVisuals; ++slot)
    {
        auto* visual = moduleVisuals[(size_t) slot].get();
        if (visual == nullptr)
            continue;
        const auto& s = mv::slots()[(size_t) slot];
        const auto area = mv::bounds (slot);
        visual->setBounds (area);
        bool shown = !area.isEmpty();
        if (s.kind == VelmoraModuleVisual::lfoWave)
            shown = mv::isOnLfoPage (slot, lfoPage);
        else if (s.builtPage == characterBuiltIndex)
            shown = toneView == 0;
        else if (slot == routingSignalFlowSlot && motionWorkspace)
            shown = false;
        else if (s.kind == VelmoraModuleVisual::envelopeHost && modulationPageControls != nullptr &&
                 modulationPageControls->generators != nullptr &&
                 visual->getParentComponent() ==
                     &modulationPageControls->views[velmor::ui::ModulationPageControls::envelopeView])
            shown = shown && modulationPageControls->generators->envelopePage == 0; // ENV page 1 shows ENV 5 to 8 only
        visual->setVisible (shown);
    }
}

void VelmoraAudioProcessorEditor::refreshModuleVisuals (const velmor::EngineDisplaySnapshot& snapshot, bool live)
{
    for (auto& visual : moduleVisuals)
        if (visual != nullptr)
            velmor::ui::refreshLfoPreview (*visual, snapshot, live);
    // The MODULATION page's activity strips: ENV 1 / AMP, then ENV 2 to 4.
    if (modulationPageControls != nullptr && modulationPageControls->generators != nullptr)
    {
        const bool active = live && velmor::ui::snapshotHasVoice (snapshot);
        const float step = visualQuality >= 3 ? 0.0001f : 0.003f;
        auto& strips = modulationPageControls->generators->activities;
        for (int e = 0; e < (int) strips.size(); ++e)
            if (strips[(size_t) e] != nullptr)
                velmor::ui::applyEnvelopeActivity (
                    *strips[(size_t) e], velmor::ui::envelopeLiveRecord (snapshot, e), active, step);
    }
    // A module visual that an open call-out shows (the FX chain) is refreshed the
    // same way, never live. The content host keeps its call-out boxes as children.
    for (auto* box : contentHost.getChildren())
        if (box->isVisible() && box->getComponentID() == velmor::ui::inspector::Host::calloutComponentId)
            for (auto* content : box->getChildren())
                if (auto* visual = dynamic_cast<VelmoraModuleVisual*> (content))
                    velmor::ui::refreshLfoPreview (*visual, snapshot, false);
}

VelmoraModuleVisual* VelmoraAudioProcessorEditor::getModuleVisual (int slot) const
{
    return juce::isPositiveAndBelow (slot, (int) moduleVisuals.size()) ? moduleVisuals[(size_t) slot].get() : nullptr;
}

VelmoraModuleVisual* VelmoraAudioProcessorEditor::getSynthEnvelopeVisual() const
{
    return getModuleVisual (synthEnvelopeSlot);
}
