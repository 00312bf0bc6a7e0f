// The FX, PERFORMANCE and ARP / SEQ layout rules: the effect editor's menus,
// knob grid and graph panel as a table over type, view, mode and circuit
// switches, the macro grid and the 32-step grid.

#include "ui/shell/editor/ArpSeqPageLayout.h"
#include "ui/shell/editor/FxPageLayout.h"
#include "ui/shell/editor/PerformancePageLayout.h"

#include <gtest/gtest.h>

namespace
{
namespace fx = velmor::ui::fxpage;
using R = juce::Rectangle<int>;

// Sets two occupied slots because the editor stays hidden when there are none, whatever the type.
// The circuit flags, mode and counts keep the defaults of fx::Inputs, so a case that depends on
// one of them has to set it through with().
fx::Inputs effect (int type, fx::EditorView view = fx::EditorView::main)
{
    fx::Inputs in;
    in.selectedType = type;
    in.occupiedSlots = 2;
    in.view = view;
    return in;
}

// One row of the table: the inputs and the layout expected from them. The column figures are not
// compared for the fixed-types menu row or when no knob is placed, so such rows may hold 0 there
// or, as in the engine set bank view, a 1 that nothing reads.
struct GridCase
{
    const char* name;
    fx::Inputs inputs;
    fx::MenuRow menus;
    int knobs, columns, columnWidth;
    R lastKnob; ///< empty when no knob is placed
    // The top edge moves with the knob rows: 550 is the floor for a single row, and two rows push
    // it down to 12 below the last cell. For 88-high cells that is 520 + 88 + 12 = 620, for
    // 82-high cells 514 + 82 + 12 = 608.
    int graphTop;
};

// Changes its own copy of the inputs and returns it, so a table row can adjust several fields
// within one expression. The parameter is a plain function pointer, which means the lambda passed
// in must not capture anything.
fx::Inputs with (fx::Inputs in, void (*change) (fx::Inputs&))
{
    change (in);
    return in;
}

class FxEditorGrid : public ::testing::TestWithParam<GridCase>
{
};

// Cells fill from left to right and then downwards, starting at x 505, y 428. In the bank list of
// 14, the last knob has index 13; with 8 columns that is column 5 of the second row, so x is 505 +
// 131 * 5 = 1160 and y is 428 + 92 = 520. The cell is 8 narrower than its column, 131 - 8 = 123,
// which leaves the gap between neighbours.
TEST_P (FxEditorGrid, MenusKnobsAndGraphFollowTheEffect)
{
    const auto& c = GetParam();
    const auto e = fx::effectEditor (c.inputs);
    // Stops here when the editor is hidden, because the comparisons below would then only add
    // noise to the one real failure.
    ASSERT_TRUE (e.shown);
    EXPECT_EQ (e.menuRow, c.menus);
    EXPECT_EQ (e.knobCount, c.knobs);
    // The fixed-types row is checked by its last cell alone, and without knobs there is no grid
    // whose columns could be compared.
    if (c.knobs > 0 && c.menus != fx::MenuRow::fixedTypes)
    {
        EXPECT_EQ (e.columns, c.columns);
        EXPECT_EQ (e.columnWidth, c.columnWidth);
    }
    // Walks the whole cell array, not just the used part: with 4 knobs, cells 0 to 3 must have an
    // area and all later ones must be empty. The separate width check is needed because isEmpty()
    // is also true for a negative width, which would otherwise pass as an unused cell.
    for (int k = 0; k < fx::numEditorKnobs; ++k)
    {
        EXPECT_EQ (e.knobCells[(size_t) k].isEmpty(), k >= c.knobs) << "knob " << k;
        EXPECT_GE (e.knobCells[(size_t) k].getWidth(), 0);
    }
    // The guard matters: the cast applies to c.knobs before the subtraction, so a count of 0 would
    // wrap round to a huge index.
    if (c.knobs > 0)
        EXPECT_EQ (e.knobCells[(size_t) c.knobs - 1], c.lastKnob);
    // The bottom edge is the same in all cases, so a lower top means a shorter graph: 263 high
    // from y 550, but 193 from y 620.
    EXPECT_EQ (e.graph.getY(), c.graphTop);
    EXPECT_GE (e.graph.getY(), 550) << "the graph never starts above y 550";
    EXPECT_EQ (e.graph.getBottom(), 813);
}

// Knob cell heights: 88 (compact, so its knob ends 86 below the cell top) for most
// types, 82 (ending 80 below) for the reverb tank type 14; menus end 54 below their cell.
INSTANTIATE_TEST_SUITE_P (
    Types,
    FxEditorGrid,
    ::testing::Values (
        GridCase{ "fixed type 11", effect (11), fx::MenuRow::fixedTypes, 4, 0, 0, R (1270, 460, 220, 125), 595 },
        GridCase{ "convolution 32", effect (32), fx::MenuRow::none, 0, 0, 0, {}, 550 },
        GridCase{ "13 controls, MAIN: 8 of 131",
                  with (effect (20), [] (fx::Inputs& i) { i.catalogueControlCount = 13; }),
                  fx::MenuRow::firstOnly, 13, 8, 131, R (505 + 131 * 4, 428 + 92, 123, 88), 620 },
        GridCase{ "7 controls, MAIN: 4 of 263",
                  with (effect (20), [] (fx::Inputs& i) { i.catalogueControlCount = 7; }),
                  fx::MenuRow::firstOnly, 7, 4, 263, R (505 + 263 * 2, 428 + 92, 255, 88), 620 },
        GridCase{ "8 controls, MAIN: 6 columns",
                  with (effect (20), [] (fx::Inputs& i) { i.catalogueControlCount = 8; }),
                  fx::MenuRow::firstOnly, 8, 6, 175, R (505 + 175, 428 + 92, 167, 88), 620 },
        GridCase{ "tank type 14 plain MAIN: 9 in 5", effect (14), fx::MenuRow::firstOnly, 9, 5, 211,
                  R (505 + 211 * 3, 428 + 86, 203, 82), 608 },
        GridCase{ "type 14 mode 6 without tank: 16 in 8, four menus",
                  with (effect (14), [] (fx::Inputs& i) { i.mode = 6; }),
                  fx::MenuRow::fourMenus, 16, 8, 131, R (505 + 131 * 7, 428 + 86, 123, 82), 608 },
        GridCase{ "type 14 with the tank: 7 in 7",
                  with (effect (14), [] (fx::Inputs& i) { i.tankCircuit = true; i.mode = 6; }),
                  fx::MenuRow::firstOnly, 7, 7, 150, R (505 + 150 * 6, 428, 142, 82), 550 },
        GridCase{ "type 14 with the tank in a bank view: 6 in 6",
                  with (effect (14, fx::EditorView::detail), [] (fx::Inputs& i) { i.tankCircuit = true; }),
                  fx::MenuRow::firstOnly, 6, 6, 175, R (505 + 175 * 5, 428, 167, 82), 550 },
        GridCase{ "tank switch of another type is ignored",
                  with (effect (20), [] (fx::Inputs& i) { i.tankCircuit = true; i.catalogueControlCount = 3; }),
                  fx::MenuRow::firstOnly, 3, 4, 263, R (505 + 263 * 2, 428, 255, 88), 550 },
        GridCase{ "mixer 17: one knob",
                  with (effect (17), [] (fx::Inputs& i) { i.mixerCircuit = true; i.catalogueControlCount = 12; }),
                  fx::MenuRow::firstOnly, 1, 4, 263, R (505, 428, 255, 88), 550 },
        GridCase{ "bands 27 MAIN: 16 in 8",
                  with (effect (27), [] (fx::Inputs& i) { i.bandsCircuit = true; }),
                  fx::MenuRow::firstOnly, 16, 8, 131, R (505 + 131 * 7, 520, 123, 88), 620 },
        GridCase{ "bands 27 in a bank view: 9 in 5",
                  with (effect (27, fx::EditorView::tone), [] (fx::Inputs& i) { i.bandsCircuit = true; }),
                  fx::MenuRow::firstOnly, 9, 5, 211, R (505 + 211 * 3, 520, 203, 88), 620 },
        GridCase{ "bank list of 10: 6 of 175",
                  with (effect (20, fx::EditorView::detail), [] (fx::Inputs& i) { i.bankParameterCount = 10; }),
                  fx::MenuRow::firstOnly, 10, 6, 175, R (505 + 175 * 3, 520, 167, 88), 620 },
        GridCase{ "bank list of 14: 8 of 131",
                  with (effect (20, fx::EditorView::detail), [] (fx::Inputs& i) { i.bankParameterCount = 14; }),
                  fx::MenuRow::firstOnly, 14, 8, 131, R (505 + 131 * 5, 520, 123, 88), 620 },
        GridCase{ "bank list of 3: 3 of 351",
                  with (effect (20, fx::EditorView::detail), [] (fx::Inputs& i) { i.bankParameterCount = 3; }),
                  fx::MenuRow::firstOnly, 3, 3, 351, R (505 + 351 * 2, 428, 343, 88), 550 },
        GridCase{ "engine set MAIN, 30 parameters clamp to 16",
                  with (effect (40), [] (fx::Inputs& i) { i.descriptorCount = 30; }),
                  fx::MenuRow::firstOnly, 16, 8, 131, R (505 + 131 * 7, 520, 123, 88), 620 },
        GridCase{ "engine set bank view, 10 parameters: nothing",
                  with (effect (40, fx::EditorView::detail), [] (fx::Inputs& i) { i.descriptorCount = 10; }),
                  fx::MenuRow::firstOnly, 0, 1, 0, {}, 550 },
        GridCase{ "type 19: four menus",
                  with (effect (19), [] (fx::Inputs& i) { i.catalogueControlCount = 4; }),
                  fx::MenuRow::fourMenus, 4, 4, 263, R (505 + 263 * 3, 428, 255, 88), 550 },
        GridCase{ "type 15 extended: four menus",
                  with (effect (15), [] (fx::Inputs& i) { i.extendedMenus = true; i.catalogueControlCount = 2; }),
                  fx::MenuRow::fourMenus, 2, 4, 263, R (505 + 263, 428, 255, 88), 550 },
        GridCase{ "type 26: three menus",
                  with (effect (26), [] (fx::Inputs& i) { i.catalogueControlCount = 2; }),
                  fx::MenuRow::threeMenus, 2, 4, 263, R (505 + 263, 428, 255, 88), 550 },
        GridCase{ "extended entry: three menus",
                  with (effect (21), [] (fx::Inputs& i) { i.extendedMenus = true; i.catalogueControlCount = 2; }),
                  fx::MenuRow::threeMenus, 2, 4, 263, R (505 + 263, 428, 255, 88), 550 }));

// Type 10 tests the lower edge, since type 11 does get an editor in the table above; negative and
// very large numbers must be turned away just as quietly. A hidden editor has to report zero knobs
// and empty button rectangles, not leftovers of a layout.
TEST (FxPageLayout, EmptyOrUnknownSelectionPlacesNoEditorControls)
{
    for (const int type : { 0, 1, 10, 57, -3, 1000 })
    {
        const auto e = fx::effectEditor (effect (type));
        EXPECT_FALSE (e.shown) << type;
        EXPECT_EQ (e.knobCount, 0);
        for (const auto& b : e.bankButtons)
            EXPECT_TRUE (b.isEmpty());
    }
    // Type 20 is shown elsewhere with two occupied slots, so here the slot count alone must hide
    // the editor.
    auto noSlots = effect (20);
    noSlots.occupiedSlots = 0;
    EXPECT_FALSE (fx::effectEditor (noSlots).shown);
}

// The visible buttons share 260 px with gaps of 6. Three get (260 - 12) / 3 = 82 after rounding
// down, two get (260 - 6) / 2 = 127, and a single one takes the full 260.
TEST (FxPageLayout, BankButtonsShareTheirRow)
{
    auto in = effect (20);
    const auto e3 = fx::effectEditor (in);
    EXPECT_EQ (e3.bankButtons[0], R (1296, 334, 82, 24));
    EXPECT_EQ (e3.bankButtons[1], R (1384, 334, 82, 24));
    EXPECT_EQ (e3.bankButtons[2], R (1472, 334, 82, 24));
    in.bankButtonVisible = { true, false, true };
    const auto e2 = fx::effectEditor (in);
    EXPECT_EQ (e2.bankButtons[0], R (1296, 334, 127, 24));
    EXPECT_TRUE (e2.bankButtons[1].isEmpty());
    // The third button keeps index 2 although it now sits in second place, at 1296 + 127 + 6 =
    // 1429. Callers can therefore look a button up by its bank without counting the hidden ones.
    EXPECT_EQ (e2.bankButtons[2], R (1429, 334, 127, 24));
    in.bankButtonVisible = { true, false, false };
    EXPECT_EQ (fx::effectEditor (in).bankButtons[0].getWidth(), 260);
}

TEST (FxPageLayout, ChainRowsAndColumn)
{
    const auto chain = fx::chainColumn();
    EXPECT_EQ (chain.addPreset, R (251, 777, 211, 36));
    EXPECT_TRUE (fx::showsParallelMix (1));
    EXPECT_FALSE (fx::showsParallelMix (0));
    // Slot rows repeat every 56 px, so three slots need only 168; the content still stays 437
    // high. Sixteen slots need 16 * 56 = 896 and make the content grow.
    EXPECT_EQ (fx::chainContentBounds (chain.viewport, 3), R (0, 0, 419, 437));
    EXPECT_EQ (fx::chainContentBounds (chain.viewport, 16), R (0, 0, 419, 896));
    // Slots count from 0: slot 3 starts at 3 * 56 = 168 and is 50 high, leaving 6 px before the
    // next.
    EXPECT_EQ (fx::slotRow (3, 419).row, R (0, 168, 419, 50));
    EXPECT_EQ (fx::editorFrame (1600).signalFlow, R (1408, 72, 172, 28));
    EXPECT_EQ (fx::editorFrame (1600).slotActions[5], R (513 + 830, 831, 158, 32));
    EXPECT_EQ (fx::sections (2)[1].accent, 2);
}

// Macro indices count from 0 while the ids count from 1, so index 5 belongs to "macro.6". LEARN
// and CLEAR split the row under the knob: 104 wide each with 4 between them, inset by 2 from the
// knob's left and right edges.
TEST (PerformancePageLayout, MacroGridAndIds)
{
    namespace perf = velmor::ui::performancepage;
    const auto six = perf::macroCell (5); // column 1, row 1
    EXPECT_EQ (six.knob, R (292, 417, 216, 118));
    EXPECT_EQ (six.learn, R (294, 537, 104, 26));
    EXPECT_EQ (six.clear, R (402, 537, 104, 26));
    EXPECT_EQ (perf::macroControlId (5, "value"), "macro.6.value");
    EXPECT_EQ (perf::sections (true)[1].title, "EDIT ASSIGNMENTS");
    EXPECT_EQ (perf::sections (false)[1].title, "MACRO ROUTES");
}

// Steps 16 to 31 reuse the rectangles of steps 0 to 15, so step 21 lies exactly where step 5 does.
// The ids do not wrap: they run on from 1 to 32 and keep the two pages' controls apart.
TEST (ArpSeqPageLayout, SecondPageStepsLieOverTheFirst)
{
    namespace seq = velmor::ui::arpseqpage;
    for (int step = 0; step < 16; ++step)
    {
        EXPECT_EQ (seq::stepSelect (step + 16), seq::stepSelect (step));
        for (int lane = 0; lane < seq::numLanes; ++lane)
            EXPECT_EQ (seq::laneValue (lane, step + 16), seq::laneValue (lane, step));
    }
    // Step columns are 88 wide, and the select buttons start at x 132, so step 5 is at 132 + 5 *
    // 88 = 572.
    EXPECT_EQ (seq::stepSelect (5), R (572, 419, 88, 22));
    EXPECT_EQ (seq::laneValue (3, 15), R (88 * 15 + 30 + 124, 612, 84, 28));
    EXPECT_EQ (seq::laneLabel (5), R (38, 722, 78, 28));
    EXPECT_EQ (seq::stepSelectId (31), "seq.step.32.select");
    EXPECT_EQ (seq::stepSelectId (0), "seq.step.1.select");
    EXPECT_FLOAT_EQ (seq::groupBandAlpha (1), 0.075f);
    // A band spans four step columns, 4 * 88 = 352. The last one runs from 1208 to 1560, which is
    // 2 px beyond the lane values of steps 12 to 15 on either side.
    EXPECT_EQ (seq::groupBand (3), R (1208, 417, 352, 360));
}
} // namespace
