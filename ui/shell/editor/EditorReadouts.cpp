// What the editor timer refreshes on every tick (the live readouts) and the
// preset status line with the history buttons.

#include "ui/shell/editor/VelmoraAudioProcessorEditor.h"

#include "engine/EngineDisplaySnapshot.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/VelmoraAudioProcessor.h"
#include "processor/VelmoraKeyboardLatch.h"
#include "ui/fx/VelmoraOutputFinishPanel.h"
#include "ui/modulation/VelmoraVectorPad.h"
#include "ui/shell/controls/PropertyKeys.h"
#include "ui/shell/drawing/AccentHelpers.h"
#include "ui/shell/editor/FxPageControls.h"
#include "ui/shell/text/Translation.h"

#include <cmath>
#include <filesystem>

namespace
{
// Upper bound on the time credited to one tick. Ticks are skipped while the editor is hidden, so
// the first one after a long gap would otherwise push the accent animation forward by the whole
// gap.
constexpr double longestReadoutStepSeconds = 0.25;
// Smallest gap between two accent redraws, which limits them to 20 a second however fast the timer
// runs.
constexpr double accentStepMs = 50.0;
/** The display snapshot counts as live while its version changed this recently. */
constexpr double snapshotLiveMs = 300.0;
constexpr int defaultSkin = 0;

/** A user preset file the user may change: present, with its write permission set (the
    permission bits, so that a read-only file counts as such also for a privileged user). */
bool isUserEditableFile (const juce::File& file)
{
    // The error_code overload reports failure without throwing, so a missing or unreachable file
    // simply counts as not editable. The status follows symbolic links, so a link is judged by its
    // target.
    std::error_code error;
    const auto status = std::filesystem::status (file.getFullPathName().toStdString(), error);
    return !error && std::filesystem::is_regular_file (status) &&
           (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}

// The held count appears only in the latched text; with the latch off the argument is ignored.
juce::String latchStatusText (bool latched, int held)
{
    if (!latched)
        return "CLICK TO PLAY  /  GLOBAL LATCH HOLDS KEYBOARD AND MIDI NOTES";
    return "LATCH ON  /  " + juce::String (held) + " HELD  /  PLAY A NOTE AGAIN TO RELEASE";
}
} // namespace

// Runs one tick in a fixed order. The header meter has to be refreshed before the OLED display is
// advanced, because the OLED takes its level from the meter state that refresh has just updated. A
// hidden editor does no work and leaves the previous tick time untouched.
void VelmoraAudioProcessorEditor::refreshReadouts()
{
    if (!isShowing())
        return;
    const double now = nowMs();
    // A negative previous time marks the first tick, which counts as zero elapsed. After 5 seconds
    // hidden, the raw step of 5.0 is cut to 0.25.
    const double elapsed = previousReadoutMs < 0.0
                               ? 0.0
                               : juce::jlimit (0.0, longestReadoutStepSeconds, (now - previousReadoutMs) / 1000.0);
    previousReadoutMs = now;

    stepAccentAnimation (elapsed, now);
    refreshPresetArtworkAnimation();
    refreshMidiLearnOverlays();
    releasePendingKeyboardNotes();
    refreshLatchControls();
    refreshHeaderMeter (now / 1000.0);

    const auto& meter = outputMeter.getState();
    const float loudest = juce::jmax (meter.level[0], meter.level[1]);
    // Maps the louder channel from decibels to a fraction: the floor gives 0 and 0 dB gives 1.
    // With a floor of -60, a level of -15 becomes 45 / 60 = 0.75. Levels above 0 dB give more than
    // 1, since nothing is clamped here.
    oledDisplay.advance ((loudest - velmor::ui::OutputMeterState::floorDb) / -velmor::ui::OutputMeterState::floorDb,
                         now / 1000.0,
                         visualQuality);

    refreshVoiceQualityRow();
    refreshDspStatus();
    refreshDisplaySnapshotLiveness (now);
}

void VelmoraAudioProcessorEditor::stepAccentAnimation (double elapsedSeconds, double now)
{
    // Animation time stands still in these states, and the caller still moves its tick time on, so
    // the accent later resumes from the phase where it stopped.
    if (visualQuality <= 0 || isArcadeGameInPlay())
        return;
    // Time is added before the rate check so that skipped redraws don't slow the animation. With
    // ticks 30 ms apart, the tick at 30 is skipped and the one at 60 draws a phase that includes
    // both intervals.
    accentAnimationSeconds += elapsedSeconds;
    if (lastAccentStepMs >= 0.0 && now - lastAccentStepMs < accentStepMs)
        return;
    lastAccentStepMs = now;
    // The look and feel rebuilds its animated gradient and the eight-colour cycle for the phase.
    lookAndFeel.setAccentPhase (accentAnimationSeconds);
    logoButton.repaint();
    // The logo is repainted for every skin, but the controls under the content host only for the
    // default one.
    if (currentSkin == defaultSkin)
        velmor::ui::repaintInteractiveControls (contentHost);
}

void VelmoraAudioProcessorEditor::refreshLatchControls()
{
    auto& latch = audioProcessor.getKeyboardLatch();
    const bool latched = latch.isEnabled();
    const int held = latch.getHeldNoteCount();
    // The buttons mirror the latch here, so they are set without notification; otherwise a refresh
    // could trigger their listeners as if the user had clicked.
    keyboardLatchButton.setToggleState (latched, juce::dontSendNotification);
    latchOffButton.setToggleState (latched, juce::dontSendNotification);
    latchOffButton.setButtonText (latched ? "LATCH ON" : "LATCH OFF");
    // Depends on held notes alone, so release stays available if notes are held while the latch is
    // off.
    keyboardReleaseButton.setEnabled (held > 0);
    keyboardStatus.setText (latchStatusText (latched, held), juce::dontSendNotification);
}

void VelmoraAudioProcessorEditor::refreshHeaderMeter (double nowSeconds)
{
    const auto peaks = audioProcessor.takeOutputPeaks();
    auto& state = outputMeter.getState();
    // The state is updated before the tooltip is built, so the readout text and the repainted
    // meter describe the same peaks.
    state.update (peaks[0], peaks[1], nowSeconds);
    outputMeter.setTooltip ("Output sample peaks (dBFS), after Master and wavetable audition.\nL: " +
                            velmor::ui::meterReadoutText (state, 0, true) +
                            "   R: " + velmor::ui::meterReadoutText (state, 1, true) +
                            "\nPeak hold: 1 second. Below -60 is outside the display range. Red: samples above "
                            "0 dBFS. Click to clear overload indicators.");
    outputMeter.repaint();

    // The FX page's level box follows the rack whatever page shows.
    if (fxPageControls != nullptr)
    {
        fxPageControls->telemetry.refresh (audioProcessor, selectedFxSlot);
        // The performance picture animates with the same levels.
        if (auto& performance = fxPageControls->performance; performance != nullptr && performance->isShowing())
        {
            // Read after the telemetry refresh above, so the picture gets this tick's levels for
            // the selected slot.
            const auto levels = fxPageControls->telemetry.getShownLevels();
            performance->updateLiveRecord (selectedFxSlot,
                                           levels.inputDb,
                                           levels.outputDb,
                                           true,
                                           audioProcessor.getUiVisualQuality(),
                                           juce::Time::getMillisecondCounterHiRes());
        }
    }

    if (outputFinishPanel != nullptr && outputFinishPanel->isShowing())
    {
        // Braced initialisation evaluates left to right, so the sequence is read before the
        // values. Keep this order if the expression is rewritten.
        const velmor::ui::TelemetryWords words{ audioProcessor.getOutputTelemetrySequence(),
                                                audioProcessor.getOutputTelemetryValues() };
        telemetryLatch.update (velmor::ui::readTelemetry (words), nowSeconds);
        outputFinishPanel->refreshSignalFlow();
    }
}

void VelmoraAudioProcessorEditor::refreshDspStatus()
{
    performanceButton.setButtonText ("DSP " + juce::String (audioProcessor.getAverageDspLoadPercent(), 1) +
                                     "% | VOICES " + juce::String (audioProcessor.getActiveVoiceCount()) + "/" +
                                     juce::String (audioProcessor.getEffectiveVoiceLimit()) + " | LATE " +
                                     juce::String (audioProcessor.getLateBlockCount()));
}

// Liveness is judged by change, not by content: each tick compares the snapshot version with the
// last one seen and notes when it differed. At visual quality 0 the engine isn't read and an empty
// snapshot is passed on as not live.
void VelmoraAudioProcessorEditor::refreshDisplaySnapshotLiveness (double now)
{
    const auto snapshot =
        visualQuality > 0 ? audioProcessor.getEngine().readDisplaySnapshot() : velmor::EngineDisplaySnapshot{};
    const auto version = snapshot.words[(size_t) velmor::EngineDisplaySnapshot::versionWord];
    // Any difference counts, not only an increase, so a version that starts again from a lower
    // number also registers as fresh.
    if (version != lastSnapshotVersion)
    {
        lastSnapshotVersion = version;
        snapshotChangedMs = now;
    }
    // A version last changed at 1000 ms is live at 1299 and stale at 1300.
    snapshotLive = visualQuality > 0 && now - snapshotChangedMs < snapshotLiveMs;
    // The last argument also demands a nonzero version, because a recent change to version 0 would
    // satisfy the time test alone.
    refreshLiveDisplays (snapshot, snapshotLive, snapshotLive && version != 0);
    if (vectorPad != nullptr)
    {
        // The pad marks the position the engine plays (the scene layer's X / Y) while the snapshot is live.
        const auto x = snapshot.getFloat (velmor::EngineDisplaySnapshot::sceneXWord);
        // Y is stored in the word directly after X.
        const auto y = snapshot.getFloat (velmor::EngineDisplaySnapshot::sceneXWord + 1);
        // Without a live, finite position the pad receives no value, so stale or NaN coordinates
        // never reach it.
        vectorPad->setLivePosition (snapshotLive && version != 0 && std::isfinite (x) && std::isfinite (y)
                                        ? std::optional<juce::Point<float>> ({ x, y })
                                        : std::nullopt);
    }
    refreshModuleVisuals (snapshot, snapshotLive);
}

void VelmoraAudioProcessorEditor::showHeaderStatus (const juce::String& text, bool isError)
{
    // The message is posted together with the current preset name, then the header is refreshed
    // with keepStatus set so that settling the line is told to keep the new message.
    statusLine.post (text, audioProcessor.getPresetManager().getDisplayName(), isError, nowMs());
    refreshPresetHeader (true);
}

void VelmoraAudioProcessorEditor::refreshPresetHeader (bool keepStatus)
{
    using P = velmor::ui::ThemePalette;
    static constexpr int statusWidth = 380, statusHeight = 20;
    auto& manager = audioProcessor.getPresetManager();
    const auto currentName = manager.getDisplayName();
    // An empty preset name is shown as "Init".
    presetFieldButton.setButtonText (manager.getPresetName().isNotEmpty() ? manager.getPresetName()
                                                                          : juce::String ("Init"));

    presetStatus.setSize (statusWidth, statusHeight);
    // Read before the label is overwritten, for the comparison that decides on a repaint below.
    const auto previous = presetStatus.getText();
    statusLine.settle (keepStatus, currentName);
    // One time value serves the text, the literal flag and the colour. Separate clock reads could
    // straddle a message's expiry and pair one state's text with another's colour.
    const double now = nowMs();
    const auto shown = statusLine.shownText (now, currentName);
    presetStatus.getProperties().set (velmor::ui::property::literalText, statusLine.isLiteral (now, shown));
    presetStatus.setText (shown, juce::dontSendNotification);
    presetStatus.setTooltip (shown);

    const auto& palette = lookAndFeel.getPalette();
    switch (statusLine.colour (now))
    {
        case velmor::ui::PresetStatusLine::Colour::failure:
            presetStatus.setColour (juce::Label::textColourId, palette.colour (P::accent3));
            break;
        case velmor::ui::PresetStatusLine::Colour::success:
            presetStatus.setColour (juce::Label::textColourId, palette.colour (P::accent));
            break;
        case velmor::ui::PresetStatusLine::Colour::presetName:
            presetStatus.setColour (juce::Label::textColourId, palette.colour (P::textSecondary));
            break;
    }
    // The whole editor is repainted only when the status text changed; a colour change alone
    // doesn't trigger this.
    if (shown != previous)
        repaint();

    // The preset DELETE USER PRESET acts on: the one the save drawer edits, else the current one.
    const auto checkedId = saveDrawer.isVisible() && managingPreset ? managedPresetId : manager.getPresetId();
    const auto* entry = manager.findPreset (checkedId);
    // The null test must come first, since the lookup may find nothing. The file is checked on
    // disk at each refresh, so a changed write permission shows up at the next one.
    deleteUserPresetButton.setEnabled (entry != nullptr && entry->source == VelmoraPresetManager::PresetSource::User &&
                                       isUserEditableFile (entry->file));

    // The tooltip is translated when drawn, but a text after ": " is kept as a
    // value, so the step's name is translated here (step names that carry a
    // preset's or a type's name are not in the catalogue and stay as they are).
    auto& history = audioProcessor.getUndoManager();
    // The button state and tooltip both follow the undo manager, and the step description is
    // requested only when there is a step to undo.
    undoButton.setEnabled (history.canUndo());
    undoButton.setTooltip (history.canUndo() ? "Undo: " + velmor::ui::translateText (history.getUndoDescription())
                                             : "Nothing to undo");
    redoButton.setEnabled (history.canRedo());
    redoButton.setTooltip (history.canRedo() ? "Redo: " + velmor::ui::translateText (history.getRedoDescription())
                                             : "Nothing to redo");
}
