#include "processor/StateTextWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::state
{

namespace
{

/** Printable ASCII that an attribute value holds as it is. The four markup
    characters become named entities; the circumflex, the grave accent and
    everything outside printable ASCII become numeric references, as in every
    block written so far. */
constexpr bool isPlainAttributeByte (unsigned char c) noexcept
{
    return c >= 0x20 && c < 0x7f && c != '"' && c != '&' && c != '<' && c != '>' && c != '^' && c != '`';
}

/** isPlainAttributeByte of every byte, looked up: one load a byte in the scan
    of every id and text a state holds. */
constexpr std::array<bool, 256> kPlainAttributeBytes = []
{
    std::array<bool, 256> plain{};
    for (size_t c = 0; c < plain.size(); ++c)
        plain[c] = isPlainAttributeByte (static_cast<unsigned char> (c));
    return plain;
}();

/** How many of the first `length` bytes are plain attribute bytes before
    the first that is not: sixteen at a time where SSE2 is there, the rest
    through the table. Ids and texts are mostly plain from end to end. */
size_t plainAttributeRun (const unsigned char* bytes, size_t length) noexcept
{
    size_t done = 0;
#if defined(__SSE2__)
    // A byte is plain when it is at least 0x20 as a signed byte (this also
    // refuses everything from 0x80 up) and none of 0x7f and the six markup
    // and reference bytes.
    const auto below = _mm_set1_epi8 (0x20);
    const auto refused = [] (__m128i v, char c) { return _mm_cmpeq_epi8 (v, _mm_set1_epi8 (c)); };
    for (; done + 16 <= length; done += 16)
    {
        const auto v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (bytes + done));
        auto bad = _mm_or_si128 (_mm_cmplt_epi8 (v, below), refused (v, 0x7f));
        bad = _mm_or_si128 (bad, _mm_or_si128 (refused (v, '"'), refused (v, '&')));
        bad = _mm_or_si128 (bad, _mm_or_si128 (refused (v, '<'), refused (v, '>')));
        bad = _mm_or_si128 (bad, _mm_or_si128 (refused (v, '^'), refused (v, '`')));
        if (const auto mask = static_cast<unsigned> (_mm_movemask_epi8 (bad)); mask != 0)
            return done + static_cast<size_t> (__builtin_ctz (mask));
    }
#endif
    while (done < length && kPlainAttributeBytes[bytes[done]])
        ++done;
    return done;
}

/** Magnitudes from this one up are written in scientific form. */
constexpr double kScientificFrom = 1.0e6;

/** Magnitudes up to this one (zero among them) are written in scientific form. */
constexpr double kScientificUpTo = 1.0e-5;

/** The decimals of the scientific form. */
constexpr int kScientificDecimals = 15;

/** The decimals of the fixed form: about seventeen significant digits, fewer
    decimals as the integer part grows. */
int fixedDecimalsFor (double magnitude) noexcept
{
    constexpr std::pair<double, int> steps[]{ { 1.0e-4, 20 }, { 1.0e-3, 19 }, { 1.0e-2, 18 }, { 1.0e-1, 17 },
                                              { 1.0, 16 },    { 1.0e1, 15 },  { 1.0e2, 14 },  { 1.0e3, 13 },
                                              { 1.0e4, 12 },  { 1.0e5, 11 } };
    for (const auto& [below, decimals] : steps)
        if (magnitude < below)
            return decimals;
    return 10;
}

/** Drops the zeros that end the decimals of text[0, end), keeping at least
    one decimal; returns the new end. */
char* trimDecimalZeros (char* begin, char* end) noexcept
{
    const auto* point = std::find (begin, end, '.');
    if (point == end)
        return end;

    while (end - point > 2 && end[-1] == '0')
        --end;
    return end;
}

/** The scientific text with its mantissa's decimal zeros dropped (one kept),
    the exponent's plus sign and leading zeros dropped, and a zero exponent
    dropped altogether: "1.500000000000000e+06" becomes "1.5e6". */
char* compactScientific (char* begin, char* end) noexcept
{
    auto* e = std::find (begin, end, 'e');
    if (e == end)
        return end;

    char exponent[8]{};
    size_t exponentLength = 0;
    auto* digit = e + 1;
    const bool negative = digit != end && *digit == '-';
    if (digit != end && (*digit == '-' || *digit == '+'))
        ++digit;
    while (digit != end && *digit == '0')
        ++digit;
    while (digit != end && exponentLength < sizeof (exponent))
        exponent[exponentLength++] = *digit++;

    auto* out = trimDecimalZeros (begin, e);
    if (exponentLength == 0)
        return out;

    *out++ = 'e';
    if (negative)
        *out++ = '-';
    for (size_t i = 0; i < exponentLength; ++i)
        *out++ = exponent[i];
    return out;
}

} // namespace

void StateTextWriter::writeDocument (const juce::ValueTree& root,
                                     std::initializer_list<juce::ValueTree> trailingChildren)
{
    // The declaration and the single space that follows it on a one-line document.
    write ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");

    writeStartTag (root);

    if (root.getNumChildren() == 0 && trailingChildren.size() == 0)
    {
        write ("/>");
        return;
    }

    write (">");

    for (const auto& child : root)
        writeElement (child);

    for (const auto& child : trailingChildren)
        if (child.isValid())
            writeElement (child);

    writeEndTag (root);
}

void StateTextWriter::writeElement (const juce::ValueTree& tree)
{
    writeStartTag (tree);

    if (tree.getNumChildren() == 0)
    {
        write ("/>");
        return;
    }

    write (">");

    for (const auto& child : tree)
        writeElement (child);

    writeEndTag (tree);
}

void StateTextWriter::writeStartTag (const juce::ValueTree& tree)
{
    write ("<");
    writeName (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        write (" ");

        // Binary data is marked on the attribute's name, as the tree's XML form does.
        if (const auto* binary = value.getBinaryData())
        {
            write ("base64:");
            writeName (name);
            write ("=\"");
            write (binary->toBase64Encoding().toRawUTF8());
            write ("\"");
            continue;
        }

        writeName (name);
        write ("=\"");
        writeAttributeValue (value);
        write ("\"");
    }
}

void StateTextWriter::writeEndTag (const juce::ValueTree& tree)
{
    write ("</");
    writeName (tree.getType());
    write (">");
}

void StateTextWriter::writeName (const juce::Identifier& name)
{
    out.append (name.getCharPointer().getAddress());
}

void StateTextWriter::writeAttributeValue (const juce::var& value)
{
    if (value.isDouble())
        writeNumber (static_cast<double> (value));
    else if (value.isInt() || value.isInt64())
        write (juce::String (static_cast<juce::int64> (value)).toRawUTF8());
    else if (value.isBool())
        write (static_cast<bool> (value) ? "1" : "0");
    else if (!value.isVoid() && !value.isUndefined())
        writeEscaped (value.toString());
}

void StateTextWriter::writeEscaped (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    const auto* runStart = bytes;

    const auto flushRun = [&] (const unsigned char* runEnd)
    {
        if (runEnd > runStart)
            out.append (reinterpret_cast<const char*> (runStart), static_cast<size_t> (runEnd - runStart));
    };

    // The plain run that starts the text is found at once; the loop below
    // takes it from its first byte that is not plain (or the end).
    const auto* p = bytes + plainAttributeRun (bytes, std::strlen (reinterpret_cast<const char*> (bytes)));

    while (*p != 0)
    {
        if (kPlainAttributeBytes[*p])
        {
            ++p;
            continue;
        }

        flushRun (p);

        switch (*p)
        {
            case '"':
                write ("&quot;");
                ++p;
                break;
            case '&':
                write ("&amp;");
                ++p;
                break;
            case '<':
                write ("&lt;");
                ++p;
                break;
            case '>':
                write ("&gt;");
                ++p;
                break;
            default:
            {
                // A control character or a whole multi-byte sequence: one numeric reference.
                juce::CharPointer_UTF8 character (reinterpret_cast<const char*> (p));
                const auto codePoint = static_cast<juce::int64> (character.getAndAdvance());
                write ("&#");
                write (juce::String (codePoint).toRawUTF8());
                write (";");
                p = reinterpret_cast<const unsigned char*> (character.getAddress());
                break;
            }
        }

        runStart = p;
    }

    flushRun (p);
}

void StateTextWriter::writeNumber (double value)
{
    // Fibonacci hashing of the bits; the top bits name the slot.
    constexpr int kSlotBits = 11;
    static_assert ((size_t (1) << kSlotBits) == kRememberedNumbers);

    uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));

    if (numberTexts == nullptr)
        numberTexts = std::make_unique<std::array<NumberText, kRememberedNumbers>>();

    auto& remembered = (*numberTexts)[static_cast<size_t> ((bits * 0x9e3779b97f4a7c15ull) >> (64 - kSlotBits))];

    if (remembered.length != 0 && remembered.bits == bits)
    {
        out.append (remembered.text.data(), remembered.length);
        return;
    }

    auto& text = remembered.text;
    auto* begin = text.data();
    auto* limit = begin + text.size();
    const double magnitude = std::abs (value);
    char* end = nullptr;

    if (!std::isfinite (value))
        end = std::to_chars (begin, limit, value).ptr;
    else if (magnitude >= kScientificFrom || magnitude <= kScientificUpTo)
        end = compactScientific (
            begin, std::to_chars (begin, limit, value, std::chars_format::scientific, kScientificDecimals).ptr);
    else if (value == std::trunc (value))
        end = std::to_chars (begin, limit, value, std::chars_format::fixed, 1).ptr;
    else
        end = trimDecimalZeros (
            begin, std::to_chars (begin, limit, value, std::chars_format::fixed, fixedDecimalsFor (magnitude)).ptr);

    remembered.bits = bits;
    remembered.length = static_cast<uint8_t> (end - begin);
    out.append (begin, static_cast<size_t> (end - begin));
}

} // namespace velmor::state
