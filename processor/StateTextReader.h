#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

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

} // namespace velmor::state
