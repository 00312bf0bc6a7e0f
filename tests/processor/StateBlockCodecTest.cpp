/*
 * Checks the codec that turns the plugin's state into the bytes a host stores and back. Writing is
 * compared byte for byte with JUCE's own binary XML layout; reading is tried with good blocks and
 * with a table of damaged or hostile ones, each of which must give an invalid tree and an error
 * sentence. The limits on size and depth are tested on both sides where that is cheap. The two
 * text scanners, for element nesting and for markup declarations, are also tested alone on short
 * strings.
 */
#include "processor/StateBlockCodec.h"
#include "StateBlockBytes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{

using namespace velmor::state;

// The smallest useful state, 110 characters long. The broken blocks start from it, so each is
// refused for its one defect and not for its content.
const std::string kSmallState =
    R"(<?xml version="1.0" encoding="UTF-8"?><VelmoraState uiSkin="3"><PARAM id="level" value="12.5"/></VelmoraState>)";

// The number of open elements at the deepest point equals the argument: a depth of 2 gives
// <a><a></a></a> behind the declaration.
std::string nested (int depth)
{
    std::string text = "<?xml version=\"1.0\"?>";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}

TEST (StateBlockCodec, ReadsWhatJuceWritesAndWritesTheJuceLayout)
{
    juce::XmlElement root ("VelmoraState");
    root.setAttribute ("uiSkin", 3);
    root.createNewChildElement ("PARAM")->setAttribute ("id", "level");

    juce::MemoryBlock block;
    ASSERT_TRUE (writeStateBlock (root, block));

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // The magic number 0x21324356 is stored with its lowest byte first.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    const uint32_t length = juce::ByteOrder::littleEndianInt (bytes + 4);
    // The length field counts the text alone. The header before it and the closing zero byte come
    // on top.
    ASSERT_EQ (block.getSize(), kStateBlockHeaderBytes + length + 1);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const std::string text (reinterpret_cast<const char*> (bytes + 8), length);
    EXPECT_EQ (text.rfind ("<?xml", 0), 0u) << "the XML declaration comes first";
    EXPECT_EQ (text.find ('\n'), std::string::npos) << "one line";

    const auto read = readStateBlock (block.getData(), block.getSize());
    ASSERT_TRUE (read.tree.isValid()) << read.error;
    EXPECT_TRUE (read.tree.isEquivalentTo (juce::ValueTree::fromXml (root)));

    // The same bytes as JUCE's own writer.
    juce::MemoryBlock juceBlock;
    juce::AudioProcessor::copyXmlToBinary (root, juceBlock);
    EXPECT_EQ (juceBlock, block);
}

struct BrokenBlock
{
    const char* label;
    juce::MemoryBlock bytes;

    // GoogleTest prints a parameter with this operator, so a failure shows the label and not the
    // block's bytes.
    friend std::ostream& operator<< (std::ostream& out, const BrokenBlock& b) { return out << b.label; }
};

std::vector<BrokenBlock> brokenBlocks()
{
    const auto good = stateblock::wrapText (kSmallState);
    // A fixed seed, so the garbage is the same in every run and a failure can be repeated.
    juce::Random random (20261221);
    juce::MemoryBlock garbage (4096);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    juce::MemoryBlock randomText (2048);
    random.fillBitsRandomly (randomText.getData(), randomText.getSize());
    // The header is valid here, so the refusal has to come from the text itself.
    const auto randomBehindHeader =
        stateblock::wrapText (std::string (static_cast<const char*> (randomText.getData()), randomText.getSize()));

    // Some rows sit just past an edge. The length 0x80000000 is one more than a signed 32-bit
    // integer holds. Cutting 4 bytes removes the zero and the last three characters, so the text
    // ends in "</VelmoraSta". The nesting is one level over the limit. The entity row would expand
    // to only 100 characters, so it must be refused for its declarations and not for its size.
    return {
        { "empty", {} },
        { "randomTextBehindAValidHeader", randomBehindHeader },
        { "headerOnly", stateblock::truncated (good, 8) },
        { "randomBytes", garbage },
        { "wrongMagic", stateblock::wrapText (kSmallState, 0x12345678u) },
        { "zeroLength", stateblock::wrapText (kSmallState, 0x21324356u, 0) },
        { "lengthAboveTwoGiB", stateblock::wrapText (kSmallState, 0x21324356u, 0x80000000ll) },
        { "truncatedText", stateblock::truncated (good, good.getSize() / 2) },
        { "truncatedBeforeRootEnd", stateblock::truncated (good, good.getSize() - 4) },
        { "plainText", stateblock::wrapText ("this is not xml at all") },
        { "unclosedRoot", stateblock::wrapText ("<?xml version=\"1.0\"?><VelmoraState><PARAM id=\"a\" value=\"1\"/>") },
        { "doctype", stateblock::wrapText ("<?xml version=\"1.0\"?><!DOCTYPE VelmoraState><VelmoraState/>") },
        { "entityBomb",
          stateblock::wrapText ("<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaaaa\">"
                                "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                                "<VelmoraState uiSkin=\"&b;\"/>") },
        { "lowerCaseDoctype", stateblock::wrapText ("<?xml version=\"1.0\"?><!doctype x><VelmoraState/>") },
        { "tooDeep", stateblock::wrapText (nested (kMaxStateElementDepth + 1)) },
        { "instructionAmongElements",
          stateblock::wrapText ("<?xml version=\"1.0\"?><VelmoraState><PARAM id=\"a\" value=\"1\"/><?x?>text</VelmoraState>") },
    };
}

class RefusedBlock : public testing::TestWithParam<BrokenBlock>
{
};

TEST_P (RefusedBlock, IsRefusedWithOneSentence)
{
    const auto& block = GetParam().bytes;
    const auto read = readStateBlock (block.getData(), block.getSize());

    // The contract for a refused block: no tree at all rather than a partial one, and an error of
    // a single line that ends as a sentence.
    EXPECT_FALSE (read.tree.isValid());
    EXPECT_TRUE (read.error.endsWith (".")) << read.error;
    EXPECT_FALSE (read.error.containsChar ('\n'));
}

// GoogleTest builds the test names from the labels, so a label must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Cases,
                          RefusedBlock,
                          testing::ValuesIn (brokenBlocks()),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (StateBlockCodec, RefusesAHundredMegabyteBlockBeforeReadingIt)
{
    // A valid header and a text of 100 MB: the size alone refuses it.
    std::string text = "<?xml version=\"1.0\"?><VelmoraState data=\"";
    // 104857600 characters, well over the limit of 67108864 bytes named in the error.
    text.append (100u * 1024u * 1024u, 'x');
    text += "\"/>";
    const auto block = stateblock::wrapText (text);

    const auto read = readStateBlock (block.getData(), block.getSize());
    EXPECT_FALSE (read.tree.isValid());
    EXPECT_TRUE (read.error.contains ("64 MiB")) << read.error;
}

TEST (StateBlockCodec, ClipsTheTextToTheBytesPresent)
{
    // A length field larger than the block: the text that is there is read.
    const auto block = stateblock::wrapText (kSmallState, 0x21324356u, 100000);
    // The zero byte is left out too: 118 of the 119 bytes are passed, so the reader must stop at
    // the end of the block and not look for a terminator.
    const auto read = readStateBlock (block.getData(), block.getSize() - 1);
    ASSERT_TRUE (read.tree.isValid()) << read.error;
    EXPECT_EQ (static_cast<int> (read.tree.getProperty ("uiSkin")), 3);
}

TEST (StateBlockCodec, AcceptsTheDeepestAllowedNesting)
{
    // Exactly at the limit; the "tooDeep" block above has one level more and is refused.
    const auto block = stateblock::wrapText (nested (kMaxStateElementDepth));
    EXPECT_TRUE (readStateBlock (block.getData(), block.getSize()).tree.isValid());
}

struct NestingCase
{
    const char* label;
    const char* text;
    int depth;
    // False when the text ends with an element, tag, comment or declaration still open, or holds
    // no element.
    bool complete;
};

TEST (StateBlockCodec, MeasuresNestingWithoutBeingFooledByQuotesOrComments)
{
    // A bracket inside quotes, a comment or CDATA neither opens nor closes an element. In
    // "quotedBracket" the quoted "/>" leaves <a> open, so <b/> is at depth 2. A tag that is cut
    // off still counts: "cutInsideTag" reaches 2 although <b never ends.
    const NestingCase cases[]{
        { "selfClosing", "<a/>", 1, true },
        { "nested", "<a><b><c/></b></a>", 3, true },
        { "quotedBracket", "<a x=\"/>\"><b/></a>", 2, true },
        { "singleQuoted", "<a x='<b>'/>", 1, true },
        { "comment", "<a><!-- <b><c><d> --></a>", 1, true },
        { "declaration", "<?xml version=\"1.0\"?><a/>", 1, true },
        { "cdata", "<a><![CDATA[<b><c>]]></a>", 1, true },
        { "unclosedElement", "<a><b/>", 2, false },
        { "cutInsideTag", "<a><b x=\"1", 2, false },
        { "cutInsideComment", "<a/><!-- x", 1, false },
        { "cutInsideDeclaration", "<?xml vers", 0, false },
        { "noElement", "just text", 0, false },
    };

    for (const auto& c : cases)
    {
        const auto nesting = measureElementNesting (c.text, 100);
        EXPECT_EQ (nesting.deepest, c.depth) << c.label;
        EXPECT_EQ (nesting.complete, c.complete) << c.label;
    }
}

TEST (StateBlockCodec, FindsDeclarationsInAnyLetterCase)
{
    EXPECT_TRUE (containsMarkupDeclaration ("<x><!ENTITY a 'b'></x>"));
    EXPECT_TRUE (containsMarkupDeclaration ("<!DocType x>"));
    // The words alone aren't enough: inside an attribute value or a comment they declare nothing.
    EXPECT_FALSE (containsMarkupDeclaration ("<x a=\"DOCTYPE\"><!-- ENTITY --></x>"));
}

} // namespace
