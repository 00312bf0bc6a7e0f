/*
 * Checks that XML with a processing instruction after the root's start tag is refused, while one
 * before the root is accepted. Each text goes through both the search function and the parsing
 * function, and the two must agree.
 */
#include "presets/factory/OutsideText.h"

#include <gtest/gtest.h>

namespace
{
struct InstructionCase
{
    const char* label;
    const char* text;
    bool refused;

    // GoogleTest prints parameters with this operator, so a failure shows the label instead of raw
    // bytes.
    friend std::ostream& operator<< (std::ostream& out, const InstructionCase& c) { return out << c.label; }
};

class InstructionPlacement : public ::testing::TestWithParam<InstructionCase>
{
};

// The text the fuzzer found hung JUCE's parser for ever; the reader must
// refuse it (and the others like it) without handing it to the parser.
TEST_P (InstructionPlacement, IsFoundOnlyPastTheRootStart)
{
    const auto& c = GetParam();
    EXPECT_EQ (velmor::holdsInstructionPastRootStart (c.text), c.refused);

    const auto root = velmor::parseOutsideXmlText (c.text);
    // Null stands for refusal here, so each accepted case must also be well-formed XML.
    EXPECT_EQ (root == nullptr, c.refused);
}

// Inside a comment or CDATA section "<?x?>" is plain text and does not count. The labels become
// test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    InstructionPlacement,
    ::testing::Values (
        InstructionCase{ "declarationOnly", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<A b=\"1\"><C/></A>", false },
        InstructionCase{ "instructionsBeforeTheRoot", "<?xml version=\"1.0\"?><!-- x --><?style a?><A/>", false },
        InstructionCase{ "instructionInsideAComment", "<A><!-- <?x?> --><B/></A>", false },
        InstructionCase{ "instructionInsideCharacterData", "<A><![CDATA[ <?x?> ]]></A>", false },
        InstructionCase{ "instructionBeforeText", "<A><?x?>text</A>", true },
        InstructionCase{ "instructionBeforeAChild", "<A><?x?><B/></A>", true },
        InstructionCase{ "declarationRepeatedInside", "<?xml version=\"1.0\"?><A><B/>\n<?xml version=\"1.0\"?>lxml</A>", true },
        InstructionCase{ "unterminatedInstructionInside", "<A>text<?x", true }),
    [] (const auto& info) { return std::string (info.param.label); });
} // namespace
