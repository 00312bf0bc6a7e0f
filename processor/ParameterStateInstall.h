#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace velmor
{

/** Gives a parameter tree made without parameters (the two-argument
    constructor) its parameters and a state tree already holding each one's
    PARAM child, so that attaching the tree writes and announces nothing per
    parameter.

    The tree the layout constructor makes ends the same: a PARAM child per
    parameter in the order of the tree's own table (by id, character by
    character), each with its id and the value the tree's first flush writes.
    That constructor attaches an empty tree instead, so it appends every child
    with a notification and a lookup, then writes every value with another
    pair; here the children come attached with their values, and the tree's
    attach only binds each child and confirms its value.

    A parameter whose default changes when snapped to its range (the tree
    then moves the parameter itself while attaching) gets no value here: the
    tree's flush writes it as it always does. A parameter whose id repeats an
    earlier one is refused by the tree and gets no child. The parameters join
    the processor's flat parameter list and tree in the list's order.
    Returns the number of parameters taken. Message thread, while the
    processor is constructed and before anything reads the state. */
int installParameterState (juce::AudioProcessorValueTreeState& parameterTree,
                           const juce::Identifier& stateType,
                           std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters);

} // namespace velmor
