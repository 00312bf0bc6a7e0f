#pragma once

#include "ui/shell/drawing/VelmoraPageBackground.h"
#include "ui/shell/editor/PlacementCells.h"

#include <array>
#include <vector>

/** The PERFORMANCE (MACROS / MIDI) page's layout as pure rules: its sections,
    the eight-macro play grid and the fixed rectangles of the assignment editor
    and the MIDI controls, by component id or caption. The editor applies them
    to the controls the performance page builder made. */
namespace velmor::ui::performancepage
{
static constexpr int numMacros = 8;

std::vector<PageSection> sections (bool editingAssignments);

/** Macro m (0..7): four columns, two rows. */
struct MacroCell
{
    juce::Rectangle<int> nameLabel, knob, learn, clear, summary;
};
MacroCell macroCell (int macro) noexcept;
/** "macro." + (m + 1) + ".value", ".learn" and ".clear". */
juce::String macroControlId (int macro, const char* part);

using Placement = PagePlacement;
const std::vector<Placement>& placements();
} // namespace velmor::ui::performancepage
