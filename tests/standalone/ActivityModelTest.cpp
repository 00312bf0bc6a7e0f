/*
 * Checks the start-up window's data without opening a window: the sentence picked for a language
 * code, the table behind it, the rendered wordmark bytes and the model that bundles them. The
 * wordmark tests share one rendering and read it through a helper that turns a coordinate into a
 * pixel word. Expected positions and colours are worked out from the glyph geometry, so a change
 * of scale, stroke width or stride shows up here as a wrong pixel.
 */
#include "standalone/ActivityModel.h"
#include "standalone/ActivityMessages.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using velmor::standalone::activityMessageFor;
namespace activity = velmor::standalone::activity;

// The escaped bytes are the UTF-8 form of the one-character ellipsis U+2026, not three dots.
const juce::String english = juce::String::fromUTF8 ("Starting Velmora. Please wait\xe2\x80\xa6");

struct LanguageCase
{
    const char* code;
    const char* expected; // UTF-8
};

class ActivityMessageTest : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P (ActivityMessageTest, PicksTheSentenceByExactCode)
{
    EXPECT_EQ (activityMessageFor (GetParam().code), juce::String::fromUTF8 (GetParam().expected));
}

// The last six cases pin down that the lookup neither folds case nor matches prefixes: "EN" and
// "zh-hans" differ from a row by case alone, "p" begins both "pl" and "pt", and "pt-BR" does not
// fall back to "pt".
INSTANTIATE_TEST_SUITE_P (Languages,
                          ActivityMessageTest,
                          ::testing::Values (LanguageCase{ "en", "Starting Velmora. Please wait…" },
                                             LanguageCase{ "pl", "Trwa uruchamianie Velmora. Proszę czekać…" },
                                             LanguageCase{ "de", "Velmora wird gestartet. Bitte warten…" },
                                             LanguageCase{ "pt", "Iniciando o Velmora. Aguarde…" },
                                             LanguageCase{ "zh-Hans", "正在启动 Velmora，请稍候…" },
                                             LanguageCase{ "zh-Hant", "正在啟動 Velmora，請稍候…" },
                                             LanguageCase{ "ar", "جارٍ تشغيل Velmora. يُرجى الانتظار…" },
                                             LanguageCase{ "th", "กำลังเริ่ม Velmora โปรดรอสักครู่…" },
                                             LanguageCase{ "vi", "Đang khởi động Velmora. Vui lòng đợi…" },
                                             // No exact row: English.
                                             LanguageCase{ "pt-BR", "Starting Velmora. Please wait…" },
                                             LanguageCase{ "", "Starting Velmora. Please wait…" },
                                             LanguageCase{ "EN", "Starting Velmora. Please wait…" },
                                             LanguageCase{ "zh-hans", "Starting Velmora. Please wait…" },
                                             LanguageCase{ "p", "Starting Velmora. Please wait…" },
                                             LanguageCase{ "xx", "Starting Velmora. Please wait…" }));

TEST (ActivityMessageTable, HoldsTwentyFiveDistinctLanguagesEachNamingTheProduct)
{
    const auto& rows = velmor::standalone::activityMessages();
    EXPECT_EQ (rows.size(), 25u);
    std::set<juce::String> codes;
    for (const auto& row : rows)
    {
        const auto sentence = juce::String::fromUTF8 (row.sentence);
        // A repeated code is inserted once, so a duplicate row leaves the set smaller than the
        // table and fails the size check after the loop.
        codes.insert (row.languageCode);
        EXPECT_TRUE (sentence.contains ("Velmora")) << row.languageCode;
        EXPECT_EQ (sentence.getLastCharacter(), (juce::juce_wchar) 0x2026) << row.languageCode;
    }
    EXPECT_EQ (codes.size(), rows.size());
    EXPECT_EQ (juce::String (rows[0].languageCode), "pl");
    EXPECT_EQ (juce::String (rows[24].languageCode), "vi");
}

// Rows are wordmarkStride bytes apart and a pixel takes 4, so (130, 27) starts at 27 * 1696 + 130
// * 4 = 46312. Copying the bytes avoids an unaligned read, and gives the word in the machine's
// byte order, with alpha in the top 8 bits.
std::uint32_t wordmarkPixel (const std::vector<std::uint8_t>& pixels, int x, int y)
{
    std::uint32_t word;
    std::memcpy (&word, pixels.data() + (size_t) y * activity::wordmarkStride + (size_t) x * 4, 4);
    return word;
}

class WordmarkPixelsTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, so the tests share a single rendering and must not
    // modify it.
    static void SetUpTestSuite()
    {
        pixels = new std::vector<std::uint8_t> (velmor::standalone::renderWordmarkPixels());
    }
    static void TearDownTestSuite() { delete pixels; }
    static std::vector<std::uint8_t>* pixels;
};
std::vector<std::uint8_t>* WordmarkPixelsTest::pixels = nullptr;

TEST_F (WordmarkPixelsTest, Is424By56PremultipliedArgb)
{
    // 424 pixels * 4 bytes give the stride of 1696, and 1696 * 56 rows give 94976.
    EXPECT_EQ (pixels->size(), 94976u);
    EXPECT_EQ (activity::wordmarkStride, 1696);
}

TEST_F (WordmarkPixelsTest, StrokesTheGlyphsInTheirColoursUnderAFaintGlow)
{
    // Glyph 2 (L) has its upright at x = 3 + 2 * 210 / 7.1 + 0.12 * 0.88 * 210 / 7.1
    // = 65.27 units, 130.5 px at the scale of 2; halfway down is y = 27 px.
    EXPECT_EQ (wordmarkPixel (*pixels, 130, 27), 0xffe0ebf4u);
    // 4 px beside it only the glow reaches (main stroke 2.6 px wide, glow 5.5 px,
    // both doubled): the glyph colour at alpha 0.075, premultiplied.
    const auto glowAlpha = (double) (wordmarkPixel (*pixels, 134, 27) >> 24);
    // 0.075 * 255 is 19.125, so whole alpha values from 17 to 22 pass; the tolerance leaves room
    // for rounding and edge coverage.
    EXPECT_NEAR (glowAlpha, 0.075 * 255, 3.0);
    // Glyph 6 (A), the last one, has its cross bar at y = 0.6: 31.2 px; its middle at x = 387 px.
    EXPECT_EQ (wordmarkPixel (*pixels, 387, 31), 0xff58b7fcu);
}

TEST_F (WordmarkPixelsTest, LeavesTheMarginsClear)
{
    for (int y = 0; y < activity::wordmarkHeight; ++y)
    {
        EXPECT_EQ (wordmarkPixel (*pixels, 0, y), 0u) << y;
        EXPECT_EQ (wordmarkPixel (*pixels, activity::wordmarkWidth - 1, y), 0u) << y;
    }
    for (int x = 0; x < activity::wordmarkWidth; ++x)
        EXPECT_EQ (wordmarkPixel (*pixels, x, activity::wordmarkHeight - 1), 0u) << x;
}

TEST (ActivityModelBuild, CarriesTheSentenceTheWordmarkAndTheOversampledMessage)
{
    // A code without a row shows both halves of the rule: the sentence falls back to English while
    // the model keeps the code that was asked for.
    const auto model = velmor::standalone::buildActivityModel ("pt-BR");
    EXPECT_EQ (model.message, english);
    EXPECT_EQ (model.languageCode, "pt-BR");
    EXPECT_EQ (model.wordmarkPixels.size(), activity::wordmarkBytes);
    ASSERT_TRUE (model.messageImage.isValid());
    EXPECT_EQ (model.messageImage.getWidth(), 410 * 4);
    EXPECT_EQ (model.messageImage.getHeight(), 47 * 4);
}
} // namespace
