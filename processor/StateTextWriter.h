#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace velmor::state
{

/** Writes a value tree straight to the one-line XML text of a state block,
    without building an XmlElement copy of it first. The bytes are those of
    the tree's own XML form written on one line (the form every saved block
    has had): the same elements, attributes, escaping and number text.

    A saved state holds one element per parameter (more than twenty thousand),
    so the intermediate document and the general-purpose number formatting
    were most of a save's cost. Message thread (or the host's state thread);
    touches only the text and reads only the trees passed in. */
class StateTextWriter
{
public:
    /** Appends to `destination`, which the caller may have reserved. */
    explicit StateTextWriter (std::string& destination) noexcept
        : out (destination)
    {
    }

    /** The XML declaration and the root element with all its children, then
        `trailingChildren` as the root's last children (trees that only the
        saved copy carries). */
    void writeDocument (const juce::ValueTree& root, std::initializer_list<juce::ValueTree> trailingChildren);

    /** One element and everything under it. */
    void writeElement (const juce::ValueTree& tree);

    /** A property's text as the tree's XML form would hold it, escaped for a
        double-quoted attribute (binary values are written by the start tag). */
    void writeAttributeValue (const juce::var& value);

    /** Escapes text for a double-quoted attribute: the markup characters
        become entity references; the circumflex, the grave accent and anything
        outside printable ASCII a numeric character reference. */
    void writeEscaped (const juce::String& text);

    /** A number as saved blocks hold it: below a millionth or from a million
        up in scientific form with 15 decimals, an integer with one decimal,
        anything else in fixed form with about seventeen significant digits;
        decimal zeros at the end dropped (one kept), the exponent without its
        plus sign and leading zeros. */
    void writeNumber (double value);

private:
    void writeStartTag (const juce::ValueTree& tree);
    void writeEndTag (const juce::ValueTree& tree);
    void write (std::string_view text) { out.append (text); }
    void writeName (const juce::Identifier& name);

    /** Room for the longest number text: a fixed form of a magnitude below a
        million with 20 decimals, or the 15-decimal scientific form. */
    static constexpr size_t kNumberCharacters = 48;

    /** The text of a number written before. A state repeats few distinct
        values among its parameters (the defaults, the ends of shared ranges),
        and formatting a double exactly costs several hundred instructions. */
    struct NumberText
    {
        uint64_t bits = 0;
        uint8_t length = 0; // 0: empty
        std::array<char, kNumberCharacters> text{};
    };

    static constexpr size_t kRememberedNumbers = 2048; // a power of two

    std::string& out;

    /** Indexed by a hash of the number's bits; made on the first number. */
    std::unique_ptr<std::array<NumberText, kRememberedNumbers>> numberTexts;
};

} // namespace velmor::state
