#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

class VelmoraKeyboardLatch;

/** The audition keyboard of the SYNTH page, on the processor's keyboard state.
    While the latch is on, a click toggles a key (the latch keeps it sounding
    after mouse-up, a second click releases it) and dragging plays nothing;
    otherwise it is a plain keyboard. Message thread. */
class VelmoraLatchKeyboard : public juce::MidiKeyboardComponent
{
public:
    VelmoraLatchKeyboard (juce::MidiKeyboardState& state, VelmoraKeyboardLatch& latch);

    VelmoraKeyboardLatch& getLatch() noexcept { return latch; }

protected:
    bool mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e) override;
    bool mouseDraggedToKey (int midiNoteNumber, const juce::MouseEvent& e) override;

private:
    VelmoraKeyboardLatch& latch;
};
