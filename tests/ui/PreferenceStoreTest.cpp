/*
 * Checks that the text size, language and title bar preferences survive a round trip through their
 * files and fall back to defaults when a file is unusable. Each test runs under its own override
 * root, writes through the setters or puts a file in place by hand, and then reads back through
 * the getters. prefs::reload() stands between writing and reading where the value has to come from
 * disk and not from memory.
 */
#include "EditorTestSupport.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/TextSizePreference.h"

namespace
{
namespace prefs = velmor::ui::preferences;

// The override root is a member, so it lives exactly as long as one test. file() only builds a
// path and creates nothing.
class PreferenceStoreTest : public ::testing::Test
{
protected:
    velmor::test::ScopedPreferenceRoot root;
    juce::File file (const char* name) const { return prefs::preferencesFolder().getChildFile (name); }
};

TEST_F (PreferenceStoreTest, FolderLiesUnderTheOverrideRoot)
{
    EXPECT_TRUE (prefs::preferencesFolder().isAChildOf (root.getRoot()));
    EXPECT_EQ (prefs::preferencesFolder().getFileName(), "Preferences");
    EXPECT_EQ (prefs::preferencesFolder().getParentDirectory().getFileName(), "Velmora");
}

// Step 2 is stored as 120 per cent, not as a step number, so reading back has to map the
// percentage to its step again.
TEST_F (PreferenceStoreTest, TextSizeIsWrittenAsVersionedJsonAndReadBack)
{
    ASSERT_TRUE (velmor::ui::setTextSizeStep (2, true));
    const auto parsed = juce::JSON::parse (file ("text-size.json"));
    EXPECT_EQ ((int) parsed["version"], prefs::formatVersion);
    EXPECT_EQ ((int) parsed["percentage"], 120);

    prefs::reload();
    EXPECT_EQ (velmor::ui::textSizePreference().step, 2);
    EXPECT_EQ (velmor::ui::textSizePercentage(), 120);
}

// Valid steps run from 0 to 3, so 9 becomes 3 and -4 becomes 0. The counter is compared with an
// earlier reading because its starting value is not fixed here.
TEST_F (PreferenceStoreTest, StepsAreClampedAndTheRevisionCountsChanges)
{
    const auto before = velmor::ui::textSizePreference().changeCounter;
    velmor::ui::setTextSizeStep (9, false);
    EXPECT_EQ (velmor::ui::textSizePreference().step, 3);
    EXPECT_GT (velmor::ui::textSizePreference().changeCounter, before);
    velmor::ui::setTextSizeStep (-4, false);
    EXPECT_EQ (velmor::ui::textSizePreference().step, 0);
}

TEST_F (PreferenceStoreTest, LanguageIsWrittenAndReadBack)
{
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("de", true));
    EXPECT_EQ (juce::JSON::parse (file ("language.json"))["language"].toString(), "de");
    prefs::reload();
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "de");
}

// Three preferences are saved, each in a file of its own; a temporary file left by any of the
// writes would raise the count above 3.
TEST_F (PreferenceStoreTest, NoTemporaryFileIsLeftBehind)
{
    ASSERT_TRUE (velmor::ui::setTextSizeStep (1, true));
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("fr", true));
    ASSERT_TRUE (prefs::setStandaloneTitleBarShown (true));
    EXPECT_EQ (prefs::preferencesFolder().getNumberOfChildFiles (juce::File::findFiles), 3);
}

// The content is a std::string because the binary case begins with a zero byte; as a C string it
// would end up empty.
struct BrokenFileCase
{
    const char* label;
    const char* fileName;
    std::string content;
};

class BrokenPreferenceFileTest : public PreferenceStoreTest, public ::testing::WithParamInterface<BrokenFileCase>
{
};

// One file is broken per case, but all three preferences are checked, so a bad file must not
// disturb the others. An unlisted percentage such as 125 gives step 0 and is not rounded to a
// neighbour.
TEST_P (BrokenPreferenceFileTest, FallsBackToDefaults)
{
    // The files are written directly, without the setters, so the folder has to be created first.
    ASSERT_TRUE (prefs::preferencesFolder().createDirectory().wasOk());
    ASSERT_TRUE (file (GetParam().fileName).replaceWithData (GetParam().content.data(), GetParam().content.size()));
    prefs::reload();
    EXPECT_EQ (velmor::ui::textSizePreference().step, 0) << GetParam().label;
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "system") << GetParam().label;
    EXPECT_FALSE (prefs::isStandaloneTitleBarShown()) << GetParam().label;
}

// GoogleTest allows only letters, digits and underscores in these names, hence the replaced
// spaces; labels must also stay unique.
INSTANTIATE_TEST_SUITE_P (
    Files,
    BrokenPreferenceFileTest,
    ::testing::Values (
        BrokenFileCase{ "truncated json", "text-size.json", "{\"version\": 1, \"percent" },
        BrokenFileCase{ "not an object", "text-size.json", "[120]" },
        BrokenFileCase{ "unknown percentage", "text-size.json", "{\"version\":1,\"percentage\":125}" },
        BrokenFileCase{ "binary garbage", "language.json", std::string ("\x00\xff\xfe{", 4) },
        BrokenFileCase{ "hostile language code", "language.json", "{\"version\":1,\"language\":\"../../etc\"}" },
        BrokenFileCase{
            "oversized file", "text-size.json", "{\"version\":1,\"percentage\":130," + std::string (70000, ' ') + "}" },
        BrokenFileCase{ "title bar other word", "standalone-title-bar.txt", "visible" }),
    [] (const auto& info) { return juce::String (info.param.label).replaceCharacter (' ', '_').toStdString(); });

// The reader accepts surrounding white space, while the setter writes the bare word, so the stored
// text can be compared exactly.
TEST_F (PreferenceStoreTest, TitleBarReaderTrimsWhiteSpace)
{
    ASSERT_TRUE (prefs::preferencesFolder().createDirectory().wasOk());
    file ("standalone-title-bar.txt").replaceWithText ("  shown\n");
    EXPECT_TRUE (prefs::isStandaloneTitleBarShown());
    ASSERT_TRUE (prefs::setStandaloneTitleBarShown (false));
    EXPECT_EQ (file ("standalone-title-bar.txt").loadFileAsString(), "hidden");
}
} // namespace
