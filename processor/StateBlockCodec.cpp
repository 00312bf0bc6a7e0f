#include "processor/StateBlockCodec.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmor::state
{

namespace
{

constexpr uint32_t kMaxTextLength = 0x7fffffffu;

bool startsWithIgnoringCase (std::string_view text, size_t position, std::string_view word) noexcept
{
    if (text.size() - position < word.size())
        return false;

    for (size_t i = 0; i < word.size(); ++i)
        if (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) (unsigned char) text[position + i])
            != (juce::juce_wchar) (unsigned char) word[i])
            return false;

    return true;
}

/** The position just behind the next occurrence of `terminator`, or the end. */
size_t skipPast (std::string_view text, size_t from, std::string_view terminator) noexcept
{
    const auto found = text.find (terminator, from);
    return found == std::string_view::npos ? text.size() : found + terminator.size();
}

/** Skips a start tag from its '<'; reports whether it closes itself ("/>"). */
size_t skipStartTag (std::string_view text, size_t from, bool& selfClosing) noexcept
{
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
            return i + 1;
        }

        previous = c;
    }

    selfClosing = false;
    return text.size();
}

uint32_t readLittleEndian32 (const void* bytes) noexcept
{
    return juce::ByteOrder::littleEndianInt (bytes);
}

StateBlockReadResult refuse (const char* sentence)
{
    return { nullptr, sentence };
}

} // namespace

bool containsMarkupDeclaration (std::string_view text) noexcept
{
    for (size_t i = text.find ("<!"); i != std::string_view::npos; i = text.find ("<!", i + 2))
        if (startsWithIgnoringCase (text, i, "<!DOCTYPE") || startsWithIgnoringCase (text, i, "<!ENTITY"))
            return true;

    return false;
}

int measureElementDepth (std::string_view text, int limit) noexcept
{
    int depth = 0;
    int deepest = 0;
    size_t i = 0;

    while (i < text.size() && deepest <= limit)
    {
        if (text[i] != '<' || i + 1 >= text.size())
        {
            ++i;
            continue;
        }

        const char next = text[i + 1];

        if (next == '?')
            i = skipPast (text, i, "?>");
        else if (text.compare (i, 4, "<!--") == 0)
            i = skipPast (text, i, "-->");
        else if (text.compare (i, 9, "<![CDATA[") == 0)
            i = skipPast (text, i, "]]>");
        else if (next == '!')
            i = skipPast (text, i, ">");
        else if (next == '/')
        {
            depth = std::max (0, depth - 1);
            i = skipPast (text, i, ">");
        }
        else
        {
            bool selfClosing = false;
            i = skipStartTag (text, i, selfClosing);

            deepest = std::max (deepest, depth + 1);

            if (! selfClosing)
                ++depth;
        }
    }

    return deepest;
}

StateBlockReadResult readStateBlock (const void* data, size_t sizeInBytes)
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

    const auto textLength = std::min<size_t> (declaredLength, sizeInBytes - kStateBlockHeaderBytes);
    const std::string_view text (static_cast<const char*> (data) + kStateBlockHeaderBytes, textLength);

    if (containsMarkupDeclaration (text))
        return refuse ("The state block declares a document type or entities, which saved states never contain.");

    if (measureElementDepth (text, kMaxStateElementDepth) > kMaxStateElementDepth)
        return refuse ("The state block is nested more deeply than a saved state can be.");

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    auto element = document.getDocumentElement();

    if (element == nullptr)
        return refuse ("The state block's XML text is damaged or incomplete.");

    return { std::move (element), {} };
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

} // namespace velmor::state
