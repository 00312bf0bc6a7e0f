/*
 * Computes the rectangles of the FX page from plain input values and touches no component. The
 * largest part, effectEditor, places the header knobs and bank buttons, then one of three bodies
 * chosen by the selected type: fixed menus and knobs, the impulse row, or the catalogue menus and
 * knob grid. For the grid the knob count is settled before the columns, because the column rules
 * depend on it. The graph comes last, since it takes the height left under the lowest knob or
 * menu. Nothing is kept between calls, so equal inputs give equal layouts.
 */
#include "ui/shell/editor/FxPageLayout.h"

#include "ui/shell/editor/PlacementCells.h"

namespace velmor::ui::fxpage
{
namespace
{
constexpr int parallelMode = 1;
constexpr int firstFixedType = 11, lastFixedType = 13, convolutionType = 32;
constexpr int firstCatalogueType = 14, lastType = 56;
constexpr int firstEngineSetType = 34;
constexpr int tankType = 14, tankMode = 6, mixerType = 17, extendedFourMenuType = 15, fourMenuType = 19;
constexpr int threeMenuType = 26, bandsType = 27;

constexpr int slotRowPitch = 56, slotRowHeight = 50;
constexpr int bankButtonsX = 1296, bankButtonsY = 334, bankButtonHeight = 24, bankButtonGap = 6;
// The row width is the 260 strip plus one gap, because the width formula in effectEditor takes off
// a gap for each visible button, the last one included. Three buttons get (266 - 18) / 3 = 82 each
// and two get 127.
constexpr int bankRowWidth = 266, singleBankButtonWidth = 260;
constexpr int gridLeft = 505, gridTop = 428, gridWidth = 1055, gridCellInset = 8;
constexpr int graphLowestTop = 550, graphGap = 14, graphBottom = 813;
// Only x and width of this rectangle are read; effectEditor works out the top and the height.
const juce::Rectangle<int> graphColumn{ 509, 0, 1047, 0 };

bool isFixedType (int type) noexcept { return type >= firstFixedType && type <= lastFixedType; }
bool isCatalogueType (int type) noexcept
{
    return type >= firstCatalogueType && type <= lastType && type != convolutionType;
}

// At most one member is true at a time: each is tied to its type, and modeSixWithoutTank excludes
// tank.
struct Switches
{
    bool tank, mixer, bands, modeSixWithoutTank;
};

/** The circuit switches of the type that reads them; the others are ignored. */
Switches switchesOf (const Inputs& in) noexcept
{
    const bool tank = in.selectedType == tankType && in.tankCircuit;
    return { tank,
             in.selectedType == mixerType && in.mixerCircuit,
             in.selectedType == bandsType && in.bandsCircuit,
             in.selectedType == tankType && in.mode == tankMode && !tank };
}

bool isBankView (EditorView view) noexcept { return view != EditorView::main; }

int bottomOfKnobCell (juce::Rectangle<int> cell) noexcept { return labelledKnobRects (cell).control.getBottom(); }
int bottomOfMenuCell (juce::Rectangle<int> cell) noexcept { return labelledControlRects (cell).control.getBottom(); }
} // namespace

std::vector<PageSection> sections (int familyAccent)
{
    return { { { 20, 110, 455, 775 }, "FX CHAIN", "A / B / POST / DRAG TO REORDER", 2, true },
             { { 485, 110, 1095, 775 },
               "EFFECT EDITOR",
               "ONE SELECTED PROCESSOR / CLEAN PARAMETER FOCUS",
               familyAccent,
               true } };
}

ChainColumn chainColumn() noexcept
{
    ChainColumn c;
    c.routingCell = { 30, 148, 215, 82 };
    c.parallelMixCell = { 270, 144, 180, 90 };
    for (int i = 0; i < 3; ++i)
        c.busLevelCells[(size_t) i] = { 28 + 145 * i, 204, 135, 76 };
    c.summary = { 36, 280, 423, 44 };
    c.viewport = { 32, 328, 431, 437 };
    c.addEffect = { 32, 777, 211, 36 };
    c.addPreset = { c.addEffect.getRight() + 8, 777, 211, 36 };
    c.clearRack = { 32, 825, 431, 30 };
    return c;
}

bool showsParallelMix (int routingMode) noexcept { return routingMode == parallelMode; }

// In the 437 high viewport of chainColumn, seven rows need 392, so the content keeps the
// viewport's height; eight need 448 and the content grows past it.
juce::Rectangle<int> chainContentBounds (juce::Rectangle<int> viewport, int occupiedSlots) noexcept
{
    return { 0,
             0,
             juce::jmax (0, viewport.getWidth() - 12),
             juce::jmax (viewport.getHeight(), slotRowPitch * juce::jmax (0, occupiedSlots)) };
}

SlotRow slotRow (int n, int contentWidth) noexcept
{
    // The row rectangle is in content coordinates and moves down by 56 for each n. The other three
    // are relative to the row, so they are the same for every n.
    return { { 0, slotRowPitch * juce::jmax (0, n), juce::jmax (0, contentWidth), slotRowHeight },
             { 8, 8, 54, 34 },
             { 208, 8, 78, 34 },
             { 294, 8, 78, 34 } };
}

EditorFrame editorFrame (int pageWidth) noexcept
{
    EditorFrame f;
    f.title = { 509, 154, 1047, 30 };
    f.signalFlow = { pageWidth - 192, 72, 172, 28 };
    f.flowPanel = { 1296, 220, 260, 110 };
    for (int i = 0; i < numSlotActions; ++i)
        f.slotActions[(size_t) i] = { 513 + 166 * i, 831, 158, 32 };
    return f;
}

int catalogueKnobCount (const Inputs& in) noexcept
{
    if (!isCatalogueType (in.selectedType))
        return 0;
    const auto sw = switchesOf (in);
    const bool bank = isBankView (in.view);
    int n = 0;
    // An engine set fills the main view first and a bank view takes the rest: 20 descriptors give
    // 20, clamped to 16, on the main view and 4 in a bank. With 12 descriptors a bank would get
    // -4, which the final clamp turns into 0. A negative descriptor count falls through to the
    // catalogue counts.
    if (in.selectedType >= firstEngineSetType && in.descriptorCount >= 0)
        n = in.descriptorCount - (bank ? numEditorKnobs : 0);
    else if (sw.mixer)
        n = 1;
    else if (!bank)
        n = sw.bands ? 16 : sw.tank ? 7 : in.selectedType == tankType ? (sw.modeSixWithoutTank ? 16 : 9)
                                                                      : in.catalogueControlCount;
    else
        n = sw.bands ? 9 : sw.tank ? 6 : in.bankParameterCount;
    return juce::jlimit (0, numEditorKnobs, n);
}

namespace
{
void placeCatalogueMenus (const Inputs& in, const Switches& sw, EffectEditor& e) noexcept
{
    // This wide first cell serves the one-menu and three-menu rows; the four-menu row replaces the
    // whole array with narrower cells.
    e.menuCells[0] = { 509, 358, 320, 70 };
    const bool four = sw.modeSixWithoutTank || in.selectedType == fourMenuType
                      || (in.selectedType == extendedFourMenuType && in.extendedMenus);
    if (four)
    {
        e.menuRow = MenuRow::fourMenus;
        e.menuCells = { { { 509, 358, 260, 70 }, { 791, 358, 176, 70 }, { 989, 358, 176, 70 }, { 1187, 358, 260, 70 } } };
    }
    else if (in.extendedMenus || in.selectedType == threeMenuType)
    {
        e.menuRow = MenuRow::threeMenus;
        e.menuCells[1] = { 853, 358, 250, 70 };
        e.menuCells[2] = { 1131, 358, 260, 70 };
    }
    else
    {
        e.menuRow = MenuRow::firstOnly;
    }
}

/** Columns b and their width a of the knob grid for n knobs. */
void chooseColumns (const Inputs& in, const Switches& sw, int n, EffectEditor& e) noexcept
{
    int a = 0, b = 0;
    const bool bank = isBankView (in.view);
    if (sw.tank)
        b = n;
    else if (sw.bands)
        b = bank ? 5 : 8;
    else if (bank)
    {
        if (n > 12)
            a = 131, b = 8;
        else if (n > 8)
            a = 175, b = 6;
        else
            b = juce::jmin (juce::jmax (n, 1), 5);
    }
    else if (sw.modeSixWithoutTank)
        b = 8;
    else if (in.selectedType != tankType)
    {
        if (n > 12)
            a = 131, b = 8;
        else
            b = n < 8 ? 4 : 6;
    }
    else
        b = 5;
    // Branches that set no width share the grid evenly, with the fraction dropped: 4 columns give
    // 1055 / 4 = 263. Without knobs the width stays 0.
    if (a == 0 && n > 0 && b > 0)
        a = gridWidth / b;
    e.columns = b;
    e.columnWidth = a;
}
} // namespace

EffectEditor effectEditor (const Inputs& in) noexcept
{
    EffectEditor e;
    const int type = in.selectedType;
    e.shown = in.occupiedSlots > 0 && (isFixedType (type) || type == convolutionType || isCatalogueType (type));
    if (!e.shown)
        return e;

    for (int i = 0; i < numHeaderKnobs; ++i)
        e.headerKnobCells[(size_t) i] = { 530 + 230 * i, 200, 190, 135 };
    e.mixLaw = { 995, 332, 190, 26 };

    int visible = 0;
    for (bool v : in.bankButtonVisible)
        visible += v ? 1 : 0;
    const int width = visible >= 2 ? (bankRowWidth - bankButtonGap * visible) / visible : singleBankButtonWidth;
    int x = bankButtonsX;
    // A hidden button keeps its empty rectangle and does not advance x, so the visible ones close
    // up from the left.
    for (size_t i = 0; i < e.bankButtons.size(); ++i)
        if (in.bankButtonVisible[i])
        {
            e.bankButtons[i] = { x, bankButtonsY, width, bankButtonHeight };
            x += width + bankButtonGap;
        }

    int lowest = 0;
    if (isFixedType (type))
    {
        e.menuRow = MenuRow::fixedTypes;
        for (int i = 0; i < 3; ++i)
            e.menuCells[(size_t) i] = { 520 + 325 * i, 370, 280, 72 };
        e.knobCount = 4;
        for (int k = 0; k < e.knobCount; ++k)
            e.knobCells[(size_t) k] = { 520 + 250 * k, 460, 220, 125 };
    }
    else if (type == convolutionType)
    {
        e.impulseRow = true;
        e.impulseControls = { { { 509, 378, 132, 33 }, { 655, 378, 320, 33 }, { 993, 378, 190, 33 },
                                { 1203, 378, 132, 33 } } };
    }
    else
    {
        const auto sw = switchesOf (in);
        placeCatalogueMenus (in, sw, e);
        const int n = catalogueKnobCount (in);
        chooseColumns (in, sw, n, e);
        const bool tank = type == tankType;
        const int pitch = tank ? 86 : 92, height = tank ? 82 : 88;
        // Cells are laid out only with at least one column, as the loop below divides by the
        // column count. With 4 columns, knob 5 falls in column 1 of row 1, at x 505 + 263 = 768
        // and y 428 + 92 = 520.
        e.knobCount = e.columns > 0 ? n : 0;
        for (int k = 0; k < e.knobCount; ++k)
            e.knobCells[(size_t) k] = { gridLeft + e.columnWidth * (k % e.columns),
                                        gridTop + pitch * (k / e.columns),
                                        juce::jmax (0, e.columnWidth - gridCellInset),
                                        height };
    }

    for (int k = 0; k < e.knobCount; ++k)
        lowest = juce::jmax (lowest, bottomOfKnobCell (e.knobCells[(size_t) k]));
    for (size_t m = 1; m < e.menuCells.size(); ++m)
        if (!e.menuCells[m].isEmpty())
            lowest = juce::jmax (lowest, bottomOfMenuCell (e.menuCells[m]));
    // The bottom edge stays at 813, so deep knob rows shorten the graph instead of moving it. With
    // the lowest control ending at 600, the top is 614 and the height 199; with nothing below 536
    // the top stays at 550.
    const int top = juce::jmax (graphLowestTop, lowest + graphGap);
    e.graph = { graphColumn.getX(), top, graphColumn.getWidth(), juce::jmax (0, graphBottom - top) };
    return e;
}
} // namespace velmor::ui::fxpage
