/*
 * Constructs and tears down the plug-in editor and holds behaviour that spans its pages: skins,
 * tooltips, text scaling, MIDI learn, modulation drags and the standalone window. The constructor
 * builds the panels and pages first and applies skin, scale, text size and language afterwards,
 * since those steps work on the components that exist by then. Choices are read from the
 * processor, its state tree or the shared preferences, so a reopened editor finds them again. The
 * destructor switches off what the editor turned on in the processor, which outlives it, and then
 * frees the panels.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "ui/shell/visuals/VelmoraModuleVisual.h"

#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "services/diagnostics/DiagnosticService.h"
#include "services/distribution/UpdateConfiguration.h"
#include "services/distribution/UpdateService.h"
#include "ui/fx/VelmoraOutputFinishPanel.h"
#include "ui/home/VelmoraDashboard.h"
#include "ui/library/VelmoraWavetableBrowser.h"
#include "ui/modulation/VelmoraFixedVelocityControl.h"
#include "ui/modulation/VelmoraLatchKeyboard.h"
#include "ui/modulation/VelmoraMidiXYPanel.h"
#include "ui/modulation/QuickModulation.h"
#include "ui/modulation/VelmoraModulationTargetOverlay.h"
#include "ui/shell/controls/PanelSupport.h"
#include "ui/modulation/VelmoraMsegEditor.h"
#include "ui/modulation/VelmoraPerformanceOptionsPanel.h"
#include "ui/modulation/VelmoraVectorPad.h"
#include "ui/presets/VelmoraPresetGeneratorPanel.h"
#include "ui/services/VelmoraDiagnosticsPanel.h"
#include "ui/services/VelmoraUpdateNotice.h"
#include "ui/services/VelmoraUpdatesPanel.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/editor/EditorScale.h"
#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/Relocalisation.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/visuals/VelmoraModuleVisual.h"
#include "ui/shell/text/TextSizePreference.h"
#include "ui/shell/text/Translation.h"
#include "ui/sources/VelmoraFilterCircuitPanel.h"
#include "ui/sources/VelmoraFilterRoutingPanel.h"
#include "ui/sources/VelmoraInstrumentSetupPanel.h"
#include "ui/sources/VelmoraNoiseSelector.h"
#include "ui/sources/VelmoraOscillatorLabPanel.h"
#include "ui/sources/VelmoraSceneCutoffButton.h"
#include "ui/sources/VelmoraSourceArchitecturePanel.h"
#include "ui/sources/SourceReferenceWave.h"
#include "ui/shell/editor/EditorHookRules.h"
#include "ui/shell/editor/ArpSeqPageControls.h"
#include "ui/shell/editor/MacroPageControls.h"
#include "ui/shell/editor/FxPageControls.h"
#include "ui/shell/editor/ModulationPageControls.h"

namespace
{
// Tips appear practically at once. applyTooltipPreferences() swaps this delay for the largest int
// to keep them away.
constexpr int tooltipDelayMs = 1;
constexpr int characterPage = 6;

// The position is the tone view number: these ids and the texts below share it with
// toneViewButtons, and the click handler compares against it.
constexpr std::array<const char*, 5> toneViewIds{
    "tone.view.filters", "tone.view.engines", "tone.view.fm", "tone.view.sourceDetails", "tone.view.filterDetails"
};
constexpr std::array<const char*, 5> toneViewTexts{
    "FILTERS / WARP", "OSC ENGINES", "FM OPERATORS", "SOURCE DETAILS", "FILTER DETAILS"
};
} // namespace

VelmoraAudioProcessorEditor::VelmoraAudioProcessorEditor (VelmoraAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor)
    , audioProcessor (processor)
{
    // The catalogue, the language and the fonts exist before anything is drawn.
    velmor::ui::initialiseLocalisation();
    setComponentID ("velmoraEditor");
    // Metering is needed only while an editor exists; the destructor turns it off again.
    audioProcessor.setMeteringEnabled (true);
    auto& state = audioProcessor.getParameterTree().state;

    // Preferences and skin.
    languageRevision = velmor::ui::languageRevision();
    // Both counters are kept as the last values this editor has dealt with. The tools menu stores
    // them again after its own language and text size changes.
    textSizeRevision = velmor::ui::textSizePreference().changeCounter;
    currentSkin = audioProcessor.getUiSkin();
    // The theme goes into lookAndFeel before any panel is created, so that components which read
    // colours while being built find the right ones.
    lookAndFeel.applyTheme (velmor::ui::sanitizeSkinIndex (currentSkin));
    setLookAndFeel (&lookAndFeel);

    // Owned page panels.
    dashboard = std::make_unique<VelmoraDashboard> (audioProcessor, velmor::ui::sanitizeSkinIndex (currentSkin));
    wavetableBrowser = std::make_unique<VelmoraWavetableBrowser> (audioProcessor);
    msegEditor = std::make_unique<VelmoraMsegEditor> (audioProcessor);
    outputFinishPanel = std::make_unique<VelmoraOutputFinishPanel> (audioProcessor);

    setupMainPage();
    setupRoutingPage();

    // Wave display d shows source d + 2 x the visible pair: its architecture's
    // name unless it is a plain wavetable source, and its reference wave.
    for (int d = 0; d < (int) oscillatorPreviews.size(); ++d)
    {
        // The pair is read when the caption is asked for, not captured, so switching pairs needs
        // no new provider. Display 1 gives source 1 with pair 0 and source 3 with pair 1.
        oscillatorPreviews[(size_t) d].captionProvider = [this, d]
        {
            const int source = d + 2 * visibleOscillatorPair;
            return velmor::ui::showsArchitectureCaption (audioProcessor.getSourceEngine (source),
                                                         audioProcessor.getSourceArchitecture (source),
                                                         audioProcessor.sourceUsesWaveCircuit (source))
                       ? audioProcessor.getSourceArchitectureName (source)
                       : juce::String();
        };
        oscillatorPreviews[(size_t) d].referenceWaveProvider = [this, d]
        {
            return velmorSourceReferenceWave (
                audioProcessor, d + 2 * visibleOscillatorPair, &oscillatorPreviews[(size_t) d], true);
        };
    }

    oscillatorLabPanel = std::make_unique<VelmoraOscillatorLabPanel> (audioProcessor);
    // addChildComponent() adds the panel without showing it. The tone view decides later which of
    // these panels is seen.
    builtPages[3].addChildComponent (*oscillatorLabPanel);
    sourceArchitecturePanel = std::make_unique<VelmoraSourceArchitecturePanel> (audioProcessor);
    sourceArchitecturePanel->enableRackMode();
    builtPages[3].addChildComponent (*sourceArchitecturePanel);
    filterCircuitPanel = std::make_unique<VelmoraFilterCircuitPanel> (audioProcessor, 0);
    builtPages[3].addChildComponent (*filterCircuitPanel);
    setupCharacterPage();
    setupFxPage();
    setupPerformancePage();
    setupArpSeqPage();

    for (int i = 0; i < (int) toneViewButtons.size(); ++i)
    {
        auto& button = toneViewButtons[(size_t) i];
        button.setComponentID (toneViewIds[(size_t) i]);
        button.setButtonText (toneViewTexts[(size_t) i]);
        // Buttons 0 and 4 leave through showFilterFocus() and do not set toneView here. The other
        // three store their own number, and only number 2 puts the oscillator lab into FM mode. i
        // is captured by value, as the loop variable is gone when a click comes.
        button.onClick = [this, i]
        {
            if (i == 0 || i == 4)
            {
                showFilterFocus (0);
                return;
            }
            toneView = i;
            if (oscillatorLabPanel != nullptr)
                oscillatorLabPanel->setFmMode (i == 2);
            resized();
            refreshToneView();
        };
        builtPages[3].addAndMakeVisible (button);
    }

    sourceEnginesButton.setComponentID ("synth.sourceEngines");
    sourceEnginesButton.setTooltip ("Choose the independent A-D source engines and edit four FM operators on TONE.");
    // The tone view is set before the page is shown, so the page comes up on the engines view. The
    // count is checked because page index 6 needs at least seven pages.
    sourceEnginesButton.onClick = [this]
    {
        toneView = 1;
        if (oscillatorLabPanel != nullptr)
            oscillatorLabPanel->setFmMode (false);
        resized();
        refreshToneView();
        if (getNumPages() > characterPage)
            showPage (characterPage);
    };
    builtPages[0].addAndMakeVisible (sourceEnginesButton);
    refreshToneView();

    setupPages();
    setupModuleVisuals();
    setupModulationViews();
    setupDirectWorkspaces();

    midiLearnButton.setComponentID ("midi.learn");
    midiLearnButton.setTooltip ("Select a knob, then move a MIDI CC controller. Blue: unassigned. Green: assigned.");
    // Both MIDI buttons lead to applyMidiLearnPress(), which sets their lit states itself. They do
    // not toggle on click, so the two cannot drift apart from the mode.
    midiLearnButton.onClick = [this] { applyMidiLearnPress (false); };
    addAndMakeVisible (midiLearnButton);
    midiClearButton.setComponentID ("midi.clear");
    midiClearButton.setTooltip ("Click a knob to remove its MIDI CC assignment.");
    midiClearButton.onClick = [this] { applyMidiLearnPress (true); };
    addAndMakeVisible (midiClearButton);

    latchOffButton.setComponentID ("global.latch");
    latchOffButton.setClickingTogglesState (true);
    latchOffButton.setTooltip (
        "Hold on-screen and MIDI notes across pages and preset changes. Play the same note again "
        "to release it. Turn LATCH off to release the chord; Panic stops all notes and FX.");
    // setClickingTogglesState() makes JUCE flip the button before onClick runs, so
    // getToggleState() is already the new state. Switching off also releases the held notes.
    latchOffButton.onClick = [this]
    {
        auto& latch = audioProcessor.getKeyboardLatch();
        latch.setEnabled (latchOffButton.getToggleState());
        if (!latchOffButton.getToggleState())
            latch.releaseAll();
        refreshReadouts();
    };
    addAndMakeVisible (latchOffButton);

    setupChrome();
    setupDetailNavigation();
    setupDrawers();
    installHomeHooks();
    moveChildrenIntoContentHost();

    // The drag strip is added straight to contentHost, since the other children have been moved by
    // now. It starts hidden and lies at the back, so that it does not cover the header controls.
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        titleBarShown = velmor::ui::preferences::isStandaloneTitleBarShown();
        contentHost.addChildComponent (titleDragStrip);
        titleDragStrip.toBack();
        titleDragStrip.setComponentID ("standalone.window.drag");
        titleDragStrip.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        // The strip has no mouse code of its own: the editor listens to it and receives its events
        // in mouseDown() and mouseDrag(). The destructor removes the listener again.
        titleDragStrip.addMouseListener (this, false);
    }

    tooltipWindow = std::make_unique<VelmoraTooltipWindow> (this, tooltipDelayMs);
    // The flag is read from the state at each query, so the window needs no notice when the
    // setting changes.
    tooltipWindow->enabledQuery = [this]
    {
        return velmor::ui::settings::readFlag (
            audioProcessor.getParameterTree().state, velmor::ui::settings::tooltipsEnabled, true);
    };
    // Applied once the components are in place, because the walk that restyles labels and text
    // editors reaches only what exists.
    applySkin (currentSkin);

    // The stored scale is snapped to the nearest entry of scaleSteps, so a value between two steps
    // still gives a valid choice. Without a stored scale 1.0 is looked up.
    chosenScale = velmor::ui::scaleSteps[(size_t) velmor::ui::nearestScaleStep (
        (float) (double) state.getProperty (velmor::ui::settings::scale, 1.0))];
    // Fitting to the screen is restored only if a scale has been stored as well; a state without
    // one opens at chosenScale.
    if (state.hasProperty (velmor::ui::settings::scale) &&
        velmor::ui::settings::readFlag (state, velmor::ui::settings::fitToScreen, false))
        setFitToScreen();
    else
        setEditorScale (chosenScale);

    // An unconfigured build has no update service: the button shows the installed version.
    if (velmor::services::distribution::isUsableConfiguration (
            velmor::services::distribution::makeDefaultUpdateConfiguration()))
        updateService = audioProcessor.getUpdateService();

    setupModulationInteraction();
    velmor::ui::applyTextScaling (*this);
    refreshPresetHeader (false);
    applyVisualQuality();
    applyTooltipPreferences();
    refreshAmpEnvelopeSection();
    // The latch row reads right before the first tick (the readouts wait for the editor to show).
    refreshLatchControls();
    velmor::ui::relocaliseComponentTree (*this);
    refreshReadouts();
}

VelmoraAudioProcessorEditor::~VelmoraAudioProcessorEditor()
{
    if (auto diagnostics = velmor::services::diagnostics::DiagnosticService::getSharedInstance())
        diagnostics->recordEvent (velmor::services::diagnostics::EventKind::editorClosed,
                                  (int) audioProcessor.getInstanceNumber());

    // Latching ends with the editor: switching it off releases every latched note.
    audioProcessor.getKeyboardLatch().setEnabled (false);
    // The processor lives on after the editor, so the display snapshots, metering, peaks and
    // highlighted source that served the screen are reset here.
    audioProcessor.getEngine().setDisplaySnapshotEnabled (false);
    audioProcessor.setMeteringEnabled (false);
    audioProcessor.clearOutputPeaks();
    audioProcessor.exchangeHighlightedModulationSource (-1);
    stopTimer();
    titleDragStrip.removeMouseListener (this);

    // The tabs never own their pages: take the owned panels out before deleting them.
    pageTabs.clearTabs();
    // The panels go while the processor they were given and the editor's other members still
    // exist.
    noiseSelector.reset();
    sceneCutoffButton.reset();
    fixedVelocityControl.reset();
    dashboard.reset();
    wavetableBrowser.reset();
    msegEditor.reset();
    outputFinishPanel.reset();
    oscillatorLabPanel.reset();
    sourceArchitecturePanel.reset();
    filterCircuitPanel.reset();
    filterCircuitPanel34.reset();
    filterRoutingPanel.reset();
    presetGeneratorPanel.reset();
    tooltipWindow.reset();
    // Detaches the editor from lookAndFeel before that object is destroyed; JUCE asserts when a
    // LookAndFeel is deleted while components still use it.
    setLookAndFeel (nullptr);
}

// nextMidiLearnMode() decides the new pair of flags from the current pair and the button pressed.
// The rest brings the processor, both buttons and the overlays into line with it.
void VelmoraAudioProcessorEditor::applyMidiLearnPress (bool clearButton)
{
    const auto next = velmor::ui::nextMidiLearnMode ({ midiLearnActive, midiClearMode }, clearButton);
    midiLearnActive = next.learning;
    midiClearMode = next.clearing;
    audioProcessor.exchangeHighlightedModulationSource (-1);
    if (next.learning)
    {
        // One learn at a time: the quick modulation assign mode and the macro,
        // modulation-controller and XY learns end here. Starting the controller
        // learn drops a pending XY axis learn (and any parameter target, which
        // this mode sets anew); taking it ends it.
        setModulationAssignMode (false);
        audioProcessor.cancelMacroCcLearn();
        audioProcessor.beginModulationCcLearn();
        audioProcessor.takeModulationCcLearn();
    }
    // Clearing has a light of its own, so the learn button stays dark while clearing is set even
    // if learning is set too. No notification is sent, as these changes follow a press and must
    // not act as another one.
    midiLearnButton.setToggleState (next.learning && !next.clearing, juce::dontSendNotification);
    midiClearButton.setToggleState (next.clearing, juce::dontSendNotification);
    refreshMidiLearnOverlays();
}

// Gives null in a plug-in, and also while the editor is not yet inside a document window on the
// desktop. Callers must check the result.
juce::DocumentWindow* VelmoraAudioProcessorEditor::findStandaloneWindow() const
{
    if (audioProcessor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return nullptr;
    auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent());
    return (window != nullptr && window->isOnDesktop()) ? window : nullptr;
}

// Receives the editor's own clicks as well as those of the drag strip, hence the test of
// eventComponent. A press also hides the keyboard focus mark until Tab is used again.
void VelmoraAudioProcessorEditor::mouseDown (const juce::MouseEvent& event)
{
    lookAndFeel.setKeyboardFocusVisible (false);
    if (event.eventComponent == &titleDragStrip && event.mods.isLeftButtonDown())
        if (auto* window = findStandaloneWindow())
            windowDragger.startDraggingComponent (window, event.getEventRelativeTo (window));
}

void VelmoraAudioProcessorEditor::mouseDrag (const juce::MouseEvent& event)
{
    // The event is converted to the window's coordinates, as JUCE's ComponentDragger expects, and
    // the same conversion is used in mouseDown(). The null argument means that no constrainer
    // limits the position.
    if (event.eventComponent == &titleDragStrip && event.mods.isLeftButtonDown())
        if (auto* window = findStandaloneWindow())
            windowDragger.dragComponent (window, event.getEventRelativeTo (window), nullptr);
}

// The whole area is filled before the transform is added. After it, coordinates are design units
// on a 1600 wide layout: at an appliedScale of 0.5 the 1600 x 60 header covers 800 x 30.
void VelmoraAudioProcessorEditor::paint (juce::Graphics& g)
{
    using P = velmor::ui::ThemePalette;
    const auto& palette = lookAndFeel.getPalette();
    g.fillAll (palette.colour (P::background));
    g.addTransform (juce::AffineTransform::scale (appliedScale));

    g.setGradientFill (juce::ColourGradient (palette.colour (P::backgroundAlt).brighter (0.06f),
                                             0.0f,
                                             0.0f,
                                             palette.colour (P::background),
                                             1600.0f,
                                             60.0f,
                                             false));
    g.fillRect (0, 0, 1600, 60);
    g.setColour (palette.colour (P::outline));
    g.drawHorizontalLine (59, 0.0f, 1600.0f);
    g.setColour (palette.colour (P::outlineAccent).withAlpha (0.55f));
    g.drawVerticalLine (204, 16.0f, 43.0f);

    g.setColour (palette.colour (P::well));
    g.fillRoundedRectangle ({ 598.0f, 5.0f, 260.0f, 49.0f }, 4.0f);
    g.setColour (palette.colour (P::outline).withAlpha (0.7f));
    g.drawRoundedRectangle ({ 598.0f, 5.0f, 260.0f, 49.0f }, 4.0f, 0.8f);
    // The accent bar starts one unit inside the well at 598, 5 and is 47 high against 49, so the
    // outline stays visible around it.
    g.setColour (palette.colour (P::accent).withAlpha (0.68f));
    g.fillRoundedRectangle ({ 599.0f, 6.0f, 3.0f, 47.0f }, 1.5f);

    g.setColour (palette.colour (P::well).withAlpha (0.48f));
    g.fillRoundedRectangle ({ 1338.0f, 5.0f, 242.0f, 49.0f }, 4.0f);
    g.setColour (palette.colour (P::outline).withAlpha (0.42f));
    g.drawRoundedRectangle ({ 1338.0f, 5.0f, 242.0f, 49.0f }, 4.0f, 0.8f);

    g.setColour (palette.colour (P::outline));
    g.drawHorizontalLine (975, 0.0f, 1600.0f);
    g.setColour (palette.colour (P::textMuted));
    g.setFont (velmor::ui::localisedFont (9.0f));
    velmor::ui::drawTranslatedLabel (g, "UI SCALE", { 1418, 977, 65, 20 }, juce::Justification::centredRight);
}

// JUCE's default passes the change on to the parent component; the empty body ends it here.
void VelmoraAudioProcessorEditor::modifierKeysChanged (const juce::ModifierKeys&) {}

// A focus change that came from neither Tab nor the mouse leaves the mark as it is.
void VelmoraAudioProcessorEditor::focusOfChildComponentChanged (FocusChangeType cause)
{
    if (cause == focusChangedByTabKey)
        lookAndFeel.setKeyboardFocusVisible (true);
    else if (cause == focusChangedByMouseClick)
        lookAndFeel.setKeyboardFocusVisible (false);
}

bool VelmoraAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // JUCE tells the editor of a focus change inside it only when the focus enters
    // or leaves it, not when Tab moves it from one control to the next; the Tab
    // press itself reaches the editor first (no control here uses it), before JUCE
    // moves the focus on.
    if (key.isKeyCode (juce::KeyPress::tabKey))
        lookAndFeel.setKeyboardFocusVisible (true);
    // The key is reported as unused, so that JUCE still moves the focus on Tab and other keys go
    // on to whoever handles them next.
    return false;
}

// Reacts only to drags whose description starts with the prefix. "velmor-mod-source:7" gives
// source 7, which has id 8 in the source selector. Text that is no number reads as 0 and fails the
// range test, so the selector keeps its choice.
void VelmoraAudioProcessorEditor::dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details)
{
    static const juce::String prefix ("velmor-mod-source:");
    const auto description = details.description.toString();
    if (!description.startsWith (prefix))
        return;
    // A drop needs the targets of assignment, not of removal.
    if (quickModulation != nullptr && quickModulation->removeMode)
        setModulationAssignMode (false);
    const auto source = description.substring (prefix.length()).getIntValue();
    if (source >= 1 && source <= maximumDraggedModSource)
    {
        draggedModSource = source;
        if (quickModulation != nullptr)
            quickModulation->source.setSelectedId (source + 1, juce::dontSendNotification);
    }
    modulationDragInProgress = true;
    refreshModulationTargetHighlights();
}

// Runs at the end of a drag whether or not it was dropped on a target. The flag is cleared before
// the highlights are refreshed, and the range indicators follow because a drop may have changed an
// assignment.
void VelmoraAudioProcessorEditor::dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&)
{
    modulationDragInProgress = false;
    refreshModulationTargetHighlights();
    refreshModulationRangeIndicators();
}

void VelmoraAudioProcessorEditor::applySkin (int skinIndex)
{
    // The index is clamped once and the clamped value is used for both the look and the dashboard,
    // so an out-of-range skin cannot split them.
    currentSkin = juce::jlimit (0, velmor::ui::numSkins - 1, skinIndex);
    lookAndFeel.applyTheme (currentSkin);
    if (dashboard != nullptr)
        dashboard->applySkin (currentSkin);
    const auto panelColour = lookAndFeel.getPalette().colour (velmor::ui::ThemePalette::panel);
    for (int i = 0; i < pageTabs.getNumTabs(); ++i)
        pageTabs.setTabBackgroundColour (i, panelColour);

    // A std::function is used because the lambda calls itself. Labels lose their own text colour
    // so that the theme's shows through; a text editor keeps a colour with its text, so the new
    // one has to be applied to it.
    std::function<void (juce::Component&)> restyle = [&] (juce::Component& c)
    {
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            label->removeColour (juce::Label::textColourId);
        if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
            editor->applyColourToAllText (lookAndFeel.getPalette().colour (velmor::ui::ThemePalette::text), true);
        for (auto* child : c.getChildren())
            restyle (*child);
    };
    restyle (*this);
    // A tabbed component has only the current page as its child, so the walk above misses the
    // others. The current page is visited twice, with the same result.
    for (int i = 0; i < pageTabs.getNumTabs(); ++i)
        if (auto* content = pageTabs.getTabContentComponent (i))
            restyle (*content);
    // The theme changed inside the same LookAndFeel object, which JUCE cannot notice by itself, so
    // the components are told explicitly.
    sendLookAndFeelChange();
    repaint();
}

void VelmoraAudioProcessorEditor::applyTooltipPreferences()
{
    tooltipsEnabled = velmor::ui::settings::readFlag (
        audioProcessor.getParameterTree().state, velmor::ui::settings::tooltipsEnabled, true);
    // A longer delay affects only the next tip; one already on screen has to be hidden here.
    if (!tooltipsEnabled && tooltipWindow != nullptr)
        tooltipWindow->hideTip();
    if (tooltipWindow != nullptr)
        tooltipWindow->setMillisecondsBeforeTipAppears (tooltipsEnabled ? tooltipDelayMs
                                                                        : std::numeric_limits<int>::max());

    // Value bubbles follow the same switch, on the sliders that ask for one.
    const auto& asksForPopup = velmor::ui::property::dragValuePopup;
    const auto& popupEnabled = velmor::ui::property::valuePopupEnabled;
    static constexpr int popupHoverTimeoutMs = 2000;
    std::function<void (juce::Component&)> apply = [&] (juce::Component& c)
    {
        // Only sliders that carry the request property are touched; a missing property converts to
        // false. The bubble shows while dragging, not on hover, and the result is noted on the
        // slider as a property.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c);
            slider != nullptr && (bool) slider->getProperties()[asksForPopup])
        {
            slider->setPopupDisplayEnabled (tooltipsEnabled, false, nullptr, popupHoverTimeoutMs);
            slider->getProperties().set (popupEnabled, tooltipsEnabled);
        }
        for (auto* child : c.getChildren())
            apply (*child);
    };
    apply (*this);
    // Reaches the tab pages that are not showing and so are not in the component tree.
    for (int i = 0; i < pageTabs.getNumTabs(); ++i)
        if (auto* content = pageTabs.getTabContentComponent (i))
            apply (*content);
}

void VelmoraAudioProcessorEditor::toggleStandaloneTitleBar()
{
    titleBarShown = !titleBarShown;
    // The new state holds for this session even if it cannot be saved; a failure only adds a
    // message.
    if (!velmor::ui::preferences::setStandaloneTitleBarShown (titleBarShown))
        showHeaderStatus ("Title bar changed for this session. Could not save the preference.", true);
    if (auto* window = dynamic_cast<juce::DocumentWindow*> (getTopLevelComponent());
        window != nullptr && window != (void*) this)
    {
        // The height is remembered only while a bar is there. With a 26 high bar, hiding stores 26
        // and sets 0; the next toggle reads 0, keeps the 26 and restores it.
        if (window->getTitleBarHeight() > 0)
            nativeTitleBarHeight = window->getTitleBarHeight();
        const auto target = titleBarShown ? nativeTitleBarHeight : 0;
        if (target != window->getTitleBarHeight() && !window->isFullScreen())
        {
            // The size is taken before the bar changes and given back afterwards, so the window
            // grows or shrinks by the bar and the editor keeps its size. A full-screen window
            // keeps its present bar height.
            const auto contentSize = getBounds();
            window->setTitleBarHeight (target);
            window->setContentComponentSize (contentSize.getWidth(), contentSize.getHeight());
        }
    }
    refreshEditorScale();
}

void VelmoraAudioProcessorEditor::toggleMidiXyPanel()
{
    if (midiXyPanel == nullptr)
        return;
    // Refreshed before the switch, so that the panel is current when it appears. toFront (true)
    // also asks for the keyboard focus.
    midiXyPanel->refresh();
    midiXyPanel->setVisible (!midiXyPanel->isVisible());
    if (midiXyPanel->isVisible())
        midiXyPanel->toFront (true);
}

void VelmoraAudioProcessorEditor::setParameterWithGesture (const juce::String& parameterId, double value)
{
    // The namespace must be written out, because inside the class the bare name finds this member
    // and hides the free function.
    velmor::ui::setParameterWithGesture (audioProcessor.getParameterTree(), parameterId, value);
}

namespace velmor::ui
{
// Gives null once the component has been deleted, or if it is no VelmoraAudioProcessorEditor, so
// callers such as the tools menu callback need just one test.
VelmoraAudioProcessorEditor* editorFromSafePointer (const juce::Component::SafePointer<juce::Component>& pointer)
{
    return dynamic_cast<VelmoraAudioProcessorEditor*> (pointer.getComponent());
}

// Text editors keep a font with their text and do not follow the text scale by themselves, so they
// are found and set one by one throughout the tree.
void applyTextScaling (juce::Component& component)
{
    const auto& nominalHeight = velmor::ui::property::nominalTextHeight;
    if (auto* editor = dynamic_cast<juce::TextEditor*> (&component))
    {
        if (auto* label = dynamic_cast<juce::Label*> (editor->getParentComponent()))
        {
            // An editor opened inside a label takes the label's font, so that the text does not
            // change size when editing starts.
            editor->applyFontToAllText (label->getLookAndFeel().getLabelFont (*label), true);
        }
        else
        {
            // The height found on the first visit is kept as the 100% value, so that visit must
            // come before anything else has scaled the font. Later calls multiply this value and
            // not the current height: 14 becomes 21 at 1.5 and returns to exactly 14 at 1.0.
            if (!editor->getProperties().contains (nominalHeight))
                editor->getProperties().set (nominalHeight, editor->getFont().getHeight());
            auto font = editor->getFont();
            font.setHeight ((float) (double) editor->getProperties()[nominalHeight] * textScale());
            editor->applyFontToAllText (font, true);
        }
    }
    for (auto* child : component.getChildren())
        applyTextScaling (*child);
}
} // namespace velmor::ui
