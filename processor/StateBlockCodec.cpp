/*
 * Turns a state into the framed byte block that a host stores, and back again. Reading goes from
 * cheap tests on the header to a direct reader for plain text; text which that reader declines
 * must pass checks for declarations, instructions, nesting depth and completeness before the
 * general XML parser sees it. That order matters, because the parser recurses for each level.
 * Writing builds the whole block apart and swaps it into the destination at the end, so a failed
 * write leaves the old contents. The functions keep no state between calls.
 */
#include "processor/StateBlockCodec.h"

#include "presets/factory/OutsideNumbers.h"
#include "presets/factory/OutsideText.h"
#include "processor/StateTextReader.h"
#include "processor/StateTextWriter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string>

namespace velmor::state
{

namespace
{

constexpr uint32_t kMaxTextLength = 0x7fffffffu;

// The position must not exceed the text's size, or the unsigned subtraction wraps. The word must
// be given in upper case, since only the text's letters are raised before the comparison.
bool startsWithIgnoringCase (std::string_view text, size_t position, std::string_view word) noexcept
{
    if (text.size() - position < word.size())
        return false;

    for (size_t i = 0; i < word.size(); ++i)
        if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[position + i]) !=
            (juce::juce_wchar) (unsigned char) word[i])
            return false;

    return true;
}

/** Skips a start tag from its '<'; reports whether it closes itself ("/>") and
    whether its '>' was found at all. */
size_t skipStartTag (std::string_view text, size_t from, bool& selfClosing, bool& closed) noexcept
{
    // While a quote is open, a '>' belongs to an attribute value and does not end the tag. The
    // previous character also follows quoted text and the closing quote, so a value that ends in a
    // slash right before the final '>' does not make the tag self-closing.
    char quote = 0;
    char previous = 0;

    for (size_t i = from + 1; i < text.size(); ++i)
    {
        const char c = text[i];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            selfClosing = previous == '/';
            closed = true;
            return i + 1;
        }

        previous = c;
    }

    selfClosing = false;
    closed = false;
    return text.size();
}

uint32_t readLittleEndian32 (const void* bytes) noexcept
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

StateBlockReadResult refuse (const char* sentence)
{
    return { juce::ValueTree(), sentence, {} };
}

} // namespace

bool containsMarkupDeclaration (std::string_view text) noexcept
{
    // This is a plain text search, so a match inside a comment, a section or an attribute value
    // counts too.
    for (size_t i = text.find ("<!"); i != std::string_view::npos; i = text.find ("<!", i + 2))
        if (startsWithIgnoringCase (text, i, "<!DOCTYPE") || startsWithIgnoringCase (text, i, "<!ENTITY"))
            return true;

    return false;
}

ElementNesting measureElementNesting (std::string_view text, int limit) noexcept
{
    ElementNesting nesting;
    int depth = 0;
    size_t i = 0;

    // Markup whose terminator is missing runs to the end of the text.
    const auto skipTo = [&] (std::string_view terminator)
    {
        const auto found = text.find (terminator, i);
        nesting.complete = nesting.complete && found != std::string_view::npos;
        i = found == std::string_view::npos ? text.size() : found + terminator.size();
    };

    // With a limit of 64 the loop ends once a start tag brings the deepest level to 65. Elements
    // are then still open and the text also counts as incomplete; readBlock tests the depth first,
    // so such text gets the nesting message.
    while (i < text.size() && nesting.deepest <= limit)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const char next = i + 1 < text.size() ? text[i + 1] : 0;

        // Comments and CDATA sections have to be tested before the general '!' case, because a '>'
        // inside them does not end them.
        if (next == '?')
            skipTo ("?>");
        else if (text.compare (i, 4, "<!--") == 0)
            skipTo ("-->");
        else if (text.compare (i, 9, "<![CDATA[") == 0)
            skipTo ("]]>");
        else if (next == '!')
            skipTo (">");
        else if (next == '/')
        {
            // End tags are counted without comparing names; the floor of 0 keeps a stray one from
            // making the depth negative.
            depth = std::max (0, depth - 1);
            skipTo (">");
        }
        else
        {
            bool selfClosing = false;
            bool closed = false;
            i = skipStartTag (text, i, selfClosing, closed);
            nesting.complete = nesting.complete && closed;
            // A self-closing element counts as a level but opens none: a root with one such child
            // gives a deepest level of 2, and the root's end tag brings the depth back to 0.
            nesting.deepest = std::max (nesting.deepest, depth + 1);

            if (!selfClosing)
                ++depth;
        }
    }

    // Text without a single element has a deepest level of 0 and so counts as incomplete.
    nesting.complete = nesting.complete && depth == 0 && nesting.deepest > 0;
    return nesting;
}

namespace
{

StateBlockReadResult readBlock (const void* data, size_t sizeInBytes, const LayoutIdTable* layoutIds)
{
    if (data == nullptr || sizeInBytes <= kStateBlockHeaderBytes)
        return refuse ("The state block is too short to hold saved settings.");

    // Checked before anything else is read, so that an oversized block costs nothing.
    if (sizeInBytes > kMaxStateBlockBytes)
        return refuse ("The state block is larger than the 64 MiB that a saved state may take.");

    if (readLittleEndian32 (data) != kStateBlockMagic)
        return refuse ("The state block is not a saved XML state.");

    const auto declaredLength = readLittleEndian32 (juce::addBytesToPointer (data, 4));

    if (declaredLength == 0 || declaredLength > kMaxTextLength)
        return refuse ("The state block's length field is invalid.");

    // A declared length beyond the bytes present is cut to fit: a 108-byte block that declares 500
    // yields 100 bytes of text. The length does not count the terminating zero, so a block from
    // writeStateBlock keeps it out of the view.
    const auto textLength = std::min<size_t> (declaredLength, sizeInBytes - kStateBlockHeaderBytes);
    const std::string_view text (static_cast<const char*> (data) + kStateBlockHeaderBytes, textLength);

    // Plain text never holds a declaration, nests no deeper than the limit and
    // is complete, so it passes every check below unchanged.
    if (layoutIds != nullptr)
    {
        if (auto plain = readPlainStateText (text, kMaxStateElementDepth, *layoutIds); plain.tree.isValid())
            return { std::move (plain.tree), {}, std::move (plain.parameterValues) };
    }
    else if (auto plain = readPlainStateText (text, kMaxStateElementDepth); plain.isValid())
    {
        return { std::move (plain), {}, {} };
    }

    if (containsMarkupDeclaration (text))
        return refuse ("The state block declares a document type or entities, which saved states never contain.");

    if (velmor::holdsInstructionPastRootStart (text))
        return refuse (
            "The state block holds a processing instruction among its elements, which saved states never contain.");

    const auto nesting = measureElementNesting (text, kMaxStateElementDepth);

    if (nesting.deepest > kMaxStateElementDepth)
        return refuse ("The state block is nested more deeply than a saved state can be.");

    if (!nesting.complete)
        return refuse ("The state block is incomplete: its XML text is cut off.");

    // The block limit tested above keeps the text's size within the range of int.
    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    auto element = document.getDocumentElement();

    if (element == nullptr)
        return refuse ("The state block's XML text is damaged or incomplete.");

    velmor::tameOverlongExponents (*element);
    // This path returns no records even when layout ids were given: the parameter values stay in
    // the tree as children, so a caller has to cope with both forms.
    return { juce::ValueTree::fromXml (*element), {}, {} };
}

} // namespace

StateBlockReadResult readStateBlock (const void* data, size_t sizeInBytes)
{
    return readBlock (data, sizeInBytes, nullptr);
}

StateBlockReadResult readStateBlock (const void* data, size_t sizeInBytes, const LayoutIdTable& layoutIds)
{
    return readBlock (data, sizeInBytes, &layoutIds);
}

bool writeStateBlock (const juce::XmlElement& element, juce::MemoryBlock& destination)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (element, block);

    if (block.getSize() <= kStateBlockHeaderBytes || block.getSize() > kMaxStateBlockBytes)
        return false;

    destination.swapWith (block);
    return true;
}

bool writeStateBlock (const juce::ValueTree& root,
                      std::initializer_list<juce::ValueTree> trailingChildren,
                      juce::MemoryBlock& destination)
{
    // A full state is about a megabyte; reserving it spares the regrowth.
    constexpr size_t kExpectedTextBytes = size_t (2) * 1024 * 1024;
    std::string text;
    text.reserve (kExpectedTextBytes);
    StateTextWriter (text).writeDocument (root, trailingChildren);

    // The block: header, the text, a terminating zero that the length does not count.
    const auto blockBytes = kStateBlockHeaderBytes + text.size() + 1;

    if (text.empty() || blockBytes > kMaxStateBlockBytes)
        return false;

    // The memory is not cleared, so each byte has to be written below. With 100 bytes of text the
    // block takes 109: the header at 0 to 7, the text at 8 to 107 and the zero at 108.
    juce::MemoryBlock block (blockBytes, false);
    const auto magic = juce::ByteOrder::swapIfBigEndian (kStateBlockMagic);
    // The limit test above ensures that the size fits in 32 bits.
    const auto textLength = juce::ByteOrder::swapIfBigEndian (static_cast<uint32_t> (text.size()));
    auto* bytes = static_cast<char*> (block.getData());
    std::memcpy (bytes, &magic, sizeof (magic));
    std::memcpy (bytes + sizeof (magic), &textLength, sizeof (textLength));
    std::memcpy (bytes + kStateBlockHeaderBytes, text.data(), text.size());
    bytes[blockBytes - 1] = 0;

    destination.swapWith (block);
    return true;
}

} // namespace velmor::state
