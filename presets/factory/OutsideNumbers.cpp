/*
 * Finds the exponent of a text's leading number, replaces it when it is too long, and applies that
 * to a whole XML tree. The scan only reports character offsets; the rewriting is done from them,
 * so everything around the exponent is kept.
 */
#include "presets/factory/OutsideNumbers.h"

namespace velmor
{
namespace
{
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

/** Where the significant digits of the leading number's exponent start and
    end (character offsets), or {-1, -1} when the text has no such exponent. */
juce::Range<int> exponentDigitsOf (const juce::String& text)
{
    auto p = text.getCharPointer();
    int offset = 0;
    // Pointer and offset advance together, because substring needs character positions.
    const auto step = [&p, &offset] { ++p; ++offset; };

    while (juce::CharacterFunctions::isWhitespace (*p))
        step();
    if (*p == '+' || *p == '-')
        step();

    int mantissaDigits = 0;
    while (isDigit (*p))
        step(), ++mantissaDigits;
    if (*p == '.')
        step();
    while (isDigit (*p))
        step(), ++mantissaDigits;

    if (mantissaDigits == 0 || (*p != 'e' && *p != 'E'))
        return { -1, -1 };
    step();
    if (*p == '+' || *p == '-')
        step();
    // Leading zeros are not counted: "1e00005" has one significant digit and stays as it is.
    while (*p == '0')
        step();

    const int start = offset;
    while (isDigit (*p))
        step();
    return { start, offset };
}
} // namespace

// For "1e4029769897" the digits span offsets 2 to 12, ten of them, so the result is "1e99999". A
// minus sign before them is kept.
juce::String tameOverlongExponent (const juce::String& text)
{
    const auto digits = exponentDigitsOf (text);
    if (digits.getStart() < 0 || digits.getLength() <= kMaximumOutsideExponentDigits)
        return text;
    return text.substring (0, digits.getStart()) + "99999" + text.substring (digits.getEnd());
}

int tameOverlongExponents (juce::XmlElement& element)
{
    int rewritten = 0;

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        const auto& value = element.getAttributeValue (i);
        const auto tamed = tameOverlongExponent (value);
        if (tamed != value)
        {
            element.setAttribute (element.getAttributeName (i), tamed);
            ++rewritten;
        }
    }

    for (auto* child : element.getChildIterator())
        rewritten += tameOverlongExponents (*child);

    return rewritten;
}

} // namespace velmor
