#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The drop target that drag-to-modulate lays over one control. It knows its
    control only weakly and carries the modulation destination a drop on it
    assigns, with that destination's display name; its component property
    "modDestination" repeats the id. The editor owns the overlays in one list.
    Message thread only. */
class VelmoraModulationTargetOverlay : public juce::Component
{
public:
    explicit VelmoraModulationTargetOverlay (juce::Component& target);

    juce::Component* getTarget() const noexcept { return target.getComponent(); }
    int getDestination() const noexcept { return destination; }
    const juce::String& getDisplayName() const noexcept { return displayName; }

    /** The destination (0 for none) and its display name; also the "modDestination" property. */
    void setDestination (int newDestination, const juce::String& newDisplayName);

private:
    juce::Component::SafePointer<juce::Component> target;
    int destination = 0;
    juce::String displayName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraModulationTargetOverlay)
};

namespace velmor::ui
{
/** The overlay property that repeats the destination id. */
inline const juce::Identifier modDestinationProperty{ "modDestination" };

/** Gives every overlay whose target is `target` the destination and display
    name; the others are left alone. Returns how many overlays changed hands.
    Message thread. */
int retargetModulationOverlays (const std::vector<std::unique_ptr<VelmoraModulationTargetOverlay>>& overlays,
                                const juce::Component& target,
                                int destination,
                                const juce::String& displayName);
} // namespace velmor::ui
