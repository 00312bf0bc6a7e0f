#include "processor/VelmoraKeyboardLatch.h"

VelmoraKeyboardLatch::VelmoraKeyboardLatch (juce::MidiKeyboardState& state) : keyboardState (state)
{
    keyboardState.addListener (this);
}

VelmoraKeyboardLatch::~VelmoraKeyboardLatch()
{
    keyboardState.removeListener (this);
}

void VelmoraKeyboardLatch::setEnabled (bool shouldLatch)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        enabled = shouldLatch;
    }

    if (! shouldLatch)
        releaseAll();
}

void VelmoraKeyboardLatch::releaseAll()
{
    int channels[128] {};
    {
        const std::lock_guard<std::mutex> guard (lock);
        std::copy (std::begin (latchedChannel), std::end (latchedChannel), std::begin (channels));
        std::fill (std::begin (latchedChannel), std::end (latchedChannel), 0);
        latchedCount = 0;
        releasing = true;
    }

    for (int note = 0; note < 128; ++note)
        if (channels[note] > 0)
            keyboardState.noteOff (channels[note], note, 0.0f);

    const std::lock_guard<std::mutex> guard (lock);
    releasing = false;
    ++generation;
}

int VelmoraKeyboardLatch::countLatchedNotes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return latchedCount;
}

void VelmoraKeyboardLatch::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    if (channel < 1 || channel > 16 || note < 0 || note > 127)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    held[channel - 1][note] = true;
    heldVelocity[channel - 1][note] = velocity;

    if (enabled && latchedChannel[note] == 0)
    {
        latchedChannel[note] = channel;
        ++latchedCount;
    }
}

void VelmoraKeyboardLatch::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float)
{
    if (channel < 1 || channel > 16 || note < 0 || note > 127)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    held[channel - 1][note] = false;
}
