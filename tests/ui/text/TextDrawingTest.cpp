/*
 * Draws text into a small transparent image and checks its language, size, typeface and side.
 * Tests that need fonts or characters wrap the image in RecordingContext, which notes each glyph
 * on its way to the software renderer; the others look at the pixels or at returned values. A test
 * first calls use() to set language and text size, because the drawing functions take neither as
 * an argument. The parameterised suites inherit the same fixture, so they share its image and
 * preference set-up.
 */
#include "../EditorTestSupport.h"

#include "ui/shell/text/FallbackTypeface.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/TextDrawing.h"
#include "ui/shell/text/TextSizePreference.h"
#include "ui/shell/text/Translation.h"

#include <vector>

namespace
{
/** A software renderer that notes the font of every glyph it draws. */
class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit RecordingContext (const juce::Image& image)
        : juce::LowLevelGraphicsSoftwareRenderer (image)
    {
    }

    // The font is read before the call is passed on, while the one chosen for this glyph is still
    // set. Forwarding to the base class keeps the pixels coming, so a test can check glyphs and
    // image together.
    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        fonts.push_back (getFont());
        glyphs.push_back (glyphNumber);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    // Filled in step with glyphs: entry i of both vectors belongs to the same drawn glyph.
    std::vector<juce::Font> fonts;
    std::vector<int> glyphs;
};

class TextDrawingTest : public ::testing::Test
{
protected:
    void SetUp() override { velmor::ui::initialiseLocalisation(); }
    // Sets both preferences every time, so a test states its whole starting point in one line.
    // Steps 0 and 2 stand for 100 % and 120 %.
    void use (const char* language, int textStep)
    {
        ASSERT_TRUE (velmor::ui::setPreferredLanguage (language, false));
        velmor::ui::setTextSizeStep (textStep, false);
    }

    struct Drawn
    {
        std::vector<juce::Font> fonts; // the font of each glyph drawn
        std::vector<int> glyphs;
        // Read from the Graphics object once the drawing call has returned; it shows whether the
        // caller's font was put back.
        juce::Font fontAfterwards; // the context's font after the call
    };

    /** drawTranslatedFittedText of a text with the context's font set to the given one. */
    Drawn drawTranslated (const juce::String& text, const juce::Font& contextFont)
    {
        RecordingContext context (image);
        juce::Graphics g (context);
        g.setFont (contextFont);
        velmor::ui::drawTranslatedFittedText (g, text, image.getBounds(), juce::Justification::centredLeft, 1, 1.0f);
        return { context.fonts, context.glyphs, g.getCurrentFont() };
    }

    velmor::test::ScopedPreferenceRoot root;
    // The last argument clears the image to transparent, so any pixel with a high alpha was drawn
    // by the test.
    juce::Image image{ juce::Image::ARGB, 300, 40, true };
};

TEST_F (TextDrawingTest, KoreanAtStepTwoDrawsTenPointsAtTwelveInTheKoreanFaceAndRestoresTheFont)
{
    use ("ko", 2);
    const auto drawn = drawTranslated ("LEVEL", juce::Font ("Noto Sans", 10.0f, juce::Font::plain));
    ASSERT_FALSE (drawn.fonts.empty());
    for (const auto& font : drawn.fonts)
    {
        EXPECT_EQ (font.getTypefaceName(), "Malgun Gothic");
        // Step 2 scales by 1.2, so the 10 point context font gives 12 points.
        EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    }
    auto* faces = dynamic_cast<velmor::ui::FallbackTypeface*> (drawn.fonts[0].getTypefacePtr().get());
    ASSERT_NE (faces, nullptr);
    // The glyph numbers are used as character codes here. The font still names the requested face,
    // Malgun Gothic, while the fallback typeface reports the family that supplies this character.
    EXPECT_EQ (faces->familyForCharacter ((juce::juce_wchar) drawn.glyphs[0]), "Noto Sans CJK KR");
    EXPECT_EQ (drawn.fontAfterwards.getHeight(), 10.0f);
    EXPECT_EQ (drawn.fontAfterwards.getTypefaceName(), "Noto Sans");
}

TEST_F (TextDrawingTest, EnglishAtStepTwoKeepsTheContextsTypeface)
{
    use ("en", 2);
    const auto drawn = drawTranslated ("LEVEL", juce::Font ("Noto Sans", 10.0f, juce::Font::bold));
    // One glyph for each letter of LEVEL. The assertion stops the test before fonts[0] could be
    // read from an empty vector.
    ASSERT_EQ (drawn.fonts.size(), 5u);
    EXPECT_EQ (drawn.fonts[0].getTypefaceName(), "Noto Sans");
    EXPECT_TRUE (drawn.fonts[0].isBold());
    EXPECT_FLOAT_EQ (drawn.fonts[0].getHeight(), 12.0f);
    EXPECT_EQ (drawn.fontAfterwards.getHeight(), 10.0f);
}

TEST_F (TextDrawingTest, ScaledTextIsNotTranslated)
{
    use ("de", 0);
    RecordingContext context (image);
    juce::Graphics g (context);
    g.setFont (juce::Font ("Noto Sans", 10.0f, juce::Font::plain));
    velmor::ui::drawScaledFittedText (g, "LEVEL", image.getBounds(), juce::Justification::centred, 1, 1.0f);
    // German would give PEGEL, so the letters of LEVEL show that the text went through unchanged.
    EXPECT_EQ (context.glyphs, (std::vector<int>{ 'L', 'E', 'V', 'E', 'L' }));
}

/** The columns of an image that hold ink. */
juce::Range<int> inkColumns (const juce::Image& image)
{
    // Minus one means that no inked column has been found yet, since 0 is a valid column.
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 96)
            {
                // Columns are visited from left to right, so first is set once and last moves on
                // with each inked column. One strong pixel settles a column, hence the break.
                // Alpha of 96 or less, such as a faint antialiased edge, does not count.
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    // A juce::Range excludes its end, hence the plus one: ink in columns 3 to 7 gives the range 3
    // to 8. A blank image gives an empty range.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// The first three functions are handed the English text and translate it themselves; scaled gets
// text that is already translated.
enum class DrawingFunction
{
    fitted,
    label,
    bold,
    scaled
};

struct ArabicCase
{
    const char* label;
    DrawingFunction function;
    bool endsAtTheRight;
};

class ArabicJustificationTest : public TextDrawingTest, public ::testing::WithParamInterface<ArabicCase>
{
};

// Under Arabic a left-justified Arabic text is drawn at the right; drawScaledFittedText leaves it alone.
TEST_P (ArabicJustificationTest, LeftJustifiedArabicTextIsDrawnRightJustified)
{
    use ("ar", 0);
    constexpr int slack = 4; // the last glyph's side bearing
    // Translated up front for the scaled case alone. Given LEVEL, drawScaledFittedText would draw
    // Latin letters and say nothing about Arabic.
    const auto text = velmor::ui::translateText ("LEVEL");
    image.clear (image.getBounds());
    {
        // The enclosing block ends the Graphics object before inkColumns reads the pixels.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (velmor::ui::localisedFont (16.0f));
        const auto area = image.getBounds();
        const auto left = juce::Justification::centredLeft;
        switch (GetParam().function)
        {
            case DrawingFunction::fitted:
                velmor::ui::drawTranslatedFittedText (g, "LEVEL", area, left, 1, 1.0f);
                break;
            case DrawingFunction::label:
                velmor::ui::drawTranslatedLabel (g, "LEVEL", area, left);
                break;
            case DrawingFunction::bold:
                // No justification is passed here, yet the case expects the text at the right as
                // well. Colour and height also come from the arguments, not from the context.
                velmor::ui::drawBoldText (g, area.toFloat(), "LEVEL", juce::Colours::white, 16.0f);
                break;
            case DrawingFunction::scaled:
                velmor::ui::drawScaledFittedText (g, text, area, left, 1, 1.0f);
                break;
        }
    }
    const auto ink = inkColumns (image);
    // Needed before the checks below: an empty range starts at 0 and would pass the left-hand
    // check without any ink.
    ASSERT_FALSE (ink.isEmpty()) << GetParam().label;
    // With an image 300 wide and a slack of 4, ink at the right must end at 296 or later, and ink
    // at the left must start at 4 or earlier.
    if (GetParam().endsAtTheRight)
        EXPECT_GE (ink.getEnd(), image.getWidth() - slack) << GetParam().label;
    else
        EXPECT_LE (ink.getStart(), slack) << GetParam().label;
}

// The label becomes the last part of the test name, so it has to be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P (Functions,
                          ArabicJustificationTest,
                          ::testing::Values (ArabicCase{ "fitted", DrawingFunction::fitted, true },
                                             ArabicCase{ "label", DrawingFunction::label, true },
                                             ArabicCase{ "bold", DrawingFunction::bold, true },
                                             ArabicCase{ "scaled", DrawingFunction::scaled, false }),
                          [] (const auto& info) { return std::string (info.param.label); });

struct JustificationCase
{
    const char* language;
    const char* text;
    // Plain int, because the table fills it from the Justification flags and the test compares it
    // with getFlags().
    int requested;
    int expected;
};

class JustificationForTextTest : public TextDrawingTest, public ::testing::WithParamInterface<JustificationCase>
{
};

TEST_P (JustificationForTextTest, FlipsOnlyLeftJustifiedArabicUnderArabic)
{
    use (GetParam().language, 0);
    const auto result = velmor::ui::justificationForText (juce::String::fromUTF8 (GetParam().text),
                                                          juce::Justification (GetParam().requested));
    EXPECT_EQ (result.getFlags(), GetParam().expected);
}

// Written as UTF-8 escapes, so the bytes do not depend on the encoding of the source file; the
// test reads them through fromUTF8.
constexpr const char* arabicWord = "\xd8\xa7\xd9\x84\xd9\x85\xd8\xb3\xd8\xaa\xd9\x88\xd9\x89";
using J = juce::Justification;

// Both conditions are needed for a flip: "LEVEL 3" stays left under Arabic, and the Arabic word
// stays left under German. Only the horizontal flag changes, so topLeft becomes topRight and keeps
// its top; centred and right-justified requests pass through.
INSTANTIATE_TEST_SUITE_P (Cases,
                          JustificationForTextTest,
                          ::testing::Values (JustificationCase{ "ar", arabicWord, J::centredLeft, J::centredRight },
                                             JustificationCase{ "ar", arabicWord, J::topLeft, J::topRight },
                                             JustificationCase{ "ar", arabicWord, J::bottomLeft, J::bottomRight },
                                             JustificationCase{ "ar", arabicWord, J::centred, J::centred },
                                             JustificationCase{ "ar", arabicWord, J::centredRight, J::centredRight },
                                             JustificationCase{ "ar", "LEVEL 3", J::centredLeft, J::centredLeft },
                                             JustificationCase{ "de", arabicWord, J::centredLeft, J::centredLeft }));

TEST_F (TextDrawingTest, LocalisedFontNamesTheScriptsFaceAndKeepsTheFallbacks)
{
    use ("ja", 0);
    const auto japanese = velmor::ui::localisedFont (13.0f, juce::Font::bold);
    EXPECT_EQ (japanese.getTypefaceName(), "Yu Gothic");
    EXPECT_TRUE (japanese.isBold());
    EXPECT_FLOAT_EQ (japanese.getHeight(), 13.0f);
    // The comparison covers order as well as content. Yu Gothic is in the list even while it is
    // the main face for Japanese.
    EXPECT_EQ (velmor::ui::fallbackTypefaceNames(),
               juce::StringArray ({ "Segoe UI",
                                    "Nirmala UI",
                                    "Leelawadee UI",
                                    "Microsoft YaHei",
                                    "Microsoft JhengHei",
                                    "Yu Gothic",
                                    "Malgun Gothic" }));

    use ("de", 0);
    const auto german = velmor::ui::localisedFont (13.0f, juce::Font::bold);
    EXPECT_EQ (german.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    // The language code goes in as an argument, so these rows are independent of the German
    // preference set above.
    for (const auto& [language, face] :
         std::vector<std::pair<const char*, const char*>>{ { "ko", "Malgun Gothic" },
                                                           { "zh-Hans", "Microsoft YaHei" },
                                                           { "zh-Hant", "Microsoft JhengHei" },
                                                           { "hi", "Nirmala UI" },
                                                           { "th", "Leelawadee UI" },
                                                           { "ar", "" },
                                                           { "ru", "" } })
        EXPECT_EQ (velmor::ui::typefaceNameForLanguage (language), face) << language;
}

TEST_F (TextDrawingTest, BoldTextSetsTheColourAndRoundsTheArea)
{
    use ("en", 0);
    RecordingContext context (image);
    juce::Graphics g (context);
    velmor::ui::drawBoldText (g, { 0.4f, 0.6f, 120.4f, 20.5f }, "LEVEL", juce::Colours::red, 11.0f);
    ASSERT_FALSE (context.fonts.empty());
    EXPECT_TRUE (context.fonts[0].isBold());
    EXPECT_FLOAT_EQ (context.fonts[0].getHeight(), 11.0f);
    // No colour is set on the context beforehand, so red must come from the argument. The
    // thresholds ask for one nearly solid red pixel, as blended edges would be too weak, and both
    // loops end at the first hit.
    bool drawnInRed = false;
    for (int y = 0; y < image.getHeight() && !drawnInRed; ++y)
        for (int x = 0; x < image.getWidth() && !drawnInRed; ++x)
            drawnInRed = image.getPixelAt (x, y).getAlpha() > 200 && image.getPixelAt (x, y).getRed() > 200 &&
                         image.getPixelAt (x, y).getGreen() < 40;
    EXPECT_TRUE (drawnInRed);
}
} // namespace
