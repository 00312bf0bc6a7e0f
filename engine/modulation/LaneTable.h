#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

struct EngineParameterSnapshot;

/** The values each of the engine's three random generators draws per
    released note while a reference sequence (the note-random sequence or a
    phase stream) is on: "Note Release Random Draws" (0..16), limited so that
    the steps left per note stay at least 2 for the note-random sequence and
    at least 1 for the phase streams; 0 with no reference sequence on. The
    engine takes the same count off both steps. Pure; any thread. */
int32_t limitLaneCount (const EngineParameterSnapshot& snapshot) noexcept;

/** The engine's memory of up to 64 notes for the reference sequences: a note
    is remembered from its note-on until a hold time after its release, so
    that the notes sounding at a voice start are counted the same way however
    the voices are allocated.

    A plain record inside the engine, audio thread only: the engine's event
    handling, snapshot application and resets touch it. Nothing allocates or
    fails. */
struct LaneTable
{
    static constexpr int entryCount = 64;

    struct Entry
    {
        bool active = false; ///< the entry remembers a note
        bool held = false;   ///< its key is still down
        int32_t note = 0;    ///< MIDI note 0..127
        int32_t channel = 1; ///< MIDI channel 1..16
        int64_t expiry = 0;  ///< the engine's sample clock at which a released note is forgotten
        int64_t stamp = 0;   ///< the smallest stamp is the oldest note
    };

    std::array<Entry, entryCount> entries{};
    int64_t holdSamples = 0; ///< how long a released note stays remembered
    int64_t lastStamp = 0;   ///< the stamp of the most recently recorded note

    /** The hold from seconds (non-finite as 0, clamped to 0..120) at the
        sample rate (clamped to 8000..384000), rounded half away from zero.
        Returns true when the hold changed; the table is then reset. */
    bool setLengthFromSeconds (float seconds, double sampleRate) noexcept;

    /** Forgets every note; stamps start again at 1. The hold stays. */
    void makeDefault() noexcept;

    /** Records a note-on in the first inactive of the first `entriesInUse`
        entries (clamped to 1..64), else in the oldest of them. */
    void recordNote (int32_t note, int32_t channel, int entriesInUse) noexcept;

    /** Marks every remembered entry of the note released until clock + hold;
        returns how many there were. */
    int releaseNote (int32_t note, int32_t channel, int64_t clock) noexcept;

    /** Forgets the released notes whose hold has run out at `clock`. */
    void forgetExpired (int64_t clock) noexcept;

    /** Forgets the notes of a channel; a channel of 0 or less means all. */
    void forgetChannel (int32_t channel) noexcept;

    int countActive() const noexcept;
};

} // namespace velmor
