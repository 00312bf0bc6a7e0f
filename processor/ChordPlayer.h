#pragma once

#include "engine/EngineEvent.h"
#include "processor/ChordShapes.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace velmor
{

/** The chord player's output of one block: enough for four note-offs of what
    sounds, four chord notes (or nine pattern events) and the note-offs of a
    hold that ends inside the block. */
using ChordEventList = FixedEngineEventArray<22>;

/** Plays the editor's single notes, chords and patterns from one 64-bit
    command word. The editor posts commands (the low half) and bumps the
    counter (the high half) with a compare-and-swap loop, so posting the same
    chord twice is two commands; the audio thread reads the word once per
    block and turns it into note events on channel 16.

    Threads: `post`, `cancel` and the read-outs are lock-free and may run on
    any thread; `play`, `reset` and `prepare` belong to the audio thread (and to
    prepare and release, which never run during a block). Nothing allocates. */
class ChordPlayer
{
public:
    static constexpr int kChannel = 16;

    /** Posts a command's low half (a new counter value with it). Any thread. */
    void post (uint32_t command) noexcept;

    /** Clears a pending command and records its counter as acknowledged. Any thread. */
    void cancel() noexcept;

    /** Clears the low half only, keeping the counter (a load drops a pending note). Any thread. */
    void dropPending() noexcept { commandWord.fetch_and (~uinote::kLowHalfMask); }

    /** Clears the low half only when it holds a single note (a chord or
        pattern command stays), keeping the counter. Any thread. */
    void dropPendingSingleNote() noexcept
    {
        uint64_t word = commandWord.load();
        while ((word & uinote::kSingleNoteBit) != 0 &&
               !commandWord.compare_exchange_weak (word, word & ~uinote::kLowHalfMask))
        {
        }
    }

    bool isCommandPending() const noexcept { return (commandWord.load() & uinote::kLowHalfMask) != 0; }
    uint64_t getCommandWord() const noexcept { return commandWord.load(); }
    uint64_t getAcknowledgedWord() const noexcept { return acknowledgedWord.load(); }
    uint64_t getStartedWord() const noexcept { return startedWord.load(); }
    /** 0..1 while a command that asked for progress plays. */
    float getProgress() const noexcept { return progress.load (std::memory_order_relaxed); }
    /** The span in seconds of a command that asked for progress, else 0. */
    int getReportedSpan() const noexcept { return span; }

    double getSampleRate() const noexcept { return sampleRate; }

    /** Stores the rate and forgets what played (prepare and release). */
    void prepare (double newSampleRate) noexcept;

    /** A full reset: drops a pending command and everything that sounds,
        without note-offs (the engine is reset with it). Audio thread. */
    void reset() noexcept;

    /** One block of `numSamples`. `uiAllowed` says whether editor notes may
        sound at all; `mayStart ()` is asked only when a new command arrives.
        Events go to `out` in time order. Audio thread. */
    template <typename MayStart>
    void play (int numSamples, bool uiAllowed, MayStart&& mayStart, ChordEventList& out) noexcept
    {
        if (numSamples < 1)
            return;

        const uint64_t word = commandWord.load();
        const uint64_t previous = lastSeenWord;
        const bool isNew = word != previous && (word & uinote::kLowHalfMask) != 0;
        lastSeenWord = word;

        if (word == previous && !isSounding())
        {
            clearProgress();
            return;
        }

        const bool start = uiAllowed && isNew && mayStart();

        if (!uiAllowed || (isNew && !start))
        {
            acknowledgedWord.store (word & ~uinote::kLowHalfMask);
            release (out);
        }
        else if (!isNew && (word != previous || (stepCount == 0 && holdRemaining < 1)))
        {
            release (out);
        }

        if (start)
        {
            release (out);
            begin ((uint32_t) (word & uinote::kLowHalfMask), out);
            startedWord.store (word & ~uinote::kLowHalfMask);
        }

        advance (numSamples, out);
    }

private:
    bool isSounding() const noexcept;
    void clearProgress() noexcept;
    void release (ChordEventList& out) noexcept;
    void begin (uint32_t command, ChordEventList& out) noexcept;
    void advance (int numSamples, ChordEventList& out) noexcept;
    void releaseHeldAt (int offset, ChordEventList& out) noexcept;
    static void queueNote (ChordEventList& out, bool on, int note, float velocity, int offset) noexcept;

    std::atomic<uint64_t> commandWord{ 0 };
    std::atomic<uint64_t> acknowledgedWord{ 0 };
    std::atomic<uint64_t> startedWord{ 0 };
    std::atomic<float> progress{ 0.0f };

    // Audio thread from here on.
    uint64_t lastSeenWord = 0;
    std::array<int, 4> heldNotes{ -1, -1, -1, -1 };
    std::array<uinote::PatternStep, uinote::kMaxSteps> steps{};
    int holdRemaining = 0;
    int span = 0;
    int stepCount = 0;
    int elapsed = 0;
    int nextEventIndex = 0;
    double sampleRate = 48000.0;
};

} // namespace velmor
