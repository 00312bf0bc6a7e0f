// The editor's scope rules: each reads the tree's current scope settings and
// hands them to the pure rules of ModulationRouteScope. Message thread.
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationRangeIndicators.h"
#include "ui/modulation/ModulationRouteScope.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/ModulationPageControls.h"

bool VelmoraAudioProcessorEditor::validateModulationRoute (const velmor::ui::MatrixRouteSnapshot& route,
                                                           juce::String& reason) const
{
    return velmor::ui::validateModulationRoute (
        velmor::ui::readRouteScopeSettings (audioProcessor.getParameterTree()), route, reason);
}

bool VelmoraAudioProcessorEditor::isSourcePerVoice (int source) const
{
    return velmor::ui::isSourcePerVoice (velmor::ui::readRouteScopeSettings (audioProcessor.getParameterTree()),
                                         source);
}

bool VelmoraAudioProcessorEditor::routeRunsPerVoice (int source, int via, int synthDestination, int fxDestination) const
{
    return velmor::ui::routeRunsPerVoice (velmor::ui::readRouteScopeSettings (audioProcessor.getParameterTree()),
                                          source,
                                          via,
                                          synthDestination,
                                          fxDestination);
}

bool VelmoraAudioProcessorEditor::isDestinationScopeCompatible (int synthDestination, bool perVoice) const
{
    return velmor::ui::isDestinationScopeCompatible (
        velmor::ui::readRouteScopeSettings (audioProcessor.getParameterTree()), synthDestination, perVoice);
}

juce::String VelmoraAudioProcessorEditor::modDestinationLabel (int synthDestination) const
{
    return velmor::ui::modDestinationLabel (velmor::ui::readRouteScopeSettings (audioProcessor.getParameterTree()),
                                            synthDestination);
}

namespace
{
/** isShowing for a component of a showing editor, without asking the window
    system whether the window is minimised once for every knob: visible up to the
    editor. One that is not below the editor (a call-out's) is asked as usual. */
bool showsInShowingEditor (const juce::Component& c, const juce::Component& editor)
{
    for (const auto* p = &c; p != nullptr; p = p->getParentComponent())
    {
        if (!p->isVisible())
            return false;
        if (p == &editor)
            return true;
    }
    return c.isShowing();
}
} // namespace

void VelmoraAudioProcessorEditor::refreshModulationRangeIndicators()
{
    if (!isShowing() || modulationPageControls == nullptr)
        return;
    auto& c = *modulationPageControls;
    auto& next = c.nextReachInputs;
    next.targets.clear();
    for (const auto& overlay : modulationTargetOverlays)
        if (auto* slider = dynamic_cast<juce::Slider*> (overlay->getTarget()); slider != nullptr && showsInShowingEditor (*slider, *this))
            next.targets.push_back (velmor::ui::rangeIndicatorTarget (*overlay, *slider, overlay->getDestination()));
    // Nothing to mark: the routes need not be read.
    if (next.targets.empty())
        return;
    auto& tree = audioProcessor.getParameterTree();
    if (c.reachReader == nullptr)
        c.reachReader = std::make_unique<velmor::ui::RouteReachReader> (tree);
    c.reachReader->readValues (next.routes);
    next.settings = c.reachReader->readSettings();
    for (int route = 0; route < velmor::ui::numReachRoutes; ++route)
    {
        const auto range = audioProcessor.modRouteSnapshot (route);
        next.macroRanges[(size_t) route] = { range.rangeEnabled, range.rangeMin, range.rangeMax };
    }
    next.read = true;
    // The same routes, settings and knobs as last time: every knob is marked already.
    if (velmor::ui::sameRangeIndicatorInputs (next, c.lastReachInputs))
        return;
    std::swap (c.lastReachInputs, next);
    ++c.reachPasses;
    auto& inputs = c.lastReachInputs;
    const auto reaches = velmor::ui::RouteReachReader::decode (
        inputs.routes, inputs.settings, [&inputs] (int route) { return inputs.macroRanges[(size_t) route]; });
    for (auto& target : inputs.targets)
    {
        velmor::ui::applyReachToSlider (*target.slider, velmor::ui::sumSynthReach (reaches, target.destination));
        target.marked = target.slider->getProperties().contains (velmor::ui::property::modRouteCount);
    }
}
