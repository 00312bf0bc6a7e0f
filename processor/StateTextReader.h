#pragma once

#include "processor/StateParameterValues.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

namespace velmor
{
class LayoutIdTable;
}

namespace velmor::state
{

/** Reads the plain form of a state block's XML text straight into a value
    tree: an optional XML declaration, then elements with double-quoted
    attributes, the five named entities and numeric character references in
    them, and nothing but white space between elements. That is all that the
    instrument (and the tree's own XML writer) produces, and reading it
    without an intermediate XML document is most of what a state load saves.

    Anything else (comments, text content, single quotes, raw bytes outside
    printable ASCII, binary (base64) values, repeated attributes, nesting deeper than
    `maxDepth`, an unknown entity, text after the root) yields an invalid tree,
    and the caller reads the text with the general XML parser instead, which
    accepts or refuses it as before. For text it accepts, the tree equals what
    the general parser followed by ValueTree::fromXml would give. Any thread;
    no shared state. */
juce::ValueTree readPlainStateText (std::string_view text, int maxDepth);

struct PlainStateText
{
    /** The tree, without the root's PARAM children that went to the records;
        invalid where readPlainStateText gives an invalid tree. */
    juce::ValueTree tree;
    ParameterValueRecords parameterValues;
};

/** readPlainStateText, except that a PARAM child of the root written exactly
    as the instrument writes it (`<PARAM id="..." value="..."/>`), whose id is
    in `layoutIds` and whose value is a finite number in the plain decimal
    form (see plainDecimalNumberOf), becomes a record instead of a tree child.
    Every other child is read into the tree as readPlainStateText reads it, so
    the records put back as children as written (insertRecordsAsChildren)
    give that function's tree. The records' texts point into `text`. */
PlainStateText readPlainStateText (std::string_view text, int maxDepth, const LayoutIdTable& layoutIds);

} // namespace velmor::state
