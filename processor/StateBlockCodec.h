#pragma once

#include "processor/StateParameterValues.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace velmor
{
class LayoutIdTable;
}

namespace velmor::state
{

/** The host state block: JUCE's binary XML layout (the magic "VC2!" as a
    little-endian 32-bit word, a little-endian 32-bit text length, the XML text
    on one line, a terminating zero).

    The reader treats the block as untrusted input from the host or from a
    project file: it refuses blocks above kMaxStateBlockBytes before it looks at
    the text, refuses any document type or entity declaration (nothing the
    instrument writes uses them, and entity expansion is the classic way to make
    a small block parse into gigabytes), and refuses documents nested deeper than
    kMaxStateElementDepth (the XML parser recurses per level). Any thread; no
    shared state. */
inline constexpr uint32_t kStateBlockMagic = 0x21324356;
inline constexpr size_t kStateBlockHeaderBytes = 8;
inline constexpr size_t kMaxStateBlockBytes = size_t (64) * 1024 * 1024;
inline constexpr int kMaxStateElementDepth = 64;

struct StateBlockReadResult
{
    /** The saved tree; invalid when the block was refused. */
    juce::ValueTree tree;

    /** One sentence saying why the block was refused; empty on success. */
    juce::String error;

    /** The root's PARAM children that were read as records instead of tree
        children (only where the reader was given the layout's ids). */
    ParameterValueRecords parameterValues;
};

/** Reads a block into a tree; on refusal the result holds an invalid tree and
    a message. Text in the instrument's own plain form is read directly (see
    StateTextReader); anything else goes through the checks above and the
    general XML parser. */
StateBlockReadResult readStateBlock (const void* data, size_t sizeInBytes);

/** The same, except that plain text's PARAM children of the root that the
    layout knows are read as records where their form allows it (see
    readPlainStateText). What a state load reads; it accepts and refuses
    exactly the blocks the other form does, with the same messages. */
StateBlockReadResult readStateBlock (const void* data, size_t sizeInBytes, const LayoutIdTable& layoutIds);

/** Writes the element in the block layout; returns false (leaving the
    destination as it was) when the text would exceed the block limit. */
bool writeStateBlock (const juce::XmlElement& element, juce::MemoryBlock& destination);

/** Writes a state tree, with `trailingChildren` as its root's last children,
    in the block layout without building an XML document first (see
    StateTextWriter); returns false, leaving the destination as it was, when
    the text would exceed the block limit. */
bool writeStateBlock (const juce::ValueTree& root,
                      std::initializer_list<juce::ValueTree> trailingChildren,
                      juce::MemoryBlock& destination);

/** True when the text declares a document type or an entity (any letter case). */
bool containsMarkupDeclaration (std::string_view text) noexcept;

struct ElementNesting
{
    int deepest = 0;

    /** False when the text ends inside markup or with elements still open: a
        cut-off block, which the lenient XML parser would otherwise accept. */
    bool complete = true;
};

/** The element nesting of an XML text, measured without parsing it (quoted
    attribute values, comments, sections and processing instructions skipped).
    Stops once the depth passes `limit`. */
ElementNesting measureElementNesting (std::string_view text, int limit) noexcept;

} // namespace velmor::state
