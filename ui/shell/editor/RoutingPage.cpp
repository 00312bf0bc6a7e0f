/*
 * Builds, lays out and refreshes the editor page for Filter 2, source routes, cross modulation and
 * vector motion. Setup walks the tables of the rp namespace and binds each control to a parameter
 * or to a handler. A handler turns a pick into parameter writes or a processor call, and the
 * refresh methods then show the state that is in effect, which can differ from the pick. Layout
 * either places the whole page or leaves most of it to the workspaces. Setup has to run before
 * layout, which uses the vector pad without a null check.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/EngineSnapshotFill.h"
#include "processor/UndoTransactions.h"
#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/VelmoraVectorPad.h"
#include "ui/shell/controls/BindingRegistry.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/sources/FilterResponseGather.h"
#include "ui/sources/FilterResponseMenus.h"
#include "ui/sources/FilterRouteMenu.h"

namespace
{
namespace rp = velmor::ui::routingpage;
// One index serves both builtPages and builtPageBackgrounds, so the two arrays must keep the same
// page order.
constexpr int routingBuiltIndex = 2;

// Names of the undo steps opened by the shape, flip and playback handlers.
constexpr const char* shapeStepName = "Select Vector Motion shape";
constexpr const char* flipStepName = "Flip Vector path";
constexpr const char* playbackStepName = "Vector path playback mode";

// Sections, in page coordinates.
const juce::Rectangle<int> filterSection{ 20, 70, 500, 250 };
const juce::Rectangle<int> routeSection{ 530, 70, 500, 250 };
const juce::Rectangle<int> engineSection{ 1040, 70, 540, 250 };
const juce::Rectangle<int> vectorSection{ 20, 330, 1560, 420 };
// The heading ends at y = 667, just above the SMOOTH and ROTATE captions, which start at 673.
const juce::Rectangle<int> pathToolsLabelArea{ 538, 651, 1000, 16 };
const juce::Rectangle<int> vectorPadArea{ 34, 370, 474, 515 };
/** The id the vector-motion workspace finds the pad by. */
constexpr const char* vectorPadId = "routing.vector.pad";

// The route rows in the order of their cells: OSC A .. D, SUB, NOISE.
constexpr std::array<int, 6> routeCellRows{ 2, 3, 4, 5, 16, 17 };
// Positions in the knob table, which also select the slider, label and attachment: 0 to 3 are
// CUTOFF to KEY TRACK of Filter 2, and its MIX sits apart at 13. Reordering the table means
// changing these numbers.
constexpr int filterKnobCount = 4, mixKnob = 13, crossModKnobs = 3;
constexpr int cutoffKnob = 0, driveKnob = 2, keyTrackKnob = 3;
// The filter model for which the DRIVE knob is captioned HEAT.
constexpr int voltageLpModel = 6;

// An unknown id reads as 0, which looks the same as a parameter that stores 0. Code that must tell
// them apart has to look up the parameter itself, as writeIfDifferent does.
float rawValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

/** Writes a plain value inside a change gesture, only where the stored value differs. */
void writeIfDifferent (juce::AudioProcessorValueTreeState& tree, const char* id, int value)
{
    // A negative value means that the parameter is to be left alone. The exact comparison works
    // because the small whole numbers passed here convert to float without rounding.
    if (value < 0 || tree.getParameter (id) == nullptr || rawValue (tree, id) == (float) value)
        return;
    velmor::ui::setParameterWithGesture (tree, id, value);
}
} // namespace

// A table index selects the entry, the control, its caption and its attachment alike, so the
// member arrays and the tables must agree in order and length. The steps are ordered too: the
// general setup of a control comes before the special styles and handlers given to some of them
// further down.
void VelmoraAudioProcessorEditor::setupRoutingPage()
{
    auto& page = builtPages[(size_t) routingBuiltIndex];
    auto& tree = audioProcessor.getParameterTree();
    auto& background = builtPageBackgrounds[(size_t) routingBuiltIndex];
    background.setTitles ("VECTOR / ROUTING",
                          "Filter 2, oscillator-to-filter routing, cross-modulation, Vivera Vize position and global "
                          "Vector Motion.");
    background.repaint();

    for (int k = 0; k < rp::numKnobs; ++k)
    {
        const auto& info = rp::knobs()[(size_t) k];
        auto& knob = routingKnobs[(size_t) k];
        setupKnob (page, knob, routingKnobLabels[(size_t) k], info.caption, info.suffix);
        velmor::ui::resetTrackedSliderAttachment (routingKnobAttachments[(size_t) k], tree, info.parameterId, knob);
        // The test reads the first character, so a table entry must point to a string and never be
        // null. The same holds for the tooltip and for the ids of the choice rows.
        if (*info.componentId != 0)
            knob.setComponentID (info.componentId);
        if (*info.tooltip != 0)
            knob.setTooltip (info.tooltip);
    }

    for (int row = 0; row < rp::numChoiceRows; ++row)
    {
        const auto& info = rp::choiceRows()[(size_t) row];
        auto& box = routingChoiceRows[(size_t) row];
        auto& caption = routingChoiceLabels[(size_t) row];
        velmor::ui::setupChoiceRow (page, box, caption, info.caption, rp::rowItems (row));
        if (*info.componentId != 0)
            box.setComponentID (info.componentId);
        if (*info.captionId != 0)
            caption.setComponentID (info.captionId);
        if (*info.tooltip != 0)
            box.setTooltip (info.tooltip);
        // The key has two meanings: a source name for route rows and a parameter id for attachment
        // rows. Handler rows get no binding here; their onChange is assigned after the loop.
        if (info.binding == rp::RowBinding::route)
            velmor::ui::bindFilterInput (audioProcessor, box, info.key);
        else if (info.binding == rp::RowBinding::attachment)
            routingChoiceAttachments[(size_t) row] =
                std::make_unique<velmor::ui::ParameterComboAttachment> (tree, info.key, box);
    }
    // QUALITY has no plain attachment because it shows the effective mode, which depends on
    // overrides and on non-realtime rendering as well as on the qualityMode parameter.
    routingChoiceRows[(size_t) rp::qualityRow].onChange = [this] { handleQualityRowChange(); };
    refreshVoiceQualityRow();
    // RESPONSE needs a handler because the parameter it writes changes with the active filter
    // model.
    routingChoiceRows[(size_t) rp::responseRow].onChange = [this] { handleResponseRowChange(); };
    refreshFilter2ResponseControls();

    pathToolsLabel.setComponentID ("routing.vector.tools.label");
    pathToolsLabel.setText ("PATH TOOLS / RECORDED", juce::dontSendNotification);
    pathToolsLabel.setFont (velmor::ui::localisedFont (10.0f, juce::Font::bold));
    pathToolsLabel.setJustificationType (juce::Justification::centredLeft);
    pathToolsLabel.setColour (juce::Label::textColourId,
                              lookAndFeel.getPalette().colour (velmor::ui::ThemePalette::textSecondary));
    page.addChildComponent (pathToolsLabel);

    // One shape pick sets up to four parameters, which an attachment to a single parameter could
    // not do.
    routingChoiceRows[(size_t) rp::shapeRow].onChange = [this] { selectVectorMotionShape(); };
    vectorPad = std::make_unique<VelmoraVectorPad> (audioProcessor);
    page.addAndMakeVisible (*vectorPad);

    for (int row = 0; row < rp::numVectorRows; ++row)
    {
        const auto& info = rp::vectorRows()[(size_t) row];
        auto& box = vectorMotionRows[(size_t) row];
        velmor::ui::setupChoiceRow (
            page, box, vectorMotionRowLabels[(size_t) row], info.caption, rp::vectorRowItems (row));
        box.setComponentID (info.componentId);
        box.setTooltip (info.tooltip);
        vectorMotionRowAttachments[(size_t) row] =
            std::make_unique<velmor::ui::ParameterComboAttachment> (tree, info.parameterId, box);
    }

    // SMOOTH and ROTATE are horizontal sliders with their value typed in to the right.
    for (const auto k : { rp::smoothKnob, rp::rotateKnob })
    {
        // This has to follow the knob loop above, so that the style and text box set here are the
        // ones that remain.
        auto& knob = routingKnobs[(size_t) k];
        knob.setSliderStyle (juce::Slider::LinearHorizontal);
        knob.setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 22);
        knob.setTextBoxIsEditable (true);
        routingKnobLabels[(size_t) k].setJustificationType (juce::Justification::centredLeft);
    }
    for (int tool = 0; tool < rp::numPathTools; ++tool)
    {
        const auto& info = rp::pathTools()[(size_t) tool];
        auto& button = pathToolButtons[(size_t) tool];
        button.setButtonText (info.text);
        button.setComponentID (info.componentId);
        // Each lambda copies tool, since the loop variable is gone by the time of a click. Tools 0
        // and 1 flip X and Y, 2 to 4 become playback modes 0 to 2, and 5 to 8 become pad actions 0
        // to 3. ONE SHOT, for example, is tool 4 and sets mode 2, while LOAD is tool 8 and sends
        // action 3.
        if (tool < 2)
            button.onClick = [this, tool] { flipVectorPath (tool); };
        else if (tool < 5)
            button.onClick = [this, tool] { setVectorPathPlayback (tool - 2); };
        else
            button.onClick = [this, tool] { vectorPad->exchangeMotion (tool - 5); };
        page.addAndMakeVisible (button);
    }

    // These are non-owning pointers to the editor's own controls, so they hold only as long as
    // those controls stay where they are in memory.
    routingControls.filterRouting = &routingChoiceRows[(size_t) rp::filterRoutingRow];
    routingControls.serialInputs = &routingChoiceRows[(size_t) rp::serialInputsRow];
    routingControls.balance = &routingKnobs[(size_t) rp::balanceKnob];
    routingControls.panF1F2 = &routingKnobs[(size_t) rp::panKnob];
    // Relies on the oscillator route rows being adjacent in the row table: source 0 takes
    // firstOscRouteRow, source 1 the row after it.
    for (size_t source = 0; source < routingControls.oscillatorRoutes.size(); ++source)
        routingControls.oscillatorRoutes[source] = &routingChoiceRows[(size_t) rp::firstOscRouteRow + source];
    refreshVectorMotionControls();
}

// A pick that the active model does not offer writes no parameter. The refresh at the end runs in
// both cases, so the menu returns to the response in effect.
void VelmoraAudioProcessorEditor::handleResponseRowChange()
{
    auto& box = routingChoiceRows[(size_t) rp::responseRow];
    // JUCE reports id 0 when no item is selected, so a cleared box ends here without a write.
    const auto itemId = box.getSelectedId();
    if (itemId < 1 || itemId > rp::numResponseItems)
        return;
    // Filters are counted from 0 in this call, so 1 asks for Filter 2. Response codes also start
    // at 0 while item ids start at 1, hence the itemId - 1 below.
    const auto inputs = velmor::ui::gatherFilterResponseInputs (audioProcessor, 1);
    if (inputs.isResponseAvailable (itemId - 1))
    {
        const auto write = rp::responseWriteFor (itemId, inputs.legacyModel);
        velmor::ui::setParameterWithGesture (audioProcessor.getParameterTree(), write.parameterId, write.value);
    }
    else
    {
        velmor::ui::clearObservedChoice (box);
    }
    refreshFilter2ResponseControls();
}

// Brings the knobs, the DRIVE caption and the RESPONSE menu in line with the current filter model.
// It is called at the end of the row's setup and after each valid pick.
void VelmoraAudioProcessorEditor::refreshFilter2ResponseControls()
{
    auto& box = routingChoiceRows[(size_t) rp::responseRow];
    // The component id given during setup doubles as the sign that the row exists. Changing it in
    // the row table but not here would make every refresh return early.
    if (box.getComponentID() != "routing.filter2.response")
        return; // the page is not built yet
    const auto inputs = velmor::ui::gatherFilterResponseInputs (audioProcessor, 1);

    // CUTOFF and KEY TRACK do not steer the Formant model; a bypassed filter takes none of its knobs.
    for (int k = 0; k < filterKnobCount; ++k)
    {
        const bool active = velmor::ui::isFilterKnobActive (inputs, k == cutoffKnob || k == keyTrackKnob);
        routingKnobs[(size_t) k].getProperties().set (velmor::ui::property::contextEnabled, active);
        routingKnobs[(size_t) k].setEnabled (active);
        routingKnobLabels[(size_t) k].setEnabled (active);
    }
    // The caption is set on every refresh, so DRIVE comes back as soon as another model is chosen.
    routingKnobLabels[(size_t) driveKnob].setText (inputs.model == voltageLpModel ? "HEAT" : "DRIVE",
                                                   juce::dontSendNotification);

    // This must name the same parameter that responseWriteFor picks for the same legacyModel flag.
    // Otherwise the menu would be labelled with one parameter and write another.
    const juce::String bound = inputs.legacyModel ? "filter2Mode" : "filter2ResponseV2";
    box.setName (bound);
    box.getProperties().set ("parameterId", bound);
    for (int code = 0; code < velmor::filterResponseCount; ++code)
        box.setItemEnabled (code + 1, inputs.isResponseAvailable (code));
    // A code without a menu item gives 0, and the box then keeps the choice it already shows.
    const auto itemId = rp::responseItemForCode (inputs.response);
    if (itemId > 0)
        velmor::ui::showObservedChoice (box, itemId, {});
}

// The pick goes to the processor, which takes modes from 0 while item ids start at 1: NORMAL 2x is
// item 2 and mode 1. The row is then filled again from the effective mode, since the pick alone
// does not decide it.
void VelmoraAudioProcessorEditor::handleQualityRowChange()
{
    const auto itemId = routingChoiceRows[(size_t) rp::qualityRow].getSelectedId();
    if (itemId < 1)
        return;
    audioProcessor.setQualityMode (itemId - 1);
    refreshReadouts();
    refreshVoiceQualityRow();
}

void VelmoraAudioProcessorEditor::refreshVoiceQualityRow()
{
    auto& box = routingChoiceRows[(size_t) rp::qualityRow];
    auto& tree = audioProcessor.getParameterTree();
    const auto engineOverride = audioProcessor.getEngineQualityOverride();
    const auto quality = velmor::effectiveQualityMode (rawValue (tree, "qualityMode"),
                                                       audioProcessor.isNonRealtime(),
                                                       audioProcessor.getRenderQualityOverride(),
                                                       engineOverride);
    velmor::ui::showObservedChoice (box, quality + 1, {});
    // Only a negative value means that there is no override. Mode 0, ECO, is a real override, so a
    // test for non-zero would miss it.
    const bool overridden = engineOverride >= 0;
    routingChoiceLabels[(size_t) rp::qualityRow].setText (rp::qualityCaption (overridden), juce::dontSendNotification);
    box.setTooltip (rp::qualityTooltip (overridden));
}

// Turns one menu pick into a set of parameter values and writes them as a single named undo step.
void VelmoraAudioProcessorEditor::selectVectorMotionShape()
{
    const auto write = rp::shapeWriteFor (routingChoiceRows[(size_t) rp::shapeRow].getSelectedId());
    // For a valid shape this field is 0 or 1, so a negative value means that nothing was picked.
    // Returning before the step is opened keeps the undo history untouched.
    if (write.shapeV86 < 0)
        return;
    auto& tree = audioProcessor.getParameterTree();
    // Only values that change are written, so an unchanged pick leaves an empty
    // transaction, which the undo manager drops.
    const velmor::undo::ClosedNamedStep step (tree, audioProcessor.getUndoManager(), shapeStepName);
    // The step stays open until the method returns, so all four writes belong to it. Diamond, item
    // 3, sets these parameters to 0, 2, 0 and 0 in this order.
    writeIfDifferent (tree, "vectorMotionShapeV86", write.shapeV86);
    writeIfDifferent (tree, "vectorMotionShape", write.shape);
    writeIfDifferent (tree, "vectorMotionShapeV84", write.shapeV84);
    writeIfDifferent (tree, "vectorMotionRecorded", write.recorded);
}

// Axis 0 flips X and any other value flips Y. The stored value is read as a switch with its
// threshold at 0.5, and the opposite state is written.
void VelmoraAudioProcessorEditor::flipVectorPath (int axis)
{
    const auto* id = axis == 0 ? "vectorMotionFlipX" : "vectorMotionFlipY";
    auto& tree = audioProcessor.getParameterTree();
    {
        // The inner scope closes the undo step before the refresh below, so nothing done by the
        // refresh becomes part of it.
        const velmor::undo::ClosedNamedStep step (tree, audioProcessor.getUndoManager(), flipStepName);
        velmor::ui::setParameterWithGesture (tree, id, rawValue (tree, id) < 0.5f ? 1.0 : 0.0);
    }
    refreshVectorMotionControls();
}

void VelmoraAudioProcessorEditor::setVectorPathPlayback (int mode)
{
    auto& tree = audioProcessor.getParameterTree();
    {
        const velmor::undo::ClosedNamedStep step (tree, audioProcessor.getUndoManager(), playbackStepName);
        // The limit keeps the value within the three modes, in the order of the LOOP, PING PONG
        // and ONE SHOT buttons.
        velmor::ui::setParameterWithGesture (tree, "vectorMotionPlayback", juce::jlimit (0, 2, mode));
    }
    refreshVectorMotionControls();
}

// Works in two ways. If all three panels exist, it places only the controls that the workspaces
// leave to this page and returns early; if even one is missing, it draws the sections and places
// the full grid itself.
void VelmoraAudioProcessorEditor::layoutRoutingPage()
{
    // With the direct workspaces in place, their layout at the end of the pass
    // gives most of this page's controls their final places (the vector-motion
    // workspace here, the FILTERS rows and QUALITY in theirs). Those are not
    // placed here as well: a control placed twice in one pass moves twice, and
    // on the page that is showing each move asks the window system whether the
    // window is minimised and repaints.
    const bool workspacesPlace =
        filterCircuitPanel != nullptr && instrumentSetupPanels[0] != nullptr && instrumentSetupPanels[1] != nullptr;
    if (!workspacesPlace)
        builtPageBackgrounds[(size_t) routingBuiltIndex].setSections ({
            { filterSection, "FILTER / STEREO", "FILTER 2 + L/R CHARACTER", 1, false },
            { routeSection, "SOURCE ROUTES", "A / B / C / D / SUB / NOISE -> FILTERS", 0, true },
            { engineSection, "CROSS MOD / ENGINE", "SERIAL ROUTING / SYNC / QUALITY", 2, false },
            { vectorSection, "VIVERA VIZE / VECTOR MOTION", "BASE POSITION / MORPH / MOTION / RECORD", 0, true },
        });
    const auto knobAt = [this] (int k, juce::Rectangle<int> cell)
    { velmor::ui::placeLabelledKnob (routingKnobs[(size_t) k], routingKnobLabels[(size_t) k], cell); };
    const auto rowAt = [this] (int row, juce::Rectangle<int> cell)
    { velmor::ui::placeLabelledControl (routingChoiceRows[(size_t) row], routingChoiceLabels[(size_t) row], cell); };

    // Controls the motion workspace hides keep this page's places.
    routingChoiceLabels[(size_t) rp::responseRow].setBounds (42, 124, 144, 18);
    routingChoiceRows[(size_t) rp::responseRow].setBounds (42, 146, 144, 28);
    // The cells step by 92 units: 38, 130, 222 and 314. MIX at 406 continues the same pitch as the
    // fifth cell, although its table index is 13.
    for (int i = 0; i < filterKnobCount; ++i)
        knobAt (i, { 38 + 92 * i, 202, 92, 105 });
    knobAt (mixKnob, { 406, 202, 92, 105 });
    // Counts up from panKnob, so F1 / F2 PAN, F1 L/R and F2 L/R must stay adjacent in the knob
    // table. Their cells start at x = 208, 308 and 408.
    for (int i = 0; i < 3; ++i)
        knobAt (rp::panKnob + i, { 208 + 100 * i, 115, 96, 85 });
    // With the workspaces in place only HARD SYNC is placed from this list. Its cell index still
    // comes from the full list, so it lands in the same spot in both modes.
    for (int i = 0; i < (int) rp::engineCellRows.size(); ++i)
        if (!workspacesPlace || rp::engineCellRows[(size_t) i] == rp::syncRow)
            rowAt (rp::engineCellRows[(size_t) i], rp::engineCell (i));
    // Knobs 4 and 5 are FM / PM and RING MOD. BALANCE takes the third cell, at x = 1068 + 320 =
    // 1388.
    const std::array<int, crossModKnobs> crossMod{ 4, 5, rp::balanceKnob };
    for (int i = 0; i < crossModKnobs; ++i)
        knobAt (crossMod[(size_t) i], { 1068 + 160 * i, 202, 160, 105 });

    // The pad is placed by the workspace when it finds it by its id.
    if (!workspacesPlace || vectorPad->getComponentID() != vectorPadId)
        vectorPad->setBounds (vectorPadArea);
    // Built hidden, shown by the layout wherever it is placed.
    pathToolsLabel.setVisible (true);
    // What follows is the page's own grid. Running it with the workspaces present would place
    // their controls a second time and hide two of the vector rows.
    if (workspacesPlace)
        return;

    // v counts cells, and routeCellRows turns it into a row index: cell 4 is SUB, which is row 16
    // of the table.
    for (int v = 0; v < (int) routeCellRows.size(); ++v)
    {
        const auto cell = rp::routeCell (v);
        routingChoiceLabels[(size_t) routeCellRows[(size_t) v]].setBounds (cell.label);
        routingChoiceRows[(size_t) routeCellRows[(size_t) v]].setBounds (cell.menu);
    }
    for (int v = 0; v < (int) rp::motionCellRows.size(); ++v)
        rowAt (rp::motionCellRows[(size_t) v], rp::motionCell (v));
    for (int v = 0; v < (int) rp::vectorCellKnobs.size(); ++v)
        knobAt (rp::vectorCellKnobs[(size_t) v], rp::vectorKnobCell (v));
    // EDGES is row 0 and the only vector row with a cell in this grid.
    velmor::ui::placeLabelledControl (vectorMotionRows[0], vectorMotionRowLabels[0], { 1350, 584, 195, 64 });
    // INTERPOLATION and STEPS PER CYCLE have no place on this page's own grid
    // (the vector-motion workspace places them); unplaced they would show as
    // cut-off captions at the page's corner.
    for (size_t row = 1; row < vectorMotionRows.size(); ++row)
    {
        vectorMotionRows[row].setVisible (false);
        vectorMotionRowLabels[row].setVisible (false);
    }

    pathToolsLabel.setBounds (pathToolsLabelArea);
    // SMOOTH starts at x = 538 and ROTATE at 1052. With sliders 498 wide this leaves 16 units
    // between them.
    for (int v = 0; v < 2; ++v)
    {
        const auto k = (size_t) (v == 0 ? rp::smoothKnob : rp::rotateKnob);
        routingKnobLabels[k].setBounds (538 + 514 * v, 673, 130, 13);
        routingKnobs[k].setBounds (538 + 514 * v, 687, 498, 22);
    }
    for (int tool = 0; tool < rp::numPathTools; ++tool)
        pathToolButtons[(size_t) tool].setBounds (rp::pathToolBounds (tool));
}
