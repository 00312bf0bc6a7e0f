/*
 * Turns clicks into latch toggles while the latch is on. Both overrides return true to let the
 * base keyboard play the note itself and false to stop it.
 */
#include "ui/modulation/VelmoraLatchKeyboard.h"

#include "processor/VelmoraKeyboardLatch.h"

VelmoraLatchKeyboard::VelmoraLatchKeyboard (juce::MidiKeyboardState& state, VelmoraKeyboardLatch& keyboardLatch)
    : juce::MidiKeyboardComponent (state, juce::MidiKeyboardComponent::horizontalKeyboard)
    , latch (keyboardLatch)
{
    setComponentID ("synth.keyboard");
}

bool VelmoraLatchKeyboard::mouseDownOnKey (int midiNoteNumber, const juce::MouseEvent& e)
{
    if (!latch.isEnabled())
        return true;

    // The velocity depends on where the key is hit, as on the plain keyboard.
    const auto velocity = getNoteAndVelocityAtPosition (e.getEventRelativeTo (this).position).velocity;
    latch.toggleKey (getMidiChannel(), midiNoteNumber, velocity);
    return false;
}

bool VelmoraLatchKeyboard::mouseDraggedToKey (int, const juce::MouseEvent&)
{
    return !latch.isEnabled();
}
