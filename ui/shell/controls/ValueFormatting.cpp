/*
 * Turns parameter values into display text and reads typed text back into numbers. The texts are
 * built in formatValueForInterval, which derives the decimals from the interval, prints with
 * fixedDecimals and trims the tail; formatParameterValue picks the scale and adds the unit. In the
 * other direction parseTypedValue normalises the text, lets isPlainDecimal judge its shape and
 * only then converts it. Nothing is kept between calls.
 */
#include "ui/shell/controls/ValueFormatting.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace velmor::ui
{
namespace
{
constexpr int maximumDecimals = 6;
constexpr int decimalsWithoutInterval = 3;
// An interval counts as whole once it is this close to an integer, which absorbs
// the binary error of intervals such as 0.1 scaled up by ten.
constexpr double wholeIntervalTolerance = 0.00001;
// The longest text the value editor accepts; longer input is refused as a whole.
constexpr int maximumTypedLength = 32;

int decimalsForInterval (double interval)
{
    // Written as a negated comparison so that a NaN interval also takes this branch.
    if (!(interval > 0.0))
        return decimalsWithoutInterval;
    int decimals = 0;
    // Scales the interval by ten until it is whole: 0.25 goes to 2.5 and then 25, which gives 2
    // decimals, while 5 is whole at once and gives 0.
    while (decimals < maximumDecimals)
    {
        const auto whole = std::round (interval);
        // A tiny interval rounds to 0 and lies within the tolerance of it, so without the zero
        // test it would count as whole and get no decimals.
        if (whole != 0.0 && std::abs (interval - whole) <= wholeIntervalTolerance)
            break;
        interval *= 10.0;
        ++decimals;
    }
    return decimals;
}

juce::String fixedDecimals (double value, int decimals)
{
    // The first call only measures, so a value of any size gets a buffer that fits, plus one
    // character for the terminator that resize drops again.
    const auto length = std::snprintf (nullptr, 0, "%.*f", decimals, value);
    if (length <= 0)
        return {};
    std::string text ((size_t) length + 1, '\0');
    std::snprintf (text.data(), text.size(), "%.*f", decimals, value);
    text.resize ((size_t) length);
    return juce::String (text);
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

/** Whether the whole text is a plain decimal number: optional "-", digits with an
    optional point (at least one digit), optional exponent with its own digits. */
bool isPlainDecimal (const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '-')
        ++p;
    int mantissaDigits = 0;
    while (isDigit (*p))
        ++p, ++mantissaDigits;
    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
            ++p, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return false;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int exponentDigits = 0;
        while (isDigit (*p))
            ++p, ++exponentDigits;
        if (exponentDigits == 0)
            return false;
    }
    // A plain number must end here, so "12 Hz" and "1.2.3" are refused.
    return p.isEmpty();
}
} // namespace

juce::String formatValueForInterval (double value, double interval)
{
    auto text = fixedDecimals (value, decimalsForInterval (interval));
    // Only texts with a point are trimmed, else 100 would become "1". With one, "2.50" becomes
    // "2.5", and "3.00" loses its zeros first and then the bare point.
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    // A small negative value can round to zero: -0.001 at interval 0.01 prints "-0.00", which is
    // trimmed to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

juce::String formatParameterValue (double value, double interval, const juce::String& unit, bool compact)
{
    static constexpr double thousand = 1000.0;
    static constexpr double hundredHz = 100.0;
    static constexpr double compactInterval = 0.01;
    static constexpr double compactTenths = 0.1;
    if (compact)
    {
        const auto magnitude = std::abs (value);
        if (unit == "Hz" && magnitude >= thousand)
            return formatValueForInterval (value / thousand, compactInterval) + " kHz";
        if (unit == "ms" && magnitude >= thousand)
            return formatValueForInterval (value / thousand, compactInterval) + " s";
        // The larger interval wins, so a fine interval is cut to tenths (-6.04 dB reads "-6 dB")
        // and a whole-number interval stays without decimals.
        if (unit == "%" || unit == "dB" || unit == "ct")
            return formatValueForInterval (value, juce::jmax (compactTenths, interval)) + " " + unit;
        if (unit == "Hz" && magnitude >= hundredHz)
            return formatValueForInterval (value, juce::jmax (compactTenths, interval)) + " Hz";
        if (unit == "ms")
            return formatValueForInterval (value, juce::jmax (compactTenths, interval)) + " ms";
        if (unit == "x")
            return formatValueForInterval (value, juce::jmax (compactInterval, interval)) + " x";
    }
    auto text = formatValueForInterval (value, interval);
    if (unit.isNotEmpty())
        text << " " << unit;
    return text;
}

std::optional<double> parseTypedValue (const juce::String& typed)
{
    auto text = typed.trim().replaceCharacter (',', '.');
    if (text.isEmpty() || text.length() > maximumTypedLength)
        return std::nullopt;
    if (text[0] == '+')
    {
        // A second sign must be caught here: once the "+" is removed, "+-5" would pass as -5.
        if (text.length() < 2 || text[1] == '+' || text[1] == '-')
            return std::nullopt;
        text = text.substring (1);
    }
    if (!isPlainDecimal (text))
        return std::nullopt;
    // JUCE's reader is independent of the C locale's decimal point.
    const auto value = text.getDoubleValue();
    // The shape check does not limit size: "1e999" passes it although no finite double can hold
    // it.
    if (!std::isfinite (value))
        return std::nullopt;
    return value;
}
} // namespace velmor::ui
