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
    uint64_t serial = 0; ///< unique per published clip (0 none), so players never compare freed addresses
};

/** Builds the clip of a "NoteClipV92" tree: the length limited to 1/64..1024
    beats (4 when it is not a finite number), and at most 256 notes, each
    skipped unless it starts inside the clip and lasts longer than 0 beats.
    Message thread (it allocates). */
std::unique_ptr<NoteClip> readNoteClip (const juce::ValueTree& clipTree);

/** The clip that plays and the replaced ones a block may still read. The
    audio thread begins each block by counting it and loading the current
    pointer once, without locking; the message thread replaces the pointer
    under the store's mutex and stamps the replaced clip with the block count
    it saw. A replaced clip is freed (on the message thread, at the next
    replacement or query) once a later block has begun: the block that could
    still hold it has then ended. */
class NoteClipStore
{
public:
    NoteClipStore() = default;

    /** The clip that plays, or null. Any thread; lock-free. */
    const NoteClip* current() const noexcept { return currentClip.load(); }

    /** Counts a new block and returns the clip it plays. Audio thread; lock-free. */
    const NoteClip* beginBlock() noexcept
    {
        blocksBegun.fetch_add (1);
        return currentClip.load();
    }

    /** Makes the clip the current one and retires the one it replaces. Message thread. */
    void publish (std::unique_ptr<NoteClip> clip);

    /** No clip plays; the replaced one is retired. Message thread. */
    void clearCurrent();

    /** Clips still allocated: the current one and retired ones a block may read. Message thread. */
    size_t recordCount();

private:
    struct Retired
    {
        std::unique_ptr<const NoteClip> clip;
        uint64_t blockStamp = 0;
    };

    void replaceLocked (std::unique_ptr<const NoteClip> clip);
    void freeRetiredLocked();

    std::mutex mutex;
    std::unique_ptr<const NoteClip> owned;
    std::vector<Retired> retired;
    uint64_t nextSerial = 0;
    std::atomic<uint64_t> blocksBegun{ 0 };
    std::atomic<const NoteClip*> currentClip{ nullptr };

    JUCE_DECLARE_NON_COPYABLE (NoteClipStore)
};

} // namespace velmor
