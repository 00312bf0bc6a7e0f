/*
 * Builds the pages, the header and footer controls and the navigation rows, and moves between
 * pages. A page change runs through runPageChangeSteps, which switches the tab, closes the
 * drawers, refreshes the lit buttons and repeats the layout. Its callers first check that the page
 * exists and update the remembered view flags, because the refresh reads them. Page 0 serves two
 * navigation groups, told apart by homeShowsVector, so that flag is cleared before the steps run.
 * Page numbers are tab indices, and the page selector's item IDs are those numbers plus 1.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "services/diagnostics/DiagnosticService.h"
#include "services/diagnostics/ProgramVersion.h"
#include "ui/fx/VelmoraOutputFinishPanel.h"
#include "ui/home/VelmoraDashboard.h"
#include "ui/library/VelmoraWavetableBrowser.h"
#include "ui/modulation/VelmoraMidiXYPanel.h"
#include "ui/modulation/VelmoraMsegEditor.h"
#include "ui/modulation/VelmoraPerformanceOptionsPanel.h"
#include "ui/presets/VelmoraPresetGeneratorPanel.h"
#include "ui/services/VelmoraDiagnosticsPanel.h"
#include "ui/services/VelmoraUpdateNotice.h"
#include "ui/services/VelmoraUpdatesPanel.h"
#include "ui/shell/editor/EditorScale.h"
#include "ui/shell/lookandfeel/ControlStyle.h"
#include "ui/sources/VelmoraFilterCircuitPanel.h"
#include "ui/sources/VelmoraFilterRoutingPanel.h"
#include "ui/sources/VelmoraInstrumentSetupPanel.h"
#include "ui/sources/VelmoraOscillatorLabPanel.h"
#include "ui/sources/VelmoraSourceArchitecturePanel.h"

namespace
{
// Page numbers of the seven built pages, in member order.
constexpr std::array<int, 7> builtPageNumbers{ 2, 3, 5, 6, 7, 8, 9 };
// The filters page is also the first workspace page, so its background is entry 0 of
// workspaceBackgrounds; showFilterFocus relies on that.
constexpr int firstWorkspacePage = 11;
constexpr int filtersPage = 11;
// The header's MASTER dial is smaller than a panel dial (74).
constexpr int masterDialDiameter = 36;
// The index is the position of page 6 in builtPageNumbers, so this pair and that table have to
// change together.
constexpr int characterBuiltIndex = 3;
constexpr int characterPageNumber = 6;

// Turns a page number into an index for builtPages and builtPageBackgrounds: page 7 gives 4. Page
// 4 gives -1, because the MSEG editor fills that tab and not a built page.
int builtIndexForPage (int page)
{
    for (size_t i = 0; i < builtPageNumbers.size(); ++i)
        if (builtPageNumbers[i] == page)
            return (int) i;
    return -1;
}
} // namespace

void VelmoraAudioProcessorEditor::addPageTab (int page, juce::Component& content)
{
    const auto& info = velmor::ui::pageTable()[(size_t) page];
    // The false argument leaves ownership of the content with the editor, and -1 appends the tab.
    // A tab's index therefore comes from the order of the calls, not from the page argument, which
    // only picks the name.
    pageTabs.addTab (
        info.tabName, lookAndFeel.getPalette().colour (velmor::ui::ThemePalette::panel), &content, false, -1);
}

juce::Component* VelmoraAudioProcessorEditor::getPageComponent (int page) const
{
    return (page >= 0 && page < pageTabs.getNumTabs()) ? pageTabs.getTabContentComponent (page) : nullptr;
}

// Built pages are looked up in the table and workspace pages by their offset, so page 12 gives
// workspaceBackgrounds[1]. Pages without one of these backgrounds, such as 0, 1, 4 and 10, give a
// null pointer, and so do numbers out of range.
VelmoraPageBackground* VelmoraAudioProcessorEditor::getPageBackground (int page)
{
    if (const auto built = builtIndexForPage (page); built >= 0)
        return &builtPageBackgrounds[(size_t) built];
    if (page >= firstWorkspacePage && page < velmor::ui::numPages)
        return &workspaceBackgrounds[(size_t) (page - firstWorkspacePage)];
    return nullptr;
}

// Needs the dashboard, the wavetable browser, the MSEG editor and the output panel to exist
// already, since they are dereferenced when their tabs are added.
void VelmoraAudioProcessorEditor::setupPages()
{
    for (size_t i = 0; i < builtPages.size(); ++i)
    {
        const auto page = builtPageNumbers[i];
        const auto& info = velmor::ui::pageTable()[(size_t) page];
        // Lower-cases the tab name and drops spaces and slashes, so a name like "ARP / SEQ" would
        // give "page.arpseq".
        builtPages[i].setComponentID ("page." + juce::String (info.tabName).toLowerCase().removeCharacters (" /"));
        auto& background = builtPageBackgrounds[i];
        // Page 6 is left without titles here because refreshToneView writes them; its subtitle
        // depends on the tone view.
        if (page != 6)
            background.setTitles (info.title, info.subtitle);
        builtPages[i].addAndMakeVisible (background, 0);
        background.toBack();
    }
    // Index 5 is page 8, the page with the macros.
    builtPageBackgrounds[5].setComponentID ("macro.background");

    pageTabs.setOutline (0);
    pageTabs.setIndent (0);
    // The tab component serves only as a page stack: its own bar has no depth and is hidden, and
    // pages are changed through the editor's controls.
    pageTabs.setTabBarDepth (0);
    pageTabs.getTabbedButtonBar().setVisible (false);
    pageTabs.setComponentID ("pages");

    // The calls must stay in page order, mixing built pages and separate editors, because each one
    // appends. A tab inserted in the middle would shift all later page numbers, which are written
    // as plain numbers in much of this code.
    addPageTab (0, *dashboard);
    addPageTab (1, *wavetableBrowser);
    addPageTab (2, builtPages[0]);
    addPageTab (3, builtPages[1]);
    addPageTab (4, *msegEditor);
    addPageTab (5, builtPages[2]);
    addPageTab (6, builtPages[3]);
    addPageTab (7, builtPages[4]);
    addPageTab (8, builtPages[5]);
    addPageTab (9, builtPages[6]);
    addAndMakeVisible (pageTabs);
    addPageTab (10, *outputFinishPanel);
}

// Creates the header and footer controls and the call-out panels. The component IDs set here are
// the keys of chromePlacements, so an ID and its placement must be changed together. Several
// callbacks dereference the panels without a test, which works because they are created here
// before a click can arrive.
void VelmoraAudioProcessorEditor::setupChrome()
{
    const auto quietChrome = [] (juce::Component& c)
    {
        auto& p = c.getProperties();
        p.set ("quiet", true);
        p.set ("primaryAction", false);
        p.set ("destructiveAction", false);
        p.set ("chromeControl", true);
    };

    logoButton.setComponentID ("chrome.logo");
    logoButton.setTooltip ("Right-click the Velmora logo for a little break.");
    logoButton.onContextMenu = [this] { showLogoMenu(); };
    presetFieldButton.getProperties().set ("transparent", true);
    presetFieldButton.getProperties().set ("velmorLiteralText", true);
    presetFieldButton.setComponentID ("chrome.preset");
    presetFieldButton.setTooltip ("Browse factory and user presets");
    // Asks for the drawer's real visibility, so a click on a parked browser, which is hidden,
    // brings it back.
    presetFieldButton.onClick = [this] { setPresetBrowserVisible (!browserDrawer.isVisible()); };
    browseButton.setComponentID ("preset.browse");
    browseButton.onClick = [this] { setPresetBrowserVisible (!browserDrawer.isVisible()); };
    optionsButton.setComponentID ("chrome.options");
    optionsButton.setTooltip ("Language, text size, skin, visual feedback, performance and updates");
    optionsButton.onClick = [this] { showToolsMenu(); };

    // A fresh meter: no peaks left over from before the editor opened.
    audioProcessor.setMeteringEnabled (false);
    audioProcessor.clearOutputPeaks();
    audioProcessor.setMeteringEnabled (true);

    updatesButton.setComponentID ("updates.open");
    updatesButton.setButtonText ("v" + juce::String (velmor::services::diagnostics::programVersion) + " / UPDATES");
    updatesButton.setTooltip ("Update status, release notes and verified installer download");
    performanceButton.setComponentID ("performance.open");
    performanceButton.setTooltip (
        "Open Performance / Options: live DSP timing, polyphony, render quality, preset locks and Panic.");
    compareButton.setComponentID ("history.compare");
    compareButton.setTitle ("Compare A and B");
    compareButton.onClick = [this] { setCompareDrawerVisible (!compareDrawer.isVisible()); };
    previousPresetButton.setComponentID ("preset.previous");
    nextPresetButton.setComponentID ("preset.next");
    initButton.setComponentID ("preset.init");
    saveButton.setComponentID ("preset.save");
    saveButton.onClick = [this]
    {
        // The visibility is read before anything changes. Forgetting the managed preset comes
        // before the opening, because showing the drawer does not do it; a form opened from this
        // button is therefore not tied to an existing preset.
        const bool show = !saveDrawer.isVisible();
        forgetManagedPreset();
        setSaveDrawerVisible (show);
    };
    undoButton.setComponentID ("history.undo");
    // The mirrors are refreshed after the undo so that they take over the restored state; redo
    // keeps the same order.
    undoButton.onClick = [this]
    {
        audioProcessor.getUndoManager().undo();
        audioProcessor.refreshStateMirrors();
    };
    redoButton.setComponentID ("history.redo");
    redoButton.onClick = [this]
    {
        audioProcessor.getUndoManager().redo();
        audioProcessor.refreshStateMirrors();
    };
    for (juce::Component* c : std::initializer_list<juce::Component*>{ &previousPresetButton,
                                                                       &nextPresetButton,
                                                                       &initButton,
                                                                       &saveButton,
                                                                       &optionsButton,
                                                                       &undoButton,
                                                                       &redoButton,
                                                                       &compareButton })
        quietChrome (*c);
    velmor::ui::setButtonRole (browseButton, velmor::ui::primaryChromeButton);

    presetStatus.setComponentID ("preset.status");
    oledDisplay.setComponentID ("chrome.oled");

    masterDial.setComponentID ("chrome.master");
    masterDial.bind (audioProcessor.getParameterTree(), "masterGain", "MASTER", "dB", 0);
    // The diameter is a plain field, so resized is called by hand to make the dial lay itself out
    // with it.
    masterDial.maxDialDiameter = masterDialDiameter;
    masterDial.resized();

    pageSelector.setComponentID ("nav.editors");
    const auto& pages = velmor::ui::pageTable();
    // The list follows selectorOrder, while the ID carries the page number plus 1, since 0 means
    // no selection in a combo box. Page 0 thus has ID 1, and the order can change without
    // affecting navigation.
    for (auto page : velmor::ui::selectorOrder())
        pageSelector.addItem (pages[(size_t) page].selectorText, page + 1);
    pageSelector.setTitle ("Current page / all editors");
    pageSelector.setTextWhenNothingSelected ("Select page");
    pageSelector.setTooltip ("Current page. Choose any editor from this menu.");
    pageSelector.setSelectedId (1, juce::dontSendNotification);
    pageSelector.onChange = [this]
    {
        // navigating is true while runPageChangeSteps is at work, so a selector change in that
        // time cannot start a second page change. An ID of 0 means that nothing is selected and is
        // ignored.
        if (!navigating && pageSelector.getSelectedId() > 0)
            showPage (pageSelector.getSelectedId() - 1);
    };

    scaleSelector.setComponentID ("chrome.scale");
    scaleSelector.setTooltip ("Choose a manual scale, or FIT TO SCREEN to follow the current monitor's usable area. "
                              "Windows / host DPI is handled separately.");
    // Uses the same IDs as refreshEditorScale, index plus 1, because that method may later remove
    // the steps that do not fit the display.
    for (int i = 0; i < velmor::ui::numScaleSteps; ++i)
        scaleSelector.addItem (juce::String (juce::roundToInt (100.0f * velmor::ui::scaleSteps[(size_t) i])) + "%",
                               i + 1);
    scaleSelector.addSeparator();
    scaleSelector.addItem ("FIT TO SCREEN", velmor::ui::fitMenuItemId);
    scaleSelector.onChange = [this]
    {
        // The last branch catches an ID that is neither a step nor the fit entry, such as 0 for an
        // empty selection, and lets the refresh put a valid selection back.
        const auto id = scaleSelector.getSelectedId();
        if (id == velmor::ui::fitMenuItemId)
            setFitToScreen();
        else if (id >= 1 && id <= velmor::ui::numScaleSteps)
            setEditorScale (velmor::ui::scaleSteps[(size_t) (id - 1)]);
        else
            refreshEditorScale();
    };

    performanceOptionsPanel = std::make_unique<VelmoraPerformanceOptionsPanel> (audioProcessor);
    diagnosticsPanel = std::make_unique<VelmoraDiagnosticsPanel> (audioProcessor);
    // The shared service can be absent, so the event is recorded only when there is an instance.
    if (auto diagnostics = velmor::services::diagnostics::DiagnosticService::getSharedInstance())
        diagnostics->recordEvent (velmor::services::diagnostics::EventKind::editorOpened,
                                  (int) audioProcessor.getInstanceNumber());
    midiXyPanel = std::make_unique<VelmoraMidiXYPanel> (audioProcessor);
    updatesPanel = std::make_unique<VelmoraUpdatesPanel> (audioProcessor);
    updateNotice = std::make_unique<VelmoraUpdateNotice> (audioProcessor);
    filterRoutingPanel = std::make_unique<VelmoraFilterRoutingPanel> (audioProcessor);
    const auto toggleCallout = [] (juce::Component& panel)
    {
        panel.setVisible (!panel.isVisible());
        if (panel.isVisible())
            panel.toFront (true);
    };
    // toggleCallout is a local, so each callback captures its own copy; a reference would dangle
    // once this method returns.
    performanceButton.onClick = [this, toggleCallout] { toggleCallout (*performanceOptionsPanel); };
    updatesButton.onClick = [this, toggleCallout] { toggleCallout (*updatesPanel); };

    for (juce::Component* c : std::initializer_list<juce::Component*>{ &logoButton,
                                                                       &oledDisplay,
                                                                       &previousPresetButton,
                                                                       &presetFieldButton,
                                                                       &nextPresetButton,
                                                                       &browseButton,
                                                                       &initButton,
                                                                       &saveButton,
                                                                       &undoButton,
                                                                       &redoButton,
                                                                       &compareButton,
                                                                       &optionsButton,
                                                                       &masterDial,
                                                                       &outputMeter,
                                                                       &scaleSelector,
                                                                       &presetStatus,
                                                                       &performanceButton,
                                                                       &updatesButton })
        addAndMakeVisible (c);
    // The selector starts hidden and its chrome placement has no size, yet it is in use: the home
    // hooks change pages by selecting an ID in it and letting onChange call showPage.
    addChildComponent (pageSelector);
    // The panels are added after the controls above, which stacks them in front, and they stay
    // hidden until a button or hook shows them.
    for (juce::Component* c : std::initializer_list<juce::Component*>{ performanceOptionsPanel.get(),
                                                                       diagnosticsPanel.get(),
                                                                       midiXyPanel.get(),
                                                                       updatesPanel.get(),
                                                                       updateNotice.get(),
                                                                       filterRoutingPanel.get() })
        addChildComponent (c);
}

juce::PopupMenu VelmoraAudioProcessorEditor::buildLogoMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Take a little break");
    return menu;
}

void VelmoraAudioProcessorEditor::showLogoMenu()
{
    auto menu = buildLogoMenu();
    menu.setLookAndFeel (&lookAndFeel);
    // The menu runs asynchronously, so the editor may be gone when the result arrives. The pointer
    // then turns null and the result is dropped; the deletion check ties the open menu to the
    // editor as well.
    juce::Component::SafePointer<juce::Component> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&logoButton).withDeletionCheck (*this),
                        [safeThis] (int result)
                        {
                            if (auto* editor = velmor::ui::editorFromSafePointer (safeThis))
                                editor->handleLogoMenuResult (result);
                        });
}

void VelmoraAudioProcessorEditor::handleLogoMenuResult (int itemId)
{
    // Item 1 is the menu's only entry, and a dismissed menu reports 0, so anything else leaves the
    // page and the panels untouched.
    if (itemId != 1)
        return;
    if (pageTabs.getNumTabs() > 0)
        showPage (0);
    for (juce::Component* panel : std::initializer_list<juce::Component*>{
             performanceOptionsPanel.get(), updatesPanel.get(), midiXyPanel.get() })
        if (panel != nullptr)
            panel->setVisible (false);
}

// The keys, texts and groups are three parallel tables, one entry for each button in the same
// order. The bounds given here are starting values; layoutChrome replaces them on each layout
// pass.
void VelmoraAudioProcessorEditor::setupDetailNavigation()
{
    static constexpr std::array<const char*, velmor::ui::numNavigationButtons> keys{ "home",    "sources", "mod",
                                                                                     "filters", "vector",  "fx",
                                                                                     "arpseq",  "perform", "output" };
    navigationBar.setComponentID ("nav.detail");
    const auto& texts = velmor::ui::navigationButtonTexts();
    const auto& groups = velmor::ui::navigationButtonGroups();
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
    {
        auto& button = navigationButtons[(size_t) i];
        const auto group = groups[(size_t) i];
        const juce::String text (texts[(size_t) i]);
        button.setButtonText (text);
        button.setComponentID ("nav.detail." + juce::String (group));
        button.getProperties().set ("workspaceKey", keys[(size_t) i]);
        button.setBounds (34 + 89 * i, 0, 83, 26);
        button.setTitle (text + " editor page");
        button.setTooltip ("Open " + text + " editor");
        // Captures the group, not the button's index, because goToGroup decides which page of the
        // group to open.
        button.onClick = [this, group] { goToGroup (group); };
        navigationBar.addAndMakeVisible (button);
    }
    previousPageButton.setComponentID ("nav.previousPage");
    previousPageButton.setBounds (0, 0, 28, 26);
    previousPageButton.setTooltip ("Previous editor page");
    previousPageButton.onClick = [this] { stepDetailPage (-1); };
    nextPageButton.setComponentID ("nav.nextPage");
    nextPageButton.setBounds (840, 0, 28, 26);
    nextPageButton.setTooltip ("Next editor page");
    nextPageButton.onClick = [this] { stepDetailPage (1); };
    navigationBar.addAndMakeVisible (previousPageButton);
    navigationBar.addAndMakeVisible (nextPageButton);
    addAndMakeVisible (navigationBar);
    refreshNavigation();
}

void VelmoraAudioProcessorEditor::setupViewRows()
{
    struct RowButton
    {
        const char* text;
        const char* id;
        int x;
    };
    // The index in this table is the view number passed to showSourceView, and x sets the place in
    // the row, so the two orders differ: TABLE LIBRARY is view 1 but sits at 700. Buttons are 166
    // wide and 175 apart, which leaves gaps of 9.
    static constexpr std::array<RowButton, 7> sourceButtons{ { { "ENGINE / DETAILS", "source.view.engine", 0 },
                                                               { "TABLE LIBRARY", "source.view.table", 700 },
                                                               { "FM OPERATORS", "source.view.fm", 175 },
                                                               { "UNISON", "source.view.unison", 350 },
                                                               { "SOURCE SETUP", "source.view.layers", 525 },
                                                               { "OSCILLATORS", "source.view.overview", 0 },
                                                               { "INSTRUMENTS", "source.view.instruments", 875 } } };
    static constexpr std::array<RowButton, 2> performButtons{ { { "MACROS / MIDI", "perform.view.macros", 0 },
                                                                { "VOICE / KEYBOARD", "perform.view.voice", 196 } } };
    static constexpr std::array<RowButton, 2> vectorButtons{ { { "SCENES / SURFACE", "vector.view.scenes", 0 },
                                                               { "MOTION / RECORDING", "vector.view.motion", 196 } } };
    static constexpr std::array<RowButton, 4> modulationButtons{ { { "LFO", "mod.mseg.0", 0 },
                                                                   { "ENV", "mod.mseg.1", 138 },
                                                                   { "MOD MATRIX", "mod.mseg.2", 276 },
                                                                   { "MSEG", "mod.mseg.3", 414 } } };
    // Takes the arrays as auto because the rows differ in length. The loop runs over the table, so
    // the button array must have at least as many entries.
    const auto fill = [] (juce::Component& row, auto& buttons, const auto& table, int width)
    {
        for (size_t i = 0; i < table.size(); ++i)
        {
            buttons[i].setButtonText (table[i].text);
            buttons[i].setComponentID (table[i].id);
            buttons[i].setBounds (table[i].x, 0, width, 28);
            row.addAndMakeVisible (buttons[i]);
        }
    };
    fill (sourceViewRow, sourceViewButtons, sourceButtons, 166);
    fill (performViewRow, performViewButtons, performButtons, 186);
    fill (vectorViewRow, vectorViewButtons, vectorButtons, 186);
    fill (modulationViewRow, modulationViewButtons, modulationButtons, 130);
    // OSCILLATORS shares x = 0 with ENGINE / DETAILS and would cover it, so it stays hidden.
    // showSourceView stores view 5 as view 0.
    sourceViewButtons[5].setVisible (false);

    for (int view = 0; view < (int) sourceViewButtons.size(); ++view)
        sourceViewButtons[(size_t) view].onClick = [this, view] { showSourceView (view, false); };
    performViewButtons[0].onClick = [this] { showPage (8); };
    performViewButtons[1].onClick = [this] { showPage (13); };
    vectorViewButtons[0].onClick = [this] { showVectorView (true); };
    vectorViewButtons[1].onClick = [this] { showVectorView (false); };
    // The first three buttons all lead to page 3 and differ only in the view picked afterwards.
    // Clearing modulationViewMseg makes goToGroup (3) come back to page 3 and not to the MSEG
    // page.
    for (int k = 0; k < 3; ++k)
        modulationViewButtons[(size_t) k].onClick = [this, k]
        {
            // Stops before any state changes if the tab does not exist, because runPageChangeSteps
            // does not check its argument.
            if (getNumPages() <= 3)
                return;
            leaveVectorWorkspace();
            modulationViewMseg = false;
            runPageChangeSteps (3);
            showModulationView (k);
        };
    modulationViewButtons[3].onClick = [this]
    {
        if (getNumPages() <= 4)
            return;
        leaveVectorWorkspace();
        modulationViewMseg = true;
        runPageChangeSteps (4);
    };
    // A row is only its buttons: a click beside them reaches the page below
    // (the PERFORMANCE page's EDIT ASSIGNMENTS sits at the row's right end).
    for (auto* row : { &sourceViewRow, &performViewRow, &vectorViewRow, &modulationViewRow })
    {
        row->setInterceptsMouseClicks (false, true);
        addChildComponent (*row);
    }
}

// Connects the dashboard's callbacks to the navigation. Calls with sendNotificationSync run the
// selector's onChange, and so the page change, before the next statement, which is why a view can
// be picked directly after them.
void VelmoraAudioProcessorEditor::installHomeHooks()
{
    dashboard->onNavigate = [this] (int code)
    {
        // Codes 10 to 13 stand for the four oscillators, so 12 focuses oscillator 2. The suffix of
        // the source's ID then chooses between view 6 and view 1, which both open page 1.
        if (code >= 10 && code <= 13)
        {
            focusOscillator (code - 10);
            const bool playsInstrument = audioProcessor.getSourceWavetableId (code - 10).endsWith (".velmorainst");
            showSourceView (playsInstrument ? 6 : 1, false);
        }
        else if (code == 1)
            showSourceView (0, false);
        else if (code == 2)
        {
            // ID 4 is page 3. The page has to change first; view 2 is the index of the MOD MATRIX
            // button.
            pageSelector.setSelectedId (4, juce::sendNotificationSync);
            showModulationView (2);
        }
        else if (code == 3)
        {
            filterRoutingPanel->setVisible (true);
            filterRoutingPanel->toFront (true);
        }
        else if (code == 5)
            pageSelector.setSelectedId (8, juce::sendNotificationSync);
        else
            pageSelector.setSelectedId (1, juce::sendNotificationSync);
    };
    dashboard->onFxSlotSelected = [this] (int slot)
    {
        selectFxSlot (slot);
        pageSelector.setSelectedId (8, juce::sendNotificationSync);
    };
    dashboard->onOscillatorSelected = [this] (int oscillator)
    {
        focusOscillator (oscillator);
        showSourceView (0, false);
    };
    dashboard->onFilterSelected = [this] (int filter) { showFilterFocus (filter); };
    dashboard->onOpenVectorMotion = [this]
    {
        showPage (5);
        auto& motion = routingChoiceRows[(size_t) velmor::ui::routingpage::motionRow];
        // The focus is moved only if the row is really on screen after the page change, since a
        // component that is not showing cannot take it.
        if (motion.isShowing())
            motion.grabKeyboardFocus();
    };
    dashboard->onOpenMidiXy = [this] { toggleMidiXyPanel(); };
    dashboard->onOpenMseg = [this] (int mseg)
    {
        if (getNumPages() > 4)
            showPage (4);
        // The MSEG is selected even when the page could not be opened, so the editor holds the
        // right one if it is shown later.
        if (msegEditor != nullptr)
            msegEditor->setSelectedMseg (mseg);
    };
}

// Puts everything the editor owns so far under the content host, which carries the scale. It must
// run after the setup methods and before a layout that should reach the chrome, because
// layoutChrome searches the host. A component added directly to the editor afterwards would not be
// scaled.
void VelmoraAudioProcessorEditor::moveChildrenIntoContentHost()
{
    // A copy of the child list, since each move takes a component out of the live one. Moving in
    // list order keeps the stacking, and the visibility is carried over so hidden drawers and
    // panels stay hidden.
    const auto children = getChildren();
    for (auto* child : children)
    {
        const bool visible = child->isVisible();
        contentHost.addChildComponent (child);
        child->setVisible (visible);
    }
    contentHost.setInterceptsMouseClicks (false, true);
    // The host joins the editor only after the loop; as one of the children it would have been
    // moved into itself.
    addAndMakeVisible (contentHost);
}

// Only clears the flag. The buttons and the layout follow when the caller goes on to
// runPageChangeSteps.
void VelmoraAudioProcessorEditor::leaveVectorWorkspace()
{
    homeShowsVector = false;
}

// The common end of each page change. It expects a valid page and view flags that are already up
// to date, since refreshNavigation and resized both work from them.
void VelmoraAudioProcessorEditor::runPageChangeSteps (int page)
{
    // Restores the earlier value on each way out, so the selector cannot stay blocked.
    const juce::ScopedValueSetter<bool> guard (navigating, true);
    pageTabs.setCurrentTabIndex (page, true);
    setSaveDrawerVisible (false);
    // A parked browser is already hidden. Closing it here would also clear the flag, and it would
    // no longer return as it was left.
    if (!browserParked)
        setPresetBrowserVisible (false);
    compareButton.setToggleState (false, juce::dontSendNotification);
    compareDrawer.setVisible (false);
    refreshNavigation();
    resized();
}

// Opens a page by number and records which half of a paired group it belongs to, so goToGroup can
// return there. Numbers outside the tabs are ignored with no state changed.
void VelmoraAudioProcessorEditor::showPage (int page)
{
    if (page < 0 || page >= pageTabs.getNumTabs())
        return;
    leaveVectorWorkspace();
    if (page == 5)
        vectorViewScenes = false;
    if (page == 8 || page == 13)
        performViewVoice = (page == 13);
    if (page == 3 || page == 4)
        modulationViewMseg = (page == 4);
    // Page 6 is not opened in tone view 0 from here; it switches to view 3, the source
    // architecture panel. Other tone views are kept.
    if (page == characterPageNumber && toneView == 0)
        setToneView (3);
    runPageChangeSteps (page);
}

// Four groups have more than one page and return to the one last used: group 8 opens page 13 if
// performViewVoice is set and page 8 if not. For the remaining groups the group number is the page
// number.
void VelmoraAudioProcessorEditor::goToGroup (int group)
{
    if (group == 3)
        showPage (modulationViewMseg ? 4 : 3);
    else if (group == 5)
        showVectorView (vectorViewScenes);
    else if (group == 6)
        showSourceView (sourceView, false);
    else if (group == 8)
        showPage (performViewVoice ? 13 : 8);
    else
        showPage (group);
}

void VelmoraAudioProcessorEditor::stepDetailPage (int delta)
{
    const auto& groups = velmor::ui::navigationButtonGroups();
    const auto current = navigationGroup();
    // If no button belongs to the current group, stepping starts from the first one.
    int index = 0;
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
        if (groups[(size_t) i] == current)
            index = i;
    // The remainder of a negative number is negative in C++, so the count is added before the
    // second remainder. With nine buttons, stepping back from 0 gives (-1 + 9) % 9 = 8, and
    // stepping on from 8 gives 0.
    const auto next = ((index + delta) % velmor::ui::numNavigationButtons + velmor::ui::numNavigationButtons) %
                      velmor::ui::numNavigationButtons;
    goToGroup (groups[(size_t) next]);
}

// SCENES is page 0 under another group, and MOTION is page 5. The flags are set after showPage
// because showPage clears homeShowsVector; its refresh ran without the flag, so the navigation and
// layout are refreshed once more.
void VelmoraAudioProcessorEditor::showVectorView (bool scenes)
{
    showPage (scenes ? 0 : 5);
    homeShowsVector = scenes;
    vectorViewScenes = scenes;
    refreshNavigation();
    resized();
}

// Spreads the source views over three pages: 1 and 6 go to page 1, 3 and 4 to page 12, and 0, 2
// and 5 to page 6. State is stored before the page changes, and if the page does not exist only
// the state and the rows are updated.
void VelmoraAudioProcessorEditor::showSourceView (int view, bool restrictTables)
{
    juce::ignoreUnused (restrictTables);
    // The stored value is what goToGroup (6) reopens. View 6 is kept apart because the clamp would
    // turn it into 4, and 5 becomes 0.
    sourceView = view == 6 ? 6 : juce::jlimit (0, 4, view == 5 ? 0 : view);
    if (view == 1 || view == 6)
    {
        // Passes the current oscillator back in, which publishes it again to the panels'
        // properties.
        focusOscillator (focusedOscillator);
        if (getNumPages() >= 2)
        {
            leaveVectorWorkspace();
            runPageChangeSteps (1);
        }
    }
    else if (view == 3 || view == 4)
    {
        // Pages alone cannot tell UNISON from SOURCE SETUP, so this flag decides which button
        // refreshWorkspaceRows lights on page 12.
        sourceSetupShowsLayers = (view == 4);
        if (auto& panel = instrumentSetupPanels[0]; panel != nullptr)
            panel->setView (view == 4 ? VelmoraInstrumentSetupPanel::layersView
                                      : VelmoraInstrumentSetupPanel::unisonView);
        if (getNumPages() > 12)
        {
            leaveVectorWorkspace();
            runPageChangeSteps (12);
        }
    }
    else
    {
        // View 2 selects the FM operators; views 0 and 5 select the source architecture. This
        // comes before the page change so the page opens with the right panel.
        setToneView (view == 2 ? 2 : 3);
        if (getNumPages() > characterPageNumber)
        {
            leaveVectorWorkspace();
            runPageChangeSteps (characterPageNumber);
        }
        focusOscillator (focusedOscillator);
    }
    refreshWorkspaceRows();
}

// Limits the view to 0 to 4, the range of the subtitles. resized already calls refreshToneView
// midway through its pass; the second call runs after the later layout steps and so settles the
// titles and visibility last.
void VelmoraAudioProcessorEditor::setToneView (int view)
{
    toneView = juce::jlimit (0, 4, view);
    if (oscillatorLabPanel != nullptr)
        oscillatorLabPanel->setFmMode (toneView == 2);
    resized();
    refreshToneView();
}

void VelmoraAudioProcessorEditor::showFilterFocus (int filter)
{
    // Must be cleared before the page steps, because refreshToneView, called from their layout
    // pass, shows the filter circuit panel only when this is false.
    filtersPairThreeFour = false;
    focusedFilter = juce::jlimit (0, 1, filter);
    if (getNumPages() > filtersPage)
    {
        leaveVectorWorkspace();
        runPageChangeSteps (filtersPage);
    }
    filterCircuitPanel->getProperties().set ("focusedFilter", focusedFilter);
    filterCircuitPanel->getProperties().set ("showFocusedFilter", true);
    filterCircuitPanel->setFocusedFilter (focusedFilter);
    // Filters are counted from 0 inside and from 1 in the title, so focusedFilter 1 reads "FILTER
    // 2 / CHARACTER".
    workspaceBackgrounds[0].setTitles ("FILTER " + juce::String (focusedFilter + 1) + " / CHARACTER",
                                       "Edit the selected filter's circuit, response and character. Input topology is "
                                       "available from ROUTING on HOME.");
}

// Limits the oscillator to 0 to 3 and publishes it as a property on both source panels and on the
// editor. The guard makes a nested call return at once, should setting a property lead back here.
void VelmoraAudioProcessorEditor::focusOscillator (int oscillator)
{
    if (focusGuard)
        return;
    const juce::ScopedValueSetter<bool> guard (focusGuard, true);
    focusedOscillator = juce::jlimit (0, 3, oscillator);
    if (oscillatorLabPanel != nullptr)
        oscillatorLabPanel->getProperties().set ("focusedOscillator", focusedOscillator);
    if (sourceArchitecturePanel != nullptr)
        sourceArchitecturePanel->getProperties().set ("focusedOscillator", focusedOscillator);
    getProperties().set ("workspaceOscillator", focusedOscillator);
}

// Page 0 belongs to group 5 while it shows the vector scenes and to group 0 otherwise. A page
// outside the table, such as -1 when no tab is current, is returned unchanged.
int VelmoraAudioProcessorEditor::navigationGroup() const
{
    const auto page = getCurrentPage();
    if (page == 0)
        return homeShowsVector ? 5 : 0;
    if (page < 0 || page >= velmor::ui::numPages)
        return page;
    return velmor::ui::pageTable()[(size_t) page].navigationGroup;
}

// Reads the buttons' toggle states, so it reports what refreshNavigation last lit, or -1 if no
// button is lit.
int VelmoraAudioProcessorEditor::getLitNavigationButton() const
{
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
        if (navigationButtons[(size_t) i].getToggleState())
            return i;
    return -1;
}

void VelmoraAudioProcessorEditor::refreshNavigation()
{
    const auto group = navigationGroup();
    // Silent, because a notification would ask for another page change. With no current tab the ID
    // is 0, which clears the selection.
    pageSelector.setSelectedId (getCurrentPage() + 1, juce::dontSendNotification);
    navigationBar.setVisible (true);
    const auto& groups = velmor::ui::navigationButtonGroups();
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
    {
        auto& button = navigationButtons[(size_t) i];
        const bool lit = groups[(size_t) i] == group;
        button.setToggleState (lit, juce::dontSendNotification);
        // The editor carries the key of the lit button, so the current workspace can be read from
        // its properties.
        if (lit)
            getProperties().set ("workspaceKey", button.getProperties()["workspaceKey"]);
    }
    refreshWorkspaceRows();
    keepBehindOverlays (navigationBar);
}

void VelmoraAudioProcessorEditor::refreshWorkspaceRows()
{
    const auto page = getCurrentPage();
    const auto group = navigationGroup();
    // Page 2 is left out even when its group is 6, so the row does not appear there.
    sourceViewRow.setVisible (group == 6 && page != 2);
    performViewRow.setVisible (group == 8);
    vectorViewRow.setVisible (group == 5);
    modulationViewRow.setVisible (page == 4);

    // The lit button is worked out from the page and the stored view, not from the last click, so
    // it is also right after a change made through the selector or the home page. Tone view 1
    // lights the hidden button 5, which leaves no visible one lit.
    int litSource = 0;
    if (page == 1)
        litSource = sourceView == 6 ? 6 : 1;
    else if (page == 12)
        litSource = sourceSetupShowsLayers ? 4 : 3;
    else
        litSource = toneView == 2 ? 2 : (toneView == 1 ? 5 : 0);
    for (int i = 0; i < (int) sourceViewButtons.size(); ++i)
        sourceViewButtons[(size_t) i].setToggleState (i == litSource, juce::dontSendNotification);
    performViewButtons[0].setToggleState (page == 8, juce::dontSendNotification);
    performViewButtons[1].setToggleState (page == 13, juce::dontSendNotification);
    vectorViewButtons[0].setToggleState (homeShowsVector, juce::dontSendNotification);
    vectorViewButtons[1].setToggleState (!homeShowsVector, juce::dontSendNotification);
    // The row is shown on page 4 alone, where the MSEG editor is open, so its button, index 3, is
    // the lit one.
    for (int k = 0; k < (int) modulationViewButtons.size(); ++k)
        modulationViewButtons[(size_t) k].setToggleState (k == 3, juce::dontSendNotification);
    for (auto* row : { &sourceViewRow, &performViewRow, &vectorViewRow, &modulationViewRow })
        if (row->isVisible())
            keepBehindOverlays (*row);
}

// Raises a bar above the page content and then moves it behind a visible overlay, so an open
// drawer or panel is not covered by it. Stacking works only among siblings, hence the parent test;
// the null test covers panels that have not been created yet.
void VelmoraAudioProcessorEditor::keepBehindOverlays (juce::Component& component)
{
    component.toFront (false);
    for (juce::Component* overlay : std::initializer_list<juce::Component*>{ &browserDrawer,
                                                                             &saveDrawer,
                                                                             &compareDrawer,
                                                                             updatesPanel.get(),
                                                                             updateNotice.get(),
                                                                             performanceOptionsPanel.get(),
                                                                             diagnosticsPanel.get(),
                                                                             midiXyPanel.get(),
                                                                             filterRoutingPanel.get() })
        if (overlay != nullptr && overlay->isVisible() &&
            overlay->getParentComponent() == component.getParentComponent())
            component.toBehind (overlay);
}

// Applies toneView to the character page. It runs in each layout pass and at the end of
// setToneView, and it changes only titles, bounds, visibility and toggles, so repeating it does no
// harm.
void VelmoraAudioProcessorEditor::refreshToneView()
{
    static constexpr std::array<const char*, 5> subtitles{
        "Filter models, oscillator Warp and shared unison character.",
        "Choose independent source engines for A-D; blend their characters through Vivera Vize.",
        "Shape four operators with ratios, envelopes, feedback and index modulation.",
        "Edit an independent source architecture and its saved sound controls.",
        "Choose and shape each filter circuit independently of the oscillator engines.",
    };
    setCharacterControlsVisible (toneView == 0);
    auto& background = builtPageBackgrounds[(size_t) characterBuiltIndex];
    background.setTitles ("TONE / CHARACTER", subtitles[(size_t) juce::jlimit (0, 4, toneView)]);
    if (toneView != 0)
        background.setSections ({});
    // Leaves 24 units on each side of the 1600-wide page (24 + 1552 = 1576) and ends at 890 of its
    // 915 units of height.
    const auto contentArea = juce::Rectangle<int> (24, 110, 1552, 780);
    if (oscillatorLabPanel != nullptr)
    {
        oscillatorLabPanel->setBounds (contentArea);
        // The lab panel serves views 1 and 2, with its FM mode set by setToneView. The
        // architecture panel serves view 3, and in views 0 and 4 both are hidden.
        oscillatorLabPanel->setVisible (toneView == 1 || toneView == 2);
    }
    if (sourceArchitecturePanel != nullptr)
    {
        sourceArchitecturePanel->setBounds (contentArea);
        sourceArchitecturePanel->setVisible (toneView == 3);
    }
    // Follows the filter pair chosen on the filters page and does not depend on the tone view.
    if (filterCircuitPanel != nullptr)
        filterCircuitPanel->setVisible (!filtersPairThreeFour);
    for (int i = 0; i < (int) toneViewButtons.size(); ++i)
        toneViewButtons[(size_t) i].setToggleState (i == toneView, juce::dontSendNotification);
}
