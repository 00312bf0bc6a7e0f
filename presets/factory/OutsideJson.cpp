#include "presets/factory/OutsideJson.h"

#include "presets/factory/OutsideText.h"

namespace velmor
{
namespace
{
/** True when some run of digits outside a string is longer than the parser's
    integer holds, some exponent longer than its int holds, or a minus sign
    is not followed by a digit. */
bool hasOverlongNumber (const juce::String& text)
{
    juce::juce_wchar quote = 0; // the quote that opened the current string (JUCE takes ' as well as ")
    int digitsInRow = 0;
    int exponentDigits = -1; // digits of the exponent being read, or -1 outside one
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                ++p; // the escaped character cannot end the string
                if (p.isEmpty())
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }
            continue;
        }

        if (c == '"' || c == '\'')
        {
            quote = c;
            digitsInRow = 0;
            exponentDigits = -1;
            previous = c;
            continue;
        }

        // JUCE takes whatever follows a minus sign as the number's first
        // digit ("-M" starts at 29), so the run after it could overflow unseen.
        if (c == '-' && exponentDigits != 0)
        {
            auto next = p + 1;
            while (juce::CharacterFunctions::isWhitespace (*next))
                ++next;
            if (!juce::CharacterFunctions::isDigit (*next))
                return true;
        }

        if (juce::CharacterFunctions::isDigit (c))
        {
            if (exponentDigits >= 0)
            {
                if (++exponentDigits > kMaximumJsonExponentDigits)
                    return true;
            }
            else if (++digitsInRow > kMaximumJsonNumberDigits)
            {
                return true;
            }
        }
        else if ((c == 'e' || c == 'E') && (juce::CharacterFunctions::isDigit (previous) || previous == '.'))
        {
            exponentDigits = 0;
            digitsInRow = 0;
        }
        else if (!((c == '+' || c == '-') && (previous == 'e' || previous == 'E') && exponentDigits == 0))
        {
            exponentDigits = -1;
            digitsInRow = 0;
        }
        previous = c;
    }

    return false;
}
} // namespace

juce::Result parseOutsideJson (const juce::String& text, juce::var& result)
{
    if (hasOverlongNumber (text))
    {
        result = juce::var();
        return juce::Result::fail ("A number has more digits than can be read.");
    }

    return juce::JSON::parse (text, result);
}

juce::var parseOutsideJson (const juce::String& text)
{
    juce::var result;
    return parseOutsideJson (text, result).wasOk() ? result : juce::var();
}

juce::Result parseOutsideJson (const juce::MemoryBlock& bytes, juce::var& result)
{
    const auto text = strictUtf8Text (bytes);
    if (!text.has_value())
    {
        result = juce::var();
        return juce::Result::fail ("The text is not valid UTF-8.");
    }
    return parseOutsideJson (*text, result);
}

juce::var parseOutsideJson (const juce::MemoryBlock& bytes)
{
    juce::var result;
    return parseOutsideJson (bytes, result).wasOk() ? result : juce::var();
}

} // namespace velmor
