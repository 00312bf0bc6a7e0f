#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr uint32_t legatoRandomMultiplier = 0x3d4d51cbu;
constexpr uint32_t legatoRandomOffset = 0x7f4a7c15u;
constexpr int liveOffsetRecordSize = 100;
} // namespace

/** A legato change keeps the voice sounding: it never resets filters, clouds,
    the noise source, the oversampling or the de-click state, and keeps the
    remembered route output, so the change is click-free. */
void Voice::startLegatoNote (int newNote,
                             float newVelocity,
                             int newChannel,
                             uint64_t noteOnStamp,
                             float glideSeconds,
                             bool retriggerEnvelopes,
                             bool restartModulators,
                             bool fixedVelocityOn,
                             const float* sharedRandomPair) noexcept
{
    const bool envelopesSet = envelopesSetForNoteStart;
    envelopesSetForNoteStart = false;

    // 1. and 2. Frame render flags and the note identity.
    control.noteStartPending = true;
    control.heldUnisonValid = false;
    noteStarted = true;
    const bool wasSounding = isActive();
    noteStartState.startedWhileActive = wasSounding;
    storeNoteIdentity (newNote, newVelocity, newChannel, noteOnStamp, fixedVelocityOn);

    // 3. Units take the new note; without an envelope retrigger they play it legato.
    setUnitNotes (!retriggerEnvelopes);

    // 4. and 5. Key, per-note expression and the glide from the present pitch.
    keyHeld = true;
    sustained = false;
    expressionInputs[2] = 0.0f; // poly pressure
    releaseVelocity = 0.0f;
    noteState.memberPressure = 0.0f;
    const double from = glidePitch[0];
    startGlide (from >= 0.0 ? from : static_cast<double> (note), std::isfinite (glideSeconds) ? glideSeconds : 0.0f);

    // 6. to 8. Note randoms, live offsets and envelope set-up (kept when the
    //    application just before this start made the same one).
    drawNoteRandoms (legatoRandomMultiplier, legatoRandomOffset, sharedRandomPair);
    std::fill_n (control.liveOffsets.begin(), liveOffsetRecordSize, 0.0f);
    if (!envelopesSet)
        configureEnvelopes();

    // 9. to 14. Modulators and the modulation envelopes.
    clearRestartedLfoModulation (wasSounding, restartModulators);
    drawUnisonRandoms();
    if (restartModulators)
        retriggerLfos();
    restartMsegs();
    startModulationEnvelopes();
    // A retriggering change applies the note-start envelope modulation of the
    // envelope set-up here, as a note start does, before ENV 2..4 open.
    if (retriggerEnvelopes)
        startTriggeredEnvelopes (false);

    // 15. and 16. Layout and pitch; a full retrigger re-seeds and restarts the units.
    updateUnisonLayout();
    updatePitch();
    if (restartModulators)
    {
        seedUnits();
        restartOscillators();
    }

    // 17. to 20. Amplitude envelope, unit parameters, partial layouts, excitation.
    if (retriggerEnvelopes)
        envelopes[0].noteOn (envelopeRestartsFromZero (0));
    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
        {
            unit.startNote (retriggerEnvelopes);
            unit.noteHeld = true;
        }
    selectZoneSequences();
    preparePartialLayouts();
    if (retriggerEnvelopes)
        restartExcitationStages();

    // 21. The next frame runs a full control-rate update; the filters follow the new note.
    controlCountdown = 0;
    updateFilters (false);
}

} // namespace velmor
