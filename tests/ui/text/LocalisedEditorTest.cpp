#include "../EditorTestSupport.h"
#include "../PixelProbes.h"

#include "ui/shell/text/FallbackTypeface.h"
#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/LocalisedFont.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/TextShaping.h"
#include "ui/shell/text/Translation.h"

#include <optional>

// The real editor on the desktop of the virtual display, switched through the
// tools menu's handler to a language or a text size, as a user would. Each case
// keeps a screenshot of the SYNTH page as a test artefact.

namespace
{
using velmor::test::EditorFixture;

constexpr int synthPage = 2;
constexpr float titleHeight = 19.0f; // the page title's font height, as the page background draws it
// Where the SYNTH page's title is drawn, editor units: its 280-wide column, from below
// the brand line above it to above the subtitle under it (the page starts at y 60).
const juce::Rectangle<int> titleColumn{ 36, 81, 280, 21 };

void keepScreenshot (const juce::Image& image, const juce::String& name)
{
    velmor::test::keepArtefact (image, "localised-editor", name);
}

int localeItem (const juce::String& code)
{
    const auto& locales = velmor::ui::getLocaleCatalogue().locales;
    for (size_t i = 0; i < locales.size(); ++i)
        if (locales[i].code == code)
            return 600 + (int) i;
    return -1;
}

/** The rows of the first band of ink from the top of an area: one line of text. */
juce::Range<int> firstInkBand (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto background = image.getPixelAt (area.getX(), area.getY());
    std::optional<int> start;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool rowHasInk = false;
        for (int x = area.getX(); x < area.getRight() && !rowHasInk; ++x)
            rowHasInk = velmor::test::isInk (image.getPixelAt (x, y), background);
        if (rowHasInk && !start)
            start = y;
        if (!rowHasInk && start)
            return { *start, y };
    }
    return start ? juce::Range<int> (*start, area.getBottom()) : juce::Range<int>();
}

/** The columns that hold ink in an area, against the area's first pixel. */
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> area)
{
    return velmor::test::inkColumns (image, area, image.getPixelAt (area.getX(), area.getY()));
}

class LocalisedEditorTest : public EditorFixture
{
protected:
    VelmoraAudioProcessorEditor& openOnDesktop()
    {
        auto& e = openEditorOnDesktop();
        e.showPage (synthPage);
        return e;
    }

    juce::Image screenshot (VelmoraAudioProcessorEditor& e) { return e.createComponentSnapshot (e.getLocalBounds()); }

    /** The title of the SYNTH page as it is drawn now. */
    juce::String shownTitle (VelmoraAudioProcessorEditor& e)
    {
        return velmor::ui::shapeForDisplay (velmor::ui::translateText (e.getPageBackground (synthPage)->getTitle()));
    }
};

struct LanguageCase
{
    const char* code;
    const char* scriptFamily; // the family that must draw the title's own letters
    bool rightToLeft;         // the title is then right-justified, at the right end of its column
};

// The right half of the title column, where a right-justified title ends (editor units).
const juce::Rectangle<int> rightTitleColumn{ 176, 81, 140, 21 };

class LocalisedTitleTest : public LocalisedEditorTest, public ::testing::WithParamInterface<LanguageCase>
{
};

TEST_P (LocalisedTitleTest, TitleShowsTranslatedInkWithAnOutlineForEveryCharacter)
{
    auto& e = openOnDesktop();
    const auto english = screenshot (e);
    ASSERT_GT (firstInkBand (english, titleColumn).getLength(), 8);

    e.handleToolsMenuResult (localeItem (GetParam().code));
    ASSERT_EQ (velmor::ui::currentLanguageCode(), GetParam().code);
    EXPECT_EQ (e.getStatusText(), "Language changed")
        << "the status line keeps its English text and translates it when drawn";
    const auto localised = screenshot (e);
    keepScreenshot (localised, juce::String ("synth-") + GetParam().code);

    const auto title = shownTitle (e);
    ASSERT_NE (title, e.getPageBackground (synthPage)->getTitle()) << "the title is not translated";
    const auto typeface = velmor::ui::localisedFont (titleHeight, juce::Font::bold).getTypefacePtr();
    auto* faces = dynamic_cast<velmor::ui::FallbackTypeface*> (typeface.get());
    ASSERT_NE (faces, nullptr);
    int ownScriptCharacters = 0;
    for (auto p = title.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (juce::CharacterFunctions::isWhitespace (c))
            continue;
        juce::Path outline;
        EXPECT_TRUE (faces->getOutlineForGlyph ((int) c, outline) && !outline.isEmpty())
            << "U+" << juce::String::toHexString ((int) c) << " has no outline";
        EXPECT_TRUE (faces->familyForCharacter (c).isNotEmpty());
        ownScriptCharacters += faces->familyForCharacter (c) == GetParam().scriptFamily ? 1 : 0;
    }
    EXPECT_GT (ownScriptCharacters, 0) << "no character of the title is drawn in " << GetParam().scriptFamily;

    const auto column = GetParam().rightToLeft ? rightTitleColumn : titleColumn;
    const auto band = firstInkBand (localised, column);
    EXPECT_GT (band.getLength(), 8) << "the title draws no ink";
    const auto area = column.withTop (band.getStart()).withHeight (band.getLength());
    EXPECT_NE (inkColumns (localised, area), inkColumns (english, area)) << "the title still looks English";
}

INSTANTIATE_TEST_SUITE_P (Languages,
                          LocalisedTitleTest,
                          ::testing::Values (LanguageCase{ "de", "Noto Sans", false },
                                             LanguageCase{ "ja", "Noto Sans CJK JP", false },
                                             LanguageCase{ "hi", "Noto Sans Devanagari", false },
                                             LanguageCase{ "th", "Noto Sans Thai", false },
                                             LanguageCase{ "ar", "Noto Sans Arabic", true }),
                          [] (const auto& info)
                          { return juce::String (info.param.code).replaceCharacter ('-', '_').toStdString(); });

TEST_F (LocalisedEditorTest, LeftJustifiedArabicLabelEndsAtItsRightEdge)
{
    auto& e = openOnDesktop();
    auto* summary = findAs<juce::Label> ("synth.keyboard.status");
    ASSERT_NE (summary, nullptr);
    ASSERT_TRUE (summary->isShowing());
    ASSERT_TRUE (summary->getJustificationType().testFlags (juce::Justification::left));
    const auto area = summary->getLocalBounds();
    const auto inkOf = [&] { return inkColumns (summary->createComponentSnapshot (area), area); };

    e.handleToolsMenuResult (localeItem ("de"));
    const auto leftToRight = inkOf();
    e.handleToolsMenuResult (localeItem ("ar"));
    ASSERT_TRUE (velmor::ui::containsRightToLeftLetters (velmor::ui::translateText (summary->getText())));
    const auto rightToLeft = inkOf();
    keepScreenshot (summary->createComponentSnapshot (area), "keyboard-status-ar");

    constexpr int edgeSlack = 6; // the label's border and the last glyph's side bearing, in pixels
    ASSERT_FALSE (leftToRight.isEmpty());
    ASSERT_FALSE (rightToLeft.isEmpty());
    EXPECT_LE (leftToRight.getStart(), edgeSlack) << "German text starts at the left edge";
    EXPECT_GE (rightToLeft.getEnd(), area.getWidth() - edgeSlack) << "Arabic text ends at the right edge";
    EXPECT_GT (rightToLeft.getStart(), leftToRight.getStart() + edgeSlack);
}

TEST_F (LocalisedEditorTest, CaptionsAreAboutThirtyPerCentTallerAtTheLargestTextSize)
{
    auto& e = openOnDesktop();
    const auto normalBand = firstInkBand (screenshot (e), titleColumn);
    e.handleToolsMenuResult (583);
    ASSERT_EQ (e.getStatusText(), "Text size: 130%");
    const auto large = screenshot (e);
    keepScreenshot (large, "synth-text-130");
    const auto largeBand = firstInkBand (large, titleColumn);

    ASSERT_GT (normalBand.getLength(), 8);
    const auto ratio = (double) largeBand.getLength() / (double) normalBand.getLength();
    EXPECT_NEAR (ratio, 1.3, 0.12) << normalBand.getLength() << " px -> " << largeBand.getLength() << " px";
}

TEST_F (LocalisedEditorTest, SecondEditorOpensInTheSameLanguage)
{
    auto& first = openOnDesktop();
    first.handleToolsMenuResult (localeItem ("ja"));
    const auto japaneseTitle = shownTitle (first);
    closeEditor();

    auto& second = openOnDesktop();
    EXPECT_EQ (velmor::ui::currentLanguageCode(), "ja");
    EXPECT_EQ (shownTitle (second), japaneseTitle);
    const auto image = screenshot (second);
    keepScreenshot (image, "synth-ja-second-editor");
    EXPECT_GT (firstInkBand (image, titleColumn).getLength(), 8);
    const auto stored = velmor::ui::preferences::preferencesFolder().getChildFile ("language.json");
    EXPECT_EQ (juce::JSON::parse (stored)["language"].toString(), "ja");
}
} // namespace
