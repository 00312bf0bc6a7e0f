#include "processor/VelmoraAudioProcessor.h"

#include "fx/rack/FxRack.h"
#include "fx/rack/FxTypeDefaults.h"
#include "presets/VelmoraPresetManager.h"
#include "processor/HardwareXyControllerFilter.h"
#include "processor/HardwareXyMessage.h"
#include "processor/MidiMappingState.h"
#include "processor/MidiMessageBytes.h"
#include "processor/ParameterValuePositions.h"
#include "processor/SupersededEvents.h"
#include "processor/VelmoraKeyboardLatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

// The audio-thread work of one block: transport, MIDI to engine events, the
// parameter snapshot and its apply decision, the engine render and the output.
// Nothing here allocates or locks; parameters are read through the value cache.

namespace
{

constexpr double minimumTempoBpm = 20.0;
constexpr double maximumTempoBpm = 400.0;
constexpr double fallbackTempoBpm = 120.0;
constexpr float silenceFloorDb = -100.0f;
constexpr float minimumTailGainDivisor = 1.0e-12f;
/** Room one MIDI message may take in the event list: a controller on an MPE
    master channel is replicated to 15 members and may move all eight macros. */
constexpr int eventsPerMessageRoom = 64;
constexpr int midiControllerCount = 128; ///< controller numbers 0..127
constexpr int midiChannelCount = 16;
constexpr int statusMask = 0xf0;  ///< a MIDI status byte's kind
constexpr int channelMask = 0x0f; ///< a channel message's channel less one
constexpr int controllerStatus = 0xb0;
constexpr int allSoundOffController = 120;
constexpr int allNotesOffController = 123;

void dropSupersededEvents (velmor::EngineEventList& list) noexcept
{
    list.count = velmor::dropSupersededEvents (list.data(), list.count);
}

/** The controllers that some FX slot takes as its hold controller
    (`fxSlot{N}HoldCc` = controller + 1), read once a block. */
struct FxHoldControllers
{
    std::array<uint64_t, 2> bits{};

    bool holds (int controller) const noexcept
    {
        return controller >= 0 && controller < midiControllerCount &&
               ((bits[(size_t) controller >> 6] >> (controller & 63)) & 1u) != 0;
    }
};

FxHoldControllers gatherFxHoldControllers (const velmor::ParameterValueCache& values) noexcept
{
    FxHoldControllers held;
    for (const auto& slot : values.fxSlots)
    {
        const int controller = juce::roundToInt (velmor::readValue (slot.holdCc)) - 1;
        if (controller >= 0 && controller < midiControllerCount)
            held.bits[(size_t) controller >> 6] |= uint64_t{ 1 } << (controller & 63);
    }
    return held;
}

/** The controller messages that make their one event alone and need no
    hold work, the bulk of a dense stream: those SingleEventControllers takes
    on a channel the input takes, less every slot's hold controller. */
struct PlainControllers
{
    std::array<uint64_t, 2> numbers{}; ///< bit n: controller n
    uint32_t channels = 0;             ///< bit c - 1: channel c

    /** For a channel 1..16 and a number 0..255 (a controller's data byte). */
    bool takes (int channel, int number) const noexcept
    {
        return number < midiControllerCount && ((channels >> (channel - 1)) & 1u) != 0 &&
               ((numbers[(size_t) number >> 6] >> (number & 63)) & 1u) != 0;
    }
};

PlainControllers plainControllers (const velmor::midievents::SingleEventControllers& single,
                                   const FxHoldControllers& holds,
                                   uint32_t acceptedChannels) noexcept
{
    PlainControllers plain;
    plain.channels = single.channels & acceptedChannels;
    for (size_t word = 0; word < plain.numbers.size(); ++word)
        plain.numbers[word] = single.controllers[word] & ~holds.bits[word];
    return plain;
}

/** False when assignLearnedController would surely do nothing with the
    controller: no parameter learn waits and the controller binds nothing.
    Read as that function reads them, so a dense stream of unbound
    controllers spares the call. */
bool mayTakeLearnedController (const ParameterIndexMap& map, int controller) noexcept
{
    if (map.learnTarget.load (std::memory_order_relaxed) != velmor::MidiLearnState::none)
        return true;
    return controller >= 0 && controller < (int) map.controllerMappings.size() &&
           (map.controllerMappings[(size_t) controller].load() >> velmor::midimapping::kValueBits) != 0;
}

/** A controller (three bytes readable) that the keyboard display does not
    show and the pre-scan does not note: any but the pedal and the all-offs,
    the bulk of a dense stream. */
bool isUnshownController (const uint8_t* bytes) noexcept
{
    constexpr int sustainPedal = 64;
    const int number = bytes[1];
    return (bytes[0] & statusMask) == controllerStatus && number != sustainPedal && number != allSoundOffController &&
           number != allNotesOffController;
}

float gainFromDb (float decibels) noexcept
{
    return decibels > silenceFloorDb ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

} // namespace

//==============================================================================
std::unique_ptr<const velmor::EngineParameterSnapshot> VelmoraAudioProcessor::makeDefaultSnapshot()
{
    // Every FX slot starts each type it may switch to from that type's catalogue defaults.
    auto snapshot = std::make_unique<velmor::EngineParameterSnapshot>();
    for (auto& slot : snapshot->fxRack.slots)
        velmor::applyFxTypeDefaultTable (slot);
    return snapshot;
}

void VelmoraAudioProcessor::resolveParameterValueCache()
{
    valueCache = std::make_unique<velmor::ParameterValueCache>();
    blockState = std::make_unique<BlockRenderState>();
    defaultSnapshot = makeDefaultSnapshot();
    blockSnapshot = std::make_unique<velmor::EngineParameterSnapshot>();

    // Every id the audio thread reads must be in the layout; a missing one is a
    // fault of the layout and must not reach a block as a null pointer.
    parameterIndexMap.bindRawValues (parameters);
    if (velmor::resolveByLayoutPosition (*valueCache, parameterIndexMap) != 0)
        throw std::logic_error (
            ("parameters missing from the layout: " + valueCache->missingIds.joinIntoString (", ")).toStdString());

    blockState->fillTracker.watch (*this, parameterIndexMap.parameters, parameterIndexMap.rawValues, *valueCache);
}

double VelmoraAudioProcessor::readHostTransport()
{
    const auto& g = valueCache->global;
    double tempo = velmor::readValue (g.performanceTempoBpm);
    bool running = false;
    bool positionKnown = false;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            running = position->getIsPlaying() || position->getIsRecording();

            if (const auto bpm = position->getBpm())
                tempo = *bpm;

            if (const auto ppq = position->getPpqPosition())
            {
                engine.syncToHostTransport (tempo, *ppq, position->getIsPlaying());
                positionKnown = true;
                blockState->hostPositionBeats = *ppq;
            }
        }
    }

    tempoBpm.store (std::isfinite (tempo) ? juce::jlimit (minimumTempoBpm, maximumTempoBpm, tempo) : fallbackTempoBpm);
    hostRunning.store (running);
    transportPlaying.store (running);
    blockState->hostPositionKnown = positionKnown;
    blockState->hostRunning = running;

    if (!positionKnown)
    {
        engine.beginHostTransportBlock();
        engine.setFreeTempo (tempo);
    }

    return tempo;
}

void VelmoraAudioProcessor::convertBlockMidi (const juce::MidiBuffer& midi, int numSamples)
{
    const auto& g = valueCache->global;
    auto& state = *blockState;
    const auto context = velmor::MidiInputContext::fromParameters (velmor::readValue (g.midiInputMode),
                                                                   velmor::readValue (g.midiInputChannel),
                                                                   velmor::readValue (g.mpeMemberChannels));

    for (int macro = 0; macro < velmor::MidiConversionState::macroCount; ++macro)
        state.midi.macroControllers[(size_t) macro] =
            juce::roundToInt (velmor::readValue (valueCache->macroControllers[(size_t) macro]));

    const int lastOffset = std::max (numSamples - 1, 0);
    const auto holdControllers = gatherFxHoldControllers (*valueCache);

    // The input filter's verdict per channel, bit c - 1 for channel c: asked
    // once a block instead of once a message.
    uint32_t acceptedChannels = 0;
    for (int channel = 1; channel <= midiChannelCount; ++channel)
        if (context.accepts (channel))
            acceptedChannels |= 1u << (channel - 1);

    const auto singleEvent = velmor::midievents::singleEventControllers (context, state.midi);
    const auto plain = plainControllers (singleEvent, holdControllers, acceptedChannels);
    velmor::hardwarexy::ControllerFilter quietForXy (hardwareXy);

    const auto convertMidiBytes = [this, &context, &state] (const uint8_t* bytes, int numBytes, int offset)
    {
        velmor::convertMidiBytes (bytes,
                                  numBytes,
                                  offset,
                                  context,
                                  state.midi,
                                  state.events,
                                  [this] (velmor::EngineEvent& event) { return keyboardLatch->filterEvent (event); });
    };

    const auto matchHardwareXy = [this] (int kind, int channel, int number, int value)
    {
        const auto move = velmor::hardwarexy::match (hardwareXy, hardwareXyTables, kind, channel, number, value);
        if (move.learned || move.axisMask != 0)
            writeHardwareXyMove (move, editGeneration.load (std::memory_order_acquire));
    };

    // The count the last thinning left: a list that could not be thinned is
    // thinned again only once it has grown by half the room again.
    int thinnedCount = -eventsPerMessageRoom;

    // The walk keeps its place in locals (see forEachMidiMessage).
    velmor::forEachMidiMessage (
        midi,
        [&] (const uint8_t* bytes, int numBytes, int samplePosition)
        {
            // A dense controller stream keeps only its newest values, so the
            // notes after it still find room.
            if (state.events.count > velmor::EngineEventList::capacity - eventsPerMessageRoom &&
                state.events.count >= thinnedCount + eventsPerMessageRoom / 2)
            {
                dropSupersededEvents (state.events);
                thinnedCount = state.events.count;
            }

            const int offset = juce::jlimit (0, lastOffset, (int) samplePosition);
            const bool xyHears =
                hardwareXy.enabled.load() || hardwareXy.learnRequest.load() != 0 || hardwareXy.calibrating.load();

            // A whole controller, the bulk of a dense stream, is read once for
            // everything it does. A channel message's low four bits are its
            // channel less one; a controller's number and value are its second
            // and third bytes.
            if (numBytes >= 3 && (bytes[0] & statusMask) == controllerStatus)
            {
                const int channel = (bytes[0] & channelMask) + 1;
                const int number = bytes[1];
                const int value = bytes[2];
                if (xyHears && !quietForXy.tookQuietly (hardwareXy, hardwareXyTables, channel, number, value))
                    matchHardwareXy (velmor::hardwarexy::kMessageController, channel, number, value);

                // A plain controller takes the steps below that apply to it, in their order.
                if (plain.takes (channel, number))
                {
                    if (mayTakeLearnedController (parameterIndexMap, number) && assignLearnedController (number, value))
                        requestMessageThreadWork();
                    velmor::midievents::appendSingleControllerEvent (number, value, channel, offset, state.events);
                    if (midiLearn.modulationCcLearn.load (std::memory_order_relaxed) ||
                        midiLearn.macroTarget.load (std::memory_order_relaxed) != velmor::MidiLearnState::none)
                        completeControllerLearns (number, value, channel, offset);
                    return;
                }

                // Learns, holds and events take only what the input filter lets through.
                if (((acceptedChannels >> (channel - 1)) & 1u) == 0)
                    return;

                // Only a slot's own hold controller needs the per-slot hold work.
                if (holdControllers.holds (number))
                    handleLearnAndSlotHolds (number, value);
                else if (mayTakeLearnedController (parameterIndexMap, number) &&
                         assignLearnedController (number, value))
                    requestMessageThreadWork();

                // Most controllers make their own event alone; the others but the
                // all-offs make no note event and go straight to the controller
                // conversion. The all-offs take the whole conversion.
                if (singleEvent.takes (channel, number))
                    velmor::midievents::appendSingleControllerEvent (number, value, channel, offset, state.events);
                else if (number != allSoundOffController && number != allNotesOffController)
                    velmor::midievents::convertNonNote (bytes, offset, channel, context, state.midi, state.events);
                else
                    convertMidiBytes (bytes, numBytes, offset);

                // Most controllers find neither learn waiting.
                if (midiLearn.modulationCcLearn.load (std::memory_order_relaxed) ||
                    midiLearn.macroTarget.load (std::memory_order_relaxed) != velmor::MidiLearnState::none)
                    completeControllerLearns (number, value, channel, offset);
                return;
            }

            velmor::hardwarexy::MessageReading reading;
            if (xyHears && velmor::hardwarexy::readMessage (bytes, numBytes, reading))
                matchHardwareXy (reading.kind, reading.channel, reading.controller, reading.value);
            convertMidiBytes (bytes, numBytes, offset);
        });

    sustainMaskWord.store (state.midi.sustainMask, std::memory_order_relaxed);
    publishMidiDrivenMacros();
}

VelmoraAudioProcessor::PreviewDecision VelmoraAudioProcessor::readPreviewDecision (bool uiAllowed,
                                                                                   bool allOffSeen) noexcept
{
    // An all-off while an audition waits holds it back for this block without consuming it.
    int state = previewState.load();
    const bool consumed = state == previewStartAudition && !(allOffSeen && uiAllowed) &&
                          previewState.compare_exchange_strong (state, previewIdle);
    if (state == previewStartAudition && !consumed)
        state = previewSilent;

    PreviewDecision decision;
    const bool fadeState = state == previewFadeRequested || state == previewSilent;
    if (uiAllowed && (fadeState || consumed) && canPlayUiNotes (true))
    {
        decision.fading = fadeState;
        decision.auditionStart = consumed;
    }
    return decision;
}

void VelmoraAudioProcessor::playEditorNotesAndChords (int numSamples, bool uiAllowed, bool auditionStart) noexcept
{
    auto& state = *blockState;
    state.chordEvents.clear();
    uiNotes.play (
        numSamples,
        uiAllowed,
        [this, auditionStart] { return auditionStart || canPlayUiNotes (true); },
        state.chordEvents);
}

void VelmoraAudioProcessor::mergeChordEvents() noexcept
{
    auto& queue = blockState->events;
    const auto& chords = blockState->chordEvents;
    if (chords.count == 0)
        return;

    if (queue.count > velmor::EngineEventList::capacity - chords.count)
        dropSupersededEvents (queue);

    // The chord list keeps its places: MIDI events beyond what is left are dropped.
    const int kept = std::min (queue.count, velmor::EngineEventList::capacity - chords.count);
    int from = kept - 1;
    int chord = chords.count - 1;
    queue.count = kept + chords.count;

    // Both lists are in time order; at equal offsets the chord events go first.
    for (int to = queue.count - 1; to >= 0 && chord >= 0; --to)
    {
        const auto& next = chords.events[(size_t) chord];
        if (from >= 0 && queue.events[(size_t) from].sampleOffset >= next.sampleOffset)
            queue.events[(size_t) to] = queue.events[(size_t) from--];
        else
            queue.events[(size_t) to] = chords.events[(size_t) chord--];
    }
}

void VelmoraAudioProcessor::playNoteClip (int numSamples, double tempoBpm) noexcept
{
    auto& state = *blockState;
    const auto& g = valueCache->global;
    const bool switchedOn = velmor::readValue (g.noteClipEnabled) >= 0.5f;
    if (!state.hostRunning || !switchedOn)
        noteClipSuspended.store (false, std::memory_order_relaxed);

    const auto* clip = noteClips.beginBlock();
    velmor::NoteClipTransport transport;
    transport.enabled = switchedOn && !noteClipSuspended.load (std::memory_order_relaxed);
    transport.running = state.hostRunning && state.hostPositionKnown;
    transport.positionBeats = state.hostPositionBeats;
    transport.beatsPerSample = tempoBpm / (std::max (state.sampleRate, 1.0) * 60.0);
    transport.numSamples = numSamples;

    const bool clipPlays =
        transport.enabled && transport.running && clip != nullptr && clip->count > 0 && clip->lengthBeats > 0.0;
    if (clipPlays && velmor::readValue (g.noteClipInput) >= 0.5f)
    {
        // Incoming notes give way to the clip; every other event keeps its place.
        int kept = 0;
        for (int i = 0; i < state.events.count; ++i)
        {
            const auto type = state.events.events[(size_t) i].eventType();
            if (type != velmor::EngineEventType::noteOn && type != velmor::EngineEventType::noteOff)
                state.events.events[(size_t) kept++] = state.events.events[(size_t) i];
        }
        state.events.count = kept;
    }

    const int countBefore = state.events.count;
    velmor::NoteClipQueue queue{ state.events };
    state.noteClip.play (clip, transport, queue);

    if (queue.overflow)
    {
        // Whatever did not fit must not hang: the last queued event becomes an all-notes-off.
        auto& last = state.events.events[(size_t) (std::max (state.events.count, 1) - 1)];
        last = velmor::EngineEvent{};
        last.type = (int32_t) velmor::EngineEventType::allNotes;
        last.channel = 0;
        last.controller = allSoundOffController;
        last.sampleOffset = std::max (numSamples - 1, 0);
        state.events.count = std::max (state.events.count, 1);
        state.noteClip.reset();
    }

    if (clipPlays || state.events.count != countBefore)
    {
        // At equal offsets every other event goes before a note-on.
        const auto before = [] (const velmor::EngineEvent& a, const velmor::EngineEvent& b)
        {
            if (a.sampleOffset != b.sampleOffset)
                return a.sampleOffset < b.sampleOffset;
            const bool aOn = a.eventType() == velmor::EngineEventType::noteOn;
            const bool bOn = b.eventType() == velmor::EngineEventType::noteOn;
            return !aOn && bOn;
        };
        std::sort (state.events.events.begin(), state.events.events.begin() + state.events.count, before);
    }
}

void VelmoraAudioProcessor::applyOutputGuards (juce::AudioBuffer<float>& buffer,
                                               int numSamples,
                                               int64_t startTicks) noexcept
{
    foldToMono (buffer, numSamples);

    const int rightChannel = buffer.getNumChannels() > 1 ? 1 : 0;
    stereoAnalysis.process (
        buffer.getReadPointer (0), rightChannel == 1 ? buffer.getReadPointer (1) : nullptr, numSamples);

    if (meteringEnabled.load (std::memory_order_relaxed) && numSamples > 0)
        updatePeakMeters (channelPeak (buffer, 0, numSamples), channelPeak (buffer, rightChannel, numSamples));

    publishVectorDisplay();
    measureLoad (numSamples, startTicks);
}

void VelmoraAudioProcessor::applyOutputTrim (juce::AudioBuffer<float>& buffer, int numSamples, bool jump) noexcept
{
    const float target = blockState->appliedTrim;

    if (jump)
        patchTrimRamp.setCurrentAndTargetValue (target);
    else
        patchTrimRamp.setTargetValue (target);

    if (patchTrimRamp.current == 1.0f && patchTrimRamp.target == 1.0f)
        return;

    const int channels = std::min (buffer.getNumChannels(), 2);
    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = patchTrimRamp.getNextValue();
        for (int channel = 0; channel < channels; ++channel)
            buffer.getWritePointer (channel)[i] *= gain;
    }
}

void VelmoraAudioProcessor::renderInChunks (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    auto& events = blockState->events;
    const int numChannels = buffer.getNumChannels();
    const int chunkLimit = engine.getMaxBlockSize();

    // Unprepared: nothing can render, the block stays silent.
    if (numChannels <= 0 || chunkLimit <= 0)
    {
        buffer.clear();
        return;
    }

    // A host block longer than prepared renders in prepared-size chunks; each
    // chunk takes the events that fall inside it, with offsets made chunk-relative.
    int firstEvent = 0;
    for (int start = 0; start < numSamples; start += chunkLimit)
    {
        const int length = std::min (chunkLimit, numSamples - start);
        int endEvent = firstEvent;
        for (; endEvent < events.count && events.events[(size_t) endEvent].sampleOffset < start + length; ++endEvent)
        {
            auto& offset = events.events[(size_t) endEvent].sampleOffset;
            offset = std::max (offset - start, 0);
        }

        float* left = buffer.getWritePointer (0, start);
        float* right = numChannels > 1 ? buffer.getWritePointer (1, start) : nullptr;
        engine.renderBlock (left, right, length, events.data() + firstEvent, endEvent - firstEvent);
        firstEvent = endEvent;
    }
}

void VelmoraAudioProcessor::updateControlInterval (bool forceFullInterval) noexcept
{
    const auto& g = valueCache->global;
    const int quality = velmor::effectiveQualityMode (
        velmor::readValue (g.qualityMode), isNonRealtime(), renderQualityOverride.load(), engineQualityOverride.load());
    const bool uiCommandPending = uiNotes.isCommandPending();
    const bool adaptive = quality == 0 && !isNonRealtime() && polyphonyOverride.load() <= 0 && !uiCommandPending;

    // With no active voice the engine goes back to its full control interval.
    if (forceFullInterval || !adaptive)
        engine.adaptControlInterval (0.0, 0);
    else
        engine.adaptControlInterval (blockState->lastLoadRatio, engine.countActiveVoices());
}

//==============================================================================
void VelmoraAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto startTicks = juce::Time::getHighResolutionTicks();
    auto& state = *blockState;
    const auto& g = valueCache->global;
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // 2. Preset load counter and the source banks.
    const uint32_t loadCounter = presetManager->getLoadCounter();
    std::array<velmor::WavetableBankPtr, 4> banks;
    for (size_t source = 0; source < banks.size(); ++source)
        banks[source] = sourceBanks[source].load (std::memory_order_acquire);
    const bool presetIdle = velmor::presetLoadIdle (loadCounter, presetManager->getLoadCounter());

    // 3. The block's incoming notes go to the on-screen keyboard's display
    //    (applied on the message thread) and the keyboard's presses and
    //    releases join the block at sample 0, in the order they were made.
    //    Both pass through lock-free queues: the keyboard state is not touched here.
    //    The same walk pre-scans the block's MIDI (step 6); a block the
    //    keyboard's presses joined is pre-scanned again, whole.
    auto& keyboardQueue = keyboardLatch->getOnScreenQueue();
    velmor::MidiPreScan scan;
    bool queuedForDisplay = false;
    velmor::forEachMidiMessage (midi,
                                [&keyboardQueue, &scan, &queuedForDisplay] (const uint8_t* bytes, int numBytes, int)
                                {
                                    if (numBytes >= 3 && isUnshownController (bytes))
                                        return;
                                    if (keyboardQueue.queueForDisplay (bytes, numBytes))
                                        queuedForDisplay = true;
                                    velmor::addToPreScan (scan, bytes, numBytes);
                                });
    if (queuedForDisplay)
        requestMessageThreadWork();
    const int bytesBeforeKeys = midi.data.size();
    keyboardQueue.drainInto (midi);
    if (midi.data.size() != bytesBeforeKeys)
        scan = velmor::preScanMidi (midi);

    // 4. Transport and tempo.
    const double tempo = readHostTransport();

    // 5..8. Event list, pre-scan, whether editor notes may play and the preview state.
    state.events.clear();
    const bool uiAllowed = !scan.playIntent && !hostRunning.load() && !isNonRealtime() && state.midi.sustainMask == 0;
    const auto preview = readPreviewDecision (uiAllowed, scan.allOffSeen);

    // 9. Chords and editor notes, held back while a preview fades out.
    state.chordEvents.clear();
    if (!preview.fading)
        playEditorNotesAndChords (numSamples, uiAllowed, preview.auditionStart);

    // 10. Preset change; latched notes are re-struck with a new sound.
    bool presetChangeBlock = false;
    bool restrike = false;
    if (presetIdle && snapshotResyncRequested.exchange (false))
    {
        lastSourceBankChangeCount = engine.getSourceBankChangeCount();
        presetChangeBlock = true;
        restrike = true;
    }
    else if (engine.getSourceBankChangeCount() != lastSourceBankChangeCount)
    {
        lastSourceBankChangeCount = engine.getSourceBankChangeCount();
        restrike = true;
    }
    keyboardLatch->releaseIntoQueue (state.events, restrike);

    // 11. Macro values not driven by MIDI follow their parameters.
    state.midi.macroDrivenMask = readMidiDrivenMacroMask();
    for (int macro = 0; macro < velmor::MidiConversionState::macroCount; ++macro)
        if ((state.midi.macroDrivenMask & (1u << macro)) == 0)
            state.midi.macroLiveValues[(size_t) macro] =
                juce::jlimit (0.0f, 1.0f, velmor::readValue (valueCache->macros[(size_t) macro]) / 100.0f);

    // 12..14. MIDI to engine events, then the chord player's events.
    convertBlockMidi (midi, numSamples);
    mergeChordEvents();

    // 15..16. The note clip.
    playNoteClip (numSamples, tempo);

    // The engine takes one event per moved controller between notes.
    dropSupersededEvents (state.events);

    // 17. The snapshot; a state replacement that overlaps the fill discards it.
    const uint64_t replacementBefore = stateReplacement.readGeneration();
    const uint64_t rackFillsBefore = state.rackContentKey;
    fillEngineSnapshot (*blockSnapshot, tempo, isNonRealtime());
    const bool rackFilled = state.rackContentKey != rackFillsBefore;

    // 18. Gains.
    const float trim = gainFromDb (velmor::readValue (g.patchTrimDb));
    const float master = gainFromDb (velmor::readValue (g.masterGain));

    // 19. Apply decision: only when no preset load or state replacement overlapped the block.
    bool applied = false;
    if (presetIdle && presetManager->getLoadCounter() == loadCounter &&
        stateReplacement.isStableSince (replacementBefore))
    {
        engine.setSourceBanks (banks);
        state.appliedBanks = banks;

        if (presetChangeBlock && !preview.auditionStart && !preview.fading)
        {
            const float tailGain =
                state.appliedTrim * state.appliedMaster / std::max (master * trim, minimumTailGainDivisor);
            engine.handOverFxRack (preserveFxTails.load(), tailGain);
        }

        // The content keys let the engine skip the copies of an unchanged
        // part, the slots filled since the last apply those of the rack's
        // unchanged slots, and the synth parts filled since then those of
        // the synth block's unchanged parts.
        const bool tracking = blockChangeTracking.load (std::memory_order_relaxed);
        engine.applyParameterSnapshot (*blockSnapshot,
                                       tracking ? state.synthContentKey : 0,
                                       tracking ? state.rackContentKey : 0,
                                       state.rackSlotsSinceApply,
                                       state.synthPartsSinceApply);
        state.rackSlotsSinceApply = 0;
        state.synthPartsSinceApply = 0;

        if (presetChangeBlock)
            engine.clearPendingSnapshot();

        state.appliedTrim = trim;
        state.appliedMaster = master;
        applied = true;

        // 20. An audition starts from a clean engine on the sound just applied.
        if (preview.auditionStart)
            engine.softReset (uiNotes.getReportedSpan() > 0);
    }
    else if (presetChangeBlock)
    {
        snapshotResyncRequested.store (true);
    }

    // 21. Requests.
    const uint32_t requests = renderRequests.exchange (0);
    const bool fullReset = (requests & fullResetRequest) != 0;
    if (fullReset)
    {
        engine.reset();
        uiNotes.cancel();
        uiNotes.reset();
        state.midi.sustainMask = 0;
        sustainMaskWord.store (0);
        state.events.clear();
        patchTrimRamp.setCurrentAndTargetValue (trim);
        previewLimiter.reset();
        previewActive = false;
    }
    else if ((requests & fxTailResetRequest) != 0)
    {
        engine.resetFxTails();
    }

    // 22. Latency reported by the FX rack.
    const int fxLatency = engine.getFxLatencySamples();
    if (fxLatency != state.lastFxLatency)
    {
        state.lastFxLatency = fxLatency;
        pendingLatency.store (fxLatency);
        requestMessageThreadWork();
    }

    // A new rack configuration may have let go of replaced slot impulses,
    // which the message thread then frees.
    if (applied && (rackFilled || presetChangeBlock) && impulseState.retiredCount.load (std::memory_order_relaxed) > 0)
        requestMessageThreadWork();

    // A slot's effect type changed: the message thread reserves or frees its sample block.
    if (fxRacks[0] != nullptr && (fxRacks[0]->needsMemoryService() || fxRacks[1]->needsMemoryService()))
        requestMessageThreadWork();

    // 23..26. Render.
    engine.setOutputGain (state.appliedMaster);

    updateControlInterval (presetChangeBlock || fullReset || preview.auditionStart);

    renderInChunks (buffer, numSamples);

    // A voice's filter took up or left the comb model (note starts and
    // parameter changes in the render): the message thread serves or frees
    // its delay lines.
    if (engine.needsMemoryService())
        requestMessageThreadWork();

    // 27..31. Output stage.
    if (numChannels > 0)
    {
        applyOutputTrim (buffer, numSamples, presetChangeBlock && applied);

        // 28. The patch-change guard opens on a sound change that reached the engine.
        if (fullReset)
            patchChangeGuard.reset();
        else if (presetChangeBlock && applied)
            patchChangeGuard.start();
        patchChangeGuard.process (
            buffer.getWritePointer (0), numChannels > 1 ? buffer.getWritePointer (1) : nullptr, numSamples);

        // 29. The preset-audition preview.
        applyPreviewPath (buffer, numSamples, preview, uiAllowed);

        // 30. The browser's audition (Auditions.cpp).
        if (fullReset)
            resetAuditionPlayback();
        mixAudition (
            buffer, uiAllowed && !scan.allOffSeen, gainFromDb (std::min (velmor::readValue (g.masterGain), 0.0f)));

        // 31. Mono fold, analysis, meters, the vector display and the load meter.
        applyOutputGuards (buffer, numSamples, startTicks);
    }

    for (int channel = 2; channel < numChannels; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}
