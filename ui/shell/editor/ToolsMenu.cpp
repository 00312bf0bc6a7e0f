#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "processor/VelmoraAudioProcessor.h"
#include "ui/shell/editor/EditorSettings.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/Translation.h"

namespace
{
constexpr int undoId = 1, redoId = 2, browserId = 3, saveId = 4, compareId = 6, performanceId = 80, midiXyId = 750;
constexpr int firstQualityId = 20, firstSkinId = 90, fitId = 1102, titleBarId = 1103;
constexpr int tooltipsId = 34, lfoAnimationId = 33;
constexpr int textLargerId = 570, textSmallerId = 571, textResetId = 572, firstTextStepId = 580;
constexpr int automaticFpsId = 700;
constexpr std::array<int, 6> frameRates { 15, 30, 60, 120, 144, 240 };
constexpr std::array<const char*, 5> qualityTexts { "Off - static interface", "Eco", "Full", "Ultra", "Outstanding" };
constexpr std::array<const char*, 5> qualityStatus { "VISUAL FEEDBACK OFF", "VISUAL FEEDBACK: ECO", "VISUAL FEEDBACK: FULL",
                                                     "VISUAL FEEDBACK: ULTRA", "VISUAL FEEDBACK: OUTSTANDING" };
constexpr int menuItemHeight = 28;
} // namespace

void VelmoraAudioProcessorEditor::showToolsMenu()
{
    namespace s = velmor::ui::settings;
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
    sound.addItem (performanceId, "Performance / Options");
    sound.addItem (midiXyId, "MIDI XY");
    menu.addSubMenu ("Sound and MIDI", sound);

    juce::PopupMenu appearance;
    appearance.addItem (fitId, "Fit interface to current screen", true, fitToScreen);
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
    const auto step = velmor::ui::preferences::textSizeStep();
    text.addItem (textLargerId, "A+  Increase text size", step < velmor::ui::preferences::numTextSizeSteps - 1);
    text.addItem (textSmallerId, "A-  Decrease text size", step > 0);
    text.addItem (textResetId, "Reset text size (100%)", step != 0);
    text.addSeparator();
    for (int j = 0; j < velmor::ui::preferences::numTextSizeSteps; ++j)
        text.addItem (firstTextStepId + j, juce::String (100 + 10 * j) + "%", true, j == step);
    appearance.addSubMenu ("A+ / Text size", text);

    juce::PopupMenu visual;
    for (int q = 0; q < (int) qualityTexts.size(); ++q)
        visual.addItem (firstQualityId + q, qualityTexts[(size_t) q], true, q == visualQuality);
    juce::PopupMenu fps;
    const auto storedFps = s::readVisualFps (state);
    fps.addItem (automaticFpsId, "Automatic / monitor refresh", true, storedFps == 0);
    for (size_t i = 0; i < frameRates.size(); ++i)
        fps.addItem (automaticFpsId + 1 + (int) i, juce::String (frameRates[i]) + " FPS", true, storedFps == frameRates[i]);
    visual.addSubMenu ("Frame rate", fps);
    visual.addSeparator();
    visual.addItem (lfoAnimationId, "LFO: animate while playing", true, s::readFlag (state, s::lfoAnimation, true));
    visual.addItem (tooltipsId, "Tooltips and value bubbles", true, s::readFlag (state, s::tooltipsEnabled, true));
    appearance.addSubMenu ("Visual feedback", visual);
    menu.addSubMenu ("Appearance", appearance);

    menu.setLookAndFeel (&lookAndFeel);
    juce::Component::SafePointer<juce::Component> safeThis (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton).withStandardItemHeight (menuItemHeight),
                        [safeThis] (int result)
                        {
                            if (auto* editor = velmor::ui::editorFromSafePointer (safeThis))
                                editor->handleToolsMenuResult (result);
                        });
}

void VelmoraAudioProcessorEditor::handleToolsMenuResult (int id)
{
    namespace s = velmor::ui::settings;
    namespace p = velmor::ui::preferences;
    auto& state = audioProcessor.getParameterTree().state;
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
    else if (id == midiXyId)
        toggleMidiXyPanel();
    else if (id == fitId)
        setFitToScreen();
    else if (id == titleBarId)
        toggleStandaloneTitleBar();
    else if (id == tooltipsId)
    {
        state.setProperty (s::tooltipsEnabled, ! s::readFlag (state, s::tooltipsEnabled, true), nullptr);
        audioProcessor.updateHostDisplay (nonParameterChange);
        applyTooltipPreferences();
    }
    else if (id == lfoAnimationId)
    {
        state.setProperty (s::lfoAnimation, ! s::readFlag (state, s::lfoAnimation, true), nullptr);
        audioProcessor.updateHostDisplay (nonParameterChange);
        refreshReadouts();
        repaint();
    }
    else if (id >= firstSkinId && id < firstSkinId + velmor::ui::numSkins)
    {
        s::writeSkin (state, id - firstSkinId);
        applySkin (id - firstSkinId);
    }
    else if (id >= firstQualityId && id < firstQualityId + (int) qualityTexts.size())
    {
        s::writeVisualQuality (state, id - firstQualityId);
        applyVisualQuality();
        showStatus (qualityStatus[(size_t) (id - firstQualityId)], false);
    }
    else if (id >= automaticFpsId && id <= automaticFpsId + (int) frameRates.size())
    {
        s::writeVisualFps (state, id == automaticFpsId ? 0 : frameRates[(size_t) (id - automaticFpsId - 1)]);
        applyVisualQuality();
    }
    else if (id == textLargerId || id == textSmallerId || id == textResetId
             || (id >= firstTextStepId && id < firstTextStepId + p::numTextSizeSteps))
    {
        const auto current = p::textSizeStep();
        const auto next = id == textLargerId ? current + 1
                          : id == textSmallerId ? current - 1
                          : id == textResetId ? 0
                                              : id - firstTextStepId;
        const bool saved = p::setTextSizeStep (next, true);
        textSizeRevision = p::textSizeRevision();
        velmor::ui::applyTextScaling (*this);
        auto message = velmor::ui::translateText ("Text size") + ": " + juce::String (p::textSizePercentage()) + "%";
        if (! saved)
            message << " / " << velmor::ui::translateText ("Could not save the preference.");
        showStatus (message, ! saved);
        repaint();
    }
}
