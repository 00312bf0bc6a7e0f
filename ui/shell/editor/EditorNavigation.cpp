#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/fx/VelmoraOutputFinishPanel.h"
#include "ui/home/VelmoraDashboard.h"
#include "ui/library/VelmoraWavetableBrowser.h"
#include "ui/modulation/VelmoraMidiXYPanel.h"
#include "ui/modulation/VelmoraMsegEditor.h"
#include "ui/modulation/VelmoraPerformanceOptionsPanel.h"
#include "ui/services/VelmoraDiagnosticsPanel.h"
#include "ui/services/VelmoraUpdateNotice.h"
#include "ui/services/VelmoraUpdatesPanel.h"
#include "ui/shell/editor/EditorScale.h"
#include "ui/sources/VelmoraFilterCircuitPanel.h"
#include "ui/sources/VelmoraFilterRoutingPanel.h"
#include "ui/sources/VelmoraInstrumentSetupPanel.h"
#include "ui/sources/VelmoraOscillatorLabPanel.h"
#include "ui/sources/VelmoraSourceArchitecturePanel.h"

namespace
{
// Page numbers of the seven built pages, in member order.
constexpr std::array<int, 7> builtPageNumbers { 2, 3, 5, 6, 7, 8, 9 };
constexpr int firstWorkspacePage = 11;
constexpr std::array<const char*, 3> workspaceIds { "workspace.filters", "workspace.sourceSetup", "workspace.voice" };
constexpr int filtersPage = 11;
constexpr int characterBuiltIndex = 3;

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
    pageTabs.addTab (info.tabName, lookAndFeel.getPalette().colour (velmor::ui::ThemePalette::panel), &content, false, -1);
}

juce::Component* VelmoraAudioProcessorEditor::getPageComponent (int page) const
{
    return (page >= 0 && page < pageTabs.getNumTabs()) ? pageTabs.getTabContentComponent (page) : nullptr;
}

VelmoraPageBackground* VelmoraAudioProcessorEditor::getPageBackground (int page)
{
    if (const auto built = builtIndexForPage (page); built >= 0)
        return &builtPageBackgrounds[(size_t) built];
    if (page >= firstWorkspacePage && page < velmor::ui::numPages)
        return &workspaceBackgrounds[(size_t) (page - firstWorkspacePage)];
    return nullptr;
}

void VelmoraAudioProcessorEditor::setupPages()
{
    for (size_t i = 0; i < builtPages.size(); ++i)
    {
        const auto page = builtPageNumbers[i];
        const auto& info = velmor::ui::pageTable()[(size_t) page];
        builtPages[i].setComponentID ("page." + juce::String (info.tabName).toLowerCase().removeCharacters (" /"));
        auto& background = builtPageBackgrounds[i];
        if (page != 6)
            background.setTitles (info.title, info.subtitle);
        builtPages[i].addAndMakeVisible (background, 0);
        background.toBack();
    }
    builtPageBackgrounds[5].setComponentID ("macro.background");

    pageTabs.setOutline (0);
    pageTabs.setIndent (0);
    pageTabs.setTabBarDepth (0);
    pageTabs.getTabbedButtonBar().setVisible (false);
    pageTabs.setComponentID ("pages");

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

void VelmoraAudioProcessorEditor::setupDirectWorkspaces()
{
    for (size_t i = 0; i < workspaces.size(); ++i)
    {
        const auto page = firstWorkspacePage + (int) i;
        const auto& info = velmor::ui::pageTable()[(size_t) page];
        workspaces[i].setComponentID (workspaceIds[i]);
        workspaceBackgrounds[i].setTitles (info.title, info.subtitle);
        workspaces[i].addAndMakeVisible (workspaceBackgrounds[i]);
        addPageTab (page, workspaces[i]);
    }
    for (size_t i = 0; i < instrumentSetupPanels.size(); ++i)
    {
        instrumentSetupPanels[i] = std::make_unique<VelmoraInstrumentSetupPanel> (audioProcessor);
        workspaces[1].addChildComponent (*instrumentSetupPanels[i]);
    }
    // The filter circuit panel starts on CHARACTER and lives in the FILTERS workspace.
    workspaces[0].addAndMakeVisible (*filterCircuitPanel);
    filterCircuitPanel->setBounds (24, 70, 1552, 820);
}

void VelmoraAudioProcessorEditor::setupChrome()
{
    logoButton.setComponentID ("chrome.logo");
    presetFieldButton.setComponentID ("chrome.preset");
    presetFieldButton.onClick = [this] { setPresetBrowserVisible (! browserDrawer.isVisible()); };
    browseButton.setComponentID ("preset.browse");
    browseButton.onClick = [this] { setPresetBrowserVisible (! browserDrawer.isVisible()); };
    optionsButton.setComponentID ("chrome.options");
    optionsButton.onClick = [this] { showToolsMenu(); };
    performanceButton.setComponentID ("performance.open");
    updatesButton.setComponentID ("updates.open");
    compareButton.setComponentID ("history.compare");
    compareButton.onClick = [this] { setCompareDrawerVisible (! compareDrawer.isVisible()); };
    previousPresetButton.setComponentID ("preset.previous");
    nextPresetButton.setComponentID ("preset.next");
    initButton.setComponentID ("preset.init");
    saveButton.setComponentID ("preset.save");
    saveButton.onClick = [this] { setSaveDrawerVisible (! saveDrawer.isVisible()); };
    undoButton.setComponentID ("history.undo");
    undoButton.onClick = [this] { audioProcessor.getUndoManager().undo(); };
    redoButton.setComponentID ("history.redo");
    redoButton.onClick = [this] { audioProcessor.getUndoManager().redo(); };
    presetStatus.setComponentID ("preset.status");
    oledDisplay.setComponentID ("chrome.oled");
    oledDisplay.setInterceptsMouseClicks (false, false);
    oledDisplay.setJustificationType (juce::Justification::centred);
    outputMeter.setComponentID ("chrome.outputMeter");
    outputMeter.setTitle ("Stereo output sample peak meter");
    outputMeter.setDescription ("Left and right output after Master. Click to clear overload indicators.");
    outputMeter.setWantsKeyboardFocus (true);

    masterDial.setComponentID ("chrome.master");
    masterDial.setUnitSuffix (" dB");
    masterDial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    masterAttachment = std::make_unique<velmor::ui::TrackedSliderAttachment> (audioProcessor.getParameterTree(),
                                                                              "masterGain", masterDial);

    pageSelector.setComponentID ("nav.editors");
    const auto& pages = velmor::ui::pageTable();
    for (auto page : velmor::ui::selectorOrder())
        pageSelector.addItem (pages[(size_t) page].selectorText, page + 1);
    pageSelector.setSelectedId (1, juce::dontSendNotification);
    pageSelector.onChange = [this]
    {
        if (! navigating && pageSelector.getSelectedId() > 0)
            showPage (pageSelector.getSelectedId() - 1);
    };

    scaleSelector.setComponentID ("chrome.scale");
    scaleSelector.onChange = [this]
    {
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
    midiXyPanel = std::make_unique<VelmoraMidiXYPanel> (audioProcessor);
    updatesPanel = std::make_unique<VelmoraUpdatesPanel> (audioProcessor);
    updateNotice = std::make_unique<VelmoraUpdateNotice> (audioProcessor);
    filterRoutingPanel = std::make_unique<VelmoraFilterRoutingPanel> (audioProcessor);
    const auto toggleCallout = [] (juce::Component& panel)
    {
        panel.setVisible (! panel.isVisible());
        if (panel.isVisible())
            panel.toFront (true);
    };
    performanceButton.onClick = [this, toggleCallout] { toggleCallout (*performanceOptionsPanel); };
    updatesButton.onClick = [this, toggleCallout] { toggleCallout (*updatesPanel); };

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &logoButton, &oledDisplay, &previousPresetButton, &presetFieldButton, &nextPresetButton, &browseButton,
             &initButton, &saveButton, &undoButton, &redoButton, &compareButton, &optionsButton, &masterDial,
             &outputMeter, &scaleSelector, &presetStatus, &performanceButton, &updatesButton })
        addAndMakeVisible (c);
    addChildComponent (pageSelector);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             performanceOptionsPanel.get(), diagnosticsPanel.get(), midiXyPanel.get(), updatesPanel.get(),
             updateNotice.get(), filterRoutingPanel.get() })
        addChildComponent (c);
}

void VelmoraAudioProcessorEditor::setupDetailNavigation()
{
    navigationBar.setComponentID ("nav.detail");
    const auto& texts = velmor::ui::navigationButtonTexts();
    const auto& groups = velmor::ui::navigationButtonGroups();
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
    {
        auto& button = navigationButtons[(size_t) i];
        button.setComponentID ("nav.detail." + juce::String (i));
        button.setButtonText (texts[(size_t) i]);
        button.setClickingTogglesState (false);
        const auto group = groups[(size_t) i];
        button.onClick = [this, group] { showPage (group); };
        navigationBar.addAndMakeVisible (button);
    }
    previousPageButton.setComponentID ("nav.previous");
    nextPageButton.setComponentID ("nav.next");
    previousPageButton.onClick = [this] { showPage ((getCurrentPage() + velmor::ui::numPages - 1) % velmor::ui::numPages); };
    nextPageButton.onClick = [this] { showPage ((getCurrentPage() + 1) % velmor::ui::numPages); };
    navigationBar.addAndMakeVisible (previousPageButton);
    navigationBar.addAndMakeVisible (nextPageButton);
    addAndMakeVisible (navigationBar);
    refreshNavigation();
}

void VelmoraAudioProcessorEditor::setupDrawers()
{
    const auto buildDrawer = [this] (juce::Component& drawer, VelmoraPageBackground& background, const char* id,
                                     const char* title, juce::TextButton& closeButton)
    {
        drawer.setComponentID (id);
        background.setTitles (title, {});
        drawer.addAndMakeVisible (background);
        closeButton.onClick = [&drawer] { drawer.setVisible (false); };
        drawer.addAndMakeVisible (closeButton);
        addChildComponent (drawer);
    };
    buildDrawer (saveDrawer, saveDrawerBackground, "preset.save.drawer", "SAVE USER PRESET", saveCloseButton);
    buildDrawer (browserDrawer, browserDrawerBackground, "preset.browser.drawer", "PRESET BROWSER", browserCloseButton);
    buildDrawer (compareDrawer, compareDrawerBackground, "drawer.compare", "COMPARE A/B + CONTROLLED RANDOM / MUTATE",
                 compareCloseButton);
    compareCloseButton.setComponentID ("compare.close");
    saveNameEditor.setComponentID ("preset.save.name");
    saveDrawer.addAndMakeVisible (saveNameEditor);
    saveCommitButton.setComponentID ("preset.save.commit");
    // Saving belongs to the preset manager; the drawer reports its status line.
    saveCommitButton.onClick = [this] { refreshPresetHeader (true); };
    saveDrawer.addAndMakeVisible (saveCommitButton);
}

void VelmoraAudioProcessorEditor::installHomeHooks()
{
    dashboard->onNavigate = [this] (int code)
    {
        if (code >= 10 && code <= 13)
            focusOscillator (code - 10);
        else if (code == 2)
            pageSelector.setSelectedId (4, juce::sendNotificationSync);
        else if (code == 3)
        {
            filterRoutingPanel->setVisible (true);
            filterRoutingPanel->toFront (true);
        }
        else if (code == 5)
            pageSelector.setSelectedId (8, juce::sendNotificationSync);
        else if (code != 1)
            pageSelector.setSelectedId (1, juce::sendNotificationSync);
    };
    dashboard->onFxSlotSelected = [this] (int) { pageSelector.setSelectedId (8, juce::sendNotificationSync); };
    dashboard->onOscillatorSelected = [this] (int oscillator) { focusOscillator (oscillator); };
    dashboard->onFilterSelected = [this] (int filter) { showFilterFocus (filter); };
    dashboard->onOpenVectorMotion = [this] { showPage (5); };
    dashboard->onOpenMidiXy = [this] { toggleMidiXyPanel(); };
    dashboard->onOpenMseg = [this] (int mseg)
    {
        if (getNumPages() > 4)
            showPage (4);
        if (msegEditor != nullptr)
            msegEditor->setSelectedMseg (mseg);
    };
}

void VelmoraAudioProcessorEditor::moveChildrenIntoContentHost()
{
    const auto children = getChildren();
    for (auto* child : children)
    {
        const bool visible = child->isVisible();
        contentHost.addChildComponent (child);
        child->setVisible (visible);
    }
    contentHost.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (contentHost);
}

void VelmoraAudioProcessorEditor::showPage (int page)
{
    if (page < 0 || page >= pageTabs.getNumTabs())
        return;
    const juce::ScopedValueSetter<bool> guard (navigating, true);
    saveDrawer.setVisible (false);
    browserDrawer.setVisible (false);
    compareDrawer.setVisible (false);
    homeShowsVector = false;
    pageTabs.setCurrentTabIndex (page, true);
    pageSelector.setSelectedId (page + 1, juce::dontSendNotification);
    refreshNavigation();
}

void VelmoraAudioProcessorEditor::showFilterFocus (int filter)
{
    focusedFilter = juce::jlimit (0, 1, filter);
    filterCircuitPanel->setFocusedFilter (focusedFilter);
    showPage (filtersPage);
}

void VelmoraAudioProcessorEditor::focusOscillator (int oscillator)
{
    focusedOscillator = juce::jlimit (0, 3, oscillator);
    visibleOscillatorPair = focusedOscillator / 2;
    oscillatorPairBox.setSelectedId (visibleOscillatorPair + 1, juce::dontSendNotification);
    refreshMainOscillatorsAndFilter();
    showPage (2);
}

int VelmoraAudioProcessorEditor::getLitNavigationButton() const
{
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
        if (navigationButtons[(size_t) i].getToggleState())
            return i;
    return -1;
}

void VelmoraAudioProcessorEditor::refreshNavigation()
{
    const auto lit = velmor::ui::navigationButtonForPage (getCurrentPage(), homeShowsVector);
    for (int i = 0; i < velmor::ui::numNavigationButtons; ++i)
        navigationButtons[(size_t) i].setToggleState (i == lit, juce::dontSendNotification);
}

void VelmoraAudioProcessorEditor::refreshToneView()
{
    static constexpr std::array<const char*, 5> subtitles {
        "Filter models, oscillator Warp and shared unison character.",
        "Independent A-D source engines with their own controls.",
        "Four FM operators with ratios, levels and feedback.",
        "Source architecture of the four oscillators.",
        "Filter models, oscillator Warp and shared unison character.",
    };
    auto& background = builtPageBackgrounds[(size_t) characterBuiltIndex];
    background.setTitles ("TONE / CHARACTER", subtitles[(size_t) juce::jlimit (0, 4, toneView)]);
    const auto contentArea = juce::Rectangle<int> (24, 110, 1552, 780);
    if (oscillatorLabPanel != nullptr)
    {
        oscillatorLabPanel->setBounds (contentArea);
        oscillatorLabPanel->setVisible (toneView == 1 || toneView == 2);
    }
    if (sourceArchitecturePanel != nullptr)
    {
        sourceArchitecturePanel->setBounds (contentArea);
        sourceArchitecturePanel->setVisible (toneView == 3);
    }
}

void VelmoraAudioProcessorEditor::setSaveDrawerVisible (bool shouldShow)
{
    saveDrawer.setVisible (shouldShow);
    if (shouldShow)
        saveDrawer.toFront (false);
}

void VelmoraAudioProcessorEditor::setPresetBrowserVisible (bool shouldShow)
{
    browserDrawer.setVisible (shouldShow);
    if (shouldShow)
        browserDrawer.toFront (false);
}

void VelmoraAudioProcessorEditor::setCompareDrawerVisible (bool shouldShow)
{
    compareDrawer.setVisible (shouldShow);
    compareButton.setToggleState (shouldShow, juce::dontSendNotification);
    if (shouldShow)
        compareDrawer.toFront (false);
}
