#include "processor/StateTextReader.h"

#include "presets/factory/OutsideNumbers.h"
#include "processor/LayoutIdTable.h"

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace velmor::state
{

namespace
{

/** A state repeats a handful of element and attribute names thousands of
    times; remembering them spares a string-pool lookup per name. */
constexpr size_t kRememberedNames = 64;

/** The largest code point a character reference may name. */
constexpr juce::juce_wchar kLastCodePoint = 0x10ffff;

/** The longest run of digits a character reference may hold (0x10ffff in decimal has seven). */
constexpr int kMaxReferenceDigits = 8;

constexpr bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

/** Printable ASCII other than the quote, the markup opener and the entity opener. */
constexpr bool isPlainValueChar (char c) noexcept
{
    return c >= 0x20 && c < 0x7f && c != '"' && c != '<' && c != '&';
}

/** isPlainValueChar of every byte, looked up: one load a byte in the scan of
    the ids and values of a state's many PARAM children. */
constexpr std::array<bool, 256> kPlainValueBytes = []
{
    std::array<bool, 256> plain{};
    for (size_t c = 0; c < plain.size(); ++c)
        plain[c] = isPlainValueChar (static_cast<char> (static_cast<unsigned char> (c)));
    return plain;
}();

constexpr bool isSurrogate (juce::juce_wchar c) noexcept
{
    return c >= 0xd800 && c <= 0xdfff;
}

class PlainReader
{
public:
    PlainReader (std::string_view textToRead, int depthLimit, const LayoutIdTable* idsOfRecords = nullptr)
        : text (textToRead)
        , maxDepth (depthLimit)
        , recordIds (idsOfRecords)
    {
    }

    /** The root's PARAM children read as records (only with layout ids). */
    ParameterValueRecords records;

    juce::ValueTree readDocument()
    {
        skipSpace();

        if (startsWith ("<?xml"))
        {
            const auto end = text.find ("?>", position);
            if (end == std::string_view::npos)
                return {};
            position = end + 2;
            skipSpace();
        }

        auto root = readElement (1);
        skipSpace();
        return position == text.size() ? root : juce::ValueTree();
    }

private:
    bool atEnd() const noexcept { return position >= text.size(); }
    char peek() const noexcept { return atEnd() ? 0 : text[position]; }

    bool startsWith (std::string_view word) const noexcept { return text.compare (position, word.size(), word) == 0; }

    void skipSpace() noexcept
    {
        while (!atEnd() && isSpace (text[position]))
            ++position;
    }

    std::string_view readName() noexcept
    {
        const auto start = position;
        while (!atEnd() && isNameChar (text[position]))
            ++position;
        return text.substr (start, position - start);
    }

    juce::Identifier identifierFor (std::string_view name)
    {
        for (const auto& remembered : names)
            if (remembered.text == name)
                return remembered.identifier;

        juce::Identifier identifier (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));
        if (names.size() < kRememberedNames)
            names.push_back ({ std::string (name), identifier });
        return identifier;
    }

    /** One element from its '<'; an invalid tree for anything outside the plain form. */
    juce::ValueTree readElement (int depth)
    {
        if (depth > maxDepth || peek() != '<')
            return {};

        ++position;
        const auto tagName = readName();
        if (tagName.empty())
            return {};

        juce::ValueTree tree (identifierFor (tagName));

        if (!readAttributes (tree))
            return {};

        if (startsWith ("/>"))
        {
            position += 2;
            return tree;
        }

        if (peek() != '>')
            return {};
        ++position;

        for (;;)
        {
            skipSpace();

            if (startsWith ("</"))
                break;

            if (depth == 1 && depth + 1 <= maxDepth && readParameterRecord (tree.getNumChildren()))
                continue;

            auto child = readElement (depth + 1);
            if (!child.isValid())
                return {};
            tree.appendChild (child, nullptr);
        }

        position += 2;
        if (readName() != tagName)
            return {};
        skipSpace();
        if (peek() != '>')
            return {};
        ++position;
        return tree;
    }

    /** A PARAM child of the root in exactly the form the instrument writes,
        with a layout id and a plain finite number, as a record; false, having
        read nothing, for any other element. Every element taken here is one
        that readElement accepts. */
    bool readParameterRecord (int childrenBefore)
    {
        static constexpr std::string_view kIdStart = "<PARAM id=\"";
        static constexpr std::string_view kValueStart = "\" value=\"";
        static constexpr std::string_view kEnd = "\"/>";

        if (recordIds == nullptr || !startsWith (kIdStart))
            return false;

        const auto plainRunFrom = [this] (size_t from)
        {
            while (from < text.size() && kPlainValueBytes[static_cast<unsigned char> (text[from])])
                ++from;
            return from;
        };

        const auto idStart = position + kIdStart.size();
        const auto idEnd = plainRunFrom (idStart);
        if (text.compare (idEnd, kValueStart.size(), kValueStart) != 0)
            return false;

        const auto valueStart = idEnd + kValueStart.size();
        const auto valueEnd = plainRunFrom (valueStart);
        if (text.compare (valueEnd, kEnd.size(), kEnd) != 0)
            return false;

        const auto valueText = text.substr (valueStart, valueEnd - valueStart);
        if (!keepsItsExponent (valueText))
            return false;

        const auto number = plainDecimalNumberOf (valueText);
        if (!number.has_value() || !std::isfinite (*number))
            return false;

        const int layoutPosition = recordIds->find (text.substr (idStart, idEnd - idStart));
        if (layoutPosition < 0)
            return false;

        records.push_back ({ layoutPosition, childrenBefore, *number, valueText });
        position = valueEnd + kEnd.size();
        return true;
    }

    /** True when tameOverlongExponent leaves the text as it is: its exponent,
        if any, has no more digits than that keeps. */
    static bool keepsItsExponent (std::string_view number) noexcept
    {
        size_t marker = 0;
        while (marker < number.size() && number[marker] != 'e' && number[marker] != 'E')
            ++marker;
        if (marker == number.size())
            return true;

        auto exponent = number.substr (marker + 1);
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix (1);
        return exponent.size() <= static_cast<size_t> (kMaximumOutsideExponentDigits);
    }

    bool readAttributes (juce::ValueTree& tree)
    {
        for (;;)
        {
            const auto before = position;
            skipSpace();

            const char next = peek();
            if (next == '/' || next == '>')
                return true;

            // Attributes are separated by white space, and a name must follow.
            if (position == before)
                return false;

            // Binary values (marked on the name) are left to the general parser.
            const auto name = readName();
            if (name.empty() || name.rfind ("base64:", 0) == 0)
                return false;

            skipSpace();
            if (peek() != '=')
                return false;
            ++position;
            skipSpace();

            auto value = readQuotedValue();
            if (!value.has_value())
                return false;

            const auto identifier = identifierFor (name);
            if (tree.hasProperty (identifier))
                return false;
            tree.setProperty (identifier, std::move (*value), nullptr);
        }
    }

    /** A double-quoted value with its references decoded. */
    std::optional<juce::String> readQuotedValue()
    {
        if (peek() != '"')
            return std::nullopt;
        ++position;

        const auto start = position;
        while (!atEnd() && isPlainValueChar (text[position]))
            ++position;

        // The common case: no references at all.
        if (peek() == '"')
        {
            auto plain = text.substr (start, position - start);
            ++position;
            return tameOverlongExponent (juce::String (plain.data(), plain.size()));
        }

        juce::String decoded (text.data() + start, position - start);

        while (peek() != '"')
        {
            if (peek() != '&')
                return std::nullopt;

            const auto character = readReference();
            if (!character.has_value())
                return std::nullopt;
            decoded += juce::String::charToString (*character);

            const auto runStart = position;
            while (!atEnd() && isPlainValueChar (text[position]))
                ++position;
            decoded += juce::String (text.data() + runStart, position - runStart);
        }

        ++position;
        return tameOverlongExponent (decoded);
    }

    /** A reference from its '&': one of the five named entities or a numeric one. */
    std::optional<juce::juce_wchar> readReference()
    {
        static constexpr std::pair<std::string_view, char> named[] = {
            { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
        };

        for (const auto& [entity, character] : named)
        {
            if (startsWith (entity))
            {
                position += entity.size();
                return static_cast<juce::juce_wchar> (character);
            }
        }

        if (!startsWith ("&#"))
            return std::nullopt;
        position += 2;

        const bool hex = peek() == 'x';
        if (hex)
            ++position;

        juce::juce_wchar codePoint = 0;
        int digits = 0;

        for (; !atEnd() && text[position] != ';'; ++position, ++digits)
        {
            const char c = text[position];
            const int digit = (c >= '0' && c <= '9')          ? c - '0'
                              : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (hex && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                              : -1;
            if (digit < 0 || digits >= kMaxReferenceDigits)
                return std::nullopt;
            codePoint = codePoint * (hex ? 16 : 10) + static_cast<juce::juce_wchar> (digit);
        }

        if (atEnd() || digits == 0 || codePoint == 0 || codePoint > kLastCodePoint || isSurrogate (codePoint))
            return std::nullopt;

        ++position; // the ';'
        return codePoint;
    }

    struct RememberedName
    {
        std::string text;
        juce::Identifier identifier;
    };

    std::string_view text;
    int maxDepth = 0;
    const LayoutIdTable* recordIds = nullptr;
    size_t position = 0;
    std::vector<RememberedName> names;
};

} // namespace

juce::ValueTree readPlainStateText (std::string_view text, int maxDepth)
{
    return PlainReader (text, maxDepth).readDocument();
}

PlainStateText readPlainStateText (std::string_view text, int maxDepth, const LayoutIdTable& layoutIds)
{
    PlainReader reader (text, maxDepth, &layoutIds);
    auto tree = reader.readDocument();

    if (!tree.isValid())
        return {};

    return { std::move (tree), std::move (reader.records) };
}

} // namespace velmor::state
