#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmor::ui
{
/** The slot of a row drag's description ("velmor-fx-slot:" and 0..15), -1 for anything else. */
int parseFxSlotDragDescription (const juce::var& description);
/** The description a row's drag carries. */
juce::var fxSlotDragDescription (int slot);
} // namespace velmor::ui

/** One effect of the FX page's chain: a button showing the position, name and
    family of the effect in its slot. A click selects the slot; a drag of more
    than 5 px carries the slot to another row, which drops it before or after
    itself. The page owns one row per slot and refreshes their fields; the row
    keeps nothing of the rack. Message thread only. */
class VelmoraFxSlotRow : public juce::TextButton, public juce::DragAndDropTarget
{
public:
    explicit VelmoraFxSlotRow (int slot);

    int getSlot() const noexcept { return slot; }

    /** Set by every page refresh; -1 until the row has been placed. */
    int rackPosition = -1;
    bool effectOn = true;
    bool occupied = false;
    /** (moved slot, target slot, insert after), called on a valid drop. */
    std::function<void (int, int, bool)> onSlotDropped;

    bool isDropHover() const noexcept { return dropHover; }
    bool isDropAfter() const noexcept { return dropAfter; }
    bool hasDragStarted() const noexcept { return dragStarted; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;

private:
    bool acceptsSlot (int dragged) const noexcept { return dragged >= 0 && dragged != slot; }

    const int slot;
    bool dragStarted = false;
    bool dropHover = false;
    bool dropAfter = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraFxSlotRow)
};
