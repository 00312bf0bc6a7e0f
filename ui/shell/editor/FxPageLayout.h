#pragma once

#include "ui/shell/drawing/VelmoraPageBackground.h"

#include <array>
#include <vector>

/** The FX page's layout as pure rules of what the page shows: the chain
    column, the slot rows, and the effect editor column whose menus and knob
    grid follow the selected effect's type, view, mode and circuit switches.
    No component is touched here; the editor applies the rectangles to the
    controls the FX page builder made. */
namespace velmor::ui::fxpage
{
static constexpr int numEditorKnobs = 16;
static constexpr int numEditorMenus = 4;
static constexpr int numHeaderKnobs = 3;
static constexpr int numBankButtons = 3;
static constexpr int numSlotActions = 6;

/** The bank views of the effect editor; DETAIL and TONE are the bank views. */
enum class EditorView
{
    main,
    detail,
    tone
};

/** What one layout pass of the FX page reads. The circuit switches are the
    slot's own parameters, already read as on (>= 0.5); each counts only for
    the type it belongs to (tank 14, mixer 17, bands 27). */
struct Inputs
{
    int selectedType = 0;      ///< the selected slot's type: 0 empty, 11..56; anything else lays out nothing
    int occupiedSlots = 0;     ///< slots holding an effect
    int routingMode = 0;       ///< 0 LINEAR, 1 PARALLEL A/B, 2 SEND / RETURN
    int familyAccent = 0;      ///< the accent of the effect editor section
    EditorView view = EditorView::main;
    int mode = 0;              ///< the effect's Mode parameter
    bool tankCircuit = false, mixerCircuit = false, bandsCircuit = false;
    int catalogueControlCount = 0;
    bool extendedMenus = false; ///< the catalogue entry's extended-menu flag
    int descriptorCount = -1;   ///< an engine set's parameter count for the mode; negative: none
    int bankParameterCount = 0; ///< the length of the shown bank's parameter list
    std::array<bool, numBankButtons> bankButtonVisible{ true, true, true };
    int pageWidth = 1600;
};

/** The two sections of the FX page: the chain and the effect editor. */
std::vector<PageSection> sections (int familyAccent);

/** The chain column's fixed controls, in page coordinates. */
struct ChainColumn
{
    juce::Rectangle<int> routingCell, parallelMixCell;
    std::array<juce::Rectangle<int>, 3> busLevelCells;
    juce::Rectangle<int> summary, viewport, addEffect, addPreset, clearRack;
};
ChainColumn chainColumn() noexcept;
/** Whether the parallel mix knob is shown (PARALLEL A/B only). */
bool showsParallelMix (int routingMode) noexcept;

/** The chain viewport's content size: its width less 12, and at least 56 units per occupied slot. */
juce::Rectangle<int> chainContentBounds (juce::Rectangle<int> viewport, int occupiedSlots) noexcept;
/** Occupied slot n's row in the content, and the row's own two buttons and menu. */
struct SlotRow
{
    juce::Rectangle<int> row, firstButton, menu, secondButton;
};
SlotRow slotRow (int n, int contentWidth) noexcept;

/** The editor column's controls that are always placed. */
struct EditorFrame
{
    juce::Rectangle<int> title, signalFlow, flowPanel;
    std::array<juce::Rectangle<int>, numSlotActions> slotActions;
};
EditorFrame editorFrame (int pageWidth) noexcept;

/** How the editor menus are arranged. */
enum class MenuRow
{
    none,
    firstOnly,
    threeMenus,
    fourMenus,
    fixedTypes ///< types 11..13: three captioned menus over four knobs
};

/** The effect editor's type-dependent part. Knob cells past knobCount and
    menus not shown are empty rectangles. */
struct EffectEditor
{
    bool shown = false; ///< at least one slot is occupied and the selected one holds an effect
    std::array<juce::Rectangle<int>, numHeaderKnobs> headerKnobCells{};
    juce::Rectangle<int> mixLaw;
    /** Per bank button (MAIN, DETAIL, TONE): its bounds when visible, else empty. */
    std::array<juce::Rectangle<int>, numBankButtons> bankButtons{};
    MenuRow menuRow = MenuRow::none;
    std::array<juce::Rectangle<int>, numEditorMenus> menuCells{};
    int knobCount = 0;
    int columns = 0, columnWidth = 0;
    std::array<juce::Rectangle<int>, numEditorKnobs> knobCells{};
    /** The convolution reverb's impulse row: IMPORT IR, the impulse menu, PEAK IR SCALING, DESIGN. */
    bool impulseRow = false;
    std::array<juce::Rectangle<int>, 4> impulseControls{};
    juce::Rectangle<int> graph;
};
EffectEditor effectEditor (const Inputs& inputs) noexcept;

/** The editor knob count of a catalogue or engine-set effect (types 14..56 but 32), 0..16. */
int catalogueKnobCount (const Inputs& inputs) noexcept;
} // namespace velmor::ui::fxpage
