#pragma once

#include "ui/library/WavetableDisplay.h"
#include "ui/shell/controls/InspectorHost.h"
#include "ui/shell/controls/ParameterAttachments.h"
#include "ui/shell/controls/ParameterSlider.h"
#include "ui/shell/controls/VelmoraDial.h"
#include "ui/shell/drawing/VelmoraDrawerBackground.h"
#include "ui/shell/drawing/VelmoraLogoButton.h"
#include "ui/shell/drawing/VelmoraOledDisplay.h"
#include "ui/shell/drawing/VelmoraPageBackground.h"
#include "ui/shell/drawing/VelmoraStereoOutputMeter.h"
#include "ui/shell/drawing/VelmoraTooltipWindow.h"
#include "presets/VelmoraPresetManager.h"
#include "ui/shell/editor/CharacterPageTables.h"
#include "ui/shell/editor/FxPageLayout.h"
#include "ui/shell/editor/RoutingPageTables.h"
#include "ui/shell/editor/PageSet.h"
#include "ui/shell/editor/PresetStatusLine.h"
#include "ui/shell/editor/SynthPageBindings.h"
#include "ui/shell/editor/TelemetryLatch.h"
#include "ui/shell/lookandfeel/VelmoraLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class VelmoraAudioProcessor;
class VelmoraDashboard;
class VelmoraWavetableBrowser;
class VelmoraMsegEditor;
class VelmoraOutputFinishPanel;
class VelmoraOscillatorLabPanel;
class VelmoraSourceArchitecturePanel;
class VelmoraFilterCircuitPanel;
class VelmoraFilterRoutingPanel;
class VelmoraInstrumentSetupPanel;
class VelmoraPerformanceOptionsPanel;
class VelmoraMidiXYPanel;
class VelmoraDiagnosticsPanel;
class VelmoraUpdatesPanel;
class VelmoraUpdateNotice;
class VelmoraPresetGeneratorPanel;
class VelmoraLatchKeyboard;
class VelmoraNoiseSelector;
class VelmoraSceneCutoffButton;
class VelmoraFixedVelocityControl;
class VelmoraVectorPad;
class VelmoraModuleVisual;
class VelmoraModulationTargetOverlay;

namespace velmor
{
struct EngineDisplaySnapshot;
}
namespace velmor::ui
{
struct ArpSeqPageControls;
struct MacroPageControls;
struct FxPageControls;
struct ModulationPageControls;
struct MatrixRouteSnapshot;
struct QuickModulationRow;
class VelmoraMidiLearnOverlay;
}
namespace velmor::services::distribution
{
class UpdateService;
}

/** The instrument's one top-level editor component. Built whole by the
    constructor (every page, drawer and chrome control), laid out on a
    1600 x 1000 design canvas inside the content host and scaled as a whole.
    Message thread only; the processor outlives it. Controls are declared before
    their attachments so the attachments are destroyed first. */
class VelmoraAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    public juce::DragAndDropContainer,
                                    public juce::Timer
{
public:
    explicit VelmoraAudioProcessorEditor (VelmoraAudioProcessor& processor);
    ~VelmoraAudioProcessorEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void modifierKeysChanged (const juce::ModifierKeys& modifiers) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;
    /** Shows focus rings when a Tab press is about to move the focus; never consumes the key. */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void setScaleFactor (float newScale) override;
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails&) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails&) override;
    void timerCallback() override;

    // Scale
    void setEditorScale (float factor);
    void setFitToScreen();
    void refreshEditorScale();
    void applyEditorScale (float factor);
    juce::Point<int> availableEditorArea (bool boundByPosition) const;
    float getAppliedScale() const noexcept { return appliedScale; }
    float getChosenScale() const noexcept { return chosenScale; }
    bool isFitToScreen() const noexcept { return fitToScreen; }

    // Navigation
    void showPage (int page);
    int getCurrentPage() const { return pageTabs.getCurrentTabIndex(); }
    int getNumPages() const { return pageTabs.getNumTabs(); }
    void showFilterFocus (int filter);
    /** Selects FX slot 0..15 (clamped) for the FX page's effect editor. */
    void selectFxSlot (int slot);
    int getSelectedFxSlot() const noexcept { return selectedFxSlot; }
    void focusOscillator (int oscillator);
    void showSourceView (int view, bool restrictTables);
    void showVectorView (bool scenes);
    void setToneView (int view);
    void stepDetailPage (int delta);
    void refreshNavigation();
    void refreshWorkspaceRows();
    void refreshToneView();
    /** Brings the CHARACTER page's filter rows up to each filter's effective model. */
    void refreshFilterResponseControls();
    /** The QUALITY row: the effective voice quality and whether the preset or an override owns it. */
    void refreshVoiceQualityRow();
    /** Shows filter 2's effective response in the RESPONSE row. */
    void refreshFilter2ResponseControls();
    /** Keeps the ROUTING page's motion controls in line with the motion
        parameters and the recorded path, and rebinds VECTOR X / Y / MORPH when
        the scene setup moves the position to other parameters. */
    void refreshVectorMotionControls();
    VelmoraVectorPad* getVectorPad() const noexcept { return vectorPad.get(); }
    int navigationGroup() const;
    int getLitNavigationButton() const;
    int getToneView() const noexcept { return toneView; }
    int getFocusedOscillator() const noexcept { return focusedOscillator; }
    int getVisibleOscillatorPair() const noexcept { return visibleOscillatorPair; }
    bool isMidiLearnActive() const noexcept { return midiLearnActive; }
    bool isMidiClearMode() const noexcept { return midiClearMode; }

    // Drawers
    void setSaveDrawerVisible (bool shouldShow);
    void setPresetBrowserVisible (bool shouldShow);
    void setCompareDrawerVisible (bool shouldShow);
    /** HIDE in the browser: hidden, but resumable without a rescan or state restore. */
    void parkPresetBrowser();
    bool isPresetBrowserParked() const noexcept { return browserParked; }
    const juce::String& getManagedPresetId() const noexcept { return managedPresetId; }
    /** Reads the whole save form into a fresh record (trimmed texts, rounded
        slider values, the sources' bank ids at this moment); changes nothing. */
    void readSavePresetForm (VelmoraPresetManager::PresetEntry& entry) const;
    bool isManagingPreset() const noexcept { return managingPreset; }

    // Tools menu and display preferences
    void showToolsMenu();
    /** The logo's one-item menu: "Take a little break" opens the home page's game. */
    void showLogoMenu();
    juce::PopupMenu buildLogoMenu() const;
    void handleLogoMenuResult (int itemId);
    /** The tools menu as it is for the current state, texts in English (translated when drawn). */
    juce::PopupMenu buildToolsMenu();
    void handleToolsMenuResult (int itemId);
    void applySkin (int skinIndex);
    void applyTooltipPreferences();
    void applyVisualQuality();
    void toggleStandaloneTitleBar();
    void toggleMidiXyPanel();
    int getCurrentSkin() const noexcept { return currentSkin; }
    int getVisualQuality() const noexcept { return visualQuality; }
    bool isTitleBarShown() const noexcept { return titleBarShown; }
    /** The stand-alone program's window when the editor sits in it on the desktop, else null. */
    juce::DocumentWindow* findStandaloneWindow() const;
    bool isModulationDragInProgress() const noexcept { return modulationDragInProgress; }
    int getDraggedModulationSource() const noexcept { return draggedModSource; }

    // SYNTH page
    void refreshMainOscillatorsAndFilter();
    void refreshMainEnvelopeSection();
    /** Enables the stages the selected envelope's mode and loop use. */
    void refreshAmpEnvelopeSection();
    /** The live values of every tick: meters, latch texts, the DSP row, the
        header display and the pages' live displays. */
    void refreshReadouts();
    /** The status line (name or message), the history buttons and DELETE USER
        PRESET; a false keepStatus ends a held message. */
    void refreshPresetHeader (bool keepStatus);

    /** Shows a transient result in the preset status line for 3000 ms. */
    void showHeaderStatus (const juce::String& text, bool isError);
    /** Writes a parameter of the processor as one change gesture, also when the value is unchanged. */
    void setParameterWithGesture (const juce::String& parameterId, double value);
    juce::String getStatusText() const { return presetStatus.getText(); }

    /** The millisecond clock the timer, the status line and the readouts use;
        the high-resolution millisecond counter unless a test sets another. */
    void setMillisecondClock (std::function<double()> clock);
    double nowMs() const;
    VelmoraStereoOutputMeter& getOutputMeter() noexcept { return outputMeter; }
    const juce::String& getSourceSignature() const noexcept { return sourceSignature; }
    const velmor::ui::TelemetryLatch& getTelemetryLatch() const noexcept { return telemetryLatch; }
    /** Whether the engine's display snapshot counts as live (it changed in the last 300 ms). */
    bool isDisplaySnapshotLive() const noexcept { return snapshotLive; }
    int getSlowTickCount() const noexcept { return slowTickCount; }

    VelmoraAudioProcessor& getProcessor() noexcept { return audioProcessor; }
    juce::Component& getContentHost() noexcept { return contentHost; }
    juce::Component* getPageComponent (int page) const;
    VelmoraPageBackground* getPageBackground (int page);
    /** Module visual slot 0..23, null outside. */
    VelmoraModuleVisual* getModuleVisual (int slot) const;
    /** The SYNTH page's envelope visual (slot 15). */
    VelmoraModuleVisual* getSynthEnvelopeVisual() const;
    /** Refreshes the 24 module visuals from a display snapshot (repainting only those that changed). */
    void refreshModuleVisuals (const velmor::EngineDisplaySnapshot& snapshot, bool live);
    /** The drop targets that drag-to-modulate lays over controls; a knob that
        is re-bound hands its overlays the new destination and name. */
    std::vector<std::unique_ptr<VelmoraModulationTargetOverlay>>& getModulationTargetOverlays() noexcept
    {
        return modulationTargetOverlays;
    }

    // ARP / SEQ page (ArpSeqPage.cpp)
    /** The sequencer step being edited, 0..31; a selection only, never the playback position. */
    int getSelectedSequencerStep() const noexcept { return selectedSequencerStep; }
    /** LOAD follows the chosen bank; an expired pattern status text is cleared. */
    void refreshSequencerBankStatus();
    /** SINGLE NOTE HOLD and the arpeggiator RATE follow SEQUENCER; the chosen
        step page, the length dimming and the selection line. */
    void refreshArpHoldAvailability();
    velmor::ui::ArpSeqPageControls* getArpSeqControls() const noexcept { return arpSeqControls.get(); }

    // MACROS / MIDI page (MacroPage.cpp)
    /** Learn texts, MIDI-mode enabling and the macro captions. */
    void refreshMidiCcLearnControls();
    /** The eight macro cards and the assignment editor of the selected macro;
        selectionChanged is set when the macro or its assignment was picked anew. */
    void refreshMacroPanel (bool selectionChanged);
    /** The quick modulation assign mode: refreshes the learn overlays and the target highlights. */
    void setModulationAssignMode (bool shouldAssign);
    bool isModulationAssignMode() const noexcept { return modulationAssignMode; }
    /** Builds the MOD row (source menu, DRAG MOD, UNASSIGN) and the drop targets
        over the controls that take modulation. Run once, after the pages. */
    void setupModulationInteraction();
    /** Lays a drop target over a control that has a parent (none otherwise):
        synth destination d or FX destination f, with its label. */
    VelmoraModulationTargetOverlay* addModulationTarget (juce::Component& control,
                                                         int d,
                                                         const juce::String& label,
                                                         int f);
    /** A drop or click of source s on the control's target: resolves the
        destination the control edits now, toggles an assigned link off on a
        click or in remove mode, else assigns the route. */
    void applyQuickModulation (juce::Component* control, int s, int d, int f, bool fromClick);
    /** Removes the links of source s to d or f as one undo step; false when none. */
    bool unassignModulationLink (int s, int d, int f);
    /** Shows, labels and marks the drop targets for the selected or dragged source. */
    void refreshModulationTargetHighlights();
    /** Creates, places and updates the MIDI learn overlays. */
    void refreshMidiLearnOverlays();
    /** A learn overlay's click: in clear mode the parameter's controller
        mappings go, else the parameter waits for the next controller. */
    void applyMidiLearnClick (const juce::String& parameterId);
    velmor::ui::QuickModulationRow* getQuickModulationRow() const noexcept { return quickModulation.get(); }
    const std::vector<std::unique_ptr<velmor::ui::VelmoraMidiLearnOverlay>>& getMidiLearnOverlays() const noexcept
    {
        return midiLearnOverlays;
    }
    int getSelectedMacro() const noexcept { return selectedMacro; }
    velmor::ui::MacroPageControls* getMacroControls() const noexcept { return macroControls.get(); }

    // FX page (FxPage.cpp)
    /** SIGNAL FLOW: closes the open signal-flow call-out, or opens one beside the button. */
    void toggleFxSignalFlow();
    /** The open signal-flow call-out, null when none is open. */
    juce::CallOutBox* getFxSignalFlowCallout() const noexcept { return fxSignalFlowCallout.getComponent(); }
    /** Brings the FX page's controls up to the rack. */
    void refreshFxRackPage();
    /** Posts the page notice: shown for 3000 ms, in the alert colour when alert is set. */
    void showFxRackNotice (const juce::String& text, bool alert);
    /** Flips slot 0..15's "Enabled" parameter as one "Toggle FX power" step. */
    void toggleFxSlotPower (int slot);
    /** Moves an occupied slot to a rack position (clamped to the chain). */
    void moveFxSlot (int slot, int targetPosition);
    /** A row's drop: the moved slot goes before or after the target slot's row. */
    void dropFxSlotOnRow (int movedSlot, int targetSlot, bool insertAfter);
    /** The rack position of the selected slot, 0 when it is not in the chain. */
    int fxSlotRackPosition() const;
    /** + ADD EFFECT (false) and + ADD PRESET (true): refuses a full rack, else opens the menu. */
    void showFxAddEffectMenu (bool preset);
    /** What a chosen item of the add menu does; 0 (dismissed) and unknown ids do nothing. */
    void applyFxAddEffectResult (int itemId, bool preset);
    /** REPLACE of slot 0..15: the type menu with the slot's type and variant ticked. */
    void showFxReplaceMenu (int slot);
    /** What a chosen item of a slot's replace menu does; the current choice changes nothing. */
    void applyFxReplaceResult (int slot, int itemId);
    /** Binds the effect editor's mode, option and value controls to the selected slot. */
    void bindFxSlotTypeEditor();
    /** Enables the bound effect editor controls that the slot's settings use. */
    void refreshFxSlotEditorEnablement();
    velmor::ui::FxPageControls* getFxPageControls() const noexcept { return fxPageControls.get(); }

    // MODULATION page: its views and the matrix (ModulationPage.cpp, ModulationMatrix.cpp)
    /** Shows the LFO (below 1), ENV (1) or MOD MATRIX (2 and above) view with its titles. */
    void showModulationView (int view);
    /** The view the MODULATION page shows: 0 LFO, 1 ENV, 2 MOD MATRIX. */
    int getModulationView() const noexcept;
    /** Brings route 0..63 into the matrix rows, resetting both filters when they hide it;
        switches to the matrix view first when showMatrixView is set. */
    void revealMatrixRoute (int route, bool showMatrixView);
    /** The routes 0..63 the view and source filters let through, ascending. */
    std::vector<int> collectVisibleMatrixRows() const;
    /** Rebuilds the visible list, the bank menu and the rows' bindings, then refreshes the rows. */
    void refreshModulationMatrixBank();
    /** Texts, tooltips, colours and the shown destination of the visible rows, and the summary. */
    void refreshModulationMatrixRows();
    /** A row's destination pick, as one "Change modulation destination" step. */
    void changeMatrixRowDestination (int row);
    /** The source (or via) attachment's write for row 0..7: the chosen source as one step. */
    void changeMatrixRowSource (int row, float source);
    void changeMatrixRowVia (int row, float via);
    /** Whether a route may run as its snapshot says: true for a route without a
        source or destination, or whose scope fits its destination; false with the
        one-sentence reason otherwise (also for an invalid snapshot). */
    bool validateModulationRoute (const velmor::ui::MatrixRouteSnapshot& route, juce::String& reason) const;
    /** The scope rules the matrix, the range indicators and assignment share,
        read from the parameter tree at each call. */
    bool isSourcePerVoice (int source) const;
    bool routeRunsPerVoice (int source, int via, int synthDestination, int fxDestination) const;
    bool isDestinationScopeCompatible (int synthDestination, bool perVoice) const;
    /** A destination's name as the status line shows it (the scene targets by their bank's word). */
    juce::String modDestinationLabel (int synthDestination) const;
    /** The span every route can move each showing modulated slider to, as its range properties. */
    void refreshModulationRangeIndicators();
    velmor::ui::ModulationPageControls* getModulationPageControls() const noexcept
    {
        return modulationPageControls.get();
    }

private:
    void setupMainPage();
    /** Builds the CHARACTER page's filter character rows, warp rows and unison knobs. */
    void setupCharacterPage();
    /** Builds the ROUTING page: filter 2, the source routes, cross-modulation,
        quality and the vector motion controls with their path tools. */
    void setupRoutingPage();
    void handleResponseRowChange();
    void handleQualityRowChange();
    /** The SHAPE row's pick as one undo step; ids outside 1..14 are ignored. */
    void selectVectorMotionShape();
    /** Flips the recorded path on X (0) or Y (1) as one undo step. */
    void flipVectorPath (int axis);
    /** Loop (0), ping pong (1) or one shot (2) as one undo step. */
    void setVectorPathPlayback (int mode);
    void layoutRoutingPage();
    /** Prepares a knob with its caption on a page; binds nothing. */
    void setupKnob (juce::Component& parent,
                    velmor::ui::ParameterSlider& knob,
                    juce::Label& caption,
                    const juce::String& text,
                    const juce::String& suffix);
    /** A model row's pick: item ids 1..12 select their filter model as one undo step; others are ignored. */
    void handleModelRowChange (int filter);
    void setCharacterControlsVisible (bool shouldShow);
    void layoutFilterCharacterRow (juce::Rectangle<int> section, int firstChoice, int firstKnob);
    void setupDirectWorkspaces();
    void setupFxPage();
    void setupPerformancePage();
    void setupArpSeqPage();
    /** Writes a pattern action's status text, shown for 2000 ms. */
    void showPatternStatus (const juce::String& text);
    /** The bank the BANK menu picks, 0..7. */
    int selectedPatternBank() const;
    void selectSequencerStep (int step);
    /** Macro n's knob was touched: the selector picks it as if chosen. */
    void selectMacroFromKnob (int macro);
    /** Makes the 24 module visuals and adds them behind their pages' controls. */
    void setupModuleVisuals();
    void layoutModuleVisuals();
    /** The MODULATION page's LFO page ("uiLfoPage"): 0 LFO 1-4, 1 LFO 5-8. */
    int shownLfoPage() const;
    /** Builds the MODULATION page's views, view buttons, LFO page switcher and matrix controls. */
    void setupModulationViews();
    void layoutModulationPage();
    void setupChrome();
    void setupDetailNavigation();
    void setupPages();
    void setupDrawers();
    void installHomeHooks();
    void moveChildrenIntoContentHost();
    void layoutChrome();
    void layoutSynthPage();
    /** The CHARACTER page's own controls: its five view buttons. */
    void layoutCharacterPage();
    /** The last step of every layout pass: the direct workspaces, the view rows,
        the shared controls they carry, ROUTING as the motion workspace and the
        CHARACTER header (DirectWorkspaces.cpp). */
    void layoutDirectWorkspaces();
    void layoutFiltersWorkspace();
    void layoutSourceSetupWorkspace (int page);
    void layoutVoiceWorkspace (int page);
    void carryPerformanceControls (int page);
    void layoutMotionWorkspace();
    /** Brings the six source route menus up to the routing parameters. */
    void syncSourceFilterRouteCombos();
    void layoutDrawers();
    /** The FX, PERFORMANCE and ARP / SEQ pages (PerformancePages.cpp). */
    void layoutFxPage();
    void layoutPerformancePage();
    void layoutArpSeqPage();
    velmor::ui::fxpage::Inputs gatherFxLayoutInputs() const;
    void setupSaveForm();
    /** The save drawer and its form by the drawer's placement table. */
    void layoutSaveForm();
    void setupKnob (int slot);
    void rebindKnob (int slot, const juce::String& parameterId);
    /** Re-binds a SYNTH knob and gives the overlays over it the destination and its display name. */
    void rebindKnob (int slot, const juce::String& parameterId, int destination, const juce::String& displayName);
    /** Binds an oscillator's wave knob to its engine's wave control and shows its caption, enablement and tooltip. */
    void refreshWaveKnob (int slot, int oscillator);
    /** Names the knob after its parameter, tags it and shapes its range for the parameter. */
    void bindFully (velmor::ui::ParameterSlider& knob, const juce::String& parameterId);
    /** Rebinds a choice box destroy-then-create and names it after its parameter. */
    void bindChoice (std::unique_ptr<velmor::ui::ParameterComboAttachment>& slot,
                     juce::ComboBox& box,
                     const juce::String& parameterId);
    void addPageTab (int page, juce::Component& content);
    void runPageChangeSteps (int page);
    void leaveVectorWorkspace();
    void goToGroup (int group);
    void setupViewRows();
    void keepBehindOverlays (juce::Component& component);
    void forgetManagedPreset();
    velmor::WavetableBankPtr previewBank (int display) const;
    void commitSavePreset();

    VelmoraAudioProcessor& audioProcessor;
    velmor::ui::inspector::Host contentHost;

    float appliedScale = 1.0f;
    float chosenScale = 1.0f;
    bool fitToScreen = false;

    juce::Component titleDragStrip;
    juce::ComponentDragger windowDragger;
    int nativeTitleBarHeight = 0;
    bool titleBarShown = false;

    VelmoraLookAndFeel lookAndFeel;
    int languageRevision = 0;
    int textSizeRevision = 0;

    std::unique_ptr<VelmoraTooltipWindow> tooltipWindow;
    bool tooltipsEnabled = true;

    // Header, first row
    VelmoraLogoButton logoButton;
    juce::TextButton presetFieldButton;
    juce::TextButton browseButton{ "BROWSE" };
    juce::TextButton optionsButton{ "OPTIONS" };
    juce::TextButton performanceButton{ "DSP / VOICES" };

    // Header panels (call-outs)
    std::unique_ptr<VelmoraPerformanceOptionsPanel> performanceOptionsPanel;
    std::unique_ptr<VelmoraDiagnosticsPanel> diagnosticsPanel;
    std::unique_ptr<VelmoraMidiXYPanel> midiXyPanel;
    std::unique_ptr<VelmoraUpdatesPanel> updatesPanel;
    std::unique_ptr<VelmoraUpdateNotice> updateNotice;

    // Header, second row and footer
    juce::TextButton updatesButton{ "UPDATES" };
    juce::TextButton compareButton{ "A/B" };
    juce::ComboBox pageSelector;
    juce::ComboBox scaleSelector;
    VelmoraDial masterDial;
    VelmoraOledDisplay oledDisplay;
    VelmoraStereoOutputMeter outputMeter;

    // Drawers
    juce::Component saveDrawer, browserDrawer, compareDrawer;
    VelmoraDrawerBackground saveDrawerBackground, browserDrawerBackground, compareDrawerBackground;
    juce::Label saveDrawerTitle, browserDrawerTitle, compareDrawerTitle;
    juce::TextButton saveCommitButton{ "SAVE PRESET" }, saveCloseButton{ "CLOSE" };
    juce::TextButton browserCloseButton{ "CLOSE" }, compareCloseButton{ "CLOSE" }, browserHideButton{ "HIDE" };
    juce::String managedPresetId;
    bool managingPreset = false;
    bool browserParked = false;
    juce::TextEditor saveNameEditor;
    // The rest of the save form: TYPE, the six text fields AUTHOR .. DESCRIPTION,
    // the BRIGHTNESS, MOTION and CPU sliders, MPE and the dependency text.
    juce::ComboBox saveTypeMenu;
    std::array<juce::TextEditor, 6> saveTextFields;
    std::array<juce::Slider, 3> saveSliders;
    juce::ToggleButton saveMpeToggle{ "MPE" };
    std::array<juce::Label, 13> saveFieldLabels;
    juce::Label saveDependencyText;
    std::unique_ptr<VelmoraPresetGeneratorPanel> presetGeneratorPanel;

    // Owned page panels
    std::unique_ptr<VelmoraDashboard> dashboard;
    std::unique_ptr<VelmoraWavetableBrowser> wavetableBrowser;
    std::unique_ptr<VelmoraMsegEditor> msegEditor;
    std::unique_ptr<VelmoraOutputFinishPanel> outputFinishPanel;
    std::unique_ptr<VelmoraOscillatorLabPanel> oscillatorLabPanel;
    std::unique_ptr<VelmoraSourceArchitecturePanel> sourceArchitecturePanel;
    std::unique_ptr<VelmoraFilterCircuitPanel> filterCircuitPanel;
    std::unique_ptr<VelmoraFilterRoutingPanel> filterRoutingPanel;

    // CHARACTER page rows (filter character, warp mode) and knobs (vowels, warp amount, unison)
    std::array<juce::ComboBox, velmor::ui::characterpage::numChoiceRows> characterChoiceRows;
    std::array<juce::Label, velmor::ui::characterpage::numChoiceRows> characterChoiceLabels;
    std::array<velmor::ui::ParameterSlider, velmor::ui::characterpage::numKnobs> characterKnobs;
    std::array<juce::Label, velmor::ui::characterpage::numKnobs> characterKnobLabels;
    juce::Label unisonFieldNote;

    // ROUTING page knobs, rows, vector motion rows and path tools
    std::array<velmor::ui::ParameterSlider, velmor::ui::routingpage::numKnobs> routingKnobs;
    std::array<juce::Label, velmor::ui::routingpage::numKnobs> routingKnobLabels;
    std::array<juce::ComboBox, velmor::ui::routingpage::numChoiceRows> routingChoiceRows;
    std::array<juce::Label, velmor::ui::routingpage::numChoiceRows> routingChoiceLabels;
    std::array<juce::ComboBox, velmor::ui::routingpage::numVectorRows> vectorMotionRows;
    std::array<juce::Label, velmor::ui::routingpage::numVectorRows> vectorMotionRowLabels;
    std::array<juce::TextButton, velmor::ui::routingpage::numPathTools> pathToolButtons;
    juce::Label pathToolsLabel;

    // Tone views
    std::array<juce::TextButton, 5> toneViewButtons;
    juce::TextButton sourceEnginesButton{ "ENGINES / FM" };
    int toneView = 0;

    // Direct workspaces (pages 11 to 13)
    std::array<juce::Component, 3> workspaces;
    std::array<VelmoraPageBackground, 3> workspaceBackgrounds;
    std::array<std::unique_ptr<VelmoraInstrumentSetupPanel>, 2> instrumentSetupPanels;
    std::unique_ptr<VelmoraFilterCircuitPanel> filterCircuitPanel34;
    std::array<juce::TextButton, 2> filterPairButtons;
    /** FILTER ROUTING, SPLIT OVERRIDE, SERIAL INPUTS of filters 3 + 4, then the FILTERS 3 + 4 INPUT row. */
    std::array<juce::ComboBox, 4> filter34RowBoxes;
    std::array<juce::Label, 4> filter34RowLabels;
    juce::TextButton editMacroAssignmentsButton{ "EDIT MACRO ASSIGNMENTS" };

    // Navigation state and the views each group button returns to
    int focusedOscillator = 0;
    int sourceView = 0;
    bool sourceSetupShowsLayers = false;
    bool focusGuard = false;
    bool navigating = false;
    bool homeShowsVector = false;
    bool vectorViewScenes = false;
    bool performViewVoice = false;
    bool modulationViewMseg = false;
    bool filtersPairThreeFour = false;
    int selectedFxSlot = 0;
    int currentSkin = 0;

    // View rows shown on some pages
    juce::Component sourceViewRow, performViewRow, vectorViewRow, modulationViewRow;
    std::array<juce::TextButton, 7> sourceViewButtons;
    std::array<juce::TextButton, 2> performViewButtons;
    std::array<juce::TextButton, 2> vectorViewButtons;
    std::array<juce::TextButton, 4> modulationViewButtons;

    // Pages
    juce::TabbedComponent pageTabs{ juce::TabbedButtonBar::TabsAtTop };
    std::array<juce::Component, 7> builtPages;
    std::array<VelmoraPageBackground, 7> builtPageBackgrounds;

    // Preset row and history
    juce::TextButton previousPresetButton{ "<" }, nextPresetButton{ ">" };
    juce::Label presetStatus;
    juce::TextButton initButton{ "INIT" }, saveButton{ "SAVE" };
    juce::TextButton undoButton{ "UNDO" }, redoButton{ "REDO" };
    velmor::ui::PresetStatusLine statusLine;
    juce::TextButton deleteUserPresetButton{ "DELETE USER PRESET" };

    // SYNTH page selectors
    juce::ComboBox oscillatorPairBox, envelopeBox, filterBox;
    int visibleOscillatorPair = 0;
    int focusedFilter = 0;
    int selectedEnvelope = 0;

    // Detail navigation bar
    juce::Component navigationBar;
    std::array<juce::TextButton, velmor::ui::numNavigationButtons> navigationButtons;
    juce::TextButton previousPageButton{ "<" }, nextPageButton{ ">" };

    // SYNTH page knobs, rows and keyboard
    std::array<velmor::ui::ParameterSlider, velmor::ui::synthpage::numKnobs> synthKnobs;
    std::array<juce::Label, velmor::ui::synthpage::numKnobs> synthKnobLabels;
    std::array<juce::ComboBox, velmor::ui::synthpage::numChoiceRows> synthChoiceRows;
    std::array<juce::Label, velmor::ui::synthpage::numChoiceRows> synthChoiceLabels;
    velmor::ui::ParameterSlider baseLevelKnob, envelopeDelayKnob, loopSpeedKnob;
    juce::Label baseLevelLabel, envelopeDelayLabel, loopSpeedLabel;
    juce::ComboBox envelopeModeBox;
    juce::TextButton envelopeLoopButton{ "LOOP" };
    juce::Label filterSummary;
    juce::TextButton openFilterButton{ "OPEN FILTER" };
    std::unique_ptr<VelmoraNoiseSelector> noiseSelector;
    juce::Label noiseCaption;
    std::unique_ptr<VelmoraSceneCutoffButton> sceneCutoffButton;
    std::unique_ptr<VelmoraFixedVelocityControl> fixedVelocityControl;
    // Wave display d shows source d + 2 x the visible pair.
    std::array<WavetableDisplay, 2> oscillatorPreviews{ WavetableDisplay ([this] { return previewBank (0); }),
                                                        WavetableDisplay ([this] { return previewBank (1); }) };
    std::unique_ptr<VelmoraLatchKeyboard> keyboard;
    juce::TextButton keyboardLatchButton{ "LATCH" }, keyboardReleaseButton{ "RELEASE" };
    juce::Label keyboardStatus;

    // Timer state
    std::function<double()> millisecondClock;
    int visualQuality = -1;
    double lastSlowTick = 0.0, lastScaleCheck = 0.0;
    int slowTickCount = 0;
    juce::String sourceSignature;
    double lastUserActivity = 0.0;
    bool pendingInstallerQuit = false;
    /** The update service's installer count when the quit was requested: a later opening counts. */
    juce::int64 installerOpenCountAtRequest = 0;
    int clearAssignmentsCountdown = 0;
    /** The process-wide update service, taken only when this build is configured for updates. */
    std::shared_ptr<velmor::services::distribution::UpdateService> updateService;

    // Controls of pages built elsewhere that the slow block steers; null until
    // their page puts them here.
    /** Per source: the CHARACTER page's warp mode menu, its label, the warp amount knob and its label. */
    std::array<std::array<juce::Component*, 4>, 4> warpControls{};
    struct RoutingControls
    {
        juce::Component* filterRouting = nullptr;
        juce::Component* serialInputs = nullptr;
        juce::Component* balance = nullptr;
        juce::Component* panF1F2 = nullptr;
        std::array<juce::ComboBox*, 4> oscillatorRoutes{};
    } routingControls;
    juce::Button* clearAssignmentsButton = nullptr;

    // Readout state
    double previousReadoutMs = -1.0;
    double accentAnimationSeconds = 0.0;
    double lastAccentStepMs = -1.0;
    uint32_t lastSnapshotVersion = 0;
    double snapshotChangedMs = -1.0e9;
    bool snapshotLive = false;
    velmor::ui::TelemetryLatch telemetryLatch;

    // Timer and readout steps (EditorTimer.cpp, EditorReadouts.cpp).
    void runSlowBlock (double now);
    bool runUpdateStatusStep (double now);
    void refreshWarpControls();
    void refreshSourceSignature();
    void refreshRoutingEnablement();
    void refreshClearAssignmentsCountdown();
    int currentFrameRate() const;
    bool isUserBusy() const;
    void stepAccentAnimation (double elapsedSeconds, double now);
    void refreshLatchControls();
    void refreshHeaderMeter (double nowSeconds);
    void refreshDspStatus();
    void refreshDisplaySnapshotLiveness (double now);

    // Hooks of panels that other parts of the editor build; each does nothing
    // until its panel exists.
    void updatePresetAudition (double) {}
    void runGeneratorAuditionWatchdog (double) {}
    void endMultiAssignWithoutCtrl() {}
    /** Sets the MODULATION page's LFO controls that no attachment drives (WAVE, TRIGGER,
        the rate knobs and their captions) from the parameters, without notifications. */
    void syncLfo20Ui();
    /** The slow tick's matrix refresh: the rows always, the bank when the visible list changed. */
    void refreshMatrixBankIfRoutesChanged();
    void refreshModulationPanels() {}
    void refreshFiltersWorkspace() {}
    void refreshFxFlowPanel() {}
    void refreshPresetArtworkAnimation() {}
    void releasePendingKeyboardNotes() {}
    void refreshLiveDisplays (const velmor::EngineDisplaySnapshot&, bool /*live*/, bool /*liveWithData*/) {}
    bool isArcadeGameInPlay() const { return false; }

    // Learn and latch
    juce::TextButton midiLearnButton{ "MIDI LEARN" }, midiClearButton{ "MIDI CLEAR" }, latchOffButton{ "LATCH OFF" };
    bool midiLearnActive = false;
    bool midiClearMode = false;
    /** A press of MIDI LEARN (false) or MIDI CLEAR (true). */
    void applyMidiLearnPress (bool clearButton);
    static constexpr int maximumDraggedModSource = 48;
    bool modulationDragInProgress = false;
    int draggedModSource = 0;

    // FX, PERFORMANCE and ARP / SEQ page state.
    int selectedSequencerStep = 0;
    double patternStatusExpiry = 0.0;
    int selectedMacro = 0;
    int selectedMacroAssignment = -1;
    int macroClearConfirm = 0;
    bool modulationAssignMode = false;
    juce::TextButton fxSignalFlowButton{ "SIGNAL FLOW" };
    juce::Component::SafePointer<juce::CallOutBox> fxSignalFlowCallout;
    juce::Component::SafePointer<juce::Component> fxSignalFlowDiagram;

    // Module visuals (slots of ModuleVisualPlacement).
    std::array<std::unique_ptr<VelmoraModuleVisual>, 24> moduleVisuals;

    // Attachments: declared after every control.
    std::array<std::unique_ptr<velmor::ui::TrackedSliderAttachment>, velmor::ui::synthpage::numKnobs>
        synthKnobAttachments;
    std::array<std::unique_ptr<velmor::ui::ParameterComboAttachment>, velmor::ui::synthpage::numChoiceRows>
        synthChoiceAttachments;
    std::unique_ptr<velmor::ui::TrackedSliderAttachment> baseLevelAttachment, envelopeDelayAttachment,
        loopSpeedAttachment;
    std::unique_ptr<velmor::ui::ParameterComboAttachment> envelopeModeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> envelopeLoopAttachment;
    std::array<std::unique_ptr<velmor::ui::ParameterComboAttachment>, velmor::ui::characterpage::numChoiceRows>
        characterChoiceAttachments;
    std::array<std::unique_ptr<velmor::ui::TrackedSliderAttachment>, velmor::ui::characterpage::numKnobs>
        characterKnobAttachments;
    std::array<std::unique_ptr<velmor::ui::TrackedSliderAttachment>, velmor::ui::routingpage::numKnobs>
        routingKnobAttachments;
    std::array<std::unique_ptr<velmor::ui::ParameterComboAttachment>, velmor::ui::routingpage::numChoiceRows>
        routingChoiceAttachments;
    std::array<std::unique_ptr<velmor::ui::ParameterComboAttachment>, velmor::ui::routingpage::numVectorRows>
        vectorMotionRowAttachments;
    std::array<std::unique_ptr<velmor::ui::ParameterComboAttachment>, 4> filter34RowAttachments;
    // Drag-to-modulate's overlays: after the controls they lie over, so they go first.
    std::vector<std::unique_ptr<VelmoraModulationTargetOverlay>> modulationTargetOverlays;
    std::vector<std::unique_ptr<velmor::ui::VelmoraMidiLearnOverlay>> midiLearnOverlays;
    juce::int64 midiLearnOverlayCount = 0;
    // The MOD row's controls and modes; they go before the overlays that call into them.
    std::unique_ptr<velmor::ui::QuickModulationRow> quickModulation;
    // The PERFORMANCE and ARP / SEQ controls own their attachments, declared after their controls.
    std::unique_ptr<velmor::ui::MacroPageControls> macroControls;
    std::unique_ptr<velmor::ui::ArpSeqPageControls> arpSeqControls;
    // The FX page's chain, slot and effect editor controls with their attachments and page state.
    std::unique_ptr<velmor::ui::FxPageControls> fxPageControls;
    // The MODULATION page's view containers and matrix rows with their attachments.
    std::unique_ptr<velmor::ui::ModulationPageControls> modulationPageControls;
    // The ROUTING page's pad; last, so that it goes before the page's other controls.
    std::unique_ptr<VelmoraVectorPad> vectorPad;
    juce::String vectorBindingSignature;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmoraAudioProcessorEditor)
};

namespace velmor::ui
{
/** The editor a safe pointer still points to, or null once it is gone. */
VelmoraAudioProcessorEditor* editorFromSafePointer (const juce::Component::SafePointer<juce::Component>& pointer);
/** Applies the text-size preference to every text editor below a component. */
void applyTextScaling (juce::Component& component);
void placeLabelledKnob (juce::Component& knob, juce::Component& label, juce::Rectangle<int> cell);
void placeLabelledControl (juce::Component& control, juce::Component& label, juce::Rectangle<int> cell);
} // namespace velmor::ui
