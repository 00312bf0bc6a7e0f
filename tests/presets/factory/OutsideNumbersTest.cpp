/*
 * Checks that an exponent with more than four significant digits is replaced by 99999 while the
 * text around it stays. A table compares the texts, the next test shows that the shortened text
 * still reads as infinity or zero, and the last one shows that the XML and state text readers
 * apply this to nested elements too.
 */
#include "presets/factory/OutsideNumbers.h"
#include "presets/factory/OutsideText.h"
#include "processor/StateTextReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ExponentCase
{
    const char* text;
    // Equal to text where the input must pass through unchanged.
    const char* tamed;
};

class OverlongExponent : public ::testing::TestWithParam<ExponentCase>
{
};

TEST_P (OverlongExponent, ShortensOnlyExponentsPastFourSignificantDigits)
{
    const auto& c = GetParam();
    EXPECT_EQ (velmor::tameOverlongExponent (c.text), juce::String (c.tamed));
}

// In "7e-0004029769897" the sign and three zeros are kept and the ten digits after them become
// 99999, giving "7e-00099999". Five digits are already too many, so 12345 changes as well.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    OverlongExponent,
    ::testing::Values (ExponentCase{ "0.5", "0.5" },
                       ExponentCase{ "1e1234", "1e1234" },
                       ExponentCase{ "1e-00001234", "1e-00001234" }, // leading zeros are not significant
                       ExponentCase{ "1e12345", "1e99999" },
                       ExponentCase{ "0.82334e4029769897", "0.82334e99999" }, // the input a fuzzer found
                       ExponentCase{ " -2.E+4029769897 dB", " -2.E+99999 dB" },
                       ExponentCase{ "7e-0004029769897", "7e-00099999" },
                       ExponentCase{ ".5E4029769897", ".5E99999" },
                       // Not a number's exponent: no mantissa digit, or the text does not start with a number.
                       ExponentCase{ "e4029769897", "e4029769897" },
                       ExponentCase{ ".e4029769897", ".e4029769897" },
                       ExponentCase{ "Pad 1e4029769897", "Pad 1e4029769897" },
                       ExponentCase{ "", "" }));

TEST (OverlongExponentValue, ReadsAsTheInfinityOrZeroItMeans)
{
    // A double ends near 1e308, so 99999 gives the same infinity or zero as the longer exponent.
    EXPECT_TRUE (std::isinf (velmor::tameOverlongExponent ("2e4029769897").getDoubleValue()));
    EXPECT_EQ (velmor::tameOverlongExponent ("2e-4029769897").getDoubleValue(), 0.0);
    EXPECT_TRUE (std::isinf (velmor::tameOverlongExponent ("-2e4029769897").getDoubleValue()));
}

TEST (OverlongExponentDocuments, OutsideXmlAndStateTextAreTamedAtEveryDepth)
{
    const auto root = velmor::parseOutsideXmlText (
        "<A gain=\"1e4029769897\" name=\"Pad 1e4029769897\"><B><C level=\"3e-4029769897\"/></B></A>");
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("gain"), "1e99999");
    EXPECT_EQ (root->getStringAttribute ("name"), "Pad 1e4029769897");
    // The default of 1.0 differs from the expected 0.0, so a missing attribute cannot pass as a
    // tamed one.
    EXPECT_EQ (root->getChildByName ("B")->getChildByName ("C")->getDoubleAttribute ("level", 1.0), 0.0);

    const auto tree = velmor::state::readPlainStateText ("<S v=\"0.5e4029769897\"><P v=\"0.5e-4029769897\"/></S>", 8);
    ASSERT_TRUE (tree.isValid());
    EXPECT_TRUE (std::isinf ((double) tree.getProperty ("v")));
    EXPECT_EQ ((double) tree.getChild (0).getProperty ("v", 1.0), 0.0);
}
} // namespace
