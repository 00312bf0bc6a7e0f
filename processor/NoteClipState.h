#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace velmor
{

/** One note of the melody clip. */
struct NoteClipNote
{
    double beat = 0.0; // start, in beats from the clip origin
    double lengthBeats = 0.25;
    int pitch = 60;
    int channel = 1;
    float velocity = 1.0f;
};

/** The melody clip as the audio thread plays it: a fixed record, built once
    per load on the message thread and never changed afterwards. */
struct NoteClip
{
    static constexpr int kMaxNotes = 256;
    static constexpr double kDefaultLengthBeats = 4.0;
    static constexpr double kShortestLengthBeats = 1.0 / 64.0;
    static constexpr double kLongestLengthBeats = 1024.0;

    std::array<NoteClipNote, kMaxNotes> notes{};
    int count = 0;
    double lengthBeats = kDefaultLengthBeats;
    bool loop = true;
};

/** Builds the clip of a "NoteClipV92" tree: the length limited to 1/64..1024
    beats (4 when it is not a finite number), and at most 256 notes, each
    skipped unless it starts inside the clip and lasts longer than 0 beats.
    Message thread (it allocates). */
std::unique_ptr<NoteClip> readNoteClip (const juce::ValueTree& clipTree);

/** Every clip the processor built and the one that plays. The audio thread
    loads the current pointer once per block without locking; the message
    thread replaces it under the store's mutex. A replaced clip stays
    allocated until the store is destroyed with the processor, so a block that
    still holds the old pointer never reads freed memory. */
class NoteClipStore
{
public:
    NoteClipStore() = default;

    /** The clip that plays, or null. Audio thread; lock-free. */
    const NoteClip* current() const noexcept { return currentClip.load (std::memory_order_acquire); }

    /** Keeps the clip and makes it the current one. Message thread. */
    void publish (std::unique_ptr<NoteClip> clip);

    /** No clip plays; the records stay. Message thread. */
    void clearCurrent();

    /** How many clips were built so far. Message thread. */
    size_t recordCount() const;

private:
    mutable std::mutex mutex;
    std::vector<std::unique_ptr<const NoteClip>> records;
    std::atomic<const NoteClip*> currentClip{ nullptr };

    JUCE_DECLARE_NON_COPYABLE (NoteClipStore)
};

} // namespace velmor
