/*
 * Turns incoming events into voice and controller state. handleEvent applies fixed velocity,
 * updates the held-key tracker, retriggers the engine-wide modulators on a note-on, then passes
 * the event to the expression code or to the poly or mono note code. Channel expression is stored
 * in per-channel tables and copied into sounding voices; a starting voice reads the same tables,
 * so it begins with the controllers as they stand. Poly notes pick a slot in voicePool, while mono
 * notes play voicePool[0] and keep a stack of held keys. Both prepare the voice before its note
 * start, because the random draws counted there depend on which voices are sounding at that
 * moment.
 */
#include "engine/SynthEngine.h"

#include "engine/EngineChannelTables.h"
#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor
{

namespace
{
constexpr int voiceModePoly = 0;
constexpr int voiceModeMono = 1;
constexpr int retriggerModeEnvelope = 1;
constexpr int retriggerModeLegato = 2;
// Marks a note with nothing to glide from. lastMonoNote is used as a source only when it is 0 or
// more, so a remembered note can't be mistaken for this value.
constexpr double noGlideSource = -1.0;
// The MIDI All Notes Off controller. An allNotes event with this number releases notes; with
// another number it resets voices at once.
constexpr int allNotesOffController = 123;
constexpr int midiInputModeMpeLower = 2;
constexpr int maxRandomDraws = 16;
constexpr float maxBendSemitones = 96.0f;
constexpr float sustainThreshold = 0.5f;
constexpr int fixedVelocityMax = 127;
constexpr int keyNoteCentre = 60;
constexpr int lfoSourceIds[SynthEngine::lfoCount] = { 1, 2, 28, 29, 34, 35, 36, 37 };
constexpr int msegSourceIds[SynthEngine::msegCount] = { 16, 17, 42, 43 };

// These five values index Voice::expressionInputs.
constexpr size_t modWheelInput = 0;
constexpr size_t channelPressureInput = 1;
constexpr size_t polyPressureInput = 2;
constexpr size_t timbreInput = 3;
constexpr size_t controllerInput = 4;

using channeltables::channelSlot;
using channeltables::finiteOrZero;
using channeltables::noteSlot;
using channeltables::unitValue;

/** An event channel of 0 or less stands for every channel. */
bool channelMatches (int eventChannel, int voiceChannel) noexcept
{
    return eventChannel <= 0 || eventChannel == voiceChannel;
}
} // namespace

//==============================================================================
void SynthEngine::handleEvent (const EngineEvent& incoming) noexcept
{
    EngineEvent event = incoming;
    const auto& velocity = currentSnapshot.synth.velocity;

    if (event.eventType() == EngineEventType::noteOn && velocity.fixedVelocityEnabled)
    {
        // A level of 0 drops the note-on before the tracker or the modulators see it. Otherwise
        // the level becomes a 0 to 1 velocity: 100 gives 100 / 127, about 0.79.
        const int level = std::clamp (velocity.fixedVelocityLevel, 0, fixedVelocityMax);
        if (level == 0)
            return;
        event.velocity = static_cast<float> (level) / static_cast<float> (fixedVelocityMax);
    }

    // Has to run before the note handlers: a note-off counts the voices still sounding on its key,
    // and a note-on must be recorded before skipVoiceInitDraws counts the active notes.
    updateNoteTracker (event);

    if (event.eventType() == EngineEventType::noteOn)
    {
        // Distance from note 60 in semitones: note 72 gives 12, note 48 gives -12.
        activeFxRack->keyNoteOffset = static_cast<float> (static_cast<int> (noteSlot (event.note)) - keyNoteCentre);

        // Scanned before the new voice starts, so this note does not count itself. A voice held
        // only by the pedal has keyHeld false and counts as no key.
        bool noKeyHeld = true;
        for (int i = 0; i < maxVoices; ++i)
            noKeyHeld = noKeyHeld && ! voicePool[i].keyHeld;
        retriggerGlobalModulators (noKeyHeld);
        if (currentSnapshot.synth.vectorMotion.retrigger == 1)
            vectorMotion.retrigger();
    }

    // Relies on the enum keeping the expression types in one unbroken range from modWheel to
    // zonePitchBend; consumeEvents tests the same range.
    if (event.type >= static_cast<int32_t> (EngineEventType::modWheel)
        && event.type <= static_cast<int32_t> (EngineEventType::zonePitchBend))
    {
        handleExpressionEvent (event);
        return;
    }

    // Any mode other than poly takes the mono path; changeMonoNote tells the remaining modes
    // apart.
    if (currentSnapshot.synth.noteHandling.voiceMode == voiceModePoly)
        handlePolyNoteEvent (event);
    else
        handleMonoNoteEvent (event);
}

/** The engine LFOs and MSEGs that run for every note (global scope, or read
    by a route) follow the note-on: LFOs by their retrigger rule, MSEGs only
    when no key was held before this note. */
void SynthEngine::retriggerGlobalModulators (bool noKeyHeld) noexcept
{
    const bool audioGraphOn = currentSnapshot.synth.audioGraph.audioGraphEnabled;

    for (int k = 0; k < lfoCount; ++k)
    {
        const bool used = routes.usesSource (lfoSourceIds[k]);
        // LFOs 1 to 4 follow when global or read by a route. LFOs 5 to 8 must also be enabled, and
        // a per-voice one follows through a route only while the audio graph is off, the same
        // condition under which engineModulatorRunMask runs it.
        const bool follows = k < 4 ? lfoIsGlobal (k) || used
                                   : lfo5to8Enabled (k) && (lfoIsGlobal (k) || (! audioGraphOn && used));
        if (follows)
            lfos[static_cast<size_t> (k)].noteOn (noKeyHeld);
    }

    if (! noKeyHeld)
        return;

    for (int k = 0; k < msegCount; ++k)
    {
        if (! msegIsGlobal (k) && ! routes.usesSource (msegSourceIds[k]))
            continue;

        // The released state is cleared for each MSEG that gets here, but only the note retrigger
        // mode goes back to the start; the others carry on from their current position.
        msegs.setReleased (k, false);
        if (msegs[k].settings.retriggerMode == static_cast<int32_t> (MsegRetrigger::note))
            msegs.resetPosition (k);
    }
}

//==============================================================================
void SynthEngine::handleExpressionEvent (const EngineEvent& event) noexcept
{
    const size_t ch = channelSlot (event.channel);
    // For inputs that run from 0 to 1. The bends read event.value again because they are signed.
    const float value = unitValue (event.value);
    const auto& noteHandling = currentSnapshot.synth.noteHandling;

    switch (event.eventType())
    {
        case EngineEventType::modWheel:
            channels.modWheel[ch] = value;
            // The last wheel value from any channel, kept beside the per-channel table.
            channels.latestModWheel = value;
            refreshChannelExpression (event.channel);
            break;

        case EngineEventType::channelPressure:
            channels.pressure[ch] = value;
            refreshChannelExpression (event.channel);
            break;

        case EngineEventType::polyPressure:
            // Poly pressure belongs to one key, so it goes straight into the matching voices. No
            // channel table holds it, and applyMidiExpressionToVoice leaves this input alone.
            for (int i = 0; i < maxVoices; ++i)
            {
                auto& voice = voicePool[i];
                if (voice.isActive() && voice.channel == event.channel && voice.note == event.note)
                    voice.expressionInputs[polyPressureInput] = value;
            }
            break;

        case EngineEventType::pitchBend:
            channels.bend[ch] = std::clamp (finiteOrZero (event.value), -1.0f, 1.0f);
            for (int i = 0; i < maxVoices; ++i)
            {
                auto& voice = voicePool[i];
                if (voice.isActive() && voice.channel == event.channel)
                    applyBendToVoice (voice);
            }
            break;

        case EngineEventType::timbre:
            channels.timbre[ch] = value;
            refreshChannelExpression (event.channel);
            break;

        case EngineEventType::sustain:
            // The pedal is down from 0.5 up. For a MIDI value divided by 127, 64 (0.504) is down
            // and 63 (0.496) is up; a value that is not finite counts as 0, so up.
            handleSustain (event.channel, finiteOrZero (event.value) >= sustainThreshold);
            break;

        case EngineEventType::controller:
            channels.controllerValues[ch][noteSlot (event.controller)] = value;
            // Every controller is stored, but voices carry just the selected one, so the others
            // need no refresh. The stored values are there if another number is selected later.
            if (event.controller == currentSnapshot.synth.envelopeBlock.modMidiCcNumber)
                refreshChannelExpression (event.channel);
            break;

        case EngineEventType::macroValue:
            // For this event the note field carries the macro index. Macros have no channel, so
            // all sounding voices are refreshed.
            macroMidiValues[static_cast<size_t> (std::clamp (event.note, 0, macroCount - 1))] = value;
            refreshAllExpression();
            break;

        case EngineEventType::memberPressure:
            for (int i = 0; i < maxVoices; ++i)
            {
                auto& voice = voicePool[i];
                if (voice.isActive() && voice.channel == event.channel)
                    voice.noteState.memberPressure = value;
            }
            break;

        case EngineEventType::zonePitchBend:
            channels.zoneBend = std::clamp (finiteOrZero (event.value), -1.0f, 1.0f);
            // The zone bend is stored in every input mode, but it enters the pitch only in the MPE
            // modes, so voices are recomputed only there.
            if (noteHandling.midiInputMode >= midiInputModeMpeLower)
                for (int i = 0; i < maxVoices; ++i)
                    if (voicePool[i].isActive())
                        applyBendToVoice (voicePool[i]);
            break;

        case EngineEventType::noteOn:
        case EngineEventType::noteOff:
        case EngineEventType::allNotes:
        default:
            break;
    }
}

// A channel of 1 or more addresses that channel, 0 or less all of them. Notes are released only
// when a pedal goes from down to up; a repeated pedal-up does nothing.
void SynthEngine::handleSustain (int channel, bool on) noexcept
{
    if (channel >= 1)
    {
        const size_t ch = channelSlot (channel);
        const bool wasOn = channels.sustainOn[ch];
        channels.sustainOn[ch] = on;
        if (wasOn && ! on)
            releaseSustainedNotes (std::clamp (channel, 1, midiChannels));
        return;
    }

    for (int c = 1; c <= midiChannels; ++c)
    {
        auto& flag = channels.sustainOn[channelSlot (c)];
        if (on)
        {
            flag = true;
        }
        else if (flag)
        {
            flag = false;
            releaseSustainedNotes (c);
        }
    }
}

//==============================================================================
float SynthEngine::bendSemitonesForChannel (int channel) const noexcept
{
    const auto& noteHandling = currentSnapshot.synth.noteHandling;
    const float bend = channels.bend[channelSlot (channel)];
    const bool mpe = noteHandling.midiInputMode >= midiInputModeMpeLower;

    // In the MPE modes the channel's own bend and the zone bend add up, each with its own range.
    // With a member range of 48, a master range of 2, a bend of 0.5 and a zone bend of 1, the
    // result is 24 + 2 = 26 semitones.
    const float semitones = mpe ? bend * noteHandling.mpeMemberBendRange + noteHandling.mpeMasterBendRange * channels.zoneBend
                                : bend * noteHandling.pitchBendRange;
    return std::clamp (finiteOrZero (semitones), -maxBendSemitones, maxBendSemitones);
}

// Uses voice.channel, so on a note start it must follow the call that gives the voice its new
// channel.
void SynthEngine::applyBendToVoice (Voice& voice) noexcept
{
    voice.noteState.pitchBendSemitones = bendSemitonesForChannel (voice.channel);
    if (voice.isActive())
        voice.updatePitch();
}

// Copies the channel's stored expression and the macros into one voice. A channel of 0 or less
// falls back to the voice's own channel.
void SynthEngine::applyMidiExpressionToVoice (Voice& voice, int channel) noexcept
{
    const size_t c = channelSlot (channel <= 0 ? voice.channel : channel);
    const int ccNumber = currentSnapshot.synth.envelopeBlock.modMidiCcNumber;

    voice.expressionInputs[modWheelInput] = unitValue (channels.modWheel[c]);
    voice.expressionInputs[channelPressureInput] = unitValue (channels.pressure[c]);
    voice.expressionInputs[timbreInput] = unitValue (channels.timbre[c]);
    voice.expressionInputs[controllerInput] = unitValue (channels.controllerValues[c][noteSlot (ccNumber)]);

    // The offset is added to the macro before limiting, so 0.9 with an offset of 0.3 ends at 1,
    // not 1.2.
    for (size_t k = 0; k < static_cast<size_t> (macroCount); ++k)
        voice.noteState.macros[k] = unitValue (macroMidiValues[k] + macroModulationOffsets[k]);
}

void SynthEngine::refreshChannelExpression (int channel) noexcept
{
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (voice.isActive() && voice.channel == channel)
            applyMidiExpressionToVoice (voice, voice.channel);
    }
}

void SynthEngine::refreshAllExpression() noexcept
{
    for (int i = 0; i < maxVoices; ++i)
        if (voicePool[i].isActive())
            applyMidiExpressionToVoice (voicePool[i], voicePool[i].channel);
}

// Goes by keyHeld rather than the sustained flag: keys still pressed go on sounding after the
// pedal comes up.
void SynthEngine::releaseSustainedNotes (int channel) noexcept
{
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (voice.isActive() && voice.channel == channel && ! voice.keyHeld)
            voice.release();
    }
}

//==============================================================================
void SynthEngine::handlePolyNoteEvent (const EngineEvent& event) noexcept
{
    switch (event.eventType())
    {
        case EngineEventType::noteOn: startPolyNote (event); break;
        case EngineEventType::noteOff: releasePolyNote (event); break;
        case EngineEventType::allNotes: handleAllNotes (event); break;
        default: break;
    }
}

// Returns the newest sounding voice on this key and channel, or null when there is none, and
// resets the older ones. With stamps 5 and 9 the voice stamped 9 is kept. Two passes are needed,
// since the newest is known only after the whole pool has been seen.
Voice* SynthEngine::replaceRepeatedKey (int note, int channel) noexcept
{
    Voice* kept = nullptr;
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (voice.isActive() && voice.note == note && voice.channel == channel
            && (kept == nullptr || voice.noteStamp > kept->noteStamp))
            kept = &voice;
    }

    if (kept != nullptr)
        for (int i = 0; i < maxVoices; ++i)
        {
            auto& voice = voicePool[i];
            if (&voice != kept && voice.isActive() && voice.note == note && voice.channel == channel)
                voice.reset();
        }

    return kept;
}

// Picks the voice for a new note; the caller starts it, whatever it was playing. A repeated key
// reuses its own voice if that option is on. Otherwise an idle voice is preferred while fewer
// voices sound than voiceBudget, then the quietest releasing voice, then the oldest one whose key
// is up.
Voice& SynthEngine::chooseVoiceForNote (int note, int channel) noexcept
{
    if (currentSnapshot.synth.filterPair.repeatedNote)
        if (auto* kept = replaceRepeatedKey (note, channel))
            return *kept;

    // Only the first n slots are candidates. A limit below 1 still yields voice 0, so the caller
    // gets a valid reference.
    const int n = std::min (currentSnapshot.synth.filterPair.voiceLimit, maxVoices);
    if (n < 1)
        return voicePool[0];

    Voice* idle = nullptr;
    Voice* releaseCandidate = nullptr;
    Voice* oldNoteCandidate = nullptr;
    Voice* oldest = nullptr;
    int sounding = 0;

    for (int i = 0; i < n; ++i)
    {
        auto& voice = voicePool[i];
        // Idle voices are included here, but the result is used only when no slot was idle. As n
        // is at least 1, it is never null by then.
        if (oldest == nullptr || voice.noteStamp < oldest->noteStamp)
            oldest = &voice;

        if (! voice.isActive())
        {
            // The budget covers every slot, so the first idle one will do and no stealing has to
            // be weighed.
            if (voiceBudget >= n)
                return voice;
            if (idle == nullptr)
                idle = &voice;
            continue;
        }

        ++sounding;
        const auto& amp = voice.envelopes[0];
        if (amp.stage == Envelope::release && ! amp.gate)
        {
            // The lowest amp level is the least audible to cut off. On a tie the earlier slot
            // stays.
            if (releaseCandidate == nullptr || amp.level < releaseCandidate->envelopes[0].level)
                releaseCandidate = &voice;
        }
        else if (! voice.keyHeld)
        {
            // The key is up but the amp envelope has not reached its release, as with a note held
            // by the pedal.
            if (oldNoteCandidate == nullptr || voice.noteStamp < oldNoteCandidate->noteStamp)
                oldNoteCandidate = &voice;
        }
    }

    if (idle != nullptr)
    {
        // With a limit of 8, a budget of 4 and 4 voices sounding, the idle slots are passed over
        // and a sounding voice is taken instead.
        if (sounding < voiceBudget)
            return *idle;
        if (releaseCandidate != nullptr)
            return *releaseCandidate;
        // If every sounding voice has its key down, the idle slot is used after all, so held keys
        // can push the count past the budget.
        return oldNoteCandidate != nullptr ? *oldNoteCandidate : *idle;
    }

    // No slot is idle, so a voice must be taken: the quietest in release, else the one started
    // longest ago.
    return releaseCandidate != nullptr ? *releaseCandidate : *oldest;
}

void SynthEngine::startPolyNote (const EngineEvent& event) noexcept
{
    auto& voice = chooseVoiceForNote (event.note, event.channel);

    std::array<float, 2> randomPair {};
    const bool pairDrawn = prepareVoiceForStart (voice, event.channel, randomPair);

    // Raised for every start, poly or mono, so a higher noteStamp means a newer note. The voice
    // choice depends on that order.
    ++voiceNoteOnCounter;
    voice.startNote (static_cast<int> (noteSlot (event.note)), std::clamp (finiteOrZero (event.velocity), 0.0f, 1.0f),
                     event.channel, voiceNoteOnCounter, noGlideSource, 0.0f,
                     currentSnapshot.synth.velocity.fixedVelocityEnabled, pairDrawn ? randomPair.data() : nullptr);

    // Both calls read voice.channel, which holds this note's channel only after startNote.
    applyMidiExpressionToVoice (voice, voice.channel);
    applyBendToVoice (voice);
}

/** The steps every voice start shares before the voice's own note start:
    parameters, early expression, the accounted random draws, the per-note
    random pair and the start phases. Returns whether the pair was drawn. */
bool SynthEngine::prepareVoiceForStart (Voice& voice, int eventChannel, std::array<float, 2>& randomPair) noexcept
{
    voice.applyParametersForNoteStart (currentSnapshot);
    // Gives the voice current controller values before its note start, for envelopes that are
    // modulated at that moment. The callers apply expression again afterwards.
    if (currentSnapshot.synth.subNoise.envelopeNoteStartModulation)
        applyMidiExpressionToVoice (voice, eventChannel);

    // Must come before the pair is drawn, since it moves noteRandom forward, and before the voice
    // starts, since it counts an idle voice as one more note.
    skipVoiceInitDraws (voice);

    const bool pairDrawn = currentSnapshot.synth.randomStreams.vectorNoteRandom;
    if (pairDrawn)
    {
        // Two draws per note, then the rest of the stride, so every note-on consumes exactly the stride.
        constexpr double twoToMinus64 = 0x1p-64;
        // Scales a 64-bit draw to 0 up to, but not including, 1. The largest draws round to
        // exactly 1.0 in floating point, so the result is capped at the float just below.
        for (auto& value : randomPair)
            value = std::min (static_cast<float> (static_cast<double> (noteRandom()) * twoToMinus64),
                              std::nextafter (1.0f, 0.0f));
        // A stride of 5 discards 3 more draws. A stride below 2 discards none, and the two draws
        // above still happen.
        noteRandom.discard (static_cast<unsigned long long> (std::max (noteRandomStride - 2, 0)));
    }

    // The phases inherited from the latest voice follow here once the
    // contiguous-phase switches reach the engine.
    drawStartPhases (voice);
    // When false the callers pass null to the voice instead of the zeros in randomPair.
    return pairDrawn;
}

void SynthEngine::drawStartPhases (Voice& voice) noexcept
{
    const auto& streams = currentSnapshot.synth.randomStreams;
    // With no phase stream in use nothing is drawn, and the voice's start phases stay as they are.
    if (!streams.anyPhaseStream())
        return;

    // Drawn from generatorA before the phase table is filled. Keep this order: both steps work on
    // phaseStreams.
    if (streams.noisePhaseStream)
        voice.noteState.noiseStartPosition = noteRandomValue (phaseStreams.generatorA, streams.noisePhaseOffset);
    phaseStreams.fill (voice.startPhaseTable, streams.oscPhaseExtraOffset);
}

// Ends a key press. With the channel's pedal down the voice sounds on until releaseSustainedNotes
// finds it by its cleared keyHeld; the release velocity is stored first so it is already in place
// by then.
void SynthEngine::releaseOrSustain (Voice& voice, float releaseVelocity) noexcept
{
    voice.releaseVelocity = std::clamp (finiteOrZero (releaseVelocity), 0.0f, 1.0f);

    if (channels.sustainOn[channelSlot (voice.channel)])
    {
        voice.keyHeld = false;
        voice.sustained = true;
        voice.expressionInputs[polyPressureInput] = 0.0f;
        return;
    }

    voice.release();
}

void SynthEngine::releasePolyNote (const EngineEvent& event) noexcept
{
    // Goes on after a match, because one key can sound on several voices when repeated notes are
    // not merged.
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (voice.isActive() && voice.note == event.note && voice.channel == event.channel)
            releaseOrSustain (voice, event.velocity);
    }
}

// All Notes Off acts like lifting each held key, so the pedal can still hold the notes. Any other
// controller number resets the matching voices, whatever the pedal does.
void SynthEngine::handleAllNotes (const EngineEvent& event) noexcept
{
    const bool notesOff = event.controller == allNotesOffController;

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (! channelMatches (event.channel, voice.channel))
            continue;

        if (! notesOff)
            voice.reset();
        else if (voice.isActive() && voice.keyHeld)
            releaseOrSustain (voice, 0.0f);
    }
}

//==============================================================================
void SynthEngine::handleMonoNoteEvent (const EngineEvent& event) noexcept
{
    switch (event.eventType())
    {
        case EngineEventType::noteOn: pressMonoNote (event); break;
        case EngineEventType::noteOff:
            releaseMonoNote (static_cast<int> (noteSlot (event.note)), event.channel, event.velocity);
            break;
        case EngineEventType::allNotes: handleMonoAllNotes (event); break;
        default: break;
    }
}

void SynthEngine::pressMonoNote (const EngineEvent& event) noexcept
{
    const int note = static_cast<int> (noteSlot (event.note));
    const bool fixedVelocity = currentSnapshot.synth.velocity.fixedVelocityEnabled;

    // Gives each press a rising number, stored with its entry in the stack.
    ++monoPressCounter;
    monoNoteStack.press (note, event.velocity, event.channel, fixedVelocity, monoPressCounter);

    // The voice's state decides, not the stack: a voice held only by the pedal still sounds.
    const auto& voice = voicePool[0];
    const auto& amp = voice.envelopes[0];
    // An idle or releasing voice gets a full note start; one that is still sounding changes note
    // under the retrigger rules.
    const bool detached = ! voice.isActive() || (amp.stage == Envelope::release && ! amp.gate);

    if (detached)
        startMonoNote (note, event.velocity, event.channel, fixedVelocity);
    else
        changeMonoNote (note, event.velocity, event.channel, fixedVelocity);
}

void SynthEngine::releaseMonoNote (int note, int channel, float releaseVelocity) noexcept
{
    // Must come before the search for the latest held key, or the key just released could be found
    // again.
    monoNoteStack.releaseNote (note);

    auto& voice = voicePool[0];
    // A key that is not sounding only leaves the stack. Holding 60 and then 64, letting go of 60
    // changes nothing audible, while letting go of 64 returns to 60.
    if (voice.note != note || voice.channel != channel)
        return;

    voice.releaseVelocity = std::clamp (finiteOrZero (releaseVelocity), 0.0f, 1.0f);

    // Last-note priority: fall back to the most recently pressed key still down.
    if (const int latest = latestHeldMonoNote(); latest >= 0)
    {
        // The stack's entries are indexed by note number, so latest is both the index and the note
        // to play.
        const auto& entry = monoNoteStack.entries[static_cast<size_t> (latest)];
        changeMonoNote (latest, entry.velocity, entry.channel, entry.fixedVelocity);
        return;
    }

    // Reached only when no key is left down; a held key takes precedence over the pedal.
    if (channels.sustainOn[channelSlot (channel)])
    {
        voice.keyHeld = false;
        voice.sustained = true;
        voice.expressionInputs[polyPressureInput] = 0.0f;
        return;
    }

    voice.release();
}

void SynthEngine::handleMonoAllNotes (const EngineEvent& event) noexcept
{
    auto& voice = voicePool[0];

    if (event.controller != allNotesOffController)
    {
        clearMonoNoteStack();
        if (channelMatches (event.channel, voice.channel))
            voice.reset();
        return;
    }

    // Cleared before the release below, so the voice cannot fall back to a key of a channel being
    // switched off. A key held on another channel can still take over.
    for (auto& entry : monoNoteStack.entries)
        if (channelMatches (event.channel, entry.channel))
            entry.held = false;

    if (voice.isActive() && voice.keyHeld && channelMatches (event.channel, voice.channel))
        releaseMonoNote (voice.note, voice.channel, 0.0f);
}

void SynthEngine::startMonoNote (int note, float velocity, int channel, bool fixedVelocity) noexcept
{
    auto& voice = voicePool[0];

    double glideSource = noGlideSource;
    // Read before the voice is prepared and restarted. A voice still ringing glides from its
    // current pitch, an idle one from the last note: after note 60 the source is 60.0. With no
    // last note there is no glide.
    if (currentSnapshot.synth.noteHandling.glideOnDetached && lastMonoNote >= 0)
        glideSource = voice.isActive() ? voice.glidePitch[0] : static_cast<double> (lastMonoNote);

    std::array<float, 2> randomPair {};
    const bool pairDrawn = prepareVoiceForStart (voice, channel, randomPair);

    ++voiceNoteOnCounter;
    voice.startNote (note, velocity, channel, voiceNoteOnCounter, glideSource, glideSeconds, fixedVelocity,
                     pairDrawn ? randomPair.data() : nullptr);

    finishMonoNote (voice, note);
}

void SynthEngine::changeMonoNote (int note, float velocity, int channel, bool fixedVelocity) noexcept
{
    auto& voice = voicePool[0];
    const auto& handling = currentSnapshot.synth.noteHandling;

    bool retriggerEnvelopes = false;
    bool fullRetrigger = false;
    // In mono mode the legato setting retriggers nothing, the envelope setting only the envelopes,
    // and any other setting asks for a full retrigger too. Outside mono mode both flags stay
    // false.
    if (handling.voiceMode == voiceModeMono)
    {
        retriggerEnvelopes = handling.retriggerMode != retriggerModeLegato;
        fullRetrigger = handling.retriggerMode != retriggerModeLegato && handling.retriggerMode != retriggerModeEnvelope;
    }

    std::array<float, 2> randomPair {};
    // A note change goes through the same preparation as a fresh start, so it takes its random
    // draws in the same way.
    const bool pairDrawn = prepareVoiceForStart (voice, channel, randomPair);

    ++voiceNoteOnCounter;
    voice.startLegatoNote (note, velocity, channel, voiceNoteOnCounter, glideSeconds, retriggerEnvelopes, fullRetrigger,
                           fixedVelocity, pairDrawn ? randomPair.data() : nullptr);

    finishMonoNote (voice, note);
}

// Shared end of both mono starts. It must follow the voice's start, which sets the channel read
// here; the note is remembered as a possible glide source.
void SynthEngine::finishMonoNote (Voice& voice, int note) noexcept
{
    lastMonoNote = note;
    applyMidiExpressionToVoice (voice, voice.channel);
    applyBendToVoice (voice);
}

int SynthEngine::latestHeldMonoNote() const noexcept
{
    return monoNoteStack.latestHeldNote();
}

void SynthEngine::clearMonoNoteStack() noexcept
{
    // Forgetting the last note means the next detached note starts without a glide.
    lastMonoNote = -1;
    monoNoteStack.clear();
}

//==============================================================================
bool SynthEngine::referenceTrackingOn() const noexcept
{
    // All three must hold: a release time above 0, poly mode and at least one reference sequence.
    // Otherwise draws are counted from the voices themselves.
    return currentSnapshot.synth.randomStreams.referenceRandomReleaseSeconds > 0.0f &&
           currentSnapshot.synth.noteHandling.voiceMode == voiceModePoly &&
           currentSnapshot.synth.randomStreams.anyReferenceSequence();
}

// Moves the three generators on by the same number of draws without using the values.
void SynthEngine::skipDraws (uint64_t draws) noexcept
{
    noteRandom.discard (draws);
    phaseStreams.generatorA.discard (draws);
    phaseStreams.generatorB.discard (draws);
}

void SynthEngine::updateNoteTracker (const EngineEvent& event) noexcept
{
    // The held-key table is kept for every note event; the released-note
    // memory and the draw skips only run while a reference sequence needs them.
    // Other events (a dense controller stream's) leave it as it is.
    const auto type = event.eventType();
    if (type != EngineEventType::noteOn && type != EngineEventType::noteOff && type != EngineEventType::allNotes)
        return;

    const size_t ch = channelSlot (event.channel);
    const size_t note = noteSlot (event.note);
    const int lanes = limitLaneCount (currentSnapshot);
    const bool reference = referenceTrackingOn();
    const bool accounting = lanes > 0 || reference;

    switch (type)
    {
        case EngineEventType::noteOn:
            heldKeys[ch][note] = 1;
            if (reference)
            {
                // Expired notes go first, so that they are not in the list when the new one is
                // recorded against the voice limit.
                releasedNotes.forgetExpired (sampleClock);
                releasedNotes.recordNote (event.note, event.channel, currentSnapshot.synth.filterPair.voiceLimit);
            }
            break;

        case EngineEventType::allNotes:
            for (int c = 1; c <= midiChannels; ++c)
                if (channelMatches (event.channel, c))
                    heldKeys[channelSlot (c)].fill (0);

            if (reference)
                releasedNotes.forgetChannel (event.channel);
            break;

        case EngineEventType::noteOff:
        {
            // A note-off for a key not marked as held, such as a second one in a row, skips no
            // draws.
            if (heldKeys[ch][note] == 0)
                break;
            heldKeys[ch][note] = 0;
            if (! accounting)
                break;

            int released = 0;
            if (reference)
            {
                releasedNotes.forgetExpired (sampleClock);
                released = releasedNotes.releaseNote (event.note, event.channel, sampleClock);
            }
            else
            {
                for (int i = 0; i < maxVoices; ++i)
                {
                    // Counted while the voices are still as they were before this note-off; the
                    // note handler runs afterwards.
                    const auto& voice = voicePool[i];
                    if (voice.isActive() && voice.note == event.note && voice.channel == event.channel)
                        ++released;
                }
            }

            // Each released note costs one draw per lane: 2 lanes and 3 released notes skip 6.
            // With 0 lanes nothing is skipped.
            skipDraws (static_cast<uint64_t> (std::max (0, lanes * released)));
            break;
        }

        default:
            break;
    }
}

// Skips the draws for voices being used for the first time, going by the highest note count so
// far.
void SynthEngine::skipVoiceInitDraws (const Voice& voice) noexcept
{
    const int draws = std::clamp (currentSnapshot.synth.randomStreams.voiceInitRandomDraws, 0, maxRandomDraws);
    if (draws == 0 || !currentSnapshot.synth.randomStreams.anyReferenceSequence())
        return;

    int count = 0;
    if (referenceTrackingOn())
    {
        releasedNotes.forgetExpired (sampleClock);
        count = releasedNotes.countActive();
    }
    else
    {
        // The chosen voice has not started yet, so an idle one adds 1 here. One that is being
        // taken over is active and is counted in the loop.
        count = voice.isActive() ? 0 : 1;
        const int n = std::clamp (currentSnapshot.synth.filterPair.voiceLimit, 0, maxVoices);
        for (int i = 0; i < n; ++i)
            count += voicePool[i].isActive() ? 1 : 0;
    }

    if (count > trackedNoteCount)
    {
        // The first note is free: going from 0 to 1 skips (1 - 1) * draws = 0. Going from 1 to 3
        // with 2 draws skips 4. The tracked count only rises here, so replaying a lower count
        // skips nothing.
        skipDraws (static_cast<uint64_t> (std::max (0, (count - std::max (trackedNoteCount, 1)) * draws)));
        trackedNoteCount = count;
    }
}

} // namespace velmor
