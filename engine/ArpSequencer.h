#pragma once

#include "engine/EngineEvent.h"
#include "engine/snapshot/ArpSequencerSettings.h"

#include <array>
#include <cstdint>
#include <limits>

namespace velmor
{

/** The arpeggiator, chord memory and step sequencer.

    Every block event passes through handleEvent before the voice event
    handler, and tick runs once per sample; both write what they pass on or
    generate into the block render's 128-event buffer. The object keeps every
    held key (a table indexed by channel and note), the chord memory's output
    notes with a count per output note, and, while the arpeggiator or the step
    sequencer runs, a sorted pool of the notes it plays on a tempo grid: free
    running from the tempo, or locked to the host's beat position.

    All tables are fixed arrays inside the object: nothing here allocates,
    locks or blocks. Audio thread only. */
struct ArpSequencer
{
    static constexpr uint32_t randomSeed = 0xA341316Cu;
    static constexpr int channelCount = 16;
    static constexpr int noteCount = 128;
    static constexpr int tableSize = channelCount * noteCount; ///< one entry per channel and note
    static constexpr int maxPoolSize = tableSize;
    static constexpr int chordSize = 4;
    static constexpr int64_t noGridStep = std::numeric_limits<int64_t>::min();
    /** The mode-switch flush (a note-off, all sound off and 16 pedal resets)
        waits until the buffer holds at most this many events, so that it
        always fits in the 128 slots. */
    static constexpr int flushBufferLimit = 110;
    static constexpr double minTempoBpm = 20.0;
    static constexpr double maxTempoBpm = 400.0;
    static constexpr double defaultTempoBpm = 120.0;
    /** A host position further than this from the arpeggiator's own beat
        position counts as a jump (a loop or a locate), not as drift. */
    static constexpr double transportJumpBeats = 0.35;
    /** The largest host beat position whose grid step, at the shortest step
        (1/6 beat), still fits a signed 64-bit step number with room for the
        pair arithmetic: 2^62 / 6. */
    static constexpr double maxGridBeatPosition = 4611686018427387904.0 / 6.0;

    enum class Mode : int32_t
    {
        up = 0,
        down = 1,
        upDown = 2,
        random = 3,
        order = 4,
    };

    /** One key of the held-note table. */
    struct HeldNote
    {
        bool active = false; ///< key down, or kept by the channel's pedal
        bool keyHeld = false;
        bool triggered = false; ///< already passed through to the engine
        float velocity = 0.0f;
        int32_t channel = 1;
        uint64_t pressStamp = 0;
    };

    /** The output notes a passed-through key holds on (the key itself with the
        chord memory off), duplicates included. */
    struct ChordRecord
    {
        std::array<int32_t, chordSize> notes{};
        int32_t count = 0;
    };

    struct PoolEntry
    {
        int32_t note = 0;
        float velocity = 0.0f;
        int32_t channel = 1;
        uint64_t orderKey = 0; ///< press stamp, or press stamp x 8 + chord index with the chord memory on
        uint64_t pressStamp = 0;
        int32_t chordIndex = 0;
    };

    //==============================================================================
    double sampleRate = 44100.0;
    double tempoBpm = defaultTempoBpm;
    ArpSequencerSettings settings{};

    std::array<HeldNote, tableSize> heldNoteTable{};
    std::array<ChordRecord, tableSize> chordMemory{};
    std::array<uint16_t, tableSize> outputNoteCounts{};
    std::array<bool, channelCount> pedalDown{};
    uint64_t pressCounter = 0;

    std::array<PoolEntry, maxPoolSize> notePool{};
    int32_t poolLength = 0;

    // Pattern state.
    int32_t position = 0;
    bool ascending = true;
    int32_t sequencerPosition = 0;
    uint64_t freeStepCounter = 0;
    int64_t lastGridStep = noGridStep;
    int32_t stepCountdown = 0;
    int32_t gateCountdown = 0;
    int32_t ratchetCountdown = 0;
    int32_t ratchetsLeft = 0;
    int32_t ratchetInterval = 0;
    int32_t ratchetGate = 0;
    int32_t ratchetNote = 0;
    int32_t ratchetChannel = 1;
    float ratchetVelocity = 0.0f;
    bool notePlaying = false;
    int32_t playingNote = 0;
    int32_t playingChannel = 1;

    uint32_t randomState = randomSeed;

    // Flags and the replay of held keys after both generators turn off.
    bool poolDirty = false;
    bool modeSwitched = false;
    bool flushPending = false; ///< a transport resync cuts the generated note at the next tick
    bool replayPending = false;
    int32_t replayPedalChannel = 1;
    int32_t replayNoteOnIndex = 0;
    int32_t replayNoteOffIndex = 0;
    int32_t replayLength = 0;
    std::array<int32_t, tableSize> replayList{};

    // Transport (written by the engine's tempo and transport operations).
    double beatPosition = 0.0;
    double beatsPerSample = defaultTempoBpm / (44100.0 * 60.0);
    bool synced = false;
    bool playing = false;

    //==============================================================================
    /** Copies and clamps the snapshot's block; a change of the generators, the
        chord memory or the hold-single mode flushes at the next tick, a change
        of rate or length restarts the step clock, one of the note set-up
        rebuilds the pool. */
    void configure (const ArpSequencerSettings& newSettings) noexcept;

    /** Held keys, chord memory, counts and pattern state back to the
        constructed values; the random state is left alone. */
    void clearNotes() noexcept;

    /** True while the arpeggiator or the step sequencer runs, or while a
        flush or a replay of held keys waits for its tick. */
    bool isActive() const noexcept { return generatorActive() || modeSwitched || replayPending || flushPending; }

    bool generatorActive() const noexcept { return settings.arpEnabled || settings.seqEnabled; }

    /** Takes one block event; what it passes on goes into the buffer. */
    void handleEvent (const EngineEvent& event, EngineEventBuffer& output) noexcept;

    /** The per-sample clock: flushes, replays and generates into the buffer. */
    void tick (EngineEventBuffer& output) noexcept;

    //==============================================================================
    // Tempo and transport, called by the engine once per block.

    /** Tempo (clamped 20..400, 120 when not finite) and beats per sample. */
    void setTempo (double bpm) noexcept;

    /** Follows the host position: a first sync, a play state change or a jump
        of more than transportJumpBeats restarts the grid and cuts the playing
        note at the next tick; otherwise only the position is stored. A
        position that is not finite or too large for the grid keeps the
        previous beat position. */
    void followHostTransport (double ppqPosition, bool hostPlaying) noexcept;

    /** The host gives no position: the step clock runs free again. */
    void leaveHostTransport() noexcept;

    //==============================================================================
    // The steps of generation (public for the tests that pin them down).

    void rebuildPool() noexcept;
    int32_t nextPoolIndex() noexcept;
    void playStep (int64_t gridStep) noexcept;
    int32_t stepLengthSamples (int64_t stepNumber) const noexcept;
    static double rateBeats (int32_t rateIndex) noexcept;

private:
    EngineEventBuffer* out = nullptr; ///< the buffer of the running handleEvent or tick

    static int tableIndex (int channel, int note) noexcept { return (channel - 1) * noteCount + note; }
    bool holdSingleMode() const noexcept { return settings.arpEnabled && settings.holdSingle && !settings.seqEnabled; }
    float nextRandom() noexcept;
    int freeSlots() const noexcept { return out->capacity - out->count; }

    void emit (const EngineEvent& event) noexcept { out->push (event); }
    void emitNote (EngineEventType type, int note, int channel, float velocity) noexcept;
    void stopPlayingNote() noexcept;
    void startChordNote (const EngineEvent& keyEvent) noexcept;
    void releaseChordNote (const EngineEvent& keyEvent) noexcept;
    void releaseChordRecord (ChordRecord& record, const EngineEvent& keyEvent) noexcept;
    void releaseHeldNote (int channel, int note) noexcept;
    void releaseSustainedNotes (int channel) noexcept;
    void clearChordMemory (int channel) noexcept;
    void clearPatternState() noexcept;

    void handleNoteOn (const EngineEvent& event) noexcept;
    void handleSustain (const EngineEvent& event) noexcept;
    void handleAllNotes (const EngineEvent& event) noexcept;

    void flushForModeSwitch() noexcept;
    void runReplay() noexcept;
    void advanceTiming() noexcept;
    void emitStepNote (int note, int channel, float velocity, int gateSamples) noexcept;
};

} // namespace velmor
