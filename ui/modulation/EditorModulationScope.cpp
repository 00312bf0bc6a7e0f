// The editor's scope rules: each reads the tree's current scope settings and
// hands them to the pure rules of ModulationRouteScope. Message thread.
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationRangeIndicators.h"
#include "ui/modulation/ModulationRouteScope.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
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

void VelmoraAudioProcessorEditor::refreshModulationRangeIndicators()
{
    if (!isShowing() || modulationPageControls == nullptr)
        return;
    const auto showingSlider = [] (const std::unique_ptr<VelmoraModulationTargetOverlay>& overlay)
    {
        auto* slider = dynamic_cast<juce::Slider*> (overlay->getTarget());
        return slider != nullptr && slider->isShowing() ? slider : nullptr;
    };
    // Nothing to mark: the routes need not be read.
    if (std::none_of (modulationTargetOverlays.begin(), modulationTargetOverlays.end(), showingSlider))
        return;
    auto& tree = audioProcessor.getParameterTree();
    auto& reader = modulationPageControls->reachReader;
    if (reader == nullptr)
        reader = std::make_unique<velmor::ui::RouteReachReader> (tree);
    const auto reaches =
        reader->read (velmor::ui::readRouteScopeSettings (tree),
                      [this] (int route)
                      {
                          const auto range = audioProcessor.modRouteSnapshot (route);
                          return velmor::ui::RouteMacroRange{ range.rangeEnabled, range.rangeMin, range.rangeMax };
                      });
    for (const auto& overlay : modulationTargetOverlays)
        if (auto* slider = showingSlider (overlay))
            velmor::ui::applyReachToSlider (*slider, velmor::ui::sumSynthReach (reaches, overlay->getDestination()));
}
