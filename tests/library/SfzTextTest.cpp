/*
 * Checks how SFZ text becomes one map of opcodes per region, and how a single opcode is then read
 * as a number, a note or a string. Text in memory goes through parseSfzText and files go through
 * parseSfzRegions, while the value tests skip the parser and hand a hand-built SfzRegion to the
 * opcode readers. Refusals arrive as std::runtime_error, and sentenceOf turns them into text to
 * compare, with an empty string for a call that went through. The exact wording is part of the
 * contract here, so a reworded message in the parser needs the same change in these tables.
 */
#include "library/import/SfzText.h"
#include "library/SfzTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

using velmor::SfzRegion;

using velmor::test::sentenceOf;

//==============================================================================
struct TokenCase
{
    // One text may appear in several rows, each asking for a different opcode of the same region.
    const char* text;
    const char* opcode;
    // Expected text after trimming and unquoting; the parser keeps values as strings and does not
    // convert them.
    const char* value;
};

class SfzTokenTable : public ::testing::TestWithParam<TokenCase>
{
};

// Every row must give exactly one region, including the one that ends in an empty group header: a
// header without a region after it adds nothing to the result.
TEST_P (SfzTokenTable, TheRegionHoldsTheValueAsWritten)
{
    const auto regions = velmor::parseSfzText (GetParam().text);
    ASSERT_EQ (regions.size(), 1u);
    const auto found = regions[0].find (GetParam().opcode);
    // Stops here when the opcode is absent, because the next line dereferences the iterator.
    ASSERT_NE (found, regions[0].end()) << GetParam().text;
    EXPECT_EQ (found->second, GetParam().value) << GetParam().text;
}

// A value may hold spaces, so "Piano C4.wav lokey=c4" ends before the word that is followed by an
// equals sign, not at the first space. Only the first equals sign splits name from value, which
// keeps "a=b.wav" whole. A # inside a value is no directive, and an opcode ahead of the first
// header still reaches the region.
INSTANTIATE_TEST_SUITE_P (
    Values,
    SfzTokenTable,
    ::testing::Values (TokenCase{ "<region>sample=Piano C4.wav lokey=c4", "sample", "Piano C4.wav" },
                       TokenCase{ "<region>sample=Piano C4.wav lokey=c4", "lokey", "c4" },
                       TokenCase{ "<region> sample = a.wav", "sample", "a.wav" },
                       TokenCase{ "<region>sample=a=b.wav", "sample", "a=b.wav" },
                       TokenCase{ "<region>sample=\"Quoted Name.wav\"", "sample", "Quoted Name.wav" },
                       TokenCase{ "<region>sample=a.wav // a comment\nhikey=62", "sample", "a.wav" },
                       TokenCase{ "<region>sample=a.wav // a comment\nhikey=62", "hikey", "62" },
                       TokenCase{ "<region>sample=F#2.wav", "sample", "F#2.wav" },
                       TokenCase{ "lovel=5 <region>sample=a.wav", "lovel", "5" },
                       TokenCase{ "<region>sample=x.wav<group>", "sample", "x.wav" }));

// Later and narrower sections win. Volume is 1 in control, 2 in global and 3 in group, so the
// first region reads 3 and the second keeps its own 4. Opcodes that are not overridden, such as
// tune and default_path, pass through unchanged.
TEST (SfzText, SectionsLayTheirOpcodesUnderTheRegionInOrder)
{
    const auto regions = velmor::parseSfzText ("<control>default_path=c volume=1\n"
                                               "<global>volume=2 tune=5\n"
                                               "<group>volume=3\n"
                                               "<region>sample=a.wav\n"
                                               "<region>sample=b.wav volume=4\n"
                                               "<global>\n"
                                               "<region>sample=c.wav\n");
    ASSERT_EQ (regions.size(), 3u);
    EXPECT_EQ (regions[0].at ("volume"), "3");
    EXPECT_EQ (regions[0].at ("tune"), "5");
    EXPECT_EQ (regions[0].at ("default_path"), "c");
    EXPECT_EQ (regions[1].at ("volume"), "4");
    // The values 2 and 3 went with the old global and group, which lets the control value 1 show
    // through again.
    EXPECT_EQ (regions[2].at ("volume"), "1") << "a new global header clears global, master and group";
    EXPECT_EQ (regions[2].count ("tune"), 0u);
}

// The expected numbers fit a count that starts at 1 and rises with every global, master or group
// header: the first group gives 2, the master 3 and the next group 4. Region headers do not move
// it, otherwise the first two regions would get different numbers and not alternate as one
// sequence.
TEST (SfzText, RegionsUnderOneHeaderWithAnInheritedLengthShareTheHeaderCount)
{
    const auto regions = velmor::parseSfzText ("<group>seq_length=2\n"
                                               "<region>sample=a.wav seq_position=1\n"
                                               "<region>sample=b.wav seq_position=2\n"
                                               "<master>\n<group>seq_length=2\n"
                                               "<region>sample=c.wav\n"
                                               "<group>\n<region>sample=d.wav seq_length=3\n"
                                               "<group>seq_length=2 velmor_sequence_group=9\n<region>sample=e.wav\n");
    ASSERT_EQ (regions.size(), 5u);
    EXPECT_EQ (regions[0].at ("velmor_sequence_group"), "2");
    EXPECT_EQ (regions[1].at ("velmor_sequence_group"), "2");
    EXPECT_EQ (regions[2].at ("velmor_sequence_group"), "4");
    EXPECT_EQ (regions[3].count ("velmor_sequence_group"), 0u) << "a length set in the region itself does not count";
    // A number written in the text itself wins over the header count.
    EXPECT_EQ (regions[4].at ("velmor_sequence_group"), "9");
}

struct RefusedText
{
    const char* text;
    // Compared as a whole, not as a fragment.
    const char* sentence;
};

class SfzRefusedText : public ::testing::TestWithParam<RefusedText>
{
};

// A text that is accepted by mistake gives an empty sentence and so fails against the expected
// one. An exception of a type other than std::runtime_error is not caught by sentenceOf and fails
// the test as well.
TEST_P (SfzRefusedText, FailsWithItsSentence)
{
    EXPECT_EQ (sentenceOf ([] { velmor::parseSfzText (GetParam().text); }), GetParam().sentence);
}

// Directives are recognised after leading spaces too. A group with opcodes but no region counts as
// empty, with the same sentence as an empty text.
INSTANTIATE_TEST_SUITE_P (Sentences,
                          SfzRefusedText,
                          ::testing::Values (RefusedText{ "#define $A 1\n<region>sample=a.wav",
                                                          "SFZ include and macro directives are not supported." },
                                             RefusedText{ "  #include \"x.sfz\"\n<region>sample=a.wav",
                                                          "SFZ include and macro directives are not supported." },
                                             RefusedText{ "<curve>v000=0\n<region>sample=a.wav",
                                                          "Unsupported SFZ section: curve" },
                                             RefusedText{ "<group>lokey=1", "The SFZ file has no sample regions." },
                                             RefusedText{ "", "The SFZ file has no sample regions." }));

// The loop runs to the constant while the check names 1024, so changing the constant alone makes
// the test fail.
TEST (SfzText, TheRegionLimitAdmits1024AndRefusesOneMore)
{
    juce::String text;
    for (int i = 0; i < velmor::maximumSfzRegions; ++i)
        text << "<region>sample=a.wav\n";
    EXPECT_EQ (velmor::parseSfzText (text).size(), 1024u);

    // Adds to the accepted text, so the one extra region is the sole difference between the two
    // calls.
    text << "<region>sample=a.wav\n";
    EXPECT_EQ (sentenceOf ([&] { velmor::parseSfzText (text); }), "An instrument supports up to 1024 SFZ regions.");
}

TEST (SfzText, AFileOfExactlyOneMebibyteIsReadAndOneByteMoreIsRefused)
{
    velmor::test::TemporaryFolder folder;
    const auto sfz = folder.child ("Big.sfz");
    // The filler sits behind a comment mark, so the file grows to the limit and still holds a
    // single region.
    const juce::String head ("<region>sample=a.wav\n//");
    // The head is 23 characters long, so the filler takes the limit minus 23. All of it is ASCII,
    // which makes characters and bytes the same count.
    const auto exact = head + juce::String::repeatedString ("x", (int) velmor::maximumSfzFileBytes - head.length());
    // The null line ending keeps "\n" as it stands. The default would write "\r\n" and make the
    // file one byte too long.
    ASSERT_TRUE (sfz.replaceWithText (exact, false, false, nullptr));
    ASSERT_EQ (sfz.getSize(), velmor::maximumSfzFileBytes);
    EXPECT_EQ (velmor::parseSfzRegions (sfz).size(), 1u);

    ASSERT_TRUE (sfz.replaceWithText (exact + "x", false, false, nullptr));
    EXPECT_EQ (sentenceOf ([&] { velmor::parseSfzRegions (sfz); }), "Choose a valid SFZ file (up to 1 MiB).");
}

// The text file holds valid SFZ, so it is the extension that gets it refused. A missing file with
// the right extension gives the same sentence, and the extension is matched without regard to
// case.
TEST (SfzText, OnlyExistingSfzFilesAreRead)
{
    velmor::test::TemporaryFolder folder;
    const auto text = folder.child ("Piano.txt");
    ASSERT_TRUE (text.replaceWithText ("<region>sample=a.wav"));
    EXPECT_EQ (sentenceOf ([&] { velmor::parseSfzRegions (text); }), "Choose a valid SFZ file (up to 1 MiB).");
    EXPECT_EQ (sentenceOf ([&] { velmor::parseSfzRegions (folder.child ("Missing.SFZ")); }),
               "Choose a valid SFZ file (up to 1 MiB).");

    const auto upper = folder.child ("Piano.SFZ");
    ASSERT_TRUE (upper.replaceWithText ("<region>sample=a.wav"));
    EXPECT_EQ (velmor::parseSfzRegions (upper).size(), 1u);
}

//==============================================================================
struct OpcodeValue
{
    const char* kind; ///< "int", "float" or "note"
    const char* name;
    const char* text;
    // Ignored for rows that expect a sentence; those carry 0 as a filler.
    double expected;
    const char* sentence; ///< "" when the value is read
};

class SfzOpcodeValues : public ::testing::TestWithParam<OpcodeValue>
{
};

// Ranges are fixed here for all rows: -24 to 127 for int and -60 to 24 for float. The rows with
// 128 and 25 lie one above those limits.
TEST_P (SfzOpcodeValues, ReadOrRefused)
{
    const auto& c = GetParam();
    const SfzRegion region{ { c.name, c.text } };
    // Holds an int or a float result alike; the float rows use values such as -6.5 that convert to
    // double exactly, so an exact comparison works.
    double value = 0.0;
    const auto sentence = sentenceOf (
        [&]
        {
            const juce::String kind (c.kind);
            if (kind == "int")
                value = velmor::sfzIntOpcode (region, c.name, 0, -24, 127);
            else if (kind == "float")
                value = velmor::sfzFloatOpcode (region, c.name, 0.0f, -60.0f, 24.0f);
            else
                value = velmor::sfzNoteOpcode (region, c.name, 0);
        });
    EXPECT_EQ (sentence, c.sentence) << c.text;
    if (std::string (c.sentence).empty())
        EXPECT_DOUBLE_EQ (value, c.expected) << c.text;
}

// Octave -1 starts at note 0, so c4 is (4 + 1) * 12 = 60, f#4 and gb4 are both 66 and G9 is 127.
// G#9 would be 128 and Cb-1 would be -1, which have their own range sentence, while a plain number
// out of range is reported as an invalid opcode. Trailing characters, hexadecimal floats, nan and
// inf are refused, and a number too long for an int is refused instead of wrapping.
INSTANTIATE_TEST_SUITE_P (
    Values,
    SfzOpcodeValues,
    ::testing::Values (OpcodeValue{ "int", "hivel", "127", 127, "" },
                       OpcodeValue{ "int", "hivel", "+12", 12, "" },
                       OpcodeValue{ "int", "transpose", "-12", -12, "" },
                       OpcodeValue{ "int", "transpose", "+-3", -3, "" },
                       OpcodeValue{ "int", "hivel", "127.0", 0, "Invalid SFZ hivel: 127.0" },
                       OpcodeValue{ "int", "hivel", "128", 0, "Invalid SFZ hivel: 128" },
                       OpcodeValue{ "int", "hivel", "12a", 0, "Invalid SFZ hivel: 12a" },
                       OpcodeValue{ "int", "hivel", "", 0, "Invalid SFZ hivel: " },
                       OpcodeValue{
                           "int", "hivel", "99999999999999999999", 0, "Invalid SFZ hivel: 99999999999999999999" },
                       OpcodeValue{ "float", "volume", "+3", 3, "" },
                       OpcodeValue{ "float", "volume", "-6.5", -6.5, "" },
                       OpcodeValue{ "float", "volume", "1e1", 10, "" },
                       OpcodeValue{ "float", "volume", ".5", 0.5, "" },
                       OpcodeValue{ "float", "volume", "25", 0, "Invalid SFZ volume: 25" },
                       OpcodeValue{ "float", "volume", "nan", 0, "Invalid SFZ volume: nan" },
                       OpcodeValue{ "float", "volume", "inf", 0, "Invalid SFZ volume: inf" },
                       OpcodeValue{ "float", "volume", "0x1p2", 0, "Invalid SFZ volume: 0x1p2" },
                       OpcodeValue{ "float", "volume", "3 dB", 0, "Invalid SFZ volume: 3 dB" },
                       OpcodeValue{ "note", "lokey", "c4", 60, "" },
                       OpcodeValue{ "note", "lokey", "C4", 60, "" },
                       OpcodeValue{ "note", "hikey", "f#4", 66, "" },
                       OpcodeValue{ "note", "hikey", "gb4", 66, "" },
                       OpcodeValue{ "note", "hikey", "G9", 127, "" },
                       OpcodeValue{ "note", "lokey", "c-1", 0, "" },
                       OpcodeValue{ "note", "lokey", "62", 62, "" },
                       OpcodeValue{ "note", "hikey", "G#9", 0, "SFZ note is outside the MIDI range: G#9" },
                       OpcodeValue{ "note", "lokey", "Cb-1", 0, "SFZ note is outside the MIDI range: Cb-1" },
                       OpcodeValue{ "note", "lokey", "c", 0, "Invalid SFZ octave: " },
                       OpcodeValue{ "note", "lokey", "cx4", 0, "Invalid SFZ octave: x4" },
                       OpcodeValue{ "note", "lokey", "128", 0, "Invalid SFZ lokey: 128" }));

// The range applies to a value that is present, not to the default. A caller can therefore pass -1
// with a range of 0 to 127 and tell a missing key from key 0.
TEST (SfzText, AMissingOpcodeGivesItsDefaultEvenOutsideTheRange)
{
    const SfzRegion none;
    EXPECT_EQ (velmor::sfzIntOpcode (none, "key", -1, 0, 127), -1);
    EXPECT_FLOAT_EQ (velmor::sfzFloatOpcode (none, "ampeg_release", -1.0f, 0.0f, 32.0f), -1.0f);
    EXPECT_EQ (velmor::sfzNoteOpcode (none, "key", -1), -1);
    EXPECT_EQ (velmor::sfzStringOpcode (none, "trigger", "attack"), "attack");
}

} // namespace
