#pragma once

#include "processor/ParameterIndexMap.h"
#include "processor/StateMigration.h"
#include "processor/StateParameterValues.h"

#include <juce_data_structures/juce_data_structures.h>

namespace velmor::state
{

/** Installs a loaded, migrated and sanitised state tree into the live one in
    place, instead of replacing the live tree with it:
    - the root's properties become the loaded ones;
    - every child other than the parameters' own (settings, racks, clips and
      any unknown PARAM child) is replaced by the loaded tree's, in its order;
    - each parameter whose loaded value differs from its live one gets it
      through its own tree child, so the parameter tree updates the parameter
      and tells the host, as a replacement would; parameters the loaded tree
      does not mention, or mentions with their current value, are untouched.

    A replacement makes the parameter tree look every parameter up by its id
    in its own string-ordered table, which was most of a load's cost; here a
    lookup happens only for a value that changes. Nothing goes to an undo
    manager. `incoming` gives its children away. Message thread (or the
    host's state thread, as the load itself).

    Returns false, leaving the live tree as it was, when the live tree lacks
    a child for some layout parameter (it then cannot be updated in place and
    the caller replaces it instead). */
bool installStateInPlace (juce::ValueTree& live, juce::ValueTree& incoming, const ParameterIndexMap& layout);

/** The same, with the layout positions of the incoming children already
    found. */
bool installStateInPlace (juce::ValueTree& live,
                          juce::ValueTree& incoming,
                          const ParameterIndexMap& layout,
                          const ChildPositions& positions);

/** The same, with the incoming tree's PARAM children that were read as
    records; each record's value is given at its place among the children. */
bool installStateInPlace (juce::ValueTree& live,
                          juce::ValueTree& incoming,
                          const ParameterValueRecords& records,
                          const ParameterIndexMap& layout,
                          const ChildPositions& positions);

} // namespace velmor::state
