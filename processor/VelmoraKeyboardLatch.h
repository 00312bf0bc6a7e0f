#pragma once

#include "engine/EngineEvent.h"
#include "processor/OnScreenKeyboardQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** Keeps notes sounding after their keys are released while latching is on:
    MIDI notes and on-screen keyboard notes alike. A second press of a latched
    note releases it.

    Owns per-note atomics only. The audio thread filters the block's note
    events (`filterEvent`) and releases or re-strikes what is held
    (`releaseIntoQueue`); it never takes the lock. The message-thread
    operations (switching, releasing, the latch keyboard's toggles) serialise
    on the critical section. The keyboard state's note-off callback (message
    thread: the audio thread never calls the state) is one compare-and-swap. */
class VelmoraKeyboardLatch : private juce::MidiKeyboardState::Listener
{
public:
    static constexpr int kNotes = 128;
    static constexpr int kChannels = 16;
    static constexpr int kMaxLatched = 128;

    explicit VelmoraKeyboardLatch (juce::MidiKeyboardState& state);
    ~VelmoraKeyboardLatch() override;

    /** Switching off releases every latched note. Message thread. */
    void setEnabled (bool shouldLatch);
    bool isEnabled() const noexcept { return enabled.load(); }

    /** Asks the audio thread to let go of every latched note and sends the
        keyboard state a note-off for each key it holds for the latch. Message thread. */
    void releaseAll();

    /** The latch keyboard's click in latch mode: a key it holds is released,
        any other key is pressed and held. Message thread. */
    void toggleKey (int channel, int note, float velocity);

    /** Notes the latch holds, for the editor's display (0 while off). Any thread. */
    int getHeldNoteCount() const noexcept;

    /** The audio-thread filter of one note or all-off event: false drops it;
        a second press of a held note becomes its note-off in place. Events on
        channels outside 1..16 or notes above 127 pass untouched. */
    bool filterEvent (velmor::EngineEvent& event) noexcept;

    /** Before the block's MIDI: on a release request (or with the latch off)
        queues a note-off for every held note and forgets it; with `restrike`
        queues note-off and note-on again, so held notes take a new sound.
        Audio thread. */
    void releaseIntoQueue (velmor::EngineEventList& queue, bool restrike) noexcept;

    /** The channel on which the latch keyboard holds a note (0 none). Any thread. */
    int getEditorLatchedChannel (int note) const noexcept;

    /** The lock-free path of the keyboard state's presses to the audio thread
        and of the block's incoming notes back to the state. */
    OnScreenKeyboardQueue& getOnScreenQueue() noexcept { return onScreenQueue; }

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void releaseAllLocked();
    static bool isLatchable (int channel, int note) noexcept;
    void clearHeld (int channelIndex, int note) noexcept;

    juce::MidiKeyboardState& keyboardState;
    OnScreenKeyboardQueue onScreenQueue;
    juce::CriticalSection lock;
    std::atomic<bool> enabled{ false };
    std::array<std::atomic<int>, kNotes> editorLatchedChannel{};
    std::array<std::array<std::atomic<float>, kNotes>, kChannels> heldVelocity{};
    std::array<std::array<std::atomic<uint8_t>, kNotes>, kChannels> passNextNoteOff{};
    std::array<std::array<std::atomic<uint8_t>, kNotes>, kChannels> releasedBySecondPress{};
    std::atomic<bool> releaseRequested{ false };
    std::atomic<int> latchedCount{ 0 };
};
