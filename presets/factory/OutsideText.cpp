/*
 * Outside bytes pass through three stages: strict UTF-8 decoding, a scan of the raw text for
 * constructs the XML parser must not meet, and parsing followed by the taming of exponents. Each
 * stage relies on the one before, and a refusal at any of them yields nothing or null rather than
 * a partial result.
 */
#include "presets/factory/OutsideText.h"

#include "presets/factory/OutsideNumbers.h"

#include <limits>

namespace velmor
{
namespace
{
/** The length of the sequence a lead byte starts, or 0 for a byte that cannot lead one. */
int sequenceLength (juce::uint8 lead)
{
    // 0x80 to 0xc1 are continuation bytes or could only start overlong forms; from 0xf5 on, values
    // would pass U+10FFFF.
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

/** The position of the last character of `terminator` found from `from`, or npos. */
size_t lastOf (std::string_view text, size_t from, std::string_view terminator) noexcept
{
    const auto found = text.find (terminator, from);
    return found == std::string_view::npos ? found : found + terminator.size() - 1;
}

/** True when the decoded value lies in the range its length may encode and is no surrogate. */
bool isWellFormedValue (juce::uint32 value, int length)
{
    constexpr juce::uint32 surrogateFirst = 0xd800, surrogateLast = 0xdfff;
    switch (length)
    {
        case 2:
            return value >= 0x80 && value <= 0x7ff;
        case 3:
            return value >= 0x800 && value <= 0xffff && (value < surrogateFirst || value > surrogateLast);
        case 4:
            return value >= 0x10000 && value <= 0x10ffff;
        default:
            return true;
    }
}
} // namespace

std::optional<juce::String> strictUtf8Text (const void* bytes, size_t size)
{
    // String::fromUTF8 takes its length as an int.
    if (size > (size_t) std::numeric_limits<int>::max())
        return std::nullopt;

    const auto* data = static_cast<const juce::uint8*> (bytes);
    size_t end = 0;

    while (end < size && data[end] != 0)
    {
        const auto length = sequenceLength (data[end]);
        // A sequence cut off by the end of the data is refused before its missing bytes are read.
        if (length == 0 || end + (size_t) length > size)
            return std::nullopt;

        // The shift leaves the lead byte's payload bits. For e2 82 ac the mask is 0x0f, and the
        // value grows from 0x2 to 0x82 to 0x20ac.
        juce::uint32 value = length == 1 ? data[end] : (juce::uint32) (data[end] & (0x7f >> length));
        for (int k = 1; k < length; ++k)
        {
            const auto continuation = data[end + (size_t) k];
            if ((continuation & 0xc0) != 0x80)
                return std::nullopt;
            value = (value << 6) | (continuation & 0x3f);
        }

        if (!isWellFormedValue (value, length))
            return std::nullopt;

        end += (size_t) length;
    }

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) end);
}

std::optional<juce::String> strictUtf8Text (const juce::MemoryBlock& bytes)
{
    return strictUtf8Text (bytes.getData(), bytes.getSize());
}

// This is a plain search, so the words also count inside a comment or a character data section.
bool declaresDocumentType (const juce::String& text)
{
    return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY");
}

// An instruction before the root, such as the XML declaration, is allowed. Quoted attribute values
// are not recognised, so an instruction opener inside one counts too.
bool holdsInstructionPastRootStart (std::string_view text) noexcept
{
    bool rootStarted = false;

    for (size_t i = text.find ('<'); i != std::string_view::npos; i = text.find ('<', i + 1))
    {
        const auto markup = text.substr (i);
        const char next = markup.size() > 1 ? markup[1] : 0;

        // The search starts behind the opener, so the opener's own dashes cannot serve as the end
        // of the comment.
        if (markup.substr (0, 4) == "<!--")
            i = lastOf (text, i + 4, "-->");
        else if (markup.substr (0, 9) == "<![CDATA[")
            i = lastOf (text, i + 9, "]]>");
        else if (next == '?')
        {
            if (rootStarted)
                return true;
            i = lastOf (text, i + 2, "?>");
        }
        else if (next != '!')
            rootStarted = true;

        // An unterminated comment, section or instruction ends the text for the parser too.
        if (i == std::string_view::npos)
            return false;
    }

    return false;
}

std::unique_ptr<juce::XmlElement> parseOutsideXmlText (const juce::String& text)
{
    // The view points into the text's own storage and is valid only as long as that text.
    const std::string_view utf8 (text.toRawUTF8(), text.getNumBytesAsUTF8());
    if (declaresDocumentType (text) || holdsInstructionPastRootStart (utf8))
        return nullptr;
    auto root = juce::parseXML (text + "\n");
    if (root != nullptr)
        tameOverlongExponents (*root);
    return root;
}

std::unique_ptr<juce::XmlElement> parseOutsideXml (const juce::MemoryBlock& bytes)
{
    const auto text = strictUtf8Text (bytes);
    return text.has_value() ? parseOutsideXmlText (*text) : nullptr;
}

} // namespace velmor
