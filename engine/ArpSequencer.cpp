/*
 * Turns played keys into the events the engine receives: plain notes, chords, or the steps of an
 * arpeggiator and step sequencer. handleEvent records every key in heldNoteTable and, while no
 * generator runs, forwards it as a plain note or chord; with a generator running, the keys only
 * feed a note pool that tick reads. tick must run once per sample, because it moves the beat
 * position and every countdown by one sample. configure and the transport calls have no output
 * buffer, so they only set flags (modeSwitched, flushPending, poolDirty) that tick acts on later.
 * Chords count their holders per output note, while the generators sound at most one note at a
 * time.
 */
#include "engine/ArpSequencer.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int32_t minOctaves = 1;
constexpr int32_t maxOctaves = 4;
// A gate never reaches zero, so each generated note has some length.
constexpr float minGate = 0.05f;
constexpr float maxSwing = 0.75f;
constexpr int32_t maxInterval = 24; ///< chord intervals, transpose and step pitch: +-2 octaves
constexpr int32_t maxSequencerLength = ArpSequencerSettings::stepCount;
constexpr int32_t maxRatchets = 4;
constexpr int32_t lastMode = 4;
constexpr int32_t sequencerMacroIndex = 7; ///< a step's mod value drives Macro 8
constexpr int32_t semitonesPerOctave = 12;
// Keeps the notes of one key together in press order as long as the chord index stays below 8:
// stamp 3 with index 2 gives 26, still ahead of 32, the first value of stamp 4.
constexpr uint64_t chordIndexFactor = 8; ///< order key = press stamp x 8 + chord index
constexpr float pedalOnThreshold = 0.5f;
constexpr int32_t allNotesOffController = 123;

// The random source of Random mode and of step probability: the 32-bit LCG
// of Numerical Recipes, its top 24 bits as a unit value.
constexpr uint32_t lcgMultiplier = 1664525u;
constexpr uint32_t lcgIncrement = 1013904223u;
constexpr double unitFrom24Bits = 1.0 / 16777216.0;

/** The step lengths of the six rate choices, in beats: 1/4, 1/8, 1/16, 1/32,
    1/8 triplet and 1/16 triplet. */
constexpr std::array<double, 6> rateBeatTable{ 1.0, 0.5, 0.25, 0.125, 1.0 / 3.0, 1.0 / 6.0 };
constexpr double fallbackRateBeats = 0.25;

// The finite test has to come first, because std::clamp hands a NaN back unchanged. The fallback
// is returned as it is, so callers pass one that is already in range.
float finiteClamp (float value, float fallback, float low, float high) noexcept
{
    return std::isfinite (value) ? std::clamp (value, low, high) : fallback;
}

// Channels count from 1 here, and the per-channel arrays are indexed with channel - 1, so 0 must
// not get through.
int clampChannel (int channel) noexcept
{
    return std::clamp (channel, 1, ArpSequencer::channelCount);
}
int clampNote (int note) noexcept
{
    return std::clamp (note, 0, ArpSequencer::noteCount - 1);
}

// Copies the whole source event, so channel, velocity and sample offset carry over to the new
// note.
EngineEvent noteEventFrom (const EngineEvent& source, EngineEventType type, int note) noexcept
{
    EngineEvent event = source;
    event.type = static_cast<int32_t> (type);
    event.note = note;
    return event;
}

/** The channels an event of `channel` means: that one, or all 16 for 0 and below. */
struct ChannelSpan
{
    // True when the event was meant for all channels, so callers can skip comparing single
    // channels.
    bool every;
    int first;
    int last;
};

ChannelSpan channelSpan (int channel) noexcept
{
    if (channel <= 0)
        return { true, 1, ArpSequencer::channelCount };
    const int ch = clampChannel (channel);
    return { false, ch, ch };
}

// Grid steps are negative before beat 0. The bit test also works there, whereas number % 2 would
// give -1 for an odd negative step.
bool isOdd (int64_t number) noexcept
{
    return (number & 1) != 0;
}
} // namespace

//==============================================================================
double ArpSequencer::rateBeats (int32_t rateIndex) noexcept
{
    // configure does not clamp the rate indices, so an index outside the table is caught here and
    // plays as 1/16.
    if (rateIndex < 0 || rateIndex >= static_cast<int32_t> (rateBeatTable.size()))
        return fallbackRateBeats;
    return rateBeatTable[static_cast<size_t> (rateIndex)];
}

void ArpSequencer::configure (const ArpSequencerSettings& next) noexcept
{
    // The old state is captured before settings is overwritten. It serves as the source of
    // fallback values and as the reference for the change tests at the end.
    const ArpSequencerSettings previous = settings;
    const bool wasGenerating = generatorActive();
    const bool wasHoldSingle = holdSingleMode();

    settings = next;
    auto& s = settings;
    s.arpMode = std::clamp (s.arpMode, 0, lastMode);
    s.arpOctaves = std::clamp (s.arpOctaves, minOctaves, maxOctaves);
    // A value that is not finite keeps the last accepted setting instead of jumping to a default;
    // the same holds for swing and the step values below.
    s.arpGate = finiteClamp (s.arpGate, previous.arpGate, minGate, 1.0f);
    s.arpSwing = finiteClamp (s.arpSwing, previous.arpSwing, 0.0f, maxSwing);
    s.chordTranspose = std::clamp (s.chordTranspose, -maxInterval, maxInterval);
    for (auto& interval : s.chordIntervals)
        interval = std::clamp (interval, -maxInterval, maxInterval);
    s.seqLength = std::clamp (s.seqLength, 1, maxSequencerLength);

    for (size_t k = 0; k < s.steps.size(); ++k)
    {
        auto& step = s.steps[k];
        const auto& before = previous.steps[k];
        step.pitch = std::clamp (step.pitch, -maxInterval, maxInterval);
        step.velocity = finiteClamp (step.velocity, before.velocity, 0.0f, 1.0f);
        step.probability = finiteClamp (step.probability, before.probability, 0.0f, 1.0f);
        step.mod = finiteClamp (step.mod, before.mod, 0.0f, 1.0f);
        step.gate = finiteClamp (step.gate, before.gate, minGate, 1.0f);
        step.ratchet = std::clamp (step.ratchet, 1, maxRatchets);
    }

    // Switching the generators, chords or hold-single mode changes who owns the sounding notes.
    // The pattern restarts from its first step, and modeSwitched leaves the silencing to tick,
    // which has a buffer to write to.
    if (wasGenerating != generatorActive() || previous.chordEnabled != s.chordEnabled ||
        wasHoldSingle != holdSingleMode())
    {
        modeSwitched = true;
        stepCountdown = gateCountdown = ratchetCountdown = ratchetsLeft = 0;
        position = 0;
        ascending = true;
        sequencerPosition = 0;
        freeStepCounter = 0;
    }

    // Step numbers counted at the old rate mean nothing at the new one. Clearing both the
    // countdown and the last grid step makes the next tick play a step at once, whether it runs
    // free or on the host's grid.
    if (previous.arpRate != s.arpRate || previous.seqRate != s.seqRate || previous.seqLength != s.seqLength)
    {
        stepCountdown = 0;
        lastGridStep = noGridStep;
    }

    // These are the settings that decide which notes the pool holds or how they are sorted. Swing,
    // gate and step edits leave it valid.
    if (previous.arpEnabled != s.arpEnabled || previous.arpOctaves != s.arpOctaves || previous.arpMode != s.arpMode ||
        previous.chordEnabled != s.chordEnabled || previous.chordTranspose != s.chordTranspose ||
        previous.chordIntervals != s.chordIntervals)
        poolDirty = true;
}

// Emits nothing: a generated note that is still on is forgotten here, not ended with a note off.
void ArpSequencer::clearPatternState() noexcept
{
    poolLength = 0;
    position = 0;
    ascending = true;
    sequencerPosition = 0;
    freeStepCounter = 0;
    lastGridStep = noGridStep;
    stepCountdown = gateCountdown = ratchetCountdown = ratchetsLeft = 0;
    ratchetInterval = ratchetGate = ratchetNote = 0;
    ratchetChannel = 1;
    ratchetVelocity = 0.0f;
    notePlaying = false;
    playingNote = 0;
    playingChannel = 1;
}

// Forgets all keys, chords, pedals and pending work without emitting any event. The transport
// state, tempo and random state are left as they are.
void ArpSequencer::clearNotes() noexcept
{
    heldNoteTable.fill (HeldNote{});
    chordMemory.fill (ChordRecord{});
    outputNoteCounts.fill (0);
    pedalDown.fill (false);
    pressCounter = 0;
    clearPatternState();
    poolDirty = false;
    modeSwitched = false;
    flushPending = false;
    replayPending = false;
    replayPedalChannel = 1;
    replayNoteOnIndex = replayNoteOffIndex = replayLength = 0;
}

//==============================================================================
void ArpSequencer::setTempo (double bpm) noexcept
{
    // At 120 bpm and 48000 Hz, beatsPerSample becomes 120 / 2880000, so a beat spans 24000
    // samples. The lower bound of 1 on the sample rate keeps the division below defined before a
    // rate is set.
    tempoBpm = std::isfinite (bpm) ? std::clamp (bpm, minTempoBpm, maxTempoBpm) : defaultTempoBpm;
    beatsPerSample = tempoBpm / (std::max (sampleRate, 1.0) * 60.0);
}

void ArpSequencer::followHostTransport (double ppqPosition, bool hostPlaying) noexcept
{
    // A position the grid cannot hold (not finite, or a step number beyond 64
    // bits) never reaches the grid arithmetic: the previous position stays.
    const bool positionUsable = std::isfinite (ppqPosition) && std::abs (ppqPosition) <= maxGridBeatPosition;
    const double hostBeat = positionUsable ? ppqPosition : beatPosition;

    // beatPosition has been advanced by tick since the last call, so it predicts where the host
    // should be. A larger difference than transportJumpBeats means a seek or loop, and is treated
    // like a start or stop.
    if (!synced || hostPlaying != playing || std::abs (hostBeat - beatPosition) > transportJumpBeats)
    {
        beatPosition = hostBeat;
        lastGridStep = noGridStep;
        synced = true;
        playing = hostPlaying;
        // The countdowns belong to the old position. With the gate countdown gone nothing else
        // would end the sounding note, so flushPending asks the next tick to do it.
        stepCountdown = gateCountdown = ratchetCountdown = ratchetsLeft = 0;
        if (notePlaying)
            flushPending = true;
        return;
    }

    // Without a jump the host's position replaces the accumulated one, which removes rounding
    // drift while gates and ratchets run on undisturbed.
    beatPosition = hostBeat;
    synced = true;
    playing = hostPlaying;
}

// Only a running transport places steps on the grid. In that case the free clock starts with a
// step at once; with a stopped transport it was already counting and simply goes on.
void ArpSequencer::leaveHostTransport() noexcept
{
    if (synced && playing)
    {
        stepCountdown = 0;
        lastGridStep = noGridStep;
    }
    synced = false;
    playing = false;
}

//==============================================================================
void ArpSequencer::handleEvent (const EngineEvent& incoming, EngineEventBuffer& output) noexcept
{
    // Type numbers outside the known range are dropped before they are turned into an enumerator.
    if (incoming.type < 0 || incoming.type > static_cast<int32_t> (EngineEventType::zonePitchBend))
        return;

    // The helpers take no buffer argument and emit through out, so it has to be set before any of
    // them runs.
    out = &output;
    EngineEvent event = incoming;

    switch (event.eventType())
    {
        case EngineEventType::noteOn:
            event.channel = clampChannel (event.channel);
            event.note = clampNote (event.note);
            // A velocity that is not finite becomes 0. The event remains a note on even at
            // velocity 0.
            event.velocity = finiteClamp (event.velocity, 0.0f, 0.0f, 1.0f);
            handleNoteOn (event);
            break;

        case EngineEventType::noteOff:
            event.channel = clampChannel (event.channel);
            event.note = clampNote (event.note);
            event.velocity = finiteClamp (event.velocity, 0.0f, 0.0f, 1.0f);
            // The key table is updated in every mode. The note off itself goes out only without a
            // generator, since generated notes end by their gate and the key merely leaves the
            // pool.
            releaseHeldNote (event.channel, event.note);
            if (!generatorActive())
                releaseChordNote (event);
            break;

        case EngineEventType::sustain:
            handleSustain (event);
            break;

        case EngineEventType::allNotes:
            handleAllNotes (event);
            break;

        default:
            emit (event);
            break;
    }
}

void ArpSequencer::handleNoteOn (const EngineEvent& event) noexcept
{
    auto& entry = heldNoteTable[static_cast<size_t> (tableIndex (event.channel, event.note))];

    // In hold-single mode every new key restarts the pattern.
    if (holdSingleMode() && !entry.keyHeld)
    {
        // Both clocks are reset: lastGridStep for the host's grid and stepCountdown for the free
        // one, so the new key is heard at the next tick. A repeated press of a key that is still
        // down does not come here.
        position = 0;
        lastGridStep = noGridStep;
        ascending = true;
        stepCountdown = 0;
    }

    entry.active = true;
    entry.keyHeld = true;
    entry.velocity = event.velocity;
    entry.channel = event.channel;
    // Stamps only grow, so a larger one always means a later press. Pressing a held key again
    // moves it to the end of the order.
    entry.pressStamp = ++pressCounter;
    poolDirty = true;

    // With a generator on, the key makes no sound here; tick picks it up through the rebuilt pool.
    if (generatorActive())
        return;

    // A plain key reaches the engine as it came, a repeated press included:
    // the engine's own repeated-key rule decides what a second press of a
    // sounding key does. Only chords go through the output counts.
    if (settings.chordEnabled)
    {
        startChordNote (event);
    }
    else
    {
        // Marks the key as already sounding, so that a pending replay passes over it.
        entry.triggered = true;
        emit (event);
    }
}

void ArpSequencer::handleSustain (const EngineEvent& incoming) noexcept
{
    const bool on = incoming.value >= pedalOnThreshold; // a NaN value is a pedal release

    const auto span = channelSpan (incoming.channel);
    for (int ch = span.first; ch <= span.last; ++ch)
    {
        auto& flag = pedalDown[static_cast<size_t> (ch - 1)];
        // Keys are let go only when the pedal goes from down to up; repeated messages with the
        // same state change nothing in the key table.
        const bool wasDown = flag;
        flag = on;
        if (wasDown && !on)
            releaseSustainedNotes (ch);
    }

    // The engine must not sustain generated notes: the generators keep the
    // pedal's keys in their pool themselves.
    EngineEvent forwarded = incoming;
    if (generatorActive())
        forwarded.value = 0.0f;
    emit (forwarded);
}

void ArpSequencer::handleAllNotes (const EngineEvent& event) noexcept
{
    const auto span = channelSpan (event.channel);

    // Controller 123 acts like lifting every key, so keys under a pressed pedal stay active. Any
    // other value wipes the keys of the affected channels outright.
    if (event.controller == allNotesOffController)
    {
        for (int ch = span.first; ch <= span.last; ++ch)
            for (int note = 0; note < noteCount; ++note)
            {
                auto& entry = heldNoteTable[static_cast<size_t> (tableIndex (ch, note))];
                if (!entry.keyHeld)
                    continue;
                entry.keyHeld = false;
                if (!pedalDown[static_cast<size_t> (ch - 1)])
                    entry.active = entry.triggered = false;
            }
        poolDirty = true;

        // The event is not forwarded while a generator runs. If the pool has become empty, the
        // next tick ends the generated note itself.
        if (generatorActive())
            return;
    }

    // The forwarded event stands in for single note offs, so the chord records and counts are
    // dropped without emitting any. Counts left above zero would suppress the next note on of
    // those notes.
    for (int ch = span.first; ch <= span.last; ++ch)
        clearChordMemory (ch);
    poolDirty = true;

    if (event.controller != allNotesOffController)
    {
        for (int ch = span.first; ch <= span.last; ++ch)
            std::fill_n (heldNoteTable.begin() + tableIndex (ch, 0), noteCount, HeldNote{});

        // A request for one channel must not cut a generated note that plays on another.
        if (notePlaying && (span.every || playingChannel == span.first))
            stopPlayingNote();
        // ratchetChannel still names the last step's channel after its note has ended, so repeats
        // waiting on that channel are cancelled too.
        if (span.every || ratchetChannel == span.first)
            stepCountdown = ratchetCountdown = ratchetsLeft = 0;
    }

    emit (event);
}

//==============================================================================
void ArpSequencer::emitNote (EngineEventType type, int note, int channel, float velocity) noexcept
{
    EngineEvent event;
    event.type = static_cast<int32_t> (type);
    event.note = note;
    event.channel = channel;
    event.velocity = velocity;
    emit (event);
}

void ArpSequencer::stopPlayingNote() noexcept
{
    // Callers need not check first, and a gate that runs out after the note was already stopped
    // does no harm.
    if (!notePlaying)
        return;
    // Uses the note and channel stored when the note began, because the pool may have changed
    // since then.
    emitNote (EngineEventType::noteOff, playingNote, playingChannel, 0.0f);
    notePlaying = false;
}

void ArpSequencer::startChordNote (const EngineEvent& keyEvent) noexcept
{
    const int ch = keyEvent.channel;
    const auto index = static_cast<size_t> (tableIndex (ch, keyEvent.note));
    heldNoteTable[index].triggered = true;

    auto& record = chordMemory[index];
    // A repeated press gives back its old notes first. Otherwise their counts would rise twice for
    // one key and fall only once on release.
    if (record.count > 0)
        releaseChordRecord (record, noteEventFrom (keyEvent, EngineEventType::noteOff, keyEvent.note));

    std::array<int32_t, chordSize> outputs{};
    int outputCount = 1;
    outputs[0] = keyEvent.note;
    // runReplay also comes here with chords off, and the key then yields just itself.
    if (settings.chordEnabled)
    {
        outputCount = chordSize;
        // The clamp can put two chord notes on the same pitch; the counts below cope with that.
        for (size_t k = 0; k < static_cast<size_t> (chordSize); ++k)
            outputs[k] = clampNote (settings.chordTranspose + keyEvent.note + settings.chordIntervals[k]);
    }

    for (int k = 0; k < outputCount; ++k)
    {
        const int outputNote = outputs[static_cast<size_t> (k)];
        // The count tells how many chord notes hold this pitch. With intervals 0 and 7, keys 60
        // and 67 both want 67: the second key raises its count to 2 without a new note on, and 67
        // ends only when both keys are up.
        auto& count = outputNoteCounts[static_cast<size_t> (tableIndex (ch, outputNote))];
        if (count == 0)
            emit (noteEventFrom (keyEvent, EngineEventType::noteOn, outputNote));
        ++count;
        // The record stores the notes actually used, so the release matches them even if the
        // intervals or transpose have changed in the meantime.
        record.notes[static_cast<size_t> (record.count++)] = outputNote;
    }
}

// keyEvent must carry the channel the chord was started on, as it selects the row of counts; its
// velocity and offset pass into the note offs.
void ArpSequencer::releaseChordRecord (ChordRecord& record, const EngineEvent& keyEvent) noexcept
{
    for (int k = 0; k < record.count; ++k)
    {
        const int outputNote = record.notes[static_cast<size_t> (k)];
        auto& count = outputNoteCounts[static_cast<size_t> (tableIndex (keyEvent.channel, outputNote))];
        // The counts are unsigned, so decrementing a zero would wrap to a huge value and the note
        // could no longer be released.
        if (count == 0)
            continue;
        if (--count == 0)
            emit (noteEventFrom (keyEvent, EngineEventType::noteOff, outputNote));
    }
    record.count = 0;
}

void ArpSequencer::releaseChordNote (const EngineEvent& keyEvent) noexcept
{
    auto& record = chordMemory[static_cast<size_t> (tableIndex (keyEvent.channel, keyEvent.note))];
    // Plain keys never get a record when pressed, so their note off takes the path below.
    if (record.count > 0)
    {
        releaseChordRecord (record, keyEvent);
        return;
    }

    // A key that holds no chord notes releases itself, unless another key's
    // chord still holds that note on.
    if (outputNoteCounts[static_cast<size_t> (tableIndex (keyEvent.channel, keyEvent.note))] == 0)
        emit (keyEvent);
}

void ArpSequencer::releaseHeldNote (int channel, int note) noexcept
{
    auto& entry = heldNoteTable[static_cast<size_t> (tableIndex (channel, note))];
    entry.keyHeld = false;
    // Under the pedal the entry stays active with keyHeld false. It remains in the pool until
    // releaseSustainedNotes clears it.
    if (!pedalDown[static_cast<size_t> (channel - 1)])
        entry.active = entry.triggered = false;
    poolDirty = true;
}

void ArpSequencer::releaseSustainedNotes (int channel) noexcept
{
    for (int note = 0; note < noteCount; ++note)
    {
        auto& entry = heldNoteTable[static_cast<size_t> (tableIndex (channel, note))];
        // Keys that are still physically down survive the pedal release.
        if (entry.active && !entry.keyHeld)
            entry.active = entry.triggered = false;
    }
    poolDirty = true;
}

void ArpSequencer::clearChordMemory (int channel) noexcept
{
    const int first = tableIndex (channel, 0);
    // A channel's notes lie next to each other in both tables, so one run of noteCount entries
    // covers exactly that channel.
    std::fill_n (chordMemory.begin() + first, noteCount, ChordRecord{});
    std::fill_n (outputNoteCounts.begin() + first, noteCount, uint16_t{ 0 });
}

//==============================================================================
void ArpSequencer::rebuildPool() noexcept
{
    // Octaves belong to the arpeggiator; the sequencer alone gets each note once.
    const int octaves = settings.arpEnabled ? settings.arpOctaves : 1;
    const bool chord = settings.chordEnabled;
    poolLength = 0;

    const auto add = [this] (int note, const HeldNote& key, uint64_t orderKey, int chordIndex)
    {
        // Entries beyond the pool's capacity are left out. The table is walked by channel and then
        // note, so the highest ones are dropped first.
        if (poolLength >= maxPoolSize)
            return;
        notePool[static_cast<size_t> (poolLength++)] = { clampNote (note), key.velocity,   key.channel,
                                                         orderKey,         key.pressStamp, chordIndex };
    };

    for (int index = 0; index < tableSize; ++index)
    {
        const auto& key = heldNoteTable[static_cast<size_t> (index)];
        if (!key.active)
            continue;
        const int note = index % noteCount;

        if (chord)
        {
            // All octaves of one chord note share an order key, so order mode sorts them by pitch.
            for (int k = 0; k < chordSize; ++k)
                for (int o = 0; o < octaves; ++o)
                    add (settings.chordIntervals[static_cast<size_t> (k)] + settings.chordTranspose + note +
                             semitonesPerOctave * o,
                         key,
                         key.pressStamp * chordIndexFactor + static_cast<uint64_t> (k),
                         k);
        }
        else
        {
            for (int o = 0; o < octaves; ++o)
                add (note + semitonesPerOctave * o, key, key.pressStamp, 0);
        }
    }

    // Sorting matters only to the arpeggiator, since the sequencer alone searches by press stamp.
    // Keys 64 then 60 become 60, 64 when sorted by pitch and 64, 60 in order mode; random mode
    // needs no order.
    if (settings.arpEnabled)
    {
        const auto first = notePool.begin();
        const auto last = first + poolLength;
        const auto mode = static_cast<Mode> (settings.arpMode);

        if (mode == Mode::order)
            std::sort (first,
                       last,
                       [] (const PoolEntry& a, const PoolEntry& b)
                       { return a.orderKey != b.orderKey ? a.orderKey < b.orderKey : a.note < b.note; });
        else if (mode != Mode::random)
            std::sort (first,
                       last,
                       [] (const PoolEntry& a, const PoolEntry& b)
                       { return a.note != b.note ? a.note < b.note : a.orderKey < b.orderKey; });
    }

    // The pattern goes on from where it was when keys change. Position 5 in a pool that shrank to
    // 3 entries becomes 2.
    position = poolLength > 0 ? std::clamp (position, 0, poolLength - 1) : 0;
    poolDirty = false;
}

float ArpSequencer::nextRandom() noexcept
{
    randomState = randomState * lcgMultiplier + lcgIncrement;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result runs from 0 to
    // just below 1.
    return static_cast<float> (static_cast<double> (randomState >> 8) * unitFrom24Bits);
}

// Returns the entry to play now and moves position on for the next call; an empty pool gives -1.
int32_t ArpSequencer::nextPoolIndex() noexcept
{
    const int length = poolLength;
    if (length <= 0)
        return -1;

    if (!settings.arpEnabled)
    {
        // The sequencer alone plays the most recent key (its first chord note).
        int best = 0;
        for (int i = 1; i < length; ++i)
        {
            const auto& a = notePool[static_cast<size_t> (i)];
            const auto& b = notePool[static_cast<size_t> (best)];
            if (a.pressStamp > b.pressStamp || (a.pressStamp == b.pressStamp && a.chordIndex < b.chordIndex))
                best = i;
        }
        return best;
    }

    switch (static_cast<Mode> (settings.arpMode))
    {
        case Mode::down:
        {
            // The pool is sorted upwards, so the index is mirrored: with 4 entries, positions 0 to
            // 3 read 3, 2, 1, 0.
            const int index = length - 1 - std::clamp (position, 0, length - 1);
            position = (position + 1) % length;
            return index;
        }

        case Mode::upDown:
        {
            if (length == 1)
                return 0;
            const int last = length - 1;
            const int index = std::clamp (position, 0, last);
            // The direction turns as soon as an end is reached, so neither end note is repeated: 3
            // entries play 0, 1, 2, 1, 0, 1.
            if (ascending)
            {
                if (++position >= last)
                {
                    position = last;
                    ascending = false;
                }
            }
            else if (--position <= 0)
            {
                position = 0;
                ascending = true;
            }
            return index;
        }

        case Mode::random:
        {
            randomState = randomState * lcgMultiplier + lcgIncrement;
            // The fraction is below 1, so the product stays below length: 0.75 with 4 entries
            // gives index 3.
            const auto scaled = static_cast<int64_t> (static_cast<double> (randomState >> 8) * unitFrom24Bits * length);
            return static_cast<int32_t> (scaled % length);
        }

        // Up and order walk the pool alike; they differ only in how rebuildPool sorted it.
        case Mode::up:
        case Mode::order:
        default:
        {
            const int index = std::clamp (position, 0, length - 1);
            position = (position + 1) % length;
            return index;
        }
    }
}

int32_t ArpSequencer::stepLengthSamples (int64_t stepNumber) const noexcept
{
    // With both generators on, the sequencer's rate sets the pace and the arpeggiator still
    // contributes its swing.
    const double beats = rateBeats (settings.seqEnabled ? settings.seqRate : settings.arpRate);
    const double bpm = std::clamp (tempoBpm, minTempoBpm, maxTempoBpm);
    // At 48000 Hz, 120 bpm and 0.25 beats the base is 6000 samples. Swing 0.5 makes that 7500 for
    // even and 4500 for odd steps, so a pair still lasts 12000.
    const double base = sampleRate * 60.0 / bpm * beats;
    const double swing = settings.arpEnabled ? static_cast<double> (settings.arpSwing) : 0.0;
    // Swing lengthens the even (on-beat) step of each pair and shortens the odd one.
    const double factor = isOdd (stepNumber) ? 1.0 - swing / 2.0 : 1.0 + swing / 2.0;
    // At least one sample, so a started step always leaves a countdown to run.
    return static_cast<int32_t> (std::max (1.0, std::round (base * factor)));
}

//==============================================================================
void ArpSequencer::playStep (int64_t gridStep) noexcept
{
    if (poolDirty)
        rebuildPool();
    if (poolLength == 0)
        return;

    // On the host's grid this value does not schedule the next step; it only gives the length from
    // which the ratchets and gate below are derived. The free clock uses it for both, with
    // freeStepCounter supplying the even and odd steps for swing.
    if (gridStep != noGridStep)
        stepCountdown = stepLengthSamples (gridStep);
    else
        stepCountdown = stepLengthSamples (static_cast<int64_t> (freeStepCounter++));

    const int32_t index = nextPoolIndex();
    if (index < 0)
        return;
    const auto entry = notePool[static_cast<size_t> (index)];

    // Holding applies only to a pool of exactly one note; with more, the steps are gated as usual.
    const bool holdSingle = holdSingleMode() && poolLength == 1;
    if (holdSingle && notePlaying && playingNote == entry.note && playingChannel == entry.channel)
    {
        gateCountdown = 0; // the held note keeps sounding
        return;
    }

    ArpSequencerStep step;
    step.gate = 1.0f;
    if (settings.seqEnabled)
    {
        const int length = std::clamp (settings.seqLength, 1, maxSequencerLength);
        int current = 0;
        if (gridStep != noGridStep)
        {
            // The second modulo handles steps before beat 0: with length 16, grid step -1 becomes
            // 15 rather than a negative index.
            current = static_cast<int> (((gridStep % length) + length) % length);
            // Kept up to date on the grid as well, so the free clock continues with the following
            // step when the transport stops.
            sequencerPosition = (current + 1) % length;
        }
        else
        {
            // The stored position can lie beyond a length that was just shortened: 12 with length
            // 8 plays step 4.
            current = sequencerPosition % length;
            sequencerPosition = current + 1 >= length ? 0 : current + 1;
        }
        step = settings.steps[static_cast<size_t> (current)];

        // Sent ahead of the note and before the probability test, so the macro moves even on a
        // step that is then skipped.
        EngineEvent macro;
        macro.type = static_cast<int32_t> (EngineEventType::macroValue);
        macro.note = sequencerMacroIndex;
        macro.channel = entry.channel;
        macro.value = step.mod;
        emit (macro);
    }

    // The draw stays below 1, so a probability of 1 never skips. A skipped step still ends the
    // previous note, and its countdown keeps running so the rhythm holds.
    if (nextRandom() > step.probability)
    {
        stopPlayingNote();
        gateCountdown = 0;
        ratchetsLeft = 0;
        return;
    }

    const int note = clampNote (entry.note + step.pitch);
    const float velocity = std::clamp (entry.velocity * step.velocity, 0.0f, 1.0f);
    const int ratchets = settings.seqEnabled ? std::clamp (step.ratchet, 1, maxRatchets) : 1;
    // A step of 6000 samples with 4 ratchets gives an interval of 1500; gates of 0.5 and 0.5 then
    // make each note 375 samples long. The lower bound covers steps with fewer samples than
    // ratchets.
    const int interval = std::max (1, stepCountdown / ratchets);
    const float arpGate = settings.arpEnabled ? settings.arpGate : 1.0f;
    // A gate of 0 would mean that no gate is running and leave the note on, hence at least 1. The
    // upper bound ends each note no later than the next one begins.
    const int gateSamples =
        std::clamp (static_cast<int> (static_cast<float> (interval) * arpGate * step.gate), 1, interval);

    // tick repeats the note from these copies, so key changes during the step do not alter its
    // remaining ratchets.
    ratchetNote = note;
    ratchetChannel = entry.channel;
    ratchetVelocity = velocity;
    ratchetInterval = interval;
    ratchetGate = gateSamples;
    emitStepNote (note, entry.channel, velocity, gateSamples);
    // The first ratchet has just been played, so only the others are left to count.
    ratchetsLeft = ratchets - 1;
    ratchetCountdown = ratchetsLeft > 0 ? interval : 0;

    // A single held note in hold-single mode lasts until its key is released.
    if (holdSingle)
        gateCountdown = 0;
}

void ArpSequencer::emitStepNote (int note, int channel, float velocity, int gateSamples) noexcept
{
    // The old note ends before the new one starts; with equal pitches the reverse order would let
    // the note off hit the new note.
    stopPlayingNote();
    emitNote (EngineEventType::noteOn, note, channel, velocity);
    playingNote = note;
    playingChannel = channel;
    notePlaying = true;
    gateCountdown = gateSamples;
}

//==============================================================================
void ArpSequencer::flushForModeSwitch() noexcept
{
    stopPlayingNote();

    EngineEvent allSoundOff;
    allSoundOff.type = static_cast<int32_t> (EngineEventType::allNotes);
    allSoundOff.channel = 0;
    emit (allSoundOff);

    // A pedal still down in the engine would go on sustaining notes after the switch, so each
    // channel gets its own release. pedalDown keeps the real pedal state for the replay.
    for (int ch = 1; ch <= channelCount; ++ch)
    {
        EngineEvent pedalOff;
        pedalOff.type = static_cast<int32_t> (EngineEventType::sustain);
        pedalOff.channel = ch;
        emit (pedalOff);
    }

    modeSwitched = false;
    // After the flush no earlier note counts as sounding, so records and counts start from zero
    // and each key is again open for replay.
    chordMemory.fill (ChordRecord{});
    outputNoteCounts.fill (0);
    for (auto& entry : heldNoteTable)
        entry.triggered = false;

    // A generator finds the held keys through its pool and needs no replay.
    if (generatorActive())
        return;

    // Both generators are off: the keys still held (or kept by the pedal)
    // sound again as plain notes, in the order they were pressed.
    replayLength = 0;
    for (int index = 0; index < tableSize; ++index)
        if (heldNoteTable[static_cast<size_t> (index)].active)
            replayList[static_cast<size_t> (replayLength++)] = index;
    std::sort (replayList.begin(),
               replayList.begin() + replayLength,
               [this] (int32_t a, int32_t b) {
                   return heldNoteTable[static_cast<size_t> (a)].pressStamp <
                          heldNoteTable[static_cast<size_t> (b)].pressStamp;
               });
    // The replay keeps its place in three cursors, one per stage, because it may be spread over
    // several ticks.
    replayPedalChannel = 1;
    replayNoteOnIndex = replayNoteOffIndex = 0;
    replayPending = replayLength > 0;
}

void ArpSequencer::runReplay() noexcept
{
    // Each stage stops where the buffer is full and resumes at the next sample.
    for (; replayPedalChannel <= channelCount; ++replayPedalChannel)
    {
        // Pedals go first, so that the keys released in the last stage are already under a pressed
        // pedal.
        if (!pedalDown[static_cast<size_t> (replayPedalChannel - 1)])
            continue;
        if (freeSlots() < 1)
            return;
        EngineEvent pedalOn;
        pedalOn.type = static_cast<int32_t> (EngineEventType::sustain);
        pedalOn.channel = replayPedalChannel;
        pedalOn.value = 1.0f;
        emit (pedalOn);
    }

    // A chord can need a slot for each of its notes. Waiting until all fit keeps it from being
    // started only in part.
    const int noteOnSlots = settings.chordEnabled ? chordSize : 1;
    for (; replayNoteOnIndex < replayLength; ++replayNoteOnIndex)
    {
        const int index = replayList[static_cast<size_t> (replayNoteOnIndex)];
        const auto& entry = heldNoteTable[static_cast<size_t> (index)];
        // Keys let go since the switch, or pressed again and already sounding, are passed over.
        if (!entry.active || entry.triggered)
            continue;
        if (freeSlots() < noteOnSlots)
            return;
        EngineEvent noteOn;
        noteOn.type = static_cast<int32_t> (EngineEventType::noteOn);
        noteOn.note = index % noteCount;
        noteOn.channel = entry.channel;
        noteOn.velocity = entry.velocity;
        // Plain keys take this route too and get a record of one note, which their later note off
        // or the stage below releases.
        startChordNote (noteOn);
    }

    for (; replayNoteOffIndex < replayLength; ++replayNoteOffIndex)
    {
        const int index = replayList[static_cast<size_t> (replayNoteOffIndex)];
        const auto& entry = heldNoteTable[static_cast<size_t> (index)];
        auto& record = chordMemory[static_cast<size_t> (index)];
        // Only keys kept by the pedal alone are released here: they had to sound first, and now
        // the pedal holds them. An empty record means there is nothing left to release.
        if (entry.keyHeld || record.count == 0)
            continue;
        if (freeSlots() < record.count)
            return;
        EngineEvent noteOff;
        // The type needs no setting, as releaseChordRecord makes its own note offs from this
        // event.
        noteOff.note = index % noteCount;
        noteOff.channel = entry.channel;
        releaseChordRecord (record, noteOff);
    }

    replayPending = false;
}

void ArpSequencer::tick (EngineEventBuffer& output) noexcept
{
    out = &output;

    // Done before anything else, so the note from before a transport jump ends ahead of any new
    // step.
    if (flushPending)
    {
        stopPlayingNote();
        flushPending = false;
    }

    if (modeSwitched)
    {
        // The flush writes up to 18 events in one go (a note off, one all-notes event and 16 pedal
        // releases). When the buffer is too full, the switch is put off to a later tick.
        if (output.count > flushBufferLimit)
            return;
        flushForModeSwitch();
    }

    if (!generatorActive())
    {
        if (replayPending)
            runReplay();
        return;
    }

    if (poolDirty)
        rebuildPool();

    if (poolLength == 0)
    {
        stopPlayingNote();
        // With no countdown left, the first key pressed afterwards starts a step at once on the
        // free clock.
        stepCountdown = ratchetsLeft = 0;
        // The beat has to keep moving without notes, or the next host position would look like a
        // jump.
        if (synced && playing)
            beatPosition += beatsPerSample;
        return;
    }

    // The gate is counted before ratchets and steps, so a note with a full gate ends on the very
    // sample where the next one starts.
    if (gateCountdown > 0 && --gateCountdown == 0)
        stopPlayingNote();

    if (ratchetCountdown > 0 && --ratchetCountdown == 0 && ratchetsLeft > 0)
    {
        emitStepNote (ratchetNote, ratchetChannel, ratchetVelocity, ratchetGate);
        --ratchetsLeft;
        // Reloaded only while repeats remain; 0 switches the ratchet clock off until the next
        // step.
        ratchetCountdown = ratchetsLeft > 0 ? ratchetInterval : 0;
    }

    advanceTiming();
}

void ArpSequencer::advanceTiming() noexcept
{
    if (synced && playing)
    {
        const double stepBeats = rateBeats (settings.seqEnabled ? settings.seqRate : settings.arpRate);
        const double swing = settings.arpEnabled ? static_cast<double> (settings.arpSwing) : 0.0;
        const double pairBeats = 2.0 * stepBeats;
        // Rounding down, not towards zero, keeps positions before beat 0 in order: beat -0.1 with
        // pairs of 0.5 gives pair -1 and 0.4 inside it.
        const double pair = std::floor (beatPosition / pairBeats);
        const double inside = beatPosition - pair * pairBeats;
        // Each pair holds an even and an odd step, and swing moves the boundary between them. With
        // 0.25-beat steps and swing 0.5 the odd step begins 0.3125 beats into the pair.
        const int64_t gridStep = 2 * static_cast<int64_t> (pair) + (inside >= (1.0 + swing / 2.0) * stepBeats ? 1 : 0);

        // The step is worked out anew from the position on every sample, so it plays once when its
        // number first appears and rounding does not add up.
        if (gridStep != lastGridStep)
        {
            playStep (gridStep);
            lastGridStep = gridStep;
        }
        beatPosition += beatsPerSample;
        return;
    }

    if (stepCountdown <= 0)
        playStep (noGridStep);
    // The sample that starts a step counts as its first, so a step of 6000 is followed by the next
    // exactly 6000 ticks later.
    if (stepCountdown > 0)
        --stepCountdown;
}

} // namespace velmor
