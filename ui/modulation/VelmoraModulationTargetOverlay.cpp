#include "ui/modulation/VelmoraModulationTargetOverlay.h"

VelmoraModulationTargetOverlay::VelmoraModulationTargetOverlay (juce::Component& targetControl)
    : target (&targetControl)
{
    setInterceptsMouseClicks (false, false);
    getProperties().set (velmor::ui::modDestinationProperty, destination);
}

void VelmoraModulationTargetOverlay::setDestination (int newDestination, const juce::String& newDisplayName)
{
    destination = newDestination;
    displayName = newDisplayName;
    getProperties().set (velmor::ui::modDestinationProperty, destination);
}

namespace velmor::ui
{
int retargetModulationOverlays (const std::vector<std::unique_ptr<VelmoraModulationTargetOverlay>>& overlays,
                                const juce::Component& target,
                                int destination,
                                const juce::String& displayName)
{
    int changed = 0;
    for (const auto& overlay : overlays)
        if (overlay != nullptr && overlay->getTarget() == &target)
        {
            overlay->setDestination (destination, displayName);
            ++changed;
        }
    return changed;
}
} // namespace velmor::ui
