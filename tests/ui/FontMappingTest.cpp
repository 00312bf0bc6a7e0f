/*
 * Checks which font family really draws the text of each script, first by asking the typeface and
 * then by painting. Two parameterised suites walk tables of faces and characters, and single tests
 * cover the default face, visible text and bold weight. The tests call initialiseLocalisation()
 * before they create a juce::Font, since the logical names are expected to resolve through the
 * fallback typeface from then on. The painting tests judge a cleared image by counting its mostly
 * opaque pixels.
 */
#include "ui/shell/text/FallbackTypeface.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/Translation.h"

#include <gtest/gtest.h>

namespace
{
// One row pairs the face name that code asks for with the family that must come first in its list.
struct FaceCase
{
    const char* logicalFace;
    const char* notoFamily;
};

class FontMappingTest : public ::testing::TestWithParam<FaceCase>
{
protected:
    void SetUp() override { velmor::ui::initialiseLocalisation(); }
};

// Every logical face draws with its script's Noto family first, then every fallback face's family.
TEST_P (FontMappingTest, LogicalFaceDrawsWithItsNotoFamilyFirst)
{
    const auto families = velmor::ui::installedFamiliesFor (GetParam().logicalFace);
    // An assertion, not an expectation, because the next line reads families[0].
    ASSERT_FALSE (families.isEmpty());
    EXPECT_EQ (families[0], GetParam().notoFamily);
    // Only the first place in the list is pinned. The other families may come in any order, so "Yu
    // Gothic" must start with "Noto Sans CJK JP" but may hold "Noto Sans" anywhere after it.
    for (const auto* family : { "Noto Sans",
                                "Noto Sans Arabic",
                                "Noto Sans Devanagari",
                                "Noto Sans Thai",
                                "Noto Sans CJK SC",
                                "Noto Sans CJK TC",
                                "Noto Sans CJK JP",
                                "Noto Sans CJK KR" })
        EXPECT_TRUE (families.contains (family)) << GetParam().logicalFace << " lacks " << family;

    const auto typeface = juce::Font (GetParam().logicalFace, 14.0f, juce::Font::plain).getTypefacePtr();
    // The raw pointer is valid only while typeface, the counted reference, stays in scope.
    auto* fallback = dynamic_cast<velmor::ui::FallbackTypeface*> (typeface.get());
    ASSERT_NE (fallback, nullptr) << "the font does not resolve through the fallback typeface";
    EXPECT_EQ (fallback->getName(), GetParam().logicalFace);
    EXPECT_EQ (fallback->getMemberFamilies(), families);
}

INSTANTIATE_TEST_SUITE_P (Faces,
                          FontMappingTest,
                          ::testing::Values (FaceCase{ "Segoe UI", "Noto Sans" },
                                             FaceCase{ "Nirmala UI", "Noto Sans Devanagari" },
                                             FaceCase{ "Leelawadee UI", "Noto Sans Thai" },
                                             FaceCase{ "Microsoft YaHei", "Noto Sans CJK SC" },
                                             FaceCase{ "Microsoft JhengHei", "Noto Sans CJK TC" },
                                             FaceCase{ "Yu Gothic", "Noto Sans CJK JP" },
                                             FaceCase{ "Malgun Gothic", "Noto Sans CJK KR" }));

TEST (FontMapping, DefaultSansSerifIsTheInterfaceFace)
{
    velmor::ui::initialiseLocalisation();
    const auto typeface = juce::Font (14.0f).getTypefacePtr();
    ASSERT_NE (dynamic_cast<velmor::ui::FallbackTypeface*> (typeface.get()), nullptr);
    EXPECT_EQ (typeface->getName(), "Segoe UI");
}

struct CharacterCase
{
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    juce::juce_wchar character;
    const char* logicalFace;
    const char* drawingFamily;
};

class CharacterFamilyTest : public ::testing::TestWithParam<CharacterCase>
{
};

// Each script's characters come from the family made for them, with an outline there.
TEST_P (CharacterFamilyTest, CharacterIsDrawnWithAnOutlineFromItsFamily)
{
    velmor::ui::initialiseLocalisation();
    const auto& c = GetParam();
    const auto typeface = juce::Font (c.logicalFace, 14.0f, juce::Font::plain).getTypefacePtr();
    auto* fallback = dynamic_cast<velmor::ui::FallbackTypeface*> (typeface.get());
    ASSERT_NE (fallback, nullptr);
    EXPECT_EQ (fallback->familyForCharacter (c.character), c.drawingFamily) << c.label;
    juce::Path outline;
    // The character code itself goes in as the glyph number, so this check relies on a typeface
    // that numbers its glyphs by character.
    ASSERT_TRUE (fallback->getOutlineForGlyph ((int) c.character, outline)) << c.label;
    EXPECT_FALSE (outline.isEmpty()) << c.label;
}

INSTANTIATE_TEST_SUITE_P (
    Scripts,
    CharacterFamilyTest,
    ::testing::Values (CharacterCase{ "latin", 'A', "Segoe UI", "Noto Sans" },
                       CharacterCase{ "cyrillic", 0x0416, "Segoe UI", "Noto Sans" },
                       CharacterCase{ "arabic_letter", 0x0645, "Segoe UI", "Noto Sans Arabic" },
                       CharacterCase{ "arabic_form", 0xFEE3, "Segoe UI", "Noto Sans Arabic" },
                       CharacterCase{ "lam_alef", 0xFEFB, "Segoe UI", "Noto Sans Arabic" },
                       CharacterCase{ "devanagari", 0x0915, "Nirmala UI", "Noto Sans Devanagari" },
                       CharacterCase{ "latin_in_hindi", 'Q', "Nirmala UI", "Noto Sans" },
                       CharacterCase{ "thai", 0x0E01, "Leelawadee UI", "Noto Sans Thai" },
                       CharacterCase{ "kana", 0x30B7, "Yu Gothic", "Noto Sans CJK JP" },
                       CharacterCase{ "hangul", 0xD55C, "Malgun Gothic", "Noto Sans CJK KR" },
                       CharacterCase{ "hanzi", 0x97F3, "Microsoft YaHei", "Noto Sans CJK SC" },
                       CharacterCase{ "kana_from_latin_face", 0x30B7, "Segoe UI", "Noto Sans CJK SC" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (FontMapping, InterfaceFontDrawsVisibleGlyphs)
{
    velmor::ui::initialiseLocalisation();
    juce::Image image (juce::Image::ARGB, 200, 40, true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so that drawing is
        // complete by then.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 20.0f, juce::Font::bold));
        g.drawText ("SYNTH / VOICE", image.getBounds(), juce::Justification::centredLeft);
    }
    // Counts pixels more than half opaque, which leaves out faint antialiased edges. The image
    // starts fully transparent, so anything lit came from the text.
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            lit += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT (lit, 150);
}

TEST (FontMapping, BoldFaceIsHeavierThanRegular)
{
    velmor::ui::initialiseLocalisation();
    // Draws the same text in the given style on a fresh image and returns its lit pixels, so that
    // style is the only difference between two calls.
    const auto ink = [] (int style)
    {
        juce::Image image (juce::Image::ARGB, 300, 40, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (juce::Font ("Yu Gothic", 24.0f, style));
            g.drawText (juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xb7\xe3\x83\xb3\xe3\x82\xbb MIX")),
                        image.getBounds(),
                        juce::Justification::centredLeft);
        }
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        return lit;
    };
    // Bold needs over a tenth more ink, in whole numbers: a plain count of 205 gives 2255 / 10 =
    // 225, so bold must reach 226.
    EXPECT_GT (ink (juce::Font::bold), ink (juce::Font::plain) * 11 / 10);
}
} // namespace
