// The three direct workspaces (FILTERS, SOURCE SETUP, VOICE / KEYBOARD): their
// set-up, and the last step of every layout pass, which lays them out, carries
// the shared controls (the keyboard group, the voice panel and QUALITY, the
// macro and MIDI controls) into the workspace that shows them and back, lays
// the ROUTING page out as the vector-motion workspace and titles CHARACTER.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/modulation/VelmoraLatchKeyboard.h"
#include "ui/shell/editor/DirectWorkspaceLayout.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/PageRows.h"
#include "ui/shell/editor/PageSet.h"
#include "ui/shell/editor/PlacementCells.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"
#include "ui/sources/FilterRouteMenu.h"
#include "ui/sources/VelmoraFilterCircuitPanel.h"
#include "ui/sources/VelmoraInstrumentSetupPanel.h"
#include "ui/sources/VelmoraOscillatorLabPanel.h"

namespace
{
namespace ws = velmor::ui::workspaces;
namespace rp = velmor::ui::routingpage;

// The workspace pages are numbered from here, so page 13 is workspaces[2]. It has to stay equal to
// ws::filtersPage, because layoutVoiceWorkspace subtracts it from the page number that
// ws::keyboardGroupPage returns.
constexpr int firstWorkspacePage = 11;
constexpr std::array<const char*, 3> workspaceIds{ "workspace.filters", "workspace.sourceSetup", "workspace.voice" };
// These index builtPages and builtPageBackgrounds and are not page numbers: PERFORMANCE is entry 5
// there, but page 8 when it is opened.
constexpr int routingBuiltIndex = 2, characterBuiltIndex = 3, synthBuiltIndex = 0, performanceBuiltIndex = 5;
constexpr int performancePage = 8;
/** The module visual slot of the ROUTING page's signal flow. */
constexpr int routingSignalFlowVisual = 2;
// The workspaces take only their width and height from this. Rectangles from the layout rules are
// therefore measured from the workspace's own top left corner, not from the editor's.
const juce::Rectangle<int> pageArea{ 0, 60, 1600, 915 };
const juce::Rectangle<int> viewRowArea{ 20, 130, 1560, 28 };

/** The ROUTING rows of each filter pair's three rows, and the six source routes (OSC A .. D, SUB, NOISE). */
constexpr std::array<int, 3> pairOneTwoRows{ rp::filterRoutingRow, rp::splitRow, rp::serialInputsRow };
// Entry k here, entry k of sourceRouteKeys and place k of ws::sourceRouteRow describe the same
// source. Reordering one list alone would sync a menu with another source's route.
constexpr std::array<int, 6> sourceRouteRows{ 2, 3, 4, 5, rp::subRouteRow, rp::noiseRouteRow };
constexpr std::array<const char*, 6> sourceRouteKeys{ "osc1", "osc2", "osc3", "osc4", "sub", "noise" };
/** The ROUTING knobs the motion workspace hides, and those it lays out in order. */
constexpr std::array<int, 11> hiddenRoutingKnobs{ 0, 1, 2, 3, 4, 5, 13, 14, 15, 16, 17 };
// The position in this list is the cell and the value is the knob: position 4 puts knob 21 in the
// middle cell of the grid. No knob here may also be in hiddenRoutingKnobs, or it would be placed
// and yet stay hidden.
constexpr std::array<int, 9> motionKnobs{ 6, 7, 8, 9, 21, 12, 10, 11, 18 };
constexpr std::array<int, 6> motionRows{ 8, 9, 10, 11, 12, 13 };

struct Filter34Row
{
    const char* caption;
    const char* parameterId;
    const char* items;
};
// The first three entries follow the row order of ws::pairRow, and the last has its own rectangle
// from ws::filter34InputRow. An entry inserted before it needs a new filter34InputIndex and a
// change to the loop over three rows in layoutFiltersWorkspace.
constexpr std::array<Filter34Row, 4> filter34Rows{ {
    { "FILTER ROUTING", "filter34Routing", "Parallel|Serial 3 -> 4|Serial 4 -> 3" },
    { "SPLIT OVERRIDE", "filter34SplitMode", "Off|Split" },
    { "SERIAL INPUTS", "filter34StrictSerial", "Inject at selected filter|Full chain" },
    { "FILTERS 3 + 4 INPUT", "filter34Input", "Source routes|Main sum after Filters 1 + 2" },
} };
constexpr int filter34InputIndex = 3;

/** Moves a component into a container unless it is there: "add" shows it, "carry" keeps its visibility. */
void moveInto (juce::Component& container, juce::Component& component, bool keepVisibility)
{
    // A component that is already in place keeps its visibility, so calling this on repeated
    // layout passes does not bring back something hidden in the meantime.
    if (component.getParentComponent() == &container)
        return;
    const bool wasVisible = component.isVisible();
    // This takes the component out of its former parent and puts it in front of the children
    // already in the new one, so the order of several moves decides what covers what.
    container.addChildComponent (component);
    component.setVisible (keepVisibility ? wasVisible : true);
}
} // namespace

// Needs filterCircuitPanel to exist already, since it is dereferenced here. The steps build the
// workspaces, create their panels, bring in the ROUTING rows and only then run a layout, because
// the layout functions use all of these.
void VelmoraAudioProcessorEditor::setupDirectWorkspaces()
{
    for (size_t i = 0; i < workspaces.size(); ++i)
    {
        const auto& info = velmor::ui::pageTable()[(size_t) (firstWorkspacePage + (int) i)];
        workspaces[i].setComponentID (workspaceIds[i]);
        workspaceBackgrounds[i].setTitles (info.title, info.subtitle);
        // The background is added before the controls so that it stays behind them.
        workspaces[i].addAndMakeVisible (workspaceBackgrounds[i]);
    }

    // FILTERS: the pair buttons, the two circuit panels and the pair rows.
    auto& filters = workspaces[0];
    filters.addAndMakeVisible (*filterCircuitPanel);
    static constexpr std::array<const char*, 2> pairTexts{ "FILTERS 1 + 2", "FILTERS 3 + 4" };
    static constexpr std::array<const char*, 2> pairIds{ "filters.main", "filters.oscillators" };
    for (int pair = 0; pair < 2; ++pair)
    {
        auto& button = filterPairButtons[(size_t) pair];
        button.setButtonText (pairTexts[(size_t) pair]);
        button.setComponentID (pairIds[(size_t) pair]);
        // The click only stores the choice and runs the layout again; layoutFiltersWorkspace then
        // sets the toggles, the visible panel and the rows from that one flag. The pair is
        // captured by value, as the loop variable is gone when the click comes.
        button.onClick = [this, pair]
        {
            filtersPairThreeFour = (pair == 1);
            layoutDirectWorkspaces();
        };
        filters.addAndMakeVisible (button);
    }
    filterCircuitPanel34 = std::make_unique<VelmoraFilterCircuitPanel> (audioProcessor, 2);
    // Added without being shown, so the two panels, which share the same bounds, do not both
    // appear before the first layout picks one.
    filters.addChildComponent (*filterCircuitPanel34);
    auto& tree = audioProcessor.getParameterTree();
    for (size_t row = 0; row < filter34Rows.size(); ++row)
    {
        const auto& info = filter34Rows[row];
        auto& box = filter34RowBoxes[row];
        velmor::ui::setupChoiceRow (
            filters, box, filter34RowLabels[row], info.caption, juce::StringArray::fromTokens (info.items, "|", ""));
        box.setComponentID (info.parameterId);
        // The box gets its items in setupChoiceRow before the attachment ties it to its parameter,
        // so there are entries to choose from.
        filter34RowAttachments[row] = std::make_unique<velmor::ui::ParameterComboAttachment> (tree, info.parameterId, box);
    }
    auto& inputBox = filter34RowBoxes[(size_t) filter34InputIndex];
    inputBox.setTooltip ("Process the main voice mix after Filters 1 + 2, including Direct sources, or use individual "
                         "source routes. Separate audio graph sends keep their own paths.");
    // The six source route menus are synced again when the input choice changes, without waiting
    // for the next layout pass.
    inputBox.onChange = [this] { syncSourceFilterRouteCombos(); };
    addPageTab (firstWorkspacePage, filters);

    // SOURCE SETUP and VOICE / KEYBOARD, each with its instrument setup panel
    // (SOURCE SETUP's opens in the unison view, the voice workspace's in the voice view).
    for (size_t i = 0; i < instrumentSetupPanels.size(); ++i)
    {
        // Panel 0 belongs to workspaces[1] and page 12, panel 1 to workspaces[2] and page 13.
        // Panel 1 can later move to the other workspace, while panel 0 stays in its own.
        instrumentSetupPanels[i] = std::make_unique<VelmoraInstrumentSetupPanel> (
            audioProcessor, i == 0 ? VelmoraInstrumentSetupPanel::unisonView : VelmoraInstrumentSetupPanel::voiceView);
        workspaces[i + 1].addAndMakeVisible (*instrumentSetupPanels[i]);
        addPageTab (firstWorkspacePage + 1 + (int) i, workspaces[i + 1]);
    }
    editMacroAssignmentsButton.setComponentID ("workspace.voice.editMacros");
    editMacroAssignmentsButton.onClick = [this]
    {
        // The page is opened only if it exists. The vector workspace is left and the voice view
        // switched off first, so that the page change already runs with the new state.
        if (getNumPages() > performancePage)
        {
            leaveVectorWorkspace();
            performViewVoice = false;
            runPageChangeSteps (performancePage);
        }
        // The button is clicked only while it is off, because a click on a toggle that is on could
        // close the assignments the user asked for. A missing button gives a null pointer and
        // nothing is clicked.
        if (auto* configure = dynamic_cast<juce::Button*> (
                builtPages[(size_t) performanceBuiltIndex].findChildWithID ("macro.configure"));
            configure != nullptr && !configure->getToggleState())
            configure->triggerClick();
    };
    workspaces[2].addAndMakeVisible (editMacroAssignmentsButton);

    // The ROUTING page's filter rows live in FILTERS; its QUALITY row in the voice workspace.
    for (const auto row : pairOneTwoRows)
    {
        // The components are moved, not copied. They remain elements of routingChoiceRows and
        // routingChoiceLabels, so code that reaches them by row index still finds them in their
        // new parent.
        moveInto (filters, routingChoiceLabels[(size_t) row], true);
        moveInto (filters, routingChoiceRows[(size_t) row], true);
    }
    for (const auto row : sourceRouteRows)
    {
        moveInto (filters, routingChoiceLabels[(size_t) row], true);
        moveInto (filters, routingChoiceRows[(size_t) row], true);
    }
    // QUALITY starts in the voice workspace; layoutVoiceWorkspace moves it along with the voice
    // panel when the layers view shares them.
    moveInto (workspaces[2], routingChoiceLabels[(size_t) rp::qualityRow], true);
    moveInto (workspaces[2], routingChoiceRows[(size_t) rp::qualityRow], true);

    setupViewRows();
    // The starting view is set before the layout and the refresh below, so both work from it.
    toneView = 3;
    if (oscillatorLabPanel != nullptr)
        oscillatorLabPanel->setFmMode (false);
    resized();
    refreshToneView();
}

void VelmoraAudioProcessorEditor::syncSourceFilterRouteCombos()
{
    // Brings each menu in line with its own source; k selects the menu's row and the source's key
    // together, for example k = 4 for the sub.
    for (size_t k = 0; k < sourceRouteRows.size(); ++k)
        velmor::ui::syncFilterRouteCombo (
            audioProcessor, routingChoiceRows[(size_t) sourceRouteRows[k]], sourceRouteKeys[k]);
}

void VelmoraAudioProcessorEditor::layoutDirectWorkspaces()
{
    // A layout pass can come before setupDirectWorkspaces has finished. The instrument panels are
    // created after filterCircuitPanel34, so once they exist that panel does too, and
    // layoutFiltersWorkspace can use it without a check of its own.
    if (filterCircuitPanel == nullptr || instrumentSetupPanels[0] == nullptr || instrumentSetupPanels[1] == nullptr)
        return;
    for (auto& workspace : workspaces)
    {
        workspace.setSize (pageArea.getWidth(), pageArea.getHeight());
        // Subtracting the start of the array from the element's address gives its index, which
        // picks the matching background.
        workspaceBackgrounds[(size_t) (&workspace - workspaces.data())].setBounds (workspace.getLocalBounds());
    }
    for (auto* row : { &sourceViewRow, &performViewRow, &vectorViewRow, &modulationViewRow })
        row->setBounds (viewRowArea);

    // Read once and passed on, so the source set-up and voice steps decide on the same page within
    // one pass.
    const auto page = getCurrentPage();
    layoutFiltersWorkspace();
    layoutSourceSetupWorkspace (page);
    layoutVoiceWorkspace (page);
    layoutMotionWorkspace();

    // CHARACTER: the SOURCES view row lies over the page's own view buttons (both
    // 130 units down the editor) and is how its views are switched, so the
    // page's buttons stay hidden or their captions would show between the tabs.
    for (auto& button : toneViewButtons)
        button.setVisible (false);
    const auto character = ws::characterTitles (sourceView);
    builtPageBackgrounds[(size_t) characterBuiltIndex].setTitles (character.title, character.subtitle);
    builtPageBackgrounds[(size_t) characterBuiltIndex].repaint();
    refreshWorkspaceRows();
}

void VelmoraAudioProcessorEditor::layoutFiltersWorkspace()
{
    // Turns the flag into the pair index that the layout rules expect, 0 for filters 1 + 2 and 1
    // for 3 + 4.
    const int pair = filtersPairThreeFour ? 1 : 0;
    // Sets bounds and visibility for a caption and its box together. Rows of both pairs pass
    // through here each time, so a switch of pair needs no separate step to hide the old rows.
    const auto place = [] (juce::Component& caption, juce::Component& box, const ws::CaptionedBox& at, bool shown)
    {
        caption.setBounds (at.caption);
        box.setBounds (at.box);
        caption.setVisible (shown);
        box.setVisible (shown);
    };
    workspaceBackgrounds[0].setSections (ws::filtersSections());
    for (int i = 0; i < 2; ++i)
    {
        filterPairButtons[(size_t) i].setBounds (ws::pairButton (i));
        // No notification is sent, because one would run the button's onClick, which calls this
        // layout again.
        filterPairButtons[(size_t) i].setToggleState (i == pair, juce::dontSendNotification);
    }
    filterCircuitPanel->setBounds (ws::circuitPanel());
    filterCircuitPanel34->setBounds (ws::circuitPanel());
    filterCircuitPanel->setVisible (pair == 0);
    filterCircuitPanel34->setVisible (pair == 1);

    // This row uses the same place as the first row of pair 1 + 2, at y = 166, so only one of them
    // may be visible.
    place (filter34RowLabels[(size_t) filter34InputIndex],
           filter34RowBoxes[(size_t) filter34InputIndex],
           ws::filter34InputRow(),
           pair == 1);
    for (int r = 0; r < 3; ++r)
    {
        // Both sets are placed whichever pair is chosen, but only one is shown, since their places
        // overlap: row 0 of pair 3 + 4 and row 1 of pair 1 + 2 are both at y = 230.
        place (filter34RowLabels[(size_t) r], filter34RowBoxes[(size_t) r], ws::pairRow (1, r), pair == 1);
        const auto row = (size_t) pairOneTwoRows[(size_t) r];
        place (routingChoiceLabels[row], routingChoiceRows[row], ws::pairRow (0, r), pair == 0);
    }
    for (int k = 0; k < (int) sourceRouteRows.size(); ++k)
    {
        const auto row = (size_t) sourceRouteRows[(size_t) k];
        // The source routes serve both pairs and stay visible; the pair only decides their height,
        // 386 or 450 for the first line.
        place (routingChoiceLabels[row], routingChoiceRows[row], ws::sourceRouteRow (pair, k), true);
    }
    syncSourceFilterRouteCombos();
}

void VelmoraAudioProcessorEditor::layoutSourceSetupWorkspace (int page)
{
    juce::ignoreUnused (page);
    auto& background = workspaceBackgrounds[1];
    const auto titles = ws::sourceSetupTitles (sourceSetupShowsLayers);
    // Titles and panel size both depend on sourceSetupShowsLayers, so they change together when
    // the view is switched and laid out again.
    background.setTitles (titles.title, titles.subtitle);
    background.setSections ({});
    background.repaint();
    instrumentSetupPanels[0]->setBounds (ws::sourceSetupPanel (sourceSetupShowsLayers));
}

void VelmoraAudioProcessorEditor::layoutVoiceWorkspace (int page)
{
    auto& voice = workspaces[2];
    workspaceBackgrounds[2].setSections (ws::voiceSections());

    // The voice panel and QUALITY: in SOURCE SETUP on page 12's layers view, else here.
    const bool shared = ws::isSharedMode (page, sourceSetupShowsLayers);
    auto& host = shared ? workspaces[1] : voice;
    auto& panel = *instrumentSetupPanels[1];
    auto& qualityCaption = routingChoiceLabels[(size_t) rp::qualityRow];
    auto& qualityBox = routingChoiceRows[(size_t) rp::qualityRow];
    // The panel moves first because QUALITY lies within its bounds: a child added later comes in
    // front, so a panel added last would cover the menu. With false, each one is made visible when
    // it arrives in a new host.
    moveInto (host, panel, false);
    moveInto (host, qualityCaption, false);
    moveInto (host, qualityBox, false);
    // The position depends on the host: x = 1052 beside the SOURCE SETUP panel, x = 20 in the
    // voice workspace. The QUALITY row is derived from these same bounds, so it stays on the panel
    // in either place.
    const auto panelBounds = ws::voicePanel (shared);
    panel.setBounds (panelBounds);
    static constexpr float qualityCaptionHeight = 10.0f;
    qualityCaption.setFont (velmor::ui::localisedFont (qualityCaptionHeight));
    qualityCaption.setJustificationType (juce::Justification::centredLeft);
    const auto quality = ws::qualityRow (panelBounds);
    qualityCaption.setBounds (quality.caption);
    qualityBox.setBounds (quality.box);
    editMacroAssignmentsButton.setBounds (1228, 426, 334, 28);

    // The keyboard group follows the page; it shows except on pages 11 and 12.
    const auto groupPage = ws::keyboardGroupPage (page);
    // Page 13 gives workspaces[2]; a page outside 11 to 13 gives -1 and so the SYNTH page. The
    // test for a negative value must come before the subtraction, which would otherwise produce an
    // invalid index.
    auto& groupHost = groupPage < 0 ? builtPages[(size_t) synthBuiltIndex]
                                    : workspaces[(size_t) (groupPage - firstWorkspacePage)];
    const bool groupShown = ws::keyboardGroupVisible (page);
    for (juce::Component* c : std::initializer_list<juce::Component*>{
             keyboard.get(), &keyboardLatchButton, &keyboardReleaseButton, &keyboardStatus })
        if (c != nullptr)
        {
            // The move shows a component when it arrives, so the visibility for the page has to be
            // set after it; the other way round, the group would appear on pages 11 and 12.
            moveInto (groupHost, *c, false);
            c->setVisible (groupShown);
        }
    // Bounds are set here only for page 13. On other pages the group keeps the bounds it has as
    // far as this step goes.
    if (page == ws::voicePage)
    {
        const auto row = ws::keyboardRow (ws::voiceKeyboard());
        if (keyboard != nullptr)
            keyboard->setBounds (row.keyboard);
        keyboardLatchButton.setBounds (row.latch);
        keyboardReleaseButton.setBounds (row.release);
        keyboardStatus.setBounds (row.status);
    }
    carryPerformanceControls (page);
}

void VelmoraAudioProcessorEditor::carryPerformanceControls (int page)
{
    // The PERFORMANCE page's macro and MIDI controls visit the voice workspace
    // on page 13 and go home with the visibility they had.
    if (macroControls == nullptr)
        return;
    auto& c = *macroControls;
    auto& performance = builtPages[(size_t) performanceBuiltIndex];
    auto& voice = workspaces[2];
    // Decides the direction for the whole pass: page 13 brings the controls here, and any other
    // page sends home those that are still away.
    const bool here = ws::carriesPerformanceControls (page);
    auto& to = here ? voice : static_cast<juce::Component&> (performance);
    bool moved = false;
    // Moves the control if it has another parent and records that in moved. Bounds and the show
    // flag count only in the voice workspace, where they are applied on each pass, so a control
    // carried with show = true is made visible again even if it was hidden since the last one.
    // With show = false its visibility is left alone.
    const auto carry = [&] (juce::Component& control, juce::Rectangle<int> bounds, bool show)
    {
        if (control.getParentComponent() != &to)
        {
            moveInto (to, control, true);
            moved = true;
        }
        if (here)
        {
            control.setBounds (bounds);
            if (show)
                control.setVisible (true);
        }
    };
    // Splits one cell into knob and caption and sends both through carry, so they change parent in
    // the same pass.
    const auto carryKnob = [&] (juce::Component& knob, juce::Component& caption, juce::Rectangle<int> cell)
    {
        const auto rects = velmor::ui::labelledKnobRects (cell);
        carry (knob, rects.control, false);
        carry (caption, rects.label, false);
    };
    const auto carryControl = [&] (juce::Component& box, juce::Component& caption, int x, int width)
    {
        // Gives the menus one common line: captions from 782 to 800, then boxes from 804 to 832.
        carry (caption, { x, 782, width, 18 }, false);
        carry (box, { x, 804, width, 28 }, false);
    };
    for (int k = 0; k < velmor::ui::MacroPageControls::numMacros; ++k)
    {
        // ws::voiceMacroCell has eight cells and clamps its index, so a macro past 7 would be laid
        // over the last cell.
        const auto cell = ws::voiceMacroCell (k);
        const auto m = (size_t) k;
        carry (c.knobLabels[m], cell.caption, false);
        carry (c.knobs[m], cell.knob, false);
        carry (c.ccLabels[m], cell.status, false);
        // The learn and clear buttons are forced visible here, whereas the knobs and captions keep
        // the visibility they came with.
        carry (c.learnButtons[m], cell.learn, true);
        carry (c.clearButtons[m], cell.clear, true);
    }
    // Selector and summary fill the MACRO ROUTES section above editMacroAssignmentsButton: the
    // summary ends at 196 + 216 = 412 and the button starts at 426.
    carry (c.selectorCaption, { 1228, 158, 80, 24 }, true);
    carry (c.selector, { 1316, 156, 246, 28 }, true);
    carry (c.summary, { 1228, 196, 334, 216 }, true);
    carryKnob (c.pitchBend, c.pitchBendLabel, { 68, 770, 200, 112 });
    carryControl (c.midiMode, c.midiModeLabel, 358, 164);
    carryControl (c.channel, c.channelLabel, 550, 124);
    carryControl (c.mpeMembers, c.mpeMembersLabel, 702, 124);
    carryKnob (c.memberBend, c.memberBendLabel, { 848, 766, 158, 112 });
    carryKnob (c.masterBend, c.masterBendLabel, { 1014, 766, 158, 112 });
    carry (c.learnModCcButton, { 1202, 790, 166, 28 }, false);
    carry (c.ccSourceLabel, { 1202, 824, 166, 22 }, false);
    // The note ends at 890 + 18 = 908, two units above the lower edge of the MIDI / CONTROLLERS
    // section at 910, so there is no room to move it down.
    carry (c.mpeNote, { 350, 890, 1198, 18 }, false);
    // The panel refreshes when its controls arrive (a pass that moves nothing
    // leaves it to the panel's own refreshes), and the page places what came
    // home in this pass, not the next.
    if (moved && here)
        refreshMacroPanel (false);
    else if (moved)
        layoutPerformancePage();
}

void VelmoraAudioProcessorEditor::layoutMotionWorkspace()
{
    auto& background = builtPageBackgrounds[(size_t) routingBuiltIndex];
    const auto titles = ws::motionTitles();
    background.setTitles (titles.title, titles.subtitle);
    background.setSections (ws::motionSections());
    background.repaint();

    // Hidden on each pass and not just once, so a knob that other code has shown again disappears
    // with the next layout.
    for (const auto k : hiddenRoutingKnobs)
    {
        routingKnobs[(size_t) k].setVisible (false);
        routingKnobLabels[(size_t) k].setVisible (false);
    }
    for (const auto row : { rp::responseRow, rp::syncRow })
    {
        routingChoiceRows[(size_t) row].setVisible (false);
        routingChoiceLabels[(size_t) row].setVisible (false);
    }
    // The pad is looked up by its component ID, and the step is skipped if the page has no such
    // child. A changed ID would leave the pad at its old bounds without any error.
    if (auto* pad = builtPages[(size_t) routingBuiltIndex].findChildWithID ("routing.vector.pad"))
        pad->setBounds (ws::vectorPad());
    for (int k = 0; k < (int) motionRows.size(); ++k)
    {
        // k is the place in the grid and motionRows[k] the ROUTING row that goes there: k = 4
        // takes row 12 to x = 999, y = 230.
        const auto at = ws::motionRow (k);
        routingChoiceLabels[(size_t) motionRows[(size_t) k]].setBounds (at.caption);
        routingChoiceRows[(size_t) motionRows[(size_t) k]].setBounds (at.box);
    }
    for (int k = 0; k < (int) motionKnobs.size(); ++k)
        velmor::ui::placeLabelledKnob (routingKnobs[(size_t) motionKnobs[(size_t) k]],
                                       routingKnobLabels[(size_t) motionKnobs[(size_t) k]],
                                       ws::motionKnobCell (k));
    for (int k = 0; k < (int) vectorMotionRows.size(); ++k)
    {
        // The layout has three places and clamps k, so a fourth row would fall on the third one at
        // x = 454.
        const auto at = ws::vectorRow (k);
        vectorMotionRowLabels[(size_t) k].setBounds (at.caption);
        vectorMotionRows[(size_t) k].setBounds (at.box);
        vectorMotionRowLabels[(size_t) k].setVisible (true);
        vectorMotionRows[(size_t) k].setVisible (true);
    }
    pathToolsLabel.setBounds (ws::pathToolsLabel());
    for (int k = 0; k < 2; ++k)
    {
        // The same k selects the knob and its place, smooth at x = 708 and rotate at x = 1133, so
        // the two choices must keep the same order.
        const auto knob = (size_t) (k == 0 ? rp::smoothKnob : rp::rotateKnob);
        const auto at = ws::pathSlider (k);
        routingKnobLabels[knob].setBounds (at.caption);
        routingKnobs[knob].setBounds (at.box);
    }
    // ws::pathTool has places for tools 0 to 8; a higher index would fall on the last button.
    for (int tool = 0; tool < rp::numPathTools; ++tool)
        pathToolButtons[(size_t) tool].setBounds (ws::pathTool (tool));
    // The visual is looked up on each pass and may be absent, hence the check before it is hidden.
    if (auto* signalFlow = getModuleVisual (routingSignalFlowVisual))
        signalFlow->setVisible (false);
}
