#include "presets/factory/OutsideJson.h"

#include <gtest/gtest.h>

namespace
{
struct JsonCase
{
    const char* text;
    bool accepted;
};

class OutsideJson : public ::testing::TestWithParam<JsonCase>
{
};

TEST_P (OutsideJson, RefusesOnlyNumbersTheParserCannotHold)
{
    const auto& c = GetParam();
    juce::var result;
    const auto parsed = velmor::parseOutsideJson (juce::String (c.text), result);
    EXPECT_EQ (parsed.wasOk(), c.accepted) << c.text;
    if (!c.accepted)
        EXPECT_TRUE (result.isVoid()) << c.text;
}

INSTANTIATE_TEST_SUITE_P (
    Numbers,
    OutsideJson,
    ::testing::Values (JsonCase{ "{\"size\": 123456789012345678}", true },
                       JsonCase{ "{\"size\": 18446744073709551617}", false },
                       JsonCase{ "{\"gain\": 1.5e300}", true },
                       JsonCase{ "{\"gain\": 2E-4}", true },
                       JsonCase{ "{\"gain\": 1.e+12}", true },
                       JsonCase{ "{\"gain\": 1e1234}", true },
                       JsonCase{ "{\"gain\": 1e12345}", false },
                       JsonCase{ "{\"gain\": 1e-331113331311}", false },
                       // A long exponent behind a mantissa that fits: the input a fuzzer found.
                       JsonCase{ "\t[1111333131e331113331311]", false },
                       // The parser reads the letter after a minus sign as a digit: 18 digits behind it overflowed.
                       JsonCase{ "[[[-M006071524351524356.00]]]", false },
                       JsonCase{ "{\"gain\": -M}", false },
                       JsonCase{ "{\"gain\": -0.5, \"size\": - 3, \"tiny\": 1e-5}", true },
                       // Digits and letters inside strings are not numbers.
                       JsonCase{ "{\"id\": \"1e331113331311\"}", true },
                       JsonCase{ "{\"id\": \"1234567890123456789012\"}", true },
                       // A word with an e after digits is not an exponent once other text follows.
                       JsonCase{ "[12, \"a\", 7]", true }));
} // namespace
