// The FX, PERFORMANCE and ARP / SEQ pages' layout passes: each reads what its
// rules need, sets its page sections and places, by component id, the
// controls the page builders made. Controls a page does not hold yet are
// simply not placed.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/editor/ArpSeqPageControls.h"
#include "ui/shell/editor/ArpSeqPageLayout.h"
#include "ui/shell/editor/FxPageLayout.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/PerformancePageLayout.h"

namespace
{
constexpr int fxBuiltIndex = 4, performanceBuiltIndex = 5, arpSeqBuiltIndex = 6;
constexpr int numFxSlots = 16;
constexpr int firstCatalogueType = 14, firstEngineSetType = 34, lastFxType = 56;
constexpr float switchOn = 0.5f;

float plainValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

/** Places the rows of a table whose key is a component id of the page's direct children. */
void applyPlacements (juce::Component& page, const std::vector<velmor::ui::PagePlacement>& table)
{
    using Cell = velmor::ui::PagePlacement::Cell;
    for (const auto& placement : table)
        if (auto* c = page.findChildWithID (placement.key))
            c->setBounds (placement.cell == Cell::knob ? velmor::ui::labelledKnobRects (placement.bounds).control
                          : placement.cell == Cell::control
                              ? velmor::ui::labelledControlRects (placement.bounds).control
                              : placement.bounds);
}

/** Shows the controls of the macro area's mode: editing shows the name,
    colour, route list, RESET VALUE and the cards' learn buttons, playing hides
    them and shows the summary instead. */
void layoutMacroEditMode (velmor::ui::MacroPageControls& c, juce::Component& page)
{
    const bool editing = c.configureButton.getToggleState();
    c.configureButton.setButtonText (editing ? "DONE / PLAY MACROS" : "EDIT ASSIGNMENTS");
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
    if (c.summary.getParentComponent() == &page)
        c.summary.setVisible (!editing);
    // The voice workspace shows the learn buttons it carries whatever the mode.
    for (int m = 0; m < velmor::ui::performancepage::numMacros; ++m)
        for (auto* button : { &c.learnButtons[(size_t) m], &c.clearButtons[(size_t) m] })
            if (button->getParentComponent() == &page)
                button->setVisible (editing);
}
} // namespace

velmor::ui::fxpage::Inputs VelmoraAudioProcessorEditor::gatherFxLayoutInputs() const
{
    namespace fx = velmor::ui::fxpage;
    auto& tree = audioProcessor.getParameterTree();
    fx::Inputs in;
    in.selectedType = audioProcessor.getFxSlotType (selectedFxSlot);
    in.occupiedSlots = audioProcessor.countActiveFxSlots();
    in.routingMode = audioProcessor.getFxRoutingMode();
    if (in.selectedType >= firstCatalogueType && in.selectedType <= lastFxType)
    {
        const auto& info = velmor::getFxTypeInfo (in.selectedType);
        in.catalogueControlCount = info.controlCount;
        in.mode = (int) plainValue (tree, velmor::fxSlotTypeId (selectedFxSlot, in.selectedType, "Mode"));
        if (in.selectedType >= firstEngineSetType)
            in.descriptorCount = velmor::describeEngineSetFx (in.selectedType, in.mode).count;
    }
    in.tankCircuit = plainValue (tree, velmor::fxSlotId (selectedFxSlot, "TankCircuitV42")) >= switchOn;
    in.mixerCircuit = plainValue (tree, velmor::fxSlotId (selectedFxSlot, "MixerCircuitV45")) >= switchOn;
    in.bandsCircuit = plainValue (tree, velmor::fxSlotId (selectedFxSlot, "BandsCircuitV43")) >= switchOn;
    in.pageWidth =
        builtPages[(size_t) fxBuiltIndex].getWidth() > 0 ? builtPages[(size_t) fxBuiltIndex].getWidth() : 1600;
    return in;
}

void VelmoraAudioProcessorEditor::layoutFxPage()
{
    namespace fx = velmor::ui::fxpage;
    const auto in = gatherFxLayoutInputs();
    builtPageBackgrounds[(size_t) fxBuiltIndex].setSections (fx::sections (in.familyAccent));
    auto& page = builtPages[(size_t) fxBuiltIndex];
    const auto chain = fx::chainColumn();
    const auto frame = fx::editorFrame (in.pageWidth);
    applyPlacements (page,
                     { { "fx.routing", chain.routingCell, velmor::ui::PagePlacement::Cell::control },
                       { "fx.summary", chain.summary },
                       { "fx.chain.viewport", chain.viewport },
                       { "fx.addPreset", chain.addPreset },
                       { "fx.signalFlow", frame.signalFlow } });
}

void VelmoraAudioProcessorEditor::layoutPerformancePage()
{
    namespace perf = velmor::ui::performancepage;
    auto& page = builtPages[(size_t) performanceBuiltIndex];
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
    for (size_t row = 0; row < table.size() && row < c.placed.size(); ++row)
    {
        const auto& placed = c.placed[row];
        if (!onPage (placed.control))
            continue;
        const auto bounds = table[row].bounds;
        if (placed.caption != nullptr && table[row].cell == Cell::knob)
            velmor::ui::placeLabelledKnob (*placed.control, *placed.caption, bounds);
        else if (placed.caption != nullptr && table[row].cell == Cell::control)
            velmor::ui::placeLabelledControl (*placed.control, *placed.caption, bounds);
        else
            placed.control->setBounds (bounds);
    }
    for (int m = 0; m < perf::numMacros; ++m)
    {
        const auto cell = perf::macroCell (m);
        c.knobLabels[(size_t) m].setBounds (cell.nameLabel);
        c.ccLabels[(size_t) m].setBounds (cell.summary);
        if (onPage (&c.knobs[(size_t) m]))
            c.knobs[(size_t) m].setBounds (cell.knob);
        if (onPage (&c.learnButtons[(size_t) m]))
            c.learnButtons[(size_t) m].setBounds (cell.learn);
        if (onPage (&c.clearButtons[(size_t) m]))
            c.clearButtons[(size_t) m].setBounds (cell.clear);
    }
    c.mpeNote.setVisible (true);
    layoutMacroEditMode (c, page);
}

void VelmoraAudioProcessorEditor::layoutArpSeqPage()
{
    namespace seq = velmor::ui::arpseqpage;
    builtPageBackgrounds[(size_t) arpSeqBuiltIndex].setSections (seq::sections());
    if (arpSeqControls != nullptr)
    {
        using Cell = velmor::ui::PagePlacement::Cell;
        auto& c = *arpSeqControls;
        const auto& table = seq::placements();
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

void VelmoraAudioProcessorEditor::selectFxSlot (int slot)
{
    selectedFxSlot = juce::jlimit (0, numFxSlots - 1, slot);
    refreshFxRackPage();
    resized();
}
