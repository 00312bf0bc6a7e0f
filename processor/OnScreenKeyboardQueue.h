#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** The lock-free path between the on-screen keyboard's juce::MidiKeyboardState
    and the audio thread.

    Presses and releases made on the state (the keyboard component, the latch,
    panic) are heard as its listener and go into a fixed single-producer,
    single-consumer queue; the audio thread drains them into the block's MIDI
    at sample 0, in the order they were made. The block's incoming notes and
    all-notes-off go the other way through a second queue and are applied to
    the state on the message thread, so the keyboard shows them without
    sending them back to the audio thread.

    A full press queue drops the newest note-on. A release never gets lost:
    one that does not fit is kept in a per-key overflow mask the audio thread
    sends after the queue, and while that mask is in use new note-ons are
    dropped, so no release can overtake a later press of its key. A full
    display queue drops the newest message (the display only). */
class OnScreenKeyboardQueue : private juce::MidiKeyboardState::Listener
{
public:
    static constexpr int kCapacity = 512;

    explicit OnScreenKeyboardQueue (juce::MidiKeyboardState& state);
    ~OnScreenKeyboardQueue() override;

    /** Adds the pending presses and releases to the block's MIDI at sample 0.
        Audio thread; no lock, no allocation beyond the buffer's own room. */
    void drainInto (juce::MidiBuffer& midi) noexcept;

    /** Queues the buffer's notes and all-notes-off for the keyboard's display;
        true when any were queued. Audio thread; call before drainInto. */
    bool queueForDisplay (const juce::MidiBuffer& midi) noexcept;

    /** The same for one message read in place from the block's MIDI
        (`numBytes` of them, at least three readable); true when queued.
        Audio thread; call before drainInto. */
    bool queueForDisplay (const uint8_t* data, int numBytes) noexcept
    {
        // A dense controller stream brings little else than controllers the display never shows.
        constexpr int noteOff = 0x80, noteOn = 0x90, controller = 0xb0, allNotesOff = 123;
        const int kind = data[0] & 0xf0;
        const bool shown = kind == noteOn || kind == noteOff || (kind == controller && data[1] == allNotesOff);
        return numBytes >= 3 && shown && queueShown (data);
    }

    /** Applies the queued incoming messages to the keyboard state. Message thread. */
    void applyToDisplay();

    /** Presses dropped because the queue was full. Any thread. */
    int getDroppedPresses() const noexcept { return droppedPresses.load(); }

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    bool overflowInUse() const noexcept;
    bool queueShown (const uint8_t* data) noexcept;

    struct Ring
    {
        // An AbstractFifo holds one item fewer than its size.
        juce::AbstractFifo fifo{ kCapacity + 1 };
        std::array<uint32_t, (size_t) kCapacity + 1> words{};
        bool push (uint32_t word) noexcept;
        /** Adds every queued message to the buffer at sample 0, oldest first. */
        void popAllInto (juce::MidiBuffer& midi) noexcept;
    };

    juce::MidiKeyboardState& keyboardState;
    Ring presses;
    Ring incoming;
    std::array<std::atomic<uint64_t>, 16 * 128 / 64> releaseOverflow{};
    bool overflowPending = false;  ///< message thread: releases wait in the mask
    bool applyingIncoming = false; ///< message thread: the state is showing incoming notes
    std::atomic<int> droppedPresses{ 0 };
    juce::MidiBuffer displayBuffer; ///< message thread
};
