/*
 * Builds the tools menu as one JUCE PopupMenu tree, shows it without blocking, and acts on the
 * item picked. The two halves meet in the item ids: the builder gives an entry its id and a tick
 * or enabled state read at that moment from the processor, the editor or the shared preferences,
 * and the handler turns the id back into an action. Lists take consecutive ids from a first id, so
 * the handler recovers the index by subtraction. Some actions click an existing button, others
 * store a setting and then bring the editor into line with it.
 */
#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "ui/modulation/VelmoraMidiXYPanel.h"
#include "ui/modulation/VelmoraPerformanceOptionsPanel.h"
#include "ui/services/VelmoraDiagnosticsPanel.h"
#include "ui/services/VelmoraUpdatesPanel.h"
#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Relocalisation.h"
#include "ui/shell/text/TextSizePreference.h"
#include "ui/shell/text/Translation.h"

namespace
{
// Ids must be unique and must not be 0, which JUCE reports for a dismissed menu. A list needs room
// for its whole range: the atmosphere bits take 30 to 32, right below lfoAnimationId at 33, so a
// fourth bit would collide with it.
constexpr int undoId = 1, redoId = 2, browserId = 3, saveId = 4, compareId = 6, performanceId = 80, midiXyId = 750;
constexpr int firstQualityId = 20, firstSkinId = 90, fitId = 1102, titleBarId = 1103;
constexpr int tooltipsId = 34, lfoAnimationId = 33, firstAtmosphereId = 30, numAtmosphereBits = 3;
constexpr int matrixId = 5, panicId = 81, clearTailsId = 82, updatesId = 8, diagnosticsId = 83, startupCheckId = 84;
constexpr int firstEngineQualityId = 40, systemLanguageId = 590, firstLocaleId = 600;
constexpr std::array<const char*, 4> engineQualityTexts{
    "Use preset quality", "Force ECO 1x - all presets", "Force NORMAL 2x - all presets", "Force HIGH 4x - all presets"
};
// One entry shorter than engineQualityTexts, whose first text means no override. Text i therefore
// has its name at i - 1: "Force NORMAL 2x" is at 2 and "NORMAL 2x" at 1.
constexpr std::array<const char*, 3> engineQualityNames{ "ECO 1x", "NORMAL 2x", "HIGH 4x" };
constexpr std::array<const char*, numAtmosphereBits> atmosphereTexts{ "Vector: soft mist",
                                                                      "Vector: animated corner halos",
                                                                      "Vector: cursor trail" };
constexpr int textLargerId = 570, textSmallerId = 571, textResetId = 572, firstTextStepId = 580;
constexpr int automaticFpsId = 700;
// A rate's place fixes its menu id, automaticFpsId + 1 + index, so 60 at index 2 gets 703. The
// setting stores the rate itself, so a new order here changes ids but not stored choices.
constexpr std::array<int, 6> frameRates{ 15, 30, 60, 120, 144, 240 };
constexpr std::array<const char*, 5> qualityTexts{ "Off - static interface", "Eco", "Full", "Ultra", "Outstanding" };
// Indexed by the same quality number as qualityTexts, so both tables need the same length and
// order.
constexpr std::array<const char*, 5> qualityStatus{ "VISUAL FEEDBACK OFF",
                                                    "VISUAL FEEDBACK: ECO",
                                                    "VISUAL FEEDBACK: FULL",
                                                    "VISUAL FEEDBACK: ULTRA",
                                                    "VISUAL FEEDBACK: OUTSTANDING" };
constexpr int menuItemHeight = 28;
} // namespace

void VelmoraAudioProcessorEditor::showToolsMenu()
{
    // Built afresh for each opening, so that ticks, undo descriptions and enabled states show the
    // present values.
    auto menu = buildToolsMenu();
    menu.setLookAndFeel (&lookAndFeel);
    // showMenuAsync() returns at once and the callback runs later, when the host may already have
    // deleted the editor. The safe pointer then gives null and the choice is dropped, where a
    // captured this would dangle.
    juce::Component::SafePointer<juce::Component> safeThis (this);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&optionsButton).withStandardItemHeight (menuItemHeight),
        [safeThis] (int result)
        {
            if (auto* editor = velmor::ui::editorFromSafePointer (safeThis))
                editor->handleToolsMenuResult (result);
        });
}

juce::PopupMenu VelmoraAudioProcessorEditor::buildToolsMenu()
{
    namespace s = velmor::ui::settings;
    using velmor::ui::TextSizePreference;
    auto& state = audioProcessor.getParameterTree().state;
    auto& undo = audioProcessor.getUndoManager();

    juce::PopupMenu menu;
    menu.addItem (undoId, "Undo " + undo.getUndoDescription(), undo.canUndo());
    menu.addItem (redoId, "Redo " + undo.getRedoDescription(), undo.canRedo());
    menu.addSeparator();

    juce::PopupMenu presets;
    presets.addItem (browserId, "Open preset browser");
    presets.addItem (saveId, "Save / manage user preset");
    presets.addItem (compareId, "Compare A/B + Random / Mutate");
    menu.addSubMenu ("Presets", presets);

    juce::PopupMenu sound;
    sound.addItem (matrixId, "Open full modulation matrix");
    sound.addItem (performanceId, "Performance / Options");
    sound.addItem (midiXyId, "MIDI XY");
    sound.addItem (panicId, "Panic - stop notes and clear FX");
    sound.addItem (clearTailsId, "Clear FX tails / holds");
    juce::PopupMenu quality;
    const auto engineOverride = audioProcessor.getEngineQualityOverride();
    // A negative override means that none is set and ticks the first entry. Otherwise override n
    // ticks entry n + 1, so 2 ticks "Force HIGH 4x".
    for (int i = 0; i < (int) engineQualityTexts.size(); ++i)
        quality.addItem (firstEngineQualityId + i,
                         engineQualityTexts[(size_t) i],
                         true,
                         i == 0 ? engineOverride < 0 : engineOverride == i - 1);
    sound.addSubMenu ("Engine quality", quality);
    menu.addSubMenu ("Sound and MIDI", sound);

    juce::PopupMenu appearance;
    appearance.addItem (fitId, "Fit interface to current screen", true, fitToScreen);
    // The title bar entry is for the standalone application alone; in a plug-in the window around
    // the editor belongs to the host.
    if (audioProcessor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
    {
        juce::PopupMenu window;
        window.addItem (titleBarId, "Show title bar", true, titleBarShown);
        appearance.addSubMenu ("Window", window);
    }
    juce::PopupMenu skins;
    const auto names = velmor::ui::themeDisplayNames();
    for (int i = 0; i < names.size(); ++i)
        skins.addItem (firstSkinId + i, names[i], true, i == currentSkin);
    appearance.addSubMenu ("Skin", skins);

    juce::PopupMenu text;
    // Step 0 is both the lowest step and the 100% that a reset returns to, so "smaller" and
    // "reset" are disabled there, and "larger" is disabled on the last step.
    const auto step = velmor::ui::textSizePreference().step;
    text.addItem (textLargerId, "A+  Increase text size", step < TextSizePreference::numSteps - 1);
    text.addItem (textSmallerId, "A-  Decrease text size", step > 0);
    text.addItem (textResetId, "Reset text size (100%)", step != 0);
    text.addSeparator();
    for (int j = 0; j < TextSizePreference::numSteps; ++j)
        text.addItem (
            firstTextStepId + j, juce::String (TextSizePreference::percentages[(size_t) j]) + "%", true, j == step);
    appearance.addSubMenu ("A+ / Text size", text);

    juce::PopupMenu language;
    // The ticks follow the stored setting, not the language in use: with "system" only the first
    // item is ticked, whichever locale that leads to.
    const auto chosenLanguage = velmor::ui::preferredLanguageSetting();
    language.addItem (systemLanguageId, "Use system language", true, chosenLanguage == "system");
    language.addSeparator();
    const auto& locales = velmor::ui::getLocaleCatalogue().locales;
    for (int j = 0; j < (int) locales.size(); ++j)
        language.addItem (
            firstLocaleId + j, locales[(size_t) j].name, true, chosenLanguage == locales[(size_t) j].code);
    appearance.addSubMenu ("Language", language);

    juce::PopupMenu visual;
    for (int q = 0; q < (int) qualityTexts.size(); ++q)
        visual.addItem (firstQualityId + q, qualityTexts[(size_t) q], true, q == visualQuality);
    juce::PopupMenu fps;
    // A stored 0 stands for automatic. A rate that is not in frameRates ticks no entry.
    const auto storedFps = s::readVisualFps (state);
    fps.addItem (automaticFpsId, "Automatic / monitor refresh", true, storedFps == 0);
    for (size_t i = 0; i < frameRates.size(); ++i)
        fps.addItem (
            automaticFpsId + 1 + (int) i, juce::String (frameRates[i]) + " FPS", true, storedFps == frameRates[i]);
    visual.addSubMenu ("Frame rate", fps);
    visual.addSeparator();
    // One bit per effect: a value of 5, binary 101, ticks the first and third entries and leaves
    // the second clear.
    const auto atmosphere = audioProcessor.getUiVectorAtmosphere();
    for (int bit = 0; bit < numAtmosphereBits; ++bit)
        visual.addItem (firstAtmosphereId + bit, atmosphereTexts[(size_t) bit], true, (atmosphere & (1 << bit)) != 0);
    visual.addSeparator();
    visual.addItem (lfoAnimationId, "LFO: animate while playing", true, s::readFlag (state, s::lfoAnimation, true));
    visual.addItem (tooltipsId, "Tooltips and value bubbles", true, s::readFlag (state, s::tooltipsEnabled, true));
    appearance.addSubMenu ("Visual feedback", visual);
    menu.addSubMenu ("Appearance", appearance);

    juce::PopupMenu help;
    help.addItem (updatesId, "Updates / installer");
    // Automatic checks are switched through the update service once it offers the switch.
    help.addItem (startupCheckId, "Check for updates at startup", false, false);
    help.addItem (diagnosticsId,
                  velmor::ui::currentLanguageCode() == "pl" ? "Pomoc / diagnostyka" : "Help / diagnostics");
    menu.addSubMenu ("Help and updates", help);
    return menu;
}

// An id without a branch, such as the 0 of a dismissed menu, falls through without effect. Undo,
// redo, performance and updates go through triggerClick(), so the menu runs the same code as the
// buttons; JUCE delivers that click asynchronously, after this method has returned.
void VelmoraAudioProcessorEditor::handleToolsMenuResult (int id)
{
    namespace s = velmor::ui::settings;
    using velmor::ui::TextSizePreference;
    auto& state = audioProcessor.getParameterTree().state;
    // The interface switches live in the state tree but are no parameters. These details tell the
    // host that the state has changed although no parameter moved.
    const auto nonParameterChange = juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true);

    if (id == undoId)
        undoButton.triggerClick();
    else if (id == redoId)
        redoButton.triggerClick();
    else if (id == browserId)
        setPresetBrowserVisible (true);
    else if (id == saveId)
        setSaveDrawerVisible (true);
    else if (id == compareId)
        setCompareDrawerVisible (true);
    else if (id == performanceId)
        performanceButton.triggerClick();
    else if (id == matrixId)
    {
        // The synchronous notification lets the page change run before the modulation view is
        // chosen. An asynchronous one would arrive only after showModulationView().
        pageSelector.setSelectedId (4, juce::sendNotificationSync);
        showModulationView (2);
    }
    else if (id == panicId)
    {
        // Panic turns the latch off: both latch buttons show it.
        audioProcessor.panic();
        // Without dontSendNotification the button would run its onClick, which acts on the latch a
        // second time after panic().
        latchOffButton.setToggleState (false, juce::dontSendNotification);
        keyboardLatchButton.setToggleState (false, juce::dontSendNotification);
    }
    else if (id == clearTailsId)
    {
        audioProcessor.releaseFxHolds();
    }
    else if (id == updatesId)
        updatesButton.triggerClick();
    else if (id == diagnosticsId)
    {
        // The drawers and the other floating panels are closed first, so that the diagnostics
        // panel does not share the space with them. The panel pointers may be null and are checked
        // one by one.
        setPresetBrowserVisible (false);
        setSaveDrawerVisible (false);
        setCompareDrawerVisible (false);
        for (juce::Component* panel : std::initializer_list<juce::Component*>{
                 performanceOptionsPanel.get(), updatesPanel.get(), midiXyPanel.get() })
            if (panel != nullptr)
                panel->setVisible (false);
        if (diagnosticsPanel != nullptr)
        {
            // Refreshed while still hidden, so that the panel opens with current contents.
            diagnosticsPanel->refresh();
            diagnosticsPanel->setVisible (true);
            diagnosticsPanel->toFront (true);
        }
    }
    else if (id >= firstEngineQualityId && id < firstEngineQualityId + (int) engineQualityTexts.size())
    {
        // 41 is firstEngineQualityId + 1: "Use preset quality" (40) gives -1, which is no
        // override, and 41 to 43 give 0 to 2. The status text tests for id 40 first because -1 is
        // no index into engineQualityNames.
        audioProcessor.setEngineQualityOverride (id - 41);
        refreshReadouts();
        showHeaderStatus (id == firstEngineQualityId
                              ? juce::String ("QUALITY: FOLLOW PRESET")
                              : "QUALITY OVERRIDE: " + juce::String (engineQualityNames[(size_t) (id - 41)]),
                          false);
    }
    else if (id >= firstAtmosphereId && id < firstAtmosphereId + numAtmosphereBits)
    {
        // The exclusive or flips the picked bit alone: id 31 gives 1 << 1 = 2, so 5 becomes 7, and
        // picking it again returns to 5.
        audioProcessor.setUiVectorAtmosphere (audioProcessor.getUiVectorAtmosphere() ^ (1 << (id - firstAtmosphereId)));
        repaint();
    }
    else if (id == systemLanguageId ||
             (id >= firstLocaleId && id < firstLocaleId + (int) velmor::ui::getLocaleCatalogue().locales.size()))
    {
        const auto code = id == systemLanguageId
                              ? juce::String ("system")
                              : velmor::ui::getLocaleCatalogue().locales[(size_t) (id - firstLocaleId)].code;
        // The editor is relocalised whether or not the preference could be saved; the result only
        // chooses the message. The revision is read after the change, so that the editor's own
        // copy already counts it.
        const bool saved = velmor::ui::setPreferredLanguage (code, true);
        languageRevision = velmor::ui::languageRevision();
        velmor::ui::relocaliseComponentTree (*this);
        showHeaderStatus (
            saved ? "Language changed" : "Language changed for this session. Could not save the preference.", !saved);
        contentHost.repaint();
    }
    else if (id == midiXyId)
        toggleMidiXyPanel();
    else if (id == fitId)
        setFitToScreen();
    else if (id == titleBarId)
        toggleStandaloneTitleBar();
    else if (id == tooltipsId)
    {
        // No undo manager is passed, so Undo leaves this switch alone. The last argument of
        // readFlag() has to match the one in buildToolsMenu(), or the tick and the toggle could
        // disagree.
        state.setProperty (s::tooltipsEnabled, !s::readFlag (state, s::tooltipsEnabled, true), nullptr);
        audioProcessor.updateHostDisplay (nonParameterChange);
        applyTooltipPreferences();
    }
    else if (id == lfoAnimationId)
    {
        state.setProperty (s::lfoAnimation, !s::readFlag (state, s::lfoAnimation, true), nullptr);
        audioProcessor.updateHostDisplay (nonParameterChange);
        refreshReadouts();
        repaint();
    }
    else if (id >= firstSkinId && id < firstSkinId + velmor::ui::numSkins)
    {
        // setUiSkin() hands the choice to the processor, where the constructor of the next editor
        // reads it; applySkin() restyles this one.
        audioProcessor.setUiSkin (id - firstSkinId);
        applySkin (id - firstSkinId);
    }
    else if (id >= firstQualityId && id < firstQualityId + (int) qualityTexts.size())
    {
        audioProcessor.setUiVisualQuality (id - firstQualityId);
        applyVisualQuality();
        showHeaderStatus (qualityStatus[(size_t) (id - firstQualityId)], false);
    }
    else if (id >= automaticFpsId && id <= automaticFpsId + (int) frameRates.size())
    {
        // The automatic entry shifts the rates by one, hence the extra - 1 and the inclusive upper
        // bound: 703 gives index 2 and writes 60, while 706 gives the last index, 5.
        s::writeVisualFps (state, id == automaticFpsId ? 0 : frameRates[(size_t) (id - automaticFpsId - 1)]);
        applyVisualQuality();
    }
    else if (id == textLargerId || id == textSmallerId || id == textResetId ||
             (id >= firstTextStepId && id < firstTextStepId + TextSizePreference::numSteps))
    {
        const auto current = velmor::ui::textSizePreference().step;
        // Stepping by one relies on the menu, which disables "larger" on the last step and
        // "smaller" on step 0.
        const auto next = id == textLargerId    ? current + 1
                          : id == textSmallerId ? current - 1
                          : id == textResetId   ? 0
                                                : id - firstTextStepId;
        const bool saved = velmor::ui::setTextSizeStep (next, true);
        // Read after setTextSizeStep(), so that the stored counter already includes this change.
        textSizeRevision = velmor::ui::textSizePreference().changeCounter;
        velmor::ui::applyTextScaling (*this);
        // The message is put together around a number, so its parts are translated one at a time.
        auto message =
            velmor::ui::translateText ("Text size") + ": " + juce::String (velmor::ui::textSizePercentage()) + "%";
        if (!saved)
            message << " / " << velmor::ui::translateText ("Could not save the preference.");
        showHeaderStatus (message, !saved);
        repaint();
        contentHost.repaint();
    }
}
