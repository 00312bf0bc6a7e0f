/*
 * Checks how a language choice is normalised, resolved, stored and read back. The tests share one
 * pattern: prepare the locale variables or the preference file, call reload() on the shared
 * preference object, then compare the stored setting with the language in effect. The two differ
 * when the setting is "system", which is resolved through the environment. The file tests also
 * cover what happens when the file cannot be used or written.
 */
#include "../EditorTestSupport.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/PreferenceStore.h"

#include <cstdlib>
#include <map>

namespace
{
namespace prefs = velmor::ui::preferences;
using velmor::ui::LanguagePreference;

// An empty normalised value means that the code is refused.
struct CodeCase
{
    const char* code;
    const char* normalised;
};

class NormaliseLanguageCodeTest : public ::testing::TestWithParam<CodeCase>
{
};

TEST_P (NormaliseLanguageCodeTest, GivesSystemACatalogueCodeOrNothing)
{
    EXPECT_EQ (velmor::ui::normaliseLanguageCode (GetParam().code), GetParam().normalised) << GetParam().code;
}

// Letter case, the separator and an encoding suffix make no difference: "ZH_tw" and "zh-TW" both
// give "zh-Hant", and "sv_SE.UTF-8" gives "sv". For Chinese a script subtag outranks the region,
// so "zh-Hant-CN" stays "zh-Hant" although "zh-CN" gives "zh-Hans".
INSTANTIATE_TEST_SUITE_P (Codes,
                          NormaliseLanguageCodeTest,
                          ::testing::Values (CodeCase{ "en-GB", "en" },
                                             CodeCase{ "en-US", "en" },
                                             CodeCase{ "pt_BR", "pt" },
                                             CodeCase{ "PL", "pl" },
                                             CodeCase{ "de-AT", "de" },
                                             CodeCase{ "sv_SE.UTF-8", "sv" },
                                             CodeCase{ "zh-TW", "zh-Hant" },
                                             CodeCase{ "zh_HK", "zh-Hant" },
                                             CodeCase{ "ZH_tw", "zh-Hant" },
                                             CodeCase{ "zh-mo", "zh-Hant" },
                                             CodeCase{ "zh-Hant-CN", "zh-Hant" },
                                             CodeCase{ "zh", "zh-Hans" },
                                             CodeCase{ "zh-CN", "zh-Hans" },
                                             CodeCase{ "System", "system" },
                                             CodeCase{ "xx", "" },
                                             CodeCase{ "klingon-KL", "" },
                                             CodeCase{ "", "" },
                                             CodeCase{ "../../etc", "" }));

/** Sets the locale variables for one test and puts the old values back. */
class ScopedLocaleEnvironment
{
public:
    // Pass only variables listed in names, because the destructor clears and restores no others.
    explicit ScopedLocaleEnvironment (const std::map<std::string, std::string>& values)
    {
        for (const auto* name : names)
        {
            // The value is copied into a std::string before unsetenv, since the pointer from
            // getenv may not outlive that call. A variable that was not set gets no entry, which
            // keeps it apart from one set to an empty value.
            if (const auto* old = std::getenv (name))
                saved[name] = old;
            unsetenv (name);
        }
        for (const auto& [name, value] : values)
            setenv (name.c_str(), value.c_str(), 1);
    }
    ~ScopedLocaleEnvironment()
    {
        // Clearing comes first, so a variable the test set but the process did not have before
        // ends up unset again.
        for (const auto* name : names)
            unsetenv (name);
        for (const auto& [name, value] : saved)
            setenv (name.c_str(), value.c_str(), 1);
    }

private:
    static constexpr const char* names[] = { "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG" };
    std::map<std::string, std::string> saved;
};

// The label names the test and appears in failure messages; effective is the language expected
// once "system" is resolved.
struct SystemCase
{
    const char* label;
    std::map<std::string, std::string> environment;
    const char* effective;
};

class SystemLanguageTest : public ::testing::TestWithParam<SystemCase>
{
protected:
    velmor::test::ScopedPreferenceRoot root;
};

// With the stored choice "system", the language follows the desktop's message language.
TEST_P (SystemLanguageTest, SystemChoiceFollowsTheDisplayLanguage)
{
    // The variables are in place before reload(), so a language resolved from then on comes from
    // this case and not from the machine running the test.
    const ScopedLocaleEnvironment environment (GetParam().environment);
    LanguagePreference::instance().reload();
    // Resolving the language must not overwrite the setting: it stays "system" while the current
    // code is, say, "sv".
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "system");
    EXPECT_EQ (velmor::ui::currentLanguageCode(), GetParam().effective) << GetParam().label;
}

// LANGUAGE is a list whose first entry beats LANG, so "fr:en" with a Swedish LANG gives "fr". With
// LANG set to "C" the list is ignored and English is used, as it is for a language the catalogue
// lacks. Test names cannot hold spaces, so the generator turns "all overrides lang" into
// "all_overrides_lang"; labels must stay unique after that change.
INSTANTIATE_TEST_SUITE_P (
    Environments,
    SystemLanguageTest,
    ::testing::Values (
        SystemCase{ "swedish", { { "LANG", "sv_SE.UTF-8" } }, "sv" },
        SystemCase{ "all overrides lang", { { "LC_ALL", "de_DE.UTF-8" }, { "LANG", "sv_SE.UTF-8" } }, "de" },
        SystemCase{ "messages", { { "LC_MESSAGES", "pt_BR.UTF-8" } }, "pt" },
        SystemCase{ "language list first", { { "LANGUAGE", "fr:en" }, { "LANG", "sv_SE.UTF-8" } }, "fr" },
        SystemCase{ "c locale ignores the list", { { "LANGUAGE", "fr" }, { "LANG", "C" } }, "en" },
        SystemCase{ "taiwan", { { "LANG", "zh_TW.UTF-8" } }, "zh-Hant" },
        SystemCase{ "modifier", { { "LANG", "de_DE@euro" } }, "de" },
        SystemCase{ "not in the catalogue", { { "LANG", "fy_NL.UTF-8" } }, "en" },
        SystemCase{ "nothing set", {}, "en" }),
    [] (const auto& info) { return juce::String (info.param.label).replaceCharacter (' ', '_').toStdString(); });

class LanguageFileTest : public velmor::test::PreferenceFileTest
{
protected:
    LanguageFileTest()
        : PreferenceFileTest ("language.json")
    {
    }
};

TEST_F (LanguageFileTest, WritesTheVersionedChoiceWithCarriageReturnLineFeeds)
{
    // The normalised code is what gets stored: "pt_BR" goes in and "pt" is in the file.
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("pt_BR", true));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file().loadFileAsData (bytes));
    // The comparison covers the whole file, so spacing, member order and the lack of a line break
    // after the closing brace are all fixed.
    EXPECT_EQ (bytes.toString(), "{\r\n  \"version\": 1,\r\n  \"language\": \"pt\"\r\n}");

    // Reloading makes the next two checks depend on the file and not on what the setter left in
    // memory.
    LanguagePreference::instance().reload();
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "pt");
    EXPECT_EQ (velmor::ui::currentLanguageCode(), "pt");
}

TEST_F (LanguageFileTest, StoredCodeIsNormalisedWhenRead)
{
    // The setter normalises before it writes, so a regional code has to be put into the file
    // directly to test the reading side.
    writeFile ("{\"version\": 1, \"language\": \"de-AT\"}");
    LanguagePreference::instance().reload();
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "de");
    EXPECT_EQ (velmor::ui::currentLanguageCode(), "de");
}

TEST_F (LanguageFileTest, ChoosingTheSameLanguageAgainCountsAndWritesAgain)
{
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("ja", true));
    const auto before = velmor::ui::languageRevision();
    // With the file gone, finding it again proves that the second call wrote it, even though the
    // language did not change.
    ASSERT_TRUE (file().deleteFile());
    EXPECT_TRUE (velmor::ui::setPreferredLanguage ("ja", true));
    EXPECT_EQ (velmor::ui::languageRevision(), before + 1);
    EXPECT_TRUE (file().existsAsFile());
}

TEST_F (LanguageFileTest, UnusableCodeChangesNothing)
{
    // With false as the second argument the choice applies without being saved, so the last check
    // can expect no file at all.
    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("fr", false));
    const auto before = velmor::ui::languageRevision();
    EXPECT_FALSE (velmor::ui::setPreferredLanguage ("tlh", true));
    EXPECT_EQ (velmor::ui::languageRevision(), before);
    EXPECT_EQ (velmor::ui::currentLanguageCode(), "fr");
    EXPECT_FALSE (file().exists());
}

TEST_F (LanguageFileTest, UnwritableFolderKeepsTheChoiceForTheSession)
{
    // The preference root is a plain file, so the preferences folder cannot be made below it.
    const auto blocked = root.getRoot().getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("not a folder"));
    prefs::setRootOverride (blocked);
    // Here false means only that saving failed; the choice is still applied. An unusable code also
    // returns false but leaves the language alone, so the result by itself does not tell the two
    // apart.
    EXPECT_FALSE (velmor::ui::setPreferredLanguage ("hu", true));
    EXPECT_EQ (velmor::ui::currentLanguageCode(), "hu");
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "hu");
}

struct BrokenFile
{
    const char* label;
    // This is a std::string because the largest case is put together at run time.
    std::string content;
};

// The base fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface. TestWithParam would bring in a second Test base.
class BrokenLanguageFileTest : public LanguageFileTest, public ::testing::WithParamInterface<BrokenFile>
{
};

TEST_P (BrokenLanguageFileTest, ReadsAsTheSystemChoice)
{
    writeFile (GetParam().content);
    LanguagePreference::instance().reload();
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "system") << GetParam().label;
    // The locale is not fixed in this test, so the resolved language depends on the machine and
    // can only be required to be non-empty.
    EXPECT_FALSE (velmor::ui::currentLanguageCode().isEmpty());
}

// The last case is well-formed JSON naming a known language. Its 102400 padding characters are
// what make it unusable, so it pins down that oversized files are not accepted.
INSTANTIATE_TEST_SUITE_P (Files,
                          BrokenLanguageFileTest,
                          ::testing::Values (BrokenFile{ "empty", "" },
                                             BrokenFile{ "not json", "language = de" },
                                             BrokenFile{ "number", "{\"version\": 1, \"language\": 7}" },
                                             BrokenFile{ "unknown code", "{\"version\": 1, \"language\": \"tlh\"}" },
                                             BrokenFile{ "no member", "{\"version\": 1}" },
                                             BrokenFile{ "hundred kilobytes",
                                                         "{\"version\": 1, \"language\": \"de\", \"pad\": \"" +
                                                             std::string (100 * 1024, 'x') + "\"}" }),
                          [] (const auto& info)
                          { return juce::String (info.param.label).replaceCharacter (' ', '_').toStdString(); });

TEST_F (LanguageFileTest, FolderInPlaceOfTheFileReadsAsTheSystemChoice)
{
    ASSERT_TRUE (file().createDirectory().wasOk());
    // A file inside keeps the folder from being empty, so it cannot simply be removed or replaced
    // when the preference is saved.
    ASSERT_TRUE (file().getChildFile ("inside").replaceWithText ("x"));
    LanguagePreference::instance().reload();
    EXPECT_EQ (velmor::ui::preferredLanguageSetting(), "system");
    EXPECT_FALSE (velmor::ui::setPreferredLanguage ("de", true)) << "a folder cannot be replaced by the file";
    // The failed save still leaves the choice in effect for the session.
    EXPECT_EQ (velmor::ui::currentLanguageCode(), "de");
}
} // namespace
