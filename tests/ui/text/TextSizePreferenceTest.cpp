/*
 * Checks how the text size step is stored, read back and kept when it cannot be saved. Steps 0 to
 * 3 stand for 100, 110, 120 and 130 %, and the file holds the percentage, not the step. The file
 * tests write or block the file, then set the step or call reloadTextSizePreference and look at
 * the preference in memory. The last fixture goes through the editor's menu and checks the message
 * shown after a failed save.
 */
#include "../EditorTestSupport.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/TextSizePreference.h"

namespace
{
namespace prefs = velmor::ui::preferences;
using velmor::test::EditorFixture;

class TextSizeFileTest : public velmor::test::PreferenceFileTest
{
protected:
    TextSizeFileTest()
        : PreferenceFileTest ("text-size.json")
    {
    }
};

TEST_F (TextSizeFileTest, WritesTheVersionedPercentageWithCarriageReturnLineFeeds)
{
    ASSERT_TRUE (velmor::ui::setTextSizeStep (2, true));
    juce::MemoryBlock bytes;
    // Read as raw bytes so that the carriage returns are compared too. The text has no line break
    // after the closing brace.
    ASSERT_TRUE (file().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "{\r\n  \"version\": 1,\r\n  \"percentage\": 120\r\n}");
    velmor::ui::reloadTextSizePreference();
    EXPECT_EQ (velmor::ui::textSizePreference().step, 2);
    EXPECT_FLOAT_EQ (velmor::ui::textScale(), 1.2f);
}

TEST_F (TextSizeFileTest, ClampingStillWritesTheFileButCountsNoChange)
{
    ASSERT_TRUE (velmor::ui::setTextSizeStep (3, true));
    // Taken after the step has reached 3, so only the clamped call can move it.
    const auto before = velmor::ui::textSizePreference().changeCounter;
    // With the file gone, its presence at the end proves that the clamped call wrote it again.
    ASSERT_TRUE (file().deleteFile());
    EXPECT_TRUE (velmor::ui::setTextSizeStep (4, true));
    EXPECT_EQ (velmor::ui::textSizePreference().step, 3);
    EXPECT_EQ (velmor::ui::textSizePreference().changeCounter, before);
    EXPECT_TRUE (file().existsAsFile());
}

TEST_F (TextSizeFileTest, UnwritableFolderKeepsTheStepForTheSession)
{
    const auto blocked = root.getRoot().getChildFile ("blocked");
    // A plain file in the folder's place means that no preference file can be created below it.
    // The call then returns false, yet the new step stays in force.
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    prefs::setRootOverride (blocked);
    EXPECT_FALSE (velmor::ui::setTextSizeStep (1, true));
    EXPECT_EQ (velmor::ui::textSizePercentage(), 110);
}

struct StoredCase
{
    const char* label;
    // A std::string, since the large case is put together at run time.
    std::string content;
    int step;
};

class StoredTextSizeTest : public TextSizeFileTest, public ::testing::WithParamInterface<StoredCase>
{
};

// Only a JSON integer of a step's percentage selects that step; anything else is 100 %.
TEST_P (StoredTextSizeTest, ReadsTheStepOfAnIntegerPercentage)
{
    // The content has to be on disk before the reload, which is what brings it into memory.
    writeFile (GetParam().content);
    velmor::ui::reloadTextSizePreference();
    EXPECT_EQ (velmor::ui::textSizePreference().step, GetParam().step) << GetParam().label;
}

// 115 is not rounded to a neighbouring step, and 110.0 fails because it is not an integer. The
// last row is well-formed and asks for 130, but its 102400 spaces of padding make the file too
// large to be accepted, so it reads as step 0.
INSTANTIATE_TEST_SUITE_P (
    Files,
    StoredTextSizeTest,
    ::testing::Values (StoredCase{ "130", "{\"version\": 1, \"percentage\": 130}", 3 },
                       StoredCase{ "110", "{\"version\": 1, \"percentage\": 110}", 1 },
                       StoredCase{ "100", "{\"percentage\": 100}", 0 },
                       StoredCase{ "115 is no step", "{\"version\": 1, \"percentage\": 115}", 0 },
                       StoredCase{ "decimal point", "{\"version\": 1, \"percentage\": 110.0}", 0 },
                       StoredCase{ "string", "{\"version\": 1, \"percentage\": \"130\"}", 0 },
                       StoredCase{ "empty", "", 0 },
                       StoredCase{ "not json", "percentage=130", 0 },
                       StoredCase{ "hundred kilobytes",
                                   "{\"version\": 1, \"percentage\": 130, \"pad\": \"" + std::string (100 * 1024, ' ') +
                                       "\"}",
                                   0 }),
    [] (const auto& info) { return juce::String (info.param.label).replaceCharacter (' ', '_').toStdString(); });

TEST_F (TextSizeFileTest, FolderInPlaceOfTheFileReadsAsTheFirstStep)
{
    ASSERT_TRUE (file().createDirectory().wasOk());
    // Gives the folder some content, so it is not just an empty directory at the file's path.
    ASSERT_TRUE (file().getChildFile ("inside").replaceWithText ("x"));
    velmor::ui::reloadTextSizePreference();
    EXPECT_EQ (velmor::ui::textSizePreference().step, 0);
}

/** The editor with its preference folder below a plain file, where nothing can be saved. */
class UnwritablePreferencesTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        // Must run first, because preferences is used in the next line. The override comes last
        // and before any test opens the editor.
        EditorFixture::SetUp();
        blocked = preferences->getRoot().getChildFile ("blocked");
        ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
        prefs::setRootOverride (blocked);
    }
    juce::File blocked;
};

TEST_F (UnwritablePreferencesTest, MenuReportsThatTheChoiceHoldsOnlyForThisSession)
{
    auto& e = openEditor();
    const auto& locales = velmor::ui::getLocaleCatalogue().locales;
    int german = 0;
    // Has no end check, so it relies on the catalogue listing German.
    while (locales[(size_t) german].code != "de")
        ++german;
    // Language entries are numbered from 600 in catalogue order, so the id is derived from the
    // position found above.
    e.handleToolsMenuResult (600 + german);
    EXPECT_EQ (velmor::ui::currentLanguageCode(), "de");
    // Expected in English although German is already current, while the text size message below is
    // expected in German.
    EXPECT_EQ (e.getStatusText(), "Language changed for this session. Could not save the preference.");

    e.handleToolsMenuResult (582);
    EXPECT_EQ (velmor::ui::textSizePercentage(), 120);
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows; \x9fe would be a single escape too large for a char.
    EXPECT_EQ (e.getStatusText(),
               juce::String::fromUTF8 ("Textgr\xc3\xb6\xc3\x9f"
                                       "e: 120% / ") +
                   "Die Einstellung konnte nicht gespeichert werden.");
}
} // namespace
