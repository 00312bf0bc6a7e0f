#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <string_view>
#include <vector>

struct ParameterIndexMap;

namespace velmor::state
{

/** One PARAM child of a loaded state's root, read straight into its layout
    position and its number instead of into a tree child of its own (see
    readPlainStateText). A full block holds 23,661 of them; building, reading
    and freeing a ValueTree child for each was most of a load.

    `childrenBefore` keeps the child's place among the tree's own children: it
    came after that many of them in the block. Records are kept in block
    order. */
struct ParameterValueRecord
{
    int position = -1;
    int childrenBefore = 0;
    double value = 0.0;

    /** The value's text as the block holds it; it points into the block, so
        it is valid only while the block is. */
    std::string_view text;
};

using ParameterValueRecords = std::vector<ParameterValueRecord>;

/** The number of text in the plain decimal form that saved states hold (an
    optional minus, digits with at most one point, an optional exponent, no
    spaces, at most 17 significant digits), read with the standard library's
    exact conversion; nothing for any other text, which the general number
    reader takes instead. Both round such text to the same double. */
std::optional<double> plainDecimalNumberOf (std::string_view text);

/** Removes the tree's child at `childIndex`, keeping every record at its place
    among the children that stay. */
void removeChildKeepingRecordsInPlace (juce::ValueTree& tree, ParameterValueRecords& records, int childIndex);

/** What a record put back as a child holds as its value. */
enum class RecordValue
{
    /** The block's text, as a tree read from the block holds it. */
    asWritten,
    /** The number, as a sanitised tree holds it (see sanitiseRecordValues). */
    asNumber
};

/** Turns the records back into PARAM children ("id" then "value", as the
    block had them) at their places in the tree, and empties them: what a load
    that needs the whole tree (a migration, a replacement) works on. */
void insertRecordsAsChildren (juce::ValueTree& tree,
                              ParameterValueRecords& records,
                              const ParameterIndexMap& layout,
                              RecordValue form);

/** Limits every record's value to its parameter's range, as
    sanitiseParameterValues does for a child holding that number. */
void sanitiseRecordValues (ParameterValueRecords& records, const ParameterIndexMap& layout);

} // namespace velmor::state
