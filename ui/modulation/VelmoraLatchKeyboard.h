#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class VelmoraKeyboardLatch;

/** The audition keyboard of the SYNTH page, on the processor's keyboard state;
    the keyboard latch holds what it plays. Message thread. */
class VelmoraLatchKeyboard : public juce::MidiKeyboardComponent
{
public:
    VelmoraLatchKeyboard (juce::MidiKeyboardState& state, VelmoraKeyboardLatch& latch);

    VelmoraKeyboardLatch& getLatch() noexcept { return latch; }

private:
    VelmoraKeyboardLatch& latch;
};
