/*
 * Checks how stored text is turned into the characters to draw from left to right: Arabic letters
 * take their joined forms, right-to-left runs are reversed and the Devanagari short i moves ahead
 * of its consonants. The table feeds code points through codes(), shapeForDisplay and points(), so
 * both sides compare as plain numbers. Two further tests cover text that needs no shaping and the
 * full range of Arabic letters.
 */
#include "ui/shell/text/TextShaping.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A string from code points, so the table reads in the order the characters are stored. */
juce::String codes (const std::vector<juce::juce_wchar>& points)
{
    // CharPointer_UTF32 reads up to a zero, which the vector lacks, so a copy gets one appended. A
    // zero among the points would therefore cut the string short; an empty vector gives an empty
    // string.
    std::vector<juce::juce_wchar> terminated (points);
    terminated.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (terminated.data()));
}

// The reverse of codes(). It steps by whole characters, not bytes, and getAndAdvance moves the
// pointer, which is why the loop has no step of its own.
std::vector<juce::juce_wchar> points (const juce::String& text)
{
    std::vector<juce::juce_wchar> result;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        result.push_back (p.getAndAdvance());
    return result;
}

struct ShapingCase
{
    const char* label;
    std::vector<juce::juce_wchar> logical; // as stored, in reading order
    // Can be shorter than the stored text, since lam and alef merge into one character.
    std::vector<juce::juce_wchar> drawn;   // as drawn, left to right
};

class ShapingTest : public ::testing::TestWithParam<ShapingCase>
{
};

// For Devanagari the short i, 0x093F, jumps over the whole cluster it follows. In 0938 094D 0925
// 093F the sign 094D ties two consonants together, so 093F lands before 0938 and not merely before
// 0925.
TEST_P (ShapingTest, GivesTheCharactersToDrawLeftToRight)
{
    const auto shaped = velmor::ui::shapeForDisplay (codes (GetParam().logical));
    EXPECT_EQ (points (shaped), GetParam().drawn) << GetParam().label;
}

// Beh has four forms: FE8F alone, FE90 final, FE91 initial and FE92 medial. Dal and alef join only
// to the letter before them, so whatever follows starts a new join.
constexpr juce::juce_wchar beh = 0x0628, dal = 0x062F, lam = 0x0644, alef = 0x0627, seen = 0x0633, meem = 0x0645;
constexpr juce::juce_wchar hamza = 0x0621, tatweel = 0x0640, fatha = 0x064E, alefMadda = 0x0622;

// Seen, lam, alef, meem shows the steps together: seen turns initial (FEB3), lam and alef merge
// into the final ligature FEFC, meem stands alone (FEE1) because alef does not join onwards, and
// the three results are reversed. Numbers and Latin words keep their inner order but move as a
// block, so beh, dal, space, 1, 2 puts 12 at the left. A mark stays behind its letter despite the
// reversal, and brackets swap shape as they swap ends.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ShapingTest,
    ::testing::Values (
        ShapingCase{ "latin untouched", { 'L', 'F', 'O', ' ', '3' }, { 'L', 'F', 'O', ' ', '3' } },
        ShapingCase{ "isolated letter", { beh }, { 0xFE8F } },
        ShapingCase{ "initial and final", { beh, beh }, { 0xFE90, 0xFE91 } },
        ShapingCase{ "medial", { beh, beh, beh }, { 0xFE90, 0xFE92, 0xFE91 } },
        ShapingCase{ "right-joining letter ends the join", { dal, beh }, { 0xFE8F, 0xFEA9 } },
        ShapingCase{ "right-joining letter takes its final form", { beh, dal }, { 0xFEAA, 0xFE91 } },
        ShapingCase{ "lam alef alone", { lam, alef }, { 0xFEFB } },
        ShapingCase{ "lam alef after a letter", { beh, lam, alef }, { 0xFEFC, 0xFE91 } },
        ShapingCase{ "lam with alef madda", { lam, alefMadda }, { 0xFEF5 } },
        ShapingCase{ "a word with lam alef", { seen, lam, alef, meem }, { 0xFEE1, 0xFEFC, 0xFEB3 } },
        ShapingCase{ "hamza joins nothing", { beh, hamza, beh }, { 0xFE8F, 0xFE80, 0xFE8F } },
        ShapingCase{ "tatweel joins both sides", { beh, tatweel, beh }, { 0xFE90, tatweel, 0xFE91 } },
        ShapingCase{ "mark follows its letter", { beh, fatha, beh }, { 0xFE90, 0xFE91, fatha } },
        ShapingCase{
            "arabic run inside latin text", { 'L', 'F', 'O', ' ', beh, dal }, { 'L', 'F', 'O', ' ', 0xFEAA, 0xFE91 } },
        ShapingCase{
            "number after arabic keeps its order", { beh, dal, ' ', '1', '2' }, { '1', '2', ' ', 0xFEAA, 0xFE91 } },
        ShapingCase{ "latin after arabic keeps its order",
                     { beh, dal, ' ', 'M', 'I', 'D', 'I' },
                     { 'M', 'I', 'D', 'I', ' ', 0xFEAA, 0xFE91 } },
        // Read right to left: the letter, then the number, then its unit further left.
        ShapingCase{ "decimal number and unit",
                     { beh, ' ', '1', '.', '5', ' ', 'd', 'B' },
                     { 'd', 'B', ' ', '1', '.', '5', ' ', 0xFE8F } },
        ShapingCase{ "brackets mirror", { '(', beh, dal, ')' }, { '(', 0xFEAA, 0xFE91, ')' } },
        ShapingCase{ "trailing space ends the line at its left", { beh, dal, ' ' }, { ' ', 0xFEAA, 0xFE91 } },
        ShapingCase{
            "each line on its own", { beh, dal, '\n', 'L', 'F', 'O' }, { 0xFEAA, 0xFE91, '\n', 'L', 'F', 'O' } },
        ShapingCase{ "short i before its consonant", { 0x0915, 0x093F }, { 0x093F, 0x0915 } },
        ShapingCase{ "short i before a conjunct",
                     { 0x0938, 0x094D, 0x0925, 0x093F, 0x0924, 0x093F },
                     { 0x093F, 0x0938, 0x094D, 0x0925, 0x093F, 0x0924 } },
        ShapingCase{ "short i with a nukta", { 0x092B, 0x093C, 0x093F }, { 0x093F, 0x092B, 0x093C } },
        ShapingCase{ "other devanagari signs stay", { 0x0915, 0x0940, 0x0902 }, { 0x0915, 0x0940, 0x0902 } },
        ShapingCase{ "thai untouched", { 0x0E44, 0x0E17, 0x0E22 }, { 0x0E44, 0x0E17, 0x0E22 } }),
    [] (const auto& info) { return juce::String (info.param.label).replaceCharacters (" -", "__").toStdString(); });

TEST (Shaping, TextWithoutTheseScriptsIsReturnedAsItIs)
{
    // Holds a colon, a slash and brackets, characters that could move or mirror in right-to-left
    // text but must stay put here.
    const juce::String text ("Cutoff: 440 Hz / (Q)");
    EXPECT_EQ (velmor::ui::shapeForDisplay (text), text);
    EXPECT_FALSE (velmor::ui::containsRightToLeftLetters (text));
    EXPECT_TRUE (velmor::ui::containsRightToLeftLetters (codes ({ 'A', ' ', beh })));
    // U+05D0 is a Hebrew letter, so the check reaches beyond Arabic.
    EXPECT_TRUE (velmor::ui::containsRightToLeftLetters (codes ({ 0x05D0 })));
}

TEST (Shaping, EveryArabicLetterOfTheTableTakesAPresentationForm)
{
    // In the middle of a word (between two behs) every joining letter is drawn from U+FE70..U+FEFC.
    for (juce::juce_wchar letter = 0x0621; letter <= 0x064A; ++letter)
    {
        // Leaves out U+063B to U+063F and tatweel, which the table above expects to be drawn as
        // itself. Of the 42 code points, 36 are checked.
        if ((letter >= 0x063B && letter <= 0x063F) || letter == tatweel)
            continue;
        // Beh on both sides avoids a merge; after lam, an alef would fuse with it and leave two
        // characters. The tested letter is at index 1 in either direction.
        const auto drawn = points (velmor::ui::joinArabicLetters (codes ({ beh, letter, beh })));
        ASSERT_EQ (drawn.size(), 3u);
        EXPECT_GE (drawn[1], 0xFE70) << "U+" << juce::String::toHexString ((int) letter);
        EXPECT_LE (drawn[1], 0xFEFC) << "U+" << juce::String::toHexString ((int) letter);
    }
}
} // namespace
