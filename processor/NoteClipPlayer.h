#pragma once

#include "engine/EngineEvent.h"
#include "processor/NoteClipState.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Where the clip player queues: the block's event list, how many places
    another list has reserved in it, and whether an event did not fit. */
struct NoteClipQueue
{
    EngineEventList& events;
    int reserved = 0;
    bool overflow = false;

    /** Appends when the list has room, else sets the overflow flag. */
    void push (const NoteClipNote& note, bool on, int offset) noexcept;
};

/** What the host transport says about one block, in beats. */
struct NoteClipTransport
{
    bool enabled = false;      ///< the clip is switched on and not suspended
    bool running = false;      ///< the host runs with a known position
    double positionBeats = 0;  ///< quarter notes at the block start
    double beatsPerSample = 0; ///< tempo / (rate x 60)
    int numSamples = 0;
};

/** Plays the melody clip in sync with the host transport: each block it
    queues the note-offs, then the note-ons, of the clip notes that fall into
    the block's beat window, with loop repetitions, and it follows jumps,
    stops and clip replacement without leaving a note hanging.

    Owned by the processor; audio thread only (and prepare and release).
    The clip record is read, never kept beyond its serial number. Nothing
    allocates. */
class NoteClipPlayer
{
public:
    static constexpr int kMaxOccurrences = 1024;

    void play (const NoteClip* clip, const NoteClipTransport& transport, NoteClipQueue& queue) noexcept;

    /** Forgets what sounds without note-offs (an all-off was queued, or a reset). */
    void reset() noexcept;

    bool isSounding (int index) const noexcept
    {
        return index >= 0 && index < NoteClip::kMaxNotes && sounding[(size_t) index];
    }

private:
    void releaseSounding (const NoteClip* clip, NoteClipQueue& queue) noexcept;
    void queuePass (const NoteClip& clip,
                    const NoteClipTransport& transport,
                    bool noteOns,
                    bool jump,
                    NoteClipQueue& queue) noexcept;
    void recomputeSounding (const NoteClip& clip, double blockEnd, double tolerance) noexcept;

    uint64_t lastClipSerial = 0;
    bool wasActive = false;
    double expectedPosition = 0.0;
    std::array<bool, NoteClip::kMaxNotes> sounding{};
    // The pitch and channel of each sounding note, so it can be released after its clip is gone.
    std::array<NoteClipNote, NoteClip::kMaxNotes> soundingNotes{};
};

} // namespace velmor
