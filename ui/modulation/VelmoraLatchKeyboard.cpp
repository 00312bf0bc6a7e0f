#include "ui/modulation/VelmoraLatchKeyboard.h"

VelmoraLatchKeyboard::VelmoraLatchKeyboard (juce::MidiKeyboardState& state, VelmoraKeyboardLatch& keyboardLatch)
    : juce::MidiKeyboardComponent (state, juce::MidiKeyboardComponent::horizontalKeyboard)
    , latch (keyboardLatch)
{
    setComponentID ("synth.keyboard");
}
