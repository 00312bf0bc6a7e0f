#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** DRAG MOD: a drag of at least 4 px starts a drag of the selected source
    ("velmor-mod-source:" + id) in the nearest drag-and-drop container; a
    shorter press is a click. Message thread. */
class VelmoraModulationDragButton : public juce::TextButton
{
public:
    VelmoraModulationDragButton();

    /** The selected source id, 0 for none. */
    std::function<int()> sourceProvider;
    bool isDragging() const noexcept { return dragging; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    bool dragging = false;
};

namespace velmor::ui
{
/** The editor's MOD row: the source menu (item id = source id + 1), DRAG MOD
    and UNASSIGN, with the multi-assign and remove modes. */
struct QuickModulationRow
{
    juce::Label caption;
    juce::ComboBox source;
    VelmoraModulationDragButton dragButton;
    juce::TextButton unassign{ "UNASSIGN" };
    bool multiAssign = false;
    bool removeMode = false;

    /** The selected source id, 0 when none is selected. */
    int selectedSource() const;
};

/** The menu text of a source: its name and "  [G]", "  [P]" or "  [G/P]". */
juce::String quickModulationSourceText (int source);

/** The LFO own destination (rate, phase or amount) a knob of that kind edits
    now, from the knob's parameter id ("lfo3RateHz" gives 63 for a rate
    destination); 0 when the id names no LFO 1..4 parameter of that kind.
    Other destinations come back unchanged. */
int resolveLfoOwnDestination (int d, const juce::String& parameterId);
} // namespace velmor::ui
