/*
 * Checks the built-in translation catalogue and the functions that read and search it. The shipped
 * document is examined twice: as raw JSON, which shows member order and keys before the reader
 * changes them, and through the shared catalogue object. Small inline documents and tables then
 * pin down how broken input, key normalisation and the upper-case fallback behave. The expected
 * locale table drives the checks on the raw document, so adding or moving a locale means changing
 * it together with the document.
 */
#include "ui/shell/text/LocaleCatalogue.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
using velmor::ui::LocaleCatalogue;

struct ExpectedLocale
{
    // Matched exactly, including letter case.
    const char* code;
    // Held as UTF-8 bytes, so it has to go through String::fromUTF8 before it is compared.
    const char* name;
    bool rtl;
    // Equal to the code in every row but Portuguese, where "pt" has the tag "pt-BR".
    const char* contentTag;
};

// The order matters beyond this file: the editor tests compute a language's menu id as 600 plus
// its index, so "de" at index 2 is 602. The size must match the number of rows, or the remaining
// entries would hold null pointers. Some names are split into two literals because a hex escape
// takes in every hex digit after it; without the split, the "a" of "ais" would join the escape
// before it.
constexpr std::array<ExpectedLocale, 25> expectedLocales{ {
    { "pl", "Polski", false, "pl" },
    { "en", "English", false, "en" },
    { "de", "Deutsch", false, "de" },
    { "es", "Espa\xc3\xb1ol", false, "es" },
    { "fr",
      "Fran\xc3\xa7"
      "ais",
      false,
      "fr" },
    { "it", "Italiano", false, "it" },
    { "pt", "Portugu\xc3\xaas", false, "pt-BR" },
    { "id", "Bahasa Indonesia", false, "id" },
    { "ja", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", false, "ja" },
    { "ko", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", false, "ko" },
    { "zh-Hans", "\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87", false, "zh-Hans" },
    { "zh-Hant", "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87", false, "zh-Hant" },
    { "hi", "\xe0\xa4\xb9\xe0\xa4\xbf\xe0\xa4\xa8\xe0\xa5\x8d\xe0\xa4\xa6\xe0\xa5\x80", false, "hi" },
    { "ar", "\xd8\xa7\xd9\x84\xd8\xb9\xd8\xb1\xd8\xa8\xd9\x8a\xd8\xa9", true, "ar" },
    { "ru", "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9", false, "ru" },
    { "uk", "\xd0\xa3\xd0\xba\xd1\x80\xd0\xb0\xd1\x97\xd0\xbd\xd1\x81\xd1\x8c\xd0\xba\xd0\xb0", false, "uk" },
    { "tr",
      "T\xc3\xbcrk\xc3\xa7"
      "e",
      false,
      "tr" },
    { "cs",
      "\xc4\x8c"
      "e\xc5\xa1tina",
      false,
      "cs" },
    { "sk", "Sloven\xc4\x8dina", false, "sk" },
    { "nl", "Nederlands", false, "nl" },
    { "ro", "Rom\xc3\xa2n\xc4\x83", false, "ro" },
    { "hu", "Magyar", false, "hu" },
    { "sv", "Svenska", false, "sv" },
    { "th", "\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2", false, "th" },
    { "vi", "Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t", false, "vi" },
} };

juce::var shippedDocument()
{
    // The size is passed along, so the parser does not rely on a terminating zero. Text that is
    // not valid JSON gives a void var, which the callers notice as a null object or array.
    const auto text = velmor::ui::builtInCatalogueDocument();
    return juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

TEST (ShippedCatalogue, TopLevelMembersComeInTheDocumentOrder)
{
    const auto document = shippedDocument();
    auto* object = document.getDynamicObject();
    ASSERT_NE (object, nullptr) << "the built-in catalogue is not a JSON object";
    juce::StringArray names;
    for (const auto& member : object->getProperties())
        names.add (member.name.toString());
    // The object's properties keep the order in which they were parsed, so this compares the order
    // in the document as well as the names.
    EXPECT_EQ (names, juce::StringArray ({ "version", "complete", "sourceLanguage", "locales", "translations" }));
    // The type is checked first because the cast on the next line would also accept the string
    // "1".
    EXPECT_TRUE (document["version"].isInt());
    EXPECT_EQ ((int) document["version"], 1);
    EXPECT_TRUE ((bool) document["complete"]);
    EXPECT_EQ (document["sourceLanguage"].toString(), "en");
}

TEST (ShippedCatalogue, ListsTheTwentyFiveLocalesInOrder)
{
    const auto document = shippedDocument();
    const auto* locales = document["locales"].getArray();
    ASSERT_NE (locales, nullptr);
    // This stops the test before the loop indexes past the end of a shorter list.
    ASSERT_EQ (locales->size(), (int) expectedLocales.size());
    for (size_t i = 0; i < expectedLocales.size(); ++i)
    {
        const auto& locale = (*locales)[(int) i];
        const auto& expected = expectedLocales[i];
        EXPECT_EQ (locale["code"].toString(), expected.code) << i;
        EXPECT_EQ (locale["name"].toString(), juce::String::fromUTF8 (expected.name)) << expected.code;
        EXPECT_EQ ((bool) locale["rtl"], expected.rtl) << expected.code;
        EXPECT_EQ (locale["contentTag"].toString(), expected.contentTag) << expected.code;
    }

    const auto& catalogue = LocaleCatalogue::instance();
    // The reader must keep both the number and the order of the locales in the document.
    ASSERT_EQ (catalogue.locales.size(), expectedLocales.size());
    for (size_t i = 0; i < expectedLocales.size(); ++i)
        EXPECT_EQ (catalogue.locales[i].code, expectedLocales[i].code);
    // Comparing addresses shows that both accessors give the same object and not equal copies.
    EXPECT_EQ (&velmor::ui::getLocaleCatalogue(), &catalogue);
}

TEST (ShippedCatalogue, EveryLocaleHoldsTheSameNormalisedKeysAndNoEmptyValue)
{
    const auto document = shippedDocument();
    auto* tables = document["translations"].getDynamicObject();
    ASSERT_NE (tables, nullptr);
    ASSERT_EQ (tables->getProperties().size(), (int) expectedLocales.size());

    auto* english = tables->getProperty ("en").getDynamicObject();
    ASSERT_NE (english, nullptr);
    // The English keys serve as the reference that the other tables are measured against.
    juce::StringArray keys;
    for (const auto& entry : english->getProperties())
    {
        const auto key = entry.name.toString();
        keys.add (key);
        EXPECT_EQ (entry.value.toString(), key) << "en must map each key to itself";
        // Normalising a key must leave it unchanged. The reader normalises keys and keeps the
        // first of two that become equal, so an entry with an untidy key could vanish unnoticed.
        EXPECT_EQ (velmor::ui::translationKey (key), key.toStdString()) << "key is not normalised: " << key;
    }
    // Without a lower bound, a nearly empty set of tables would pass the comparisons below.
    ASSERT_GT (keys.size(), 200);

    for (const auto& expected : expectedLocales)
    {
        auto* table = tables->getProperty (expected.code).getDynamicObject();
        ASSERT_NE (table, nullptr) << expected.code;
        // Equal counts, together with the presence of each English key, rule out extra keys in a
        // translation.
        EXPECT_EQ (table->getProperties().size(), keys.size()) << expected.code;
        for (const auto& key : keys)
        {
            ASSERT_TRUE (table->hasProperty (key)) << expected.code << " lacks " << key;
            // An empty result is how a lookup reports a missing text, so a blank value would be no
            // use as a translation.
            EXPECT_TRUE (table->getProperty (key).toString().trim().isNotEmpty()) << expected.code << ": " << key;
        }
    }
}

TEST (ShippedCatalogue, TranslatedTextsKeepTheirPlaceholdersAndTokens)
{
    // A translation must keep what the program fills in or what the rules leave alone.
    const auto& catalogue = LocaleCatalogue::instance();
    // An empty catalogue would let the loops below pass without checking anything, so a known
    // table has to be there first.
    const auto* english = catalogue.tableFor ("en");
    ASSERT_NE (english, nullptr);
    for (const auto& [code, table] : catalogue.translations)
        for (const auto& [key, value] : table)
            for (const auto* kept : { "%1", "%2", "MIDI", "Velmora", "MSEG" })
                if (juce::String::fromUTF8 (key.c_str()).contains (kept))
                    EXPECT_TRUE (value.contains (kept)) << code << " drops " << kept << " from " << key;
}

struct BrokenDocumentCase
{
    const char* label;
    const char* document;
};

class BrokenCatalogueDocumentTest : public ::testing::TestWithParam<BrokenDocumentCase>
{
};

// A document the reader cannot use gives a catalogue with no locales and no tables, never a crash.
TEST_P (BrokenCatalogueDocumentTest, GivesAnEmptyCatalogue)
{
    const auto catalogue = LocaleCatalogue::fromDocument (GetParam().document);
    EXPECT_TRUE (catalogue.locales.empty()) << GetParam().label;
    EXPECT_TRUE (catalogue.translations.empty()) << GetParam().label;
    // A code without a table gives a null pointer, so callers have to check before they use the
    // result.
    EXPECT_EQ (catalogue.tableFor ("de"), nullptr);
}

// The truncated case already contains a complete locale code, yet nothing of it is kept. The last
// two are valid JSON of the wrong shape: an array at the top level, and members that are a number
// and a string.
INSTANTIATE_TEST_SUITE_P (Documents,
                          BrokenCatalogueDocumentTest,
                          ::testing::Values (BrokenDocumentCase{ "empty", "" },
                                             BrokenDocumentCase{ "truncated", "{\"locales\": [{\"code\": \"de\"" },
                                             BrokenDocumentCase{ "array", "[1, 2, 3]" },
                                             BrokenDocumentCase{ "wrong member types",
                                                                 "{\"locales\": 7, \"translations\": \"de\"}" }),
                          [] (const auto& info)
                          { return juce::String (info.param.label).replaceCharacter (' ', '_').toStdString(); });

TEST (LocaleCatalogueReader, NormalisesKeysAndKeepsTheFirstOfTwoThatMeetInOneKey)
{
    // In the raw string literal the backslash reaches the JSON parser, which turns \t into a tab.
    // The unknown member "extra" and the absent contentTag must not cause the locale to be
    // rejected.
    const auto catalogue = LocaleCatalogue::fromDocument (R"({
        "locales": [{"code": "de", "name": "Deutsch", "rtl": false, "extra": 1}],
        "translations": {"de": {" Two  words ": "first", "Two  words": "second", "Tab\tkey": "Tab"}}})");
    ASSERT_EQ (catalogue.locales.size(), 1u);
    EXPECT_EQ (catalogue.locales[0].name, "Deutsch");
    const auto* table = catalogue.tableFor ("de");
    ASSERT_NE (table, nullptr);
    // " Two  words " is trimmed to "Two  words", the same key as the entry after it, and the
    // earlier value stays. The two inner spaces are not merged.
    EXPECT_EQ (table->at ("Two  words"), "first");
    EXPECT_EQ (table->at ("Tab key"), "Tab");
    EXPECT_TRUE (catalogue.hasLocale ("de"));
    // Locale codes are matched with their letter case, so they should be normalised before they
    // get here.
    EXPECT_FALSE (catalogue.hasLocale ("DE"));
}

struct KeyCase
{
    const char* text;
    const char* key;
};

class TranslationKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P (TranslationKeyTest, TrimsAndMakesEachSeparatorOneSpace)
{
    EXPECT_EQ (velmor::ui::translationKey (juce::String::fromUTF8 (GetParam().text)), GetParam().key);
}

// Each separator character becomes its own space: "two\r\nlines" turns into "two  lines" with two
// spaces. Runs of spaces inside a text are kept, so a key has to have the same number of them as
// the text it stands for.
INSTANTIATE_TEST_SUITE_P (Texts,
                          TranslationKeyTest,
                          ::testing::Values (KeyCase{ "  LEVEL  ", "LEVEL" },
                                             KeyCase{ "A\tB", "A B" },
                                             KeyCase{ "two\r\nlines", "two  lines" },
                                             KeyCase{ "A+  Increase text size", "A+  Increase text size" },
                                             KeyCase{ "", "" },
                                             KeyCase{ "\xc3\x9c"
                                                      "ber",
                                                      "\xc3\x9c"
                                                      "ber" }));

TEST (LookUpTranslation, FallsBackToTheUpperCaseFormAndElseGivesNothing)
{
    const velmor::ui::LocaleCatalogue::Table table{ { "LEVEL", "PEGEL" }, { "Mixed Case", "Gemischt" } };
    // "Level" is not a key, so its upper-case form "LEVEL" is tried and found.
    EXPECT_EQ (velmor::ui::lookUpTranslation (table, "Level"), "PEGEL");
    EXPECT_EQ (velmor::ui::lookUpTranslation (table, " Mixed Case "), "Gemischt");
    // Only the text looked up is put in upper case, not the keys. "mixed case" is tried as "MIXED
    // CASE", which does not match the stored "Mixed Case".
    EXPECT_EQ (velmor::ui::lookUpTranslation (table, "mixed case"), "");
    EXPECT_EQ (velmor::ui::lookUpTranslation (table, "Missing"), "");
}
} // namespace
