/*
 * Pins how a saved state value of unknown type is turned into a number, a whole number or an
 * on/off flag. One table runs readWholeNumber and readFlag side by side over typed values, text
 * and an array, so its rows show where the two part ways. A second test covers readNumber, which
 * tells an absent value from a text that is no number.
 */
#include "processor/StateValueReaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace velmor::state;

TEST (StateValueReaders, ReadOnlyWholeNumbersAndSwitchWords)
{
    const struct
    {
        const char* label;
        juce::var value;
        int wholeNumber; // with fallback -1
        bool flag;       // with fallback true
    } cases[] = {
        { "absent", juce::var(), -1, true },
        { "typed int", juce::var (7), 7, true },
        { "typed zero", juce::var (0), 0, false },
        { "typed bool", juce::var (false), 0, false },
        { "typed double", juce::var (2.75), 2, true },
        { "text int", juce::var ("12"), 12, true },
        { "text with spaces", juce::var (" 12 "), 12, true },
        { "text zero", juce::var ("0"), 0, false },
        { "text negative", juce::var ("-3"), -3, true },
        { "text exponent", juce::var ("1e2"), 100, true },
        { "text true", juce::var ("TRUE"), -1, true },
        { "text false", juce::var ("false"), -1, false },
        { "text with trailing letters", juce::var ("12abc"), -1, true },
        { "text word", juce::var ("abc"), -1, true },
        { "empty text", juce::var (""), -1, true },
        { "text NaN", juce::var ("nan"), -1, true },
        { "text infinite", juce::var ("1e999"), -1, true },
        { "above the int range", juce::var ("9e12"), std::numeric_limits<int>::max(), true },
        { "array", juce::var (juce::Array<juce::var>{ 1 }), -1, true },
    };

    for (const auto& c : cases)
    {
        // A -1 can only be the fallback here, since no row holds that number. A flag that falls
        // back also shows true, so only the rows expecting false prove that the flag was read from
        // the value.
        EXPECT_EQ (readWholeNumber (c.value, -1), c.wholeNumber) << c.label;
        EXPECT_EQ (readFlag (c.value, true), c.flag) << c.label;
    }
}

TEST (StateValueReaders, NumbersThatAreNotNumbersReadAsNaN)
{
    EXPECT_DOUBLE_EQ (readNumber (juce::var(), 0.25), 0.25);
    EXPECT_DOUBLE_EQ (readNumber (juce::var ("0.5"), 0.25), 0.5);
    EXPECT_DOUBLE_EQ (readNumber (juce::var ("-1.5e-1"), 0.25), -0.15);
    EXPECT_TRUE (std::isnan (readNumber (juce::var ("half"), 0.25)));
    EXPECT_TRUE (std::isnan (readNumber (juce::var ("0.5x"), 0.25)));
    EXPECT_TRUE (std::isnan (readNumber (juce::var (""), 0.25)));
    EXPECT_TRUE (std::isinf (readNumber (juce::var ("-inf"), 0.25)));
}

} // namespace
