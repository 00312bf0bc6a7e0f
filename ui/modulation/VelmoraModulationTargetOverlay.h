#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The drop target that drag-to-modulate lays over one control. It knows its
    control only weakly and carries the modulation destination a drop on it
    assigns (a synth destination, or an FX destination with synth destination
    0), with that destination's display name; its component properties
    "modDestination" and "fxModDestination" repeat the ids. A drop of a source,
    or a click while assign mode is on, calls the assignment callback. The
    editor owns the overlays in one list. Message thread only. */
class VelmoraModulationTargetOverlay : public juce::Component,
                                       public juce::DragAndDropTarget,
                                       public juce::SettableTooltipClient
{
public:
    /** Source, synth destination, FX destination, from a click. */
    using Assign = std::function<void (int, int, int, bool)>;

    explicit VelmoraModulationTargetOverlay (juce::Component& target);
    ~VelmoraModulationTargetOverlay() override;

    juce::Component* getTarget() const noexcept { return target.getComponent(); }
    int getDestination() const noexcept { return destination; }
    int getFxDestination() const noexcept { return fxDestination; }
    const juce::String& getDisplayName() const noexcept { return displayName; }

    /** The destination (0 for none) and its display name; also the "modDestination" property. */
    void setDestination (int newDestination, const juce::String& newDisplayName);
    void setFxDestination (int newFxDestination);

    Assign onAssign;
    /** The source the MOD row has selected, 0 for none. */
    std::function<int()> selectedSource;
    /** After an assignment: whether Ctrl was held. */
    std::function<void (bool)> afterAssign;

    /** Assign mode (clicks assign, pointing-hand cursor), whether the selected
        source already links this destination, and remove mode; repaints on a change. */
    void setModes (bool assignMode, bool assigned, bool removeMode);
    /** The tooltip and outline for the selected source: whether its route would
        fit this destination, and whether the control is usable now. */
    void setScopeCompatible (const juce::String& sourceLabel, bool compatible);
    /** A click in assign mode: the selected source onto this destination. */
    void clickAssign (bool ctrl);

    bool isAssignMode() const noexcept { return assignMode; }
    bool isAssigned() const noexcept { return assigned; }
    bool isScopeCompatible() const noexcept { return scopeCompatible; }
    bool isUsable() const noexcept { return usable; }
    bool isDragHover() const noexcept { return dragHover; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    juce::Component::SafePointer<juce::Component> target;
    int destination = 0;
    int fxDestination = 0;
    juce::String displayName;
    bool dragHover = false, assignMode = false, scopeCompatible = true, usable = true;
    bool assigned = false, removeMode = false, clickHandled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraModulationTargetOverlay)
};

namespace velmor::ui
{
/** The overlay properties that repeat the destination ids and the highlight state. */
inline const juce::Identifier modDestinationProperty{ "modDestination" };
inline const juce::Identifier fxModDestinationProperty{ "fxModDestination" };
inline const juce::Identifier scopeCompatibleProperty{ "scopeCompatible" };
inline const juce::Identifier modAssignedFromSourceProperty{ "modAssignedFromSource" };
inline const juce::Identifier modRemoveModeProperty{ "modRemoveMode" };

/** The drag description of a modulation source: "velmor-mod-source:" and the id. */
juce::String modSourceDescription (int source);
/** The source id 1..48 a drag description names, or -1 when it names none. */
int parseModSourceDescription (const juce::String& description);

/** Gives every overlay whose target is `target` the destination and display
    name; the others are left alone. Returns how many overlays changed hands.
    Message thread. */
int retargetModulationOverlays (const std::vector<std::unique_ptr<VelmoraModulationTargetOverlay>>& overlays,
                                const juce::Component& target,
                                int destination,
                                const juce::String& displayName);
} // namespace velmor::ui
