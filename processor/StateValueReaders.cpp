#include "processor/StateValueReaders.h"

#include <cmath>
#include <limits>

namespace velmor::state
{
namespace
{

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

/** Longest number text worth reading; longer text is not a number of ours. */
constexpr int kMaxNumberTextLength = 64;

double parseNumberText (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || trimmed.length() > kMaxNumberTextLength)
        return kNotANumber;

    // JUCE's reader ignores the locale, so "0.5" reads the same under every host.
    auto start = trimmed.getCharPointer();
    auto end = start;
    const double parsed = juce::CharacterFunctions::readDoubleValue (end);

    // Only text that is a number from its first to its last character counts.
    if (end == start || !end.isEmpty())
        return kNotANumber;

    return parsed;
}

} // namespace

double readNumber (const juce::var& value, double fallback)
{
    if (value.isVoid() || value.isUndefined())
        return fallback;

    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return static_cast<double> (value);

    if (value.isString())
        return parseNumberText (value.toString());

    return kNotANumber;
}

int readWholeNumber (const juce::var& value, int fallback)
{
    const double number = readNumber (value, kNotANumber);

    if (!std::isfinite (number))
        return fallback;

    constexpr double lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr double highest = static_cast<double> (std::numeric_limits<int>::max());
    return static_cast<int> (std::trunc (juce::jlimit (lowest, highest, number)));
}

bool readFlag (const juce::var& value, bool fallback)
{
    if (value.isBool())
        return static_cast<bool> (value);

    if (value.isInt() || value.isInt64() || value.isDouble())
        return static_cast<double> (value) != 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text == "1" || text.equalsIgnoreCase ("true"))
            return true;

        if (text == "0" || text.equalsIgnoreCase ("false"))
            return false;
    }

    return fallback;
}

} // namespace velmor::state
