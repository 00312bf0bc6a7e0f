/*
 * Holds the direct state text reader and writer against JUCE's own XML code, which serves as the
 * reference in both directions. Reading compares trees: a text the direct reader takes must give
 * the tree that XmlDocument and ValueTree::fromXml give, and other forms must be declined so that
 * the block reader can use the general parser. Writing compares bytes: a tree's text must equal
 * the single-line form of its createXml. Most of the input is chosen around edges, such as escaped
 * characters, sixteen-byte steps, number formats and the nesting limit.
 */
#include "StateBlockBytes.h"
#include "processor/StateBlockCodec.h"
#include "processor/StateTextReader.h"
#include "processor/StateTextWriter.h"
#include "processor/VelmoraAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

using namespace velmor::state;

/** What the general XML parser followed by the tree's own conversion makes of a text. */
juce::ValueTree generalTree (const std::string& text)
{
    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), (int) text.size()));
    const auto element = document.getDocumentElement();
    // A text the parser refuses gives a null element, which becomes an invalid tree; callers test
    // for that with isValid.
    return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
}

// The text under test, written with no trailing children. A new writer for each call means that
// nothing remembered from one tree reaches the next.
std::string written (const juce::ValueTree& tree)
{
    std::string text;
    StateTextWriter (text).writeDocument (tree, {});
    return text;
}

struct TextCase
{
    const char* label;
    const char* text;
    bool plain; // read by the direct reader (otherwise by the general parser)

    friend std::ostream& operator<< (std::ostream& out, const TextCase& c) { return out << c.label; }
};

// False means that the direct reader declines the form, not that the text is bad: "singleQuotes"
// is ordinary XML. The two base64 rows differ in where the prefix stands. In a value it is plain
// text, while in front of an attribute name it marks binary data for the tree conversion.
// "numericReferences" mixes decimal and hexadecimal forms and includes 119070, a code point that
// needs four bytes in UTF-8.
const TextCase kTextCases[]{
    { "smallState",
      R"(<?xml version="1.0" encoding="UTF-8"?> <S uiSkin="3"><PARAM id="level" value="12.5"/></S>)",
      true },
    { "noDeclaration", R"(<S a="1"/>)", true },
    { "namedEntities", R"(<S a="&amp;&lt;&gt;&quot;&apos;" b="x&amp;y"/>)", true },
    { "numericReferences", R"(<S a="line&#10;break&#9;tab &#x263A; &#119070;"/>)", true },
    { "spacesBetweenElements", "<S>\n  <A x=\"1\"/>\r\n\t<B><C/></B>\n</S>\n", true },
    { "emptyPair", R"(<S></S>)", true },
    { "spacesAroundEqualsAndInEndTag", R"(<S a = "1" ><T/></S >)", true },
    { "emptyValue", R"(<S a=""/>)", true },
    // Forms the instrument never writes: the general parser reads them as before.
    { "comment", R"(<S><!-- note --><A/></S>)", false },
    { "textContent", R"(<S>words<A/></S>)", false },
    { "singleQuotes", R"(<S a='1'/>)", false },
    { "rawUtf8", "<S a=\"caf\xc3\xa9\"/>", false },
    { "valueThatLooksLikeBase64", R"(<S a="base64:AAEC"/>)", true },
    { "binaryValue", R"(<S base64:a="4.AAEC+g"/>)", false },
    { "repeatedAttribute", R"(<S a="1" a="2"/>)", false },
    { "unknownEntity", R"(<S a="&nbsp;"/>)", false },
    { "textAfterRoot", R"(<S/>trailing)", false },
    { "attributesWithoutSpace", R"(<S a="1"b="2"/>)", false },
    { "mismatchedEndTag", R"(<S><A></B></S>)", false },
    { "zeroReference", R"(<S a="&#0;"/>)", false },
    { "surrogateReference", R"(<S a="&#xD800;"/>)", false },
};

class StateText : public testing::TestWithParam<TextCase>
{
};

TEST_P (StateText, ReadsAsTheGeneralParserDoes)
{
    const auto& c = GetParam();
    // Without an id table the reader returns the tree itself; the form that takes a table returns
    // the tree together with its records.
    const auto plain = readPlainStateText (c.text, kMaxStateElementDepth);
    // Checked in both directions: taking a form marked false is as much a failure as declining one
    // marked true.
    EXPECT_EQ (plain.isValid(), c.plain);

    const auto expected = generalTree (c.text);
    if (plain.isValid())
        EXPECT_TRUE (plain.isEquivalentTo (expected)) << plain.toXmlString() << "\nversus\n" << expected.toXmlString();

    // Through the whole block reader either way: the same tree, or the same refusal.
    const auto block = stateblock::wrapText (c.text);
    // Texts that the direct reader declined go through here too, so this is where the fallback to
    // the general parser is exercised.
    const auto read = readStateBlock (block.getData(), block.getSize());
    if (expected.isValid() && read.tree.isValid())
        EXPECT_TRUE (read.tree.isEquivalentTo (expected)) << read.tree.toXmlString();
    else
        EXPECT_FALSE (read.error.isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          StateText,
                          testing::ValuesIn (kTextCases),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (StateText, DirectReaderStopsAtTheNestingLimit)
{
    // One level more than allowed. With a limit of 2 this would be three opening and three closing
    // tags, 21 characters.
    std::string deep;
    for (int i = 0; i < kMaxStateElementDepth + 1; ++i)
        deep += "<a>";
    for (int i = 0; i < kMaxStateElementDepth + 1; ++i)
        deep += "</a>";

    EXPECT_FALSE (readPlainStateText (deep, kMaxStateElementDepth).isValid());
    // Drops the first "<a>" (3 characters) and the last "</a>" (4), hence size minus 7, which
    // leaves a nesting of exactly the limit. In the example with a limit of 2, the 14 characters
    // from position 3 are two nested pairs.
    EXPECT_TRUE (readPlainStateText (deep.substr (3, deep.size() - 7), kMaxStateElementDepth).isValid());
}

/** The bytes the tree's own XML form gives on one line: what every block
    written so far holds. */
std::string juceWritten (const juce::ValueTree& tree)
{
    // The tree must be valid, since createXml gives null for an invalid one.
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

TEST (StateText, WritesStringsAsTheTreesOwnXmlFormDoes)
{
    juce::String everyAscii;
    // Starts at 1 because a zero character would end a juce::String.
    for (juce::juce_wchar c = 1; c < 128; ++c)
        everyAscii += juce::String::charToString (c);

    const juce::String texts[]{
        everyAscii,
        juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x98\xba \xf0\x9d\x84\x9e"), // two- to four-byte sequences
        "\"quoted\" & <tagged> 'single' ^caret `grave`",
        "",
    };

    for (const auto& text : texts)
    {
        juce::ValueTree tree ("S");
        tree.setProperty ("a", text, nullptr);
        const auto output = written (tree);
        EXPECT_EQ (output, juceWritten (tree));

        // Equal bytes alone would not show that the text can be read again. The direct reader
        // declines raw UTF-8, so the accented text passes here only if it was written as character
        // references.
        const auto plain = readPlainStateText (output, kMaxStateElementDepth);
        ASSERT_TRUE (plain.isValid()) << output;
        EXPECT_EQ (plain.getProperty ("a").toString(), text) << output;
    }
}

/** One byte that is not plain (or a whole multi-byte sequence) at every
    place of plain texts of lengths around the sixteen-byte steps the scan
    takes, so that every lane and every tail meets each kind. */
TEST (StateText, EveryKindOfByteAnywhereInATextIsWrittenAsTheTreesOwnFormDoes)
{
    // 127 single ASCII characters, ordinary letters included, and two multi-byte ones make 129
    // kinds.
    std::vector<juce::String> kinds;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        kinds.push_back (juce::String::charToString (c));
    kinds.push_back (juce::String::fromUTF8 ("\xc3\xa9"));
    kinds.push_back (juce::String::fromUTF8 ("\xf0\x9d\x84\x9e"));

    int checked = 0;
    for (const int length : { 1, 15, 16, 17, 31, 32, 33, 41 })
    {
        for (int at = 0; at < length; ++at)
        {
            for (const auto& kind : kinds)
            {
                // For length 16 and place 15 this is fifteen "k", the kind and no "q". Length
                // counts characters, not bytes: with the four-byte kind the same text takes 19
                // bytes in UTF-8, which also shifts what follows it against the sixteen-byte
                // steps.
                const auto text = juce::String::repeatedString ("k", at) + kind +
                                  juce::String::repeatedString ("q", length - at - 1);
                juce::ValueTree tree ("S");
                tree.setProperty ("a", text, nullptr);
                ASSERT_EQ (written (tree), juceWritten (tree)) << "length " << length << " at " << at;
                ++checked;
            }
        }
    }
    // The lengths add up to 186 places, each tried with 129 kinds. The count makes sure that a
    // change to the loops does not quietly test less.
    EXPECT_EQ (checked, 186 * 129);
}

/** Every kind of number a tree holds, against the text the tree's own form
    gives it: boundaries of the scientific range, integers, each step of the
    fixed form's decimals, float values, and a seeded spread over magnitudes. */
TEST (StateText, WritesNumbersAsTheTreesOwnXmlFormDoes)
{
    // Values stand just below, on and just above 1.0e-5, and on and just below 1.0e6. Those with
    // an f suffix are floats widened to double, so 0.7f brings along the digits of its float
    // rounding, which 0.7 would not.
    std::vector<double> numbers{ 0.0,
                                 -0.0,
                                 1.0e-5,
                                 1.00000001e-5,
                                 9.9999999e-6,
                                 1.0e6,
                                 999999.99999,
                                 999999.0,
                                 -48.0,
                                 1.0,
                                 20000.0,
                                 0.7f,
                                 0.1,
                                 1.0 / 3.0,
                                 12.5,
                                 0.5,
                                 1.0e-45f,
                                 std::numeric_limits<float>::max(),
                                 1.0e300,
                                 -2.2250738585072014e-308,
                                 123456789.123,
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN() };

    // The decade 0.01, for example, gives about 0.01, 0.015, 0.00667 and 0.09999999, the last of
    // which tests rounding up to the next decade.
    for (double decade = 1.0e-5; decade < 1.0e7; decade *= 10.0)
        for (const double step : { 1.0, 1.5, 2.0 / 3.0, 9.999999 })
            numbers.push_back (decade * step);

    // A fixed seed gives the same numbers on each run, so a failure can be repeated.
    juce::Random random (20261228);
    for (int i = 0; i < 20000; ++i)
    {
        const double mantissa = random.nextDouble();
        // The end of the range is excluded, so exponents run from -12 to 11.
        const int exponent = random.nextInt ({ -12, 12 });
        const double number = (random.nextBool() ? -1.0 : 1.0) * mantissa * std::pow (10.0, exponent);
        numbers.push_back (number);
        // The same number again as a float widened to double, and then as a whole number. Small
        // ones round to zero, and negative ones such as -0.3 to minus zero.
        numbers.push_back (static_cast<float> (number));
        numbers.push_back (std::round (number));
    }

    // One number to a tree and to a writer, so a mismatch here names the number and cannot come
    // from one written earlier.
    for (const auto number : numbers)
    {
        juce::ValueTree tree ("S");
        tree.setProperty ("value", number, nullptr);
        ASSERT_EQ (written (tree), juceWritten (tree)) << number;
    }

    // All of them in one document, then again in the other order: numbers
    // written before, and many that share the writer's memory of one.
    juce::ValueTree document ("S");
    const auto addChild = [&] (double number)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("value", number, nullptr);
        document.appendChild (child, nullptr);
    };
    // Forwards and then backwards, so each number comes at least twice, at very different
    // distances, and the last one follows directly on itself.
    std::for_each (numbers.begin(), numbers.end(), addChild);
    std::for_each (numbers.rbegin(), numbers.rend(), addChild);
    EXPECT_EQ (written (document), juceWritten (document));

    juce::ValueTree others ("S");
    others.setProperty ("int", 42, nullptr);
    others.setProperty ("negative", -7, nullptr);
    // The cast binds before the shift, so the shift is done in 64 bits and gives 1099511627776,
    // too large for an int.
    others.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    others.setProperty ("on", true, nullptr);
    others.setProperty ("off", false, nullptr);
    others.setProperty ("nothing", juce::var(), nullptr);
    EXPECT_EQ (written (others), juceWritten (others));
}

TEST (StateText, BinaryValuesTravelAsBase64ThroughTheGeneralParser)
{
    const uint8_t bytes[]{ 0, 1, 2, 250 };
    juce::ValueTree tree ("S");
    tree.setProperty ("data", juce::var (juce::MemoryBlock (bytes, sizeof (bytes))), nullptr);

    juce::MemoryBlock block;
    ASSERT_TRUE (writeStateBlock (tree, {}, block));
    // Binary properties get a prefixed attribute name, which the direct reader declines, so this
    // read relies on the general parser.
    const auto read = readStateBlock (block.getData(), block.getSize());
    ASSERT_TRUE (read.tree.isValid()) << read.error;
    const auto* data = read.tree.getProperty ("data").getBinaryData();
    // Null unless the value came back as binary; the base64 text left as a string would fail here.
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (*data, juce::MemoryBlock (bytes, sizeof (bytes)));
    EXPECT_EQ (written (tree), juceWritten (tree));
}

/** The whole live tree of a processor whose every parameter has left its
    default: the block holds the very bytes that writing the tree's XML form
    gives. */
TEST (StateText, ProcessorTreeGivesTheSameBlockAsTheTreesOwnXmlForm)
{
    VelmoraAudioProcessor processor;
    // Moves each parameter at least 0.2 from its default in normalised units: a default of 0.5
    // goes to 0.3, one of 0.4 to 0.7.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.7f : 0.3f);

    // copyState first flushes the parameter values into the tree. Reading the state directly could
    // miss the changes just made, as they otherwise reach the tree later.
    const auto state = processor.getParameterTree().copyState();

    juce::MemoryBlock direct;
    ASSERT_TRUE (writeStateBlock (state, {}, direct));

    juce::MemoryBlock throughXml;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), throughXml);
    // Checked apart from the content, because a size mismatch prints both numbers while the
    // comparison below says no more than false.
    EXPECT_EQ (direct.getSize(), throughXml.getSize());
    EXPECT_TRUE (direct == throughXml);
}

TEST (StateText, TrailingChildrenFollowTheRootsOwn)
{
    juce::ValueTree root ("S");
    root.appendChild (juce::ValueTree ("A"), nullptr);
    juce::ValueTree extra ("Z");
    extra.setProperty ("k", 1, nullptr);

    std::string text;
    // The second entry is an invalid tree. The expected copy has no counterpart for it, so it must
    // add nothing to the text.
    StateTextWriter (text).writeDocument (root, { extra, juce::ValueTree() });
    auto expected = root.createCopy();
    expected.appendChild (extra.createCopy(), nullptr);
    EXPECT_EQ (text, juceWritten (expected));

    // A root with neither properties nor children nor trailing trees, where the choice between a
    // self-closed tag and a pair shows.
    EXPECT_EQ (written (juce::ValueTree ("S")), juceWritten (juce::ValueTree ("S")));
}

} // namespace
