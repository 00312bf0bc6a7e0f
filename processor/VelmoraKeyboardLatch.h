#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <mutex>

/** Keeps on-screen keyboard notes sounding after their keys are released while
    latching is on. Message thread only; listens to the keyboard state. */
class VelmoraKeyboardLatch : private juce::MidiKeyboardState::Listener
{
public:
    explicit VelmoraKeyboardLatch (juce::MidiKeyboardState& state);
    ~VelmoraKeyboardLatch() override;

    void setEnabled (bool shouldLatch);
    bool isEnabled() const noexcept { return enabled; }

    /** Sends a note-off to the keyboard state for every latched note. */
    void releaseAll();

    int countLatchedNotes() const;

private:
    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;

    juce::MidiKeyboardState& keyboardState;
    mutable std::mutex lock;
    bool enabled = false;
    bool releasing = false;
    int latchedChannel[128] {};
    float heldVelocity[16][128] {};
    bool held[16][128] {};
    int latchedCount = 0;
    int generation = 0;
};
