/*
 * Supplies the page's geometry in three parts: section cards, a computed grid for the eight
 * macros, and a table of fixed rectangles for the remaining controls. layoutPerformancePage reads
 * all three and applies them. Macro numbers are zero-based and clamped, so an out-of-range one is
 * answered as the nearest macro.
 */
#include "ui/shell/editor/PerformancePageLayout.h"

namespace velmor::ui::performancepage
{
namespace
{
// Cells are 216 wide on a pitch of 240, which leaves 24 between columns. The last column ends at
// 52 + 720 + 216 = 988, inside the first section's right edge of 1020.
constexpr int columns = 4, columnPitch = 240, rowPitch = 225, gridLeft = 52;
} // namespace

// The mode changes only the second card's title; rectangles and order stay the same.
std::vector<PageSection> sections (bool editingAssignments)
{
    return { { { 20, 110, 1000, 525 }, "PLAY MACROS", "EIGHT PERFORMANCE CONTROLS", 0, true },
             { { 1030, 110, 550, 525 },
               editingAssignments ? "EDIT ASSIGNMENTS" : "MACRO ROUTES",
               "SELECT A MACRO TO INSPECT ITS TARGETS",
               1,
               true },
             { { 20, 645, 430, 210 }, "EXPRESSION", "PITCH BEND RANGE", 2, false },
             { { 460, 645, 1120, 210 },
               "MIDI / CONTROLLER LAYER",
               "MOD WHEEL / SUSTAIN / CHANNEL PRESSURE / POLY PRESSURE",
               1,
               false } };
}

// Macro 5 is column 1, row 1: x0 = 52 + 240 = 292 and dy = 225, so its name label starts at y =
// 393.
MacroCell macroCell (int macro) noexcept
{
    const int m = juce::jlimit (0, numMacros - 1, macro);
    const int x0 = gridLeft + columnPitch * (m % columns);
    const int dy = rowPitch * (m / columns);
    return { { x0, 168 + dy, 216, 24 },
             { x0, 192 + dy, 216, 118 },
             { x0 + 2, 312 + dy, 104, 26 },
             { x0 + 110, 312 + dy, 104, 26 },
             { x0, 340 + dy, 216, 28 } };
}

// The id counts from 1: macro 0 with part "learn" gives "macro.1.learn".
juce::String macroControlId (int macro, const char* part)
{
    return "macro." + juce::String (juce::jlimit (0, numMacros - 1, macro) + 1) + "." + part;
}

// The layout pass pairs row i with entry i of the controls' placed list, so inserting or moving a
// row here must be matched there. The summary overlaps the name and route editors because the two
// sets are shown in opposite modes. The last two rows repeat the rectangles that
// modulevisuals::bounds gives for slots 8 and 9, so change them together.
const std::vector<Placement>& placements()
{
    using C = PagePlacement::Cell;
    static const std::vector<Placement> table{
        { "macro.configure", { 1320, 70, 240, 28 } },
        { "macro.summary", { 1055, 230, 500, 205 } },
        { "MACRO", { 1054, 156, 91, 54 } },
        { "macro.selector", { 1150, 164, 129, 38 } },
        { "COLOUR", { 1284, 156, 74, 54 } },
        { "macro.colour", { 1363, 164, 192, 38 } },
        { "NAME", { 1054, 214, 91, 46 } },
        { "macro.name", { 1150, 219, 405, 36 } },
        { "EDIT ROUTE", { 1054, 264, 91, 54 } },
        { "macro.routes", { 1150, 272, 405, 38 } },
        { "MIN", { 1052, 320, 253, 22 } },
        { "macro.minimum", { 1056, 344, 245, 62 } },
        { "MAX", { 1305, 320, 253, 22 } },
        { "macro.maximum", { 1309, 344, 245, 62 } },
        { "CURVE TYPE", { 1052, 408, 210, 22 } },
        { "macro.curveType", { 1056, 435, 202, 52 } },
        { "CURVE", { 1262, 408, 296, 22 } },
        { "macro.curve", { 1266, 432, 288, 58 } },
        { "ASSIGN TARGET", { 1055, 495, 247, 36 } },
        { "macro.showMatrix", { 1308, 495, 247, 36 } },
        { "macro.remove", { 1055, 537, 162, 36 } },
        { "RESET VALUE", { 1223, 537, 163, 36 } },
        { "CLEAR ASSIGNMENTS", { 1392, 537, 163, 36 } },
        { "macro.routeStrip", { 1055, 579, 500, 9 } },
        { "PITCH BEND", { 130, 697, 210, 140 }, C::knob },
        { "MIDI MODE", { 482, 693, 170, 82 }, C::control },
        { "CHANNEL", { 662, 693, 145, 82 }, C::control },
        { "MPE MEMBERS", { 817, 693, 145, 82 }, C::control },
        { "MEMBER BEND", { 980, 687, 150, 126 }, C::knob },
        { "MASTER BEND", { 1132, 687, 150, 126 }, C::knob },
        { "LEARN MOD CC", { 1304, 715, 150, 30 } },
        { "MIDI CC status", { 1294, 749, 170, 24 } },
        { "MPE note", { 484, 811, 1072, 28 } },
        { "visual 8", { 20, 110, 1000, 525 } },
        { "visual 9", { 1052, 448, 506, 170 } },
    };
    return table;
}
} // namespace velmor::ui::performancepage
