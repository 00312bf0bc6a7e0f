// The editor's scope rules: each reads the tree's current scope settings and
// hands them to the pure rules of ModulationRouteScope. Message thread.
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/MatrixRoutes.h"
#include "ui/modulation/ModulationRouteScope.h"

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
