// The FX, PERFORMANCE and ARP / SEQ pages' layout passes: each reads what its
// rules need, sets its page sections and places, by component id, the
// controls the page builders made. Controls a page does not hold yet are
// simply not placed.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/fx/FxTypeNames.h"
#include "ui/shell/editor/ArpSeqPageControls.h"
#include "ui/shell/editor/ArpSeqPageLayout.h"
#include "ui/shell/editor/FxPageControls.h"
#include "ui/shell/editor/FxPageLayout.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/PerformancePageLayout.h"

namespace
{
// Indices into builtPages and builtPageBackgrounds, which are used in parallel. They differ from
// the Page enum, where fx is 7, performance 8 and arpSeq 9.
constexpr int fxBuiltIndex = 4, performanceBuiltIndex = 5, arpSeqBuiltIndex = 6;
constexpr int numFxSlots = 16;
// Nested ranges: types 14 to 56 have catalogue information, and within them 34 to 56 also have a
// descriptor count that depends on the mode.
constexpr int firstCatalogueType = 14, firstEngineSetType = 34, lastFxType = 56;
// Switch parameters are read as floats, so a value of 0.5 or more counts as on.
constexpr float switchOn = 0.5f;

// Reads the parameter in its own units, not normalised. An unknown id gives 0, so a missing switch
// reads as off and a missing mode as mode 0.
float plainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

/** Shows the controls of the macro area's mode: editing shows the name,
    colour, route list, RESET VALUE and the cards' learn buttons, playing hides
    them and shows the summary instead. */
void layoutMacroEditMode (velmor::ui::MacroPageControls& c, juce::Component& page)
{
    // The button's toggle state is the mode itself; no separate flag is kept here. Its text names
    // what the next click does, so it reads DONE while editing.
    const bool editing = c.configureButton.getToggleState();
    c.configureButton.setButtonText (editing ? "DONE / PLAY MACROS" : "EDIT ASSIGNMENTS");
    // These are switched without a parent check, unlike the summary and the card buttons below.
    // Only visibility changes, so hidden controls keep the bounds the layout pass gave them.
    for (auto* control : std::initializer_list<juce::Component*>{ &c.name,
                                                                  &c.nameCaption,
                                                                  &c.colour,
                                                                  &c.colourCaption,
                                                                  &c.routes,
                                                                  &c.routesCaption,
                                                                  &c.minimum,
                                                                  &c.minimumCaption,
                                                                  &c.maximum,
                                                                  &c.maximumCaption,
                                                                  &c.curveType,
                                                                  &c.curveTypeCaption,
                                                                  &c.curve,
                                                                  &c.curveCaption,
                                                                  &c.routeInfo,
                                                                  &c.resetValueButton,
                                                                  &c.assignTargetButton,
                                                                  &c.showMatrixButton,
                                                                  &c.removeButton,
                                                                  &c.clearAssignmentsButton })
        control->setVisible (editing);
    // The summary is touched only while it is a child of this page; under another parent its
    // visibility is left alone.
    if (c.summary.getParentComponent() == &page)
        c.summary.setVisible (!editing);
    // The voice workspace shows the learn buttons it carries whatever the mode.
    for (int m = 0; m < velmor::ui::performancepage::numMacros; ++m)
        for (auto* button : { &c.learnButtons[(size_t) m], &c.clearButtons[(size_t) m] })
            if (button->getParentComponent() == &page)
                button->setVisible (editing);
}
} // namespace

// Collects the processor, parameter and control state into one plain struct, so that the layout
// rules need no access to the editor. It changes nothing, and fields whose source does not apply
// keep the defaults of Inputs.
velmor::ui::fxpage::Inputs VelmoraAudioProcessorEditor::gatherFxLayoutInputs() const
{
    namespace fx = velmor::ui::fxpage;
    auto& tree = audioProcessor.getParameterTree();
    fx::Inputs in;
    in.selectedType = audioProcessor.getFxSlotType (selectedFxSlot);
    in.occupiedSlots = audioProcessor.countActiveFxSlots();
    in.routingMode = audioProcessor.getFxRoutingMode();
    // A type outside 14 to 56 skips the catalogue lookup, so its control count, menus, mode and
    // descriptor count stay at their defaults.
    if (in.selectedType >= firstCatalogueType && in.selectedType <= lastFxType)
    {
        const auto& info = velmor::getFxTypeInfo (in.selectedType);
        in.catalogueControlCount = info.controlCount;
        in.extendedMenus = info.tempoSyncable;
        // The id holds both slot and type, so each type in a slot has its own mode. It must be
        // read before the descriptor count below, which takes it as an argument.
        in.mode = (int) plainValue (tree, velmor::fxSlotTypeId (selectedFxSlot, in.selectedType, "Mode"));
        if (in.selectedType >= firstEngineSetType)
            in.descriptorCount = velmor::describeEngineSetFx (in.selectedType, in.mode).count;
    }
    // The three circuit switches belong to the slot alone and are read whatever type it holds.
    in.tankCircuit = plainValue (tree, velmor::fxSlotId (selectedFxSlot, "TankCircuitV42")) >= switchOn;
    in.mixerCircuit = plainValue (tree, velmor::fxSlotId (selectedFxSlot, "MixerCircuitV45")) >= switchOn;
    in.bandsCircuit = plainValue (tree, velmor::fxSlotId (selectedFxSlot, "BandsCircuitV43")) >= switchOn;
    // A page that has not been sized yet has width 0; 1600 stands in so that the rules still get a
    // usable width.
    in.pageWidth =
        builtPages[(size_t) fxBuiltIndex].getWidth() > 0 ? builtPages[(size_t) fxBuiltIndex].getWidth() : 1600;
    in.familyAccent = velmor::ui::fxFamilyColourIndex (
        in.selectedType, velmor::ui::readFxSlotVariant (tree, selectedFxSlot, in.selectedType));
    // Without page controls the view, bank count and button visibility stay at their defaults.
    if (fxPageControls != nullptr)
    {
        const auto& c = *fxPageControls;
        // The tone view wins when both flags are set; main is the fallback when neither is.
        in.view = c.toneView ? fx::EditorView::tone : c.detailView ? fx::EditorView::detail : fx::EditorView::main;
        in.bankParameterCount = c.bankListCount;
        // The layout depends on which bank buttons are visible, so a change of their visibility
        // has to come before this pass to be taken into account.
        for (size_t i = 0; i < in.bankButtonVisible.size(); ++i)
            in.bankButtonVisible[i] = c.bankButtons[i].isVisible();
    }
    return in;
}

// Gathers the inputs once, then places the page from left to right in the rules' terms: chain
// column, rows of occupied slots, then the editor of the selected slot. It sets bounds and the
// section cards, never visibility, so showing and hiding is left to other code.
void VelmoraAudioProcessorEditor::layoutFxPage()
{
    namespace fx = velmor::ui::fxpage;
    const auto in = gatherFxLayoutInputs();
    // The cards and the signal flow button do not depend on fxPageControls, so they are set before
    // the null return below.
    builtPageBackgrounds[(size_t) fxBuiltIndex].setSections (fx::sections (in.familyAccent));
    const auto chain = fx::chainColumn();
    const auto frame = fx::editorFrame (in.pageWidth);
    fxSignalFlowButton.setBounds (frame.signalFlow);
    if (fxPageControls == nullptr)
        return;
    auto& c = *fxPageControls;
    using velmor::ui::placeLabelledControl;
    using velmor::ui::placeLabelledKnob;
    placeLabelledControl (c.routing, c.routingCaption, chain.routingCell);
    placeLabelledKnob (c.parallelMix, c.parallelMixLabel, chain.parallelMixCell);
    for (size_t j = 0; j < c.busKnobs.size(); ++j)
        placeLabelledKnob (c.busKnobs[j], c.busLabels[j], chain.busLevelCells[j]);
    c.summary.setBounds (chain.summary);
    c.telemetry.setBounds (frame.flowPanel);
    c.chainViewport.setBounds (chain.viewport);
    c.addEffect.setBounds (chain.addEffect);
    c.addPreset.setBounds (chain.addPreset);
    c.clearRack.setBounds (chain.clearRack);

    // The rows of the occupied slots, stacked in rack order.
    const auto content = fx::chainContentBounds (chain.viewport, in.occupiedSlots);
    // The content is sized from the number of occupied slots before the rows are placed, because
    // the row rule takes its width.
    c.chainContent.setBounds (content);
    for (int p = 0; p < in.occupiedSlots; ++p)
    {
        // p is the place in the rack and slot is the identity of the effect there. Rectangles
        // follow p while the control arrays follow slot: if place 0 holds slot 5, rows[5] gets the
        // top row.
        const int slot = audioProcessor.getActiveFxSlotAt (p);
        // Guards the array accesses below. A skipped place keeps its gap, since later rows are
        // still positioned by their own p.
        if (slot < 0 || slot >= numFxSlots)
            continue;
        const auto rects = fx::slotRow (p, content.getWidth());
        c.rows[(size_t) slot]->setBounds (rects.row);
        c.powerButtons[(size_t) slot].setBounds (rects.firstButton);
        c.branchBoxes[(size_t) slot].setBounds (rects.menu);
        c.replaceButtons[(size_t) slot].setBounds (rects.secondButton);
    }

    c.notice.setBounds (frame.title);
    for (size_t i = 0; i < c.slotActions.size(); ++i)
        c.slotActions[i].setBounds (frame.slotActions[i]);

    const auto editor = fx::effectEditor (in);
    // Header knobs exist per slot, and only those of the selected slot are placed; the others keep
    // their former bounds. A change of selection therefore needs a new layout pass.
    for (int k = 0; k < fx::numHeaderKnobs; ++k)
        placeLabelledKnob (
            c.slotKnob (selectedFxSlot, k), c.slotKnobLabel (selectedFxSlot, k), editor.headerKnobCells[(size_t) k]);
    c.mixLaw.setBounds (editor.mixLaw);
    for (size_t i = 0; i < c.bankButtons.size(); ++i)
        c.bankButtons[i].setBounds (editor.bankButtons[i]);
    // The first menu cell holds the mode combo, the others the option combos in order.
    placeLabelledControl (c.mode, c.modeCaption, editor.menuCells[0]);
    // Cell 0 is taken, so option k goes to cell k + 1, and menuCells must hold at least one entry
    // more than there are options.
    for (size_t k = 0; k < c.options.size(); ++k)
        placeLabelledControl (c.options[k], c.optionCaptions[k], editor.menuCells[k + 1]);
    for (size_t j = 0; j < c.dials.size(); ++j)
        placeLabelledKnob (c.dials[j], c.dialLabels[j], editor.knobCells[j]);
    for (size_t i = 0; i < c.impulseControls.size(); ++i)
        c.impulseControls[i].setBounds (editor.impulseControls[i]);
    // The graph component is optional, and its area simply stays empty without it.
    if (c.performance != nullptr)
        c.performance->setBounds (editor.graph);
}

// Places the page in two passes, first the fixed table and then the macro grid, and sets
// visibility last. Controls that are now children of another component are skipped throughout, so
// this pass cannot disturb their placement there.
void VelmoraAudioProcessorEditor::layoutPerformancePage()
{
    namespace perf = velmor::ui::performancepage;
    auto& page = builtPages[(size_t) performanceBuiltIndex];
    // Reads the same toggle as layoutMacroEditMode, which keeps the card title and the visible
    // controls in the same mode. Without controls the page is titled for playing.
    const bool editing = macroControls != nullptr && macroControls->configureButton.getToggleState();
    builtPageBackgrounds[(size_t) performanceBuiltIndex].setSections (perf::sections (editing));
    if (macroControls == nullptr)
        return;
    using Cell = velmor::ui::PagePlacement::Cell;
    auto& c = *macroControls;
    // Controls the voice workspace carries are placed there, not here.
    const auto onPage = [&page] (juce::Component* control)
    { return control != nullptr && control->getParentComponent() == &page; };
    const auto& table = perf::placements();
    // Rows and controls are matched by index alone, and the loop ends with the shorter list, so a
    // partly filled list is placed as far as it goes.
    for (size_t row = 0; row < table.size() && row < c.placed.size(); ++row)
    {
        const auto& placed = c.placed[row];
        if (!onPage (placed.control))
            continue;
        const auto bounds = table[row].bounds;
        // The cell kind decides how a captioned control shares its rectangle with the caption.
        // Without a caption, or with any other kind, the control takes the whole rectangle.
        if (placed.caption != nullptr && table[row].cell == Cell::knob)
            velmor::ui::placeLabelledKnob (*placed.control, *placed.caption, bounds);
        else if (placed.caption != nullptr && table[row].cell == Cell::control)
            velmor::ui::placeLabelledControl (*placed.control, *placed.caption, bounds);
        else
            placed.control->setBounds (bounds);
    }
    // Every control of a macro is tested on its own, because some may have moved to the voice
    // workspace while the rest of the same macro stayed. The cell's summary rectangle goes to the
    // CC label.
    for (int m = 0; m < perf::numMacros; ++m)
    {
        const auto cell = perf::macroCell (m);
        if (onPage (&c.knobLabels[(size_t) m]))
            c.knobLabels[(size_t) m].setBounds (cell.nameLabel);
        if (onPage (&c.ccLabels[(size_t) m]))
            c.ccLabels[(size_t) m].setBounds (cell.summary);
        if (onPage (&c.knobs[(size_t) m]))
            c.knobs[(size_t) m].setBounds (cell.knob);
        if (onPage (&c.learnButtons[(size_t) m]))
            c.learnButtons[(size_t) m].setBounds (cell.learn);
        if (onPage (&c.clearButtons[(size_t) m]))
            c.clearButtons[(size_t) m].setBounds (cell.clear);
    }
    // The note is shown in both modes, so it is not part of the mode's visibility list.
    c.mpeNote.setVisible (true);
    layoutMacroEditMode (c, page);
}

// Places the table's controls, then the step grid. The section cards and the two refresh calls at
// the end also run while arpSeqControls is null.
void VelmoraAudioProcessorEditor::layoutArpSeqPage()
{
    namespace seq = velmor::ui::arpseqpage;
    builtPageBackgrounds[(size_t) arpSeqBuiltIndex].setSections (seq::sections());
    if (arpSeqControls != nullptr)
    {
        using Cell = velmor::ui::PagePlacement::Cell;
        auto& c = *arpSeqControls;
        const auto& table = seq::placements();
        // Same index pairing as on the PERFORMANCE page, but only null is skipped: here the parent
        // of a control is not checked.
        for (size_t row = 0; row < table.size() && row < c.placed.size(); ++row)
        {
            const auto& placed = c.placed[row];
            if (placed.control == nullptr)
                continue;
            const auto bounds = table[row].bounds;
            if (placed.caption != nullptr && table[row].cell == Cell::knob)
                velmor::ui::placeLabelledKnob (*placed.control, *placed.caption, bounds);
            else if (placed.caption != nullptr && table[row].cell == Cell::control)
                velmor::ui::placeLabelledControl (*placed.control, *placed.caption, bounds);
            else
                placed.control->setBounds (bounds);
        }
        for (int band = 0; band < seq::numGroupBands; ++band)
            c.backdrops[(size_t) band].setBounds (seq::groupBand (band));
        for (int lane = 0; lane < seq::numLanes; ++lane)
            c.laneLabels[(size_t) lane].setBounds (seq::laneLabel (lane));
        // Each step has one select button and one slider per lane, so the inner loop fills a
        // column of the grid before moving to the next step.
        for (int step = 0; step < seq::numSteps; ++step)
        {
            c.stepButtons[(size_t) step].setBounds (seq::stepSelect (step));
            for (int lane = 0; lane < seq::numLanes; ++lane)
                c.stepSlider (lane, step).setBounds (seq::laneValue (lane, step));
        }
    }
    refreshArpHoldAvailability();
    refreshSequencerBankStatus();
}

// Makes a slot the edited one, refreshes and lays out the editor, then scrolls the chain to its
// row. An out-of-range number is clamped, so 20 selects slot 15.
void VelmoraAudioProcessorEditor::selectFxSlot (int slot)
{
    selectedFxSlot = juce::jlimit (0, numFxSlots - 1, slot);
    // The selection is stored first because the FX layout reads selectedFxSlot. The row bounds
    // used for scrolling are fetched after resized, so they include any layout it performs.
    refreshFxRackPage();
    resized();
    if (fxPageControls == nullptr)
        return;
    // Scroll just far enough for the selected row to be seen whole.
    auto& viewport = fxPageControls->chainViewport;
    const auto row = fxPageControls->rows[(size_t) selectedFxSlot]->getBounds();
    const auto view = viewport.getViewArea();
    // A row above the view is aligned to the top edge, one below it to the bottom edge, and one
    // already seen whole causes no scrolling. With a view 300 high at y = 0 and a row ending at
    // 340, the new position is 40. The horizontal position is kept.
    if (row.getY() < view.getY())
        viewport.setViewPosition (view.getX(), row.getY());
    else if (row.getBottom() > view.getBottom())
        viewport.setViewPosition (view.getX(), row.getBottom() - view.getHeight());
}
