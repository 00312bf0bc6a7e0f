#pragma once

#include <juce_data_structures/juce_data_structures.h>

struct ParameterIndexMap;

namespace velmor
{

/** Writes the parameters' live values into the parameter tree's PARAM
    children, as the tree's own flush does (its timer, copyState), but
    without the copy of the whole state that copyState makes and returns.

    A child whose value already holds its parameter's live value, compared as
    a float as the tree compares, is left alone; a differing value is written
    with `undoManager`, and a child without a value gets one outside the undo
    history, both as the tree writes them. Children whose id is not a layout
    parameter, and parameters whose live value is not bound, are left alone.

    The tree writes a value only when its parameter has changed since its last
    flush; this walk writes every value that differs. The two agree wherever
    the children's values were last written by the tree itself or by a load
    that the parameters took as they are, as in a processor's constructor,
    which writes parameters and no child values. The processor's constructor
    calls it; the caller keeps the message thread's flush out meanwhile.
    Returns the number of children written. */
int writeLiveValuesIntoTree (juce::ValueTree& state, const ParameterIndexMap& layout, juce::UndoManager* undoManager);

} // namespace velmor
