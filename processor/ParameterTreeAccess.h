#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor
{

/** The parameter tree's own lock and value flush, which JUCE keeps private.

    A save must write every parameter's current value. The only public way to
    have the tree flush those values is copyState, which also copies the whole
    tree: for the full layout that copy and its destruction were half of a
    save's time. With these two a save flushes and writes the live tree under
    the same lock that copyState holds while it copies, so the message thread's
    flush timer cannot write the tree while it is written out. Any thread but
    the audio thread, as the save itself. */
juce::CriticalSection& parameterTreeLock (juce::AudioProcessorValueTreeState& tree) noexcept;

/** The parameter tree's own listener on its ValueTree (a private base of the
    tree). A change to a PARAM child's value that leaves this listener out
    reaches no parameter: the writer then sets the parameter itself. */
juce::ValueTree::Listener& parameterTreeListener (juce::AudioProcessorValueTreeState& tree) noexcept;

/** Writes into the tree every parameter value that changed since the last
    flush, as copyState does before it copies. Takes parameterTreeLock. */
void flushParameterValues (juce::AudioProcessorValueTreeState& tree);

} // namespace velmor
