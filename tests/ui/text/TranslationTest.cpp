/*
 * Checks how interface text is translated, first rule by rule and then with the shipped tables.
 * The rule tests pass a small catalogue and a language code straight to translateTextIn, so they
 * depend on no preference. The shipped tests set the preferred language and call translateText or
 * translateWithArgs. Between them, fillPlaceholders is tested on its own, without a translation
 * step.
 */
#include "../EditorTestSupport.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/Translation.h"

namespace
{
using velmor::ui::LocaleCatalogue;

/** A small German catalogue with just the keys the rules need. */
const LocaleCatalogue& testCatalogue()
{
    // Parsed on the first call and kept until the program ends, so the returned reference stays
    // valid and all rows share one catalogue. Values such as OPERATOR-DE and PHASE-DE are markers:
    // they show that a lookup took place even where a real translation might look like the English
    // word.
    static const auto catalogue = LocaleCatalogue::fromDocument (R"({
        "locales": [{"code": "de", "name": "Deutsch", "rtl": false},
                    {"code": "pl", "name": "Polski", "rtl": false}],
        "translations": {"de": {
            "LEVEL": "PEGEL", "Filter mode": "Filtermodus", "OPERATOR": "OPERATOR-DE",
            "PHASE": "PHASE-DE", "frames": "Frames-DE", "VOICES": "STIMMEN",
            "Cutoff:": "Grenzfrequenz:", "Gain": "Verstaerkung", "Output": "Ausgang",
            "Left": "Links", "Right": "Rechts", "One": "Eins", "Two": "Zwei",
            "OPERATOR 10 SETUP": "GANZER TEXT", "Stored bank %1": "Bank %1 gespeichert",
            "Step %1 / LEVEL. Drag": "Schritt %1 / PEGEL. Ziehen"},
          "pl": {"LEVEL": "POZIOM"}}})");
    return catalogue;
}

struct RuleCase
{
    // Names the rule by number and also supplies the test name, so it must remain unique after the
    // filtering at the end of the table.
    const char* rule;
    const char* text;
    const char* translated;
};

class TranslationRuleTest : public ::testing::TestWithParam<RuleCase>
{
};

// One row per rule of the translation, under German.
TEST_P (TranslationRuleTest, TranslatesAsTheRuleSays)
{
    const auto& c = GetParam();
    // The catalogue and language are arguments. Both texts are read as UTF-8, and the rule is
    // printed when a row fails.
    EXPECT_EQ (velmor::ui::translateTextIn (testCatalogue(), "de", juce::String::fromUTF8 (c.text)),
               juce::String::fromUTF8 (c.translated))
        << c.rule;
}

// Order matters in several rows. "Step 5 / LEVEL. Drag" must match its pattern before the slash
// splits it, as neither half has an entry. "Left  /  Right / Unknown" splits at the wide slash
// first, then "Right / Unknown" at the narrow one, and both spacings survive. "Gain: 3 / LEVEL"
// splits at the slash, then "Gain: 3" at the colon. A value after a label is kept: Output stays in
// "Gain: Output" although it has an entry. "Level" is found as LEVEL, but "12 Frames" misses the
// key frames.
INSTANTIATE_TEST_SUITE_P (
    Rules,
    TranslationRuleTest,
    ::testing::Values (
        RuleCase{ "1 empty text", "", "" },
        RuleCase{ "2 language name", "Polski", "Polski" },
        RuleCase{ "3 token, any case, spaces kept", "  db ", "  db " },
        RuleCase{ "4 number with unit", "12.5 dB", "12.5 dB" },
        RuleCase{ "4 minus infinity", "-inf dB", "-inf dB" },
        RuleCase{ "4 percentage", "50 %", "50 %" },
        RuleCase{ "6 oscillator", "OSC 12", "OSC 12" },
        RuleCase{ "6 oscillator pair", "OSC A B", "OSC A B" },
        RuleCase{ "7 operator number", "OPERATOR 4", "OPERATOR-DE 4" },
        RuleCase{ "7 longer operator text goes to the whole lookup", "OPERATOR 10 SETUP", "GANZER TEXT" },
        RuleCase{ "8 whole text", "Filter mode", "Filtermodus" },
        RuleCase{ "8 upper-case fallback", "Level", "PEGEL" },
        RuleCase{ "8a numbered pattern", "Stored bank 3", "Bank 3 gespeichert" },
        RuleCase{ "8a numbered pattern with many digits", "Stored bank 12", "Bank 12 gespeichert" },
        RuleCase{ "8a numbered pattern before the slash list", "Step 5 / LEVEL. Drag", "Schritt 5 / PEGEL. Ziehen" },
        RuleCase{ "8a numbered pattern takes the first number only", "Stored bank 3 4", "Stored bank 3 4" },
        RuleCase{ "8a numbered pattern needs a number", "Stored bank", "Stored bank" },
        RuleCase{ "9 LFO phase", "LFO 2 Phase", "LFO 2 PHASE-DE" },
        RuleCase{ "9 only LFO 1 to 4", "LFO 5 Phase", "LFO 5 Phase" },
        RuleCase{ "10 lines", "LEVEL\nOutput", "PEGEL\nAusgang" },
        RuleCase{ "10 wide slash before slash", "Left  /  Right / Unknown", "Links  /  Rechts / Unknown" },
        RuleCase{ "10 slash list", "Left / Right / Gain", "Links / Rechts / Verstaerkung" },
        RuleCase{ "10 bar list", "One | Two", "Eins | Zwei" },
        RuleCase{ "10 label keeps its value", "Gain: Output", "Verstaerkung: Output" },
        RuleCase{ "10 label found with its colon", "Cutoff: 440 Hz", "Grenzfrequenz: 440 Hz" },
        RuleCase{ "10 slash first, then the label", "Gain: 3 / LEVEL", "Verstaerkung: 3 / PEGEL" },
        RuleCase{ "11 count with a word", "12 frames", "12 Frames-DE" },
        RuleCase{ "11 label with a ratio", "VOICES 3/8", "STIMMEN 3/8" },
        RuleCase{ "11 word case must match", "12 Frames", "12 Frames" },
        RuleCase{ "12 unknown text", "Unknown words", "Unknown words" }),
    [] (const auto& info)
    {
        // Test names may hold only letters, digits and underscores. Capitals and punctuation are
        // dropped before spaces become underscores, so "9 LFO phase" ends as 9__phase.
        return juce::String (info.param.rule)
            .retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ")
            .replaceCharacter (' ', '_')
            .toStdString();
    });

TEST (Translation, EnglishAndUnknownLanguagesReturnTheTextUntouched)
{
    // The samples include a label with a value and text with outer spaces, so neither splitting
    // nor trimming may leave a trace. The code xx has no table in the catalogue.
    for (const auto* text : { "Gain: Output", "LEVEL", "  spaced  " })
    {
        EXPECT_EQ (velmor::ui::translateTextIn (testCatalogue(), "en", text), text);
        EXPECT_EQ (velmor::ui::translateTextIn (testCatalogue(), "xx", text), text);
    }
}

class ShippedGermanTest : public ::testing::Test
{
protected:
    // A member, so it is in place before SetUp changes the language and is released only after the
    // test body.
    velmor::test::ScopedPreferenceRoot root;
    void SetUp() override { ASSERT_TRUE (velmor::ui::setPreferredLanguage ("de", false)); }
};

// The rules' examples under the shipped German table.
TEST_F (ShippedGermanTest, KeepsNamesUnitsAndOscillatorsAndTranslatesCountsPiecewise)
{
    using velmor::ui::translateText;
    EXPECT_EQ (translateText ("Polski"), "Polski");
    EXPECT_EQ (translateText ("dB"), "dB");
    // Neither the capitals nor the outer spaces are normalised in the result.
    EXPECT_EQ (translateText (" DB "), " DB ");
    EXPECT_EQ (translateText ("-inf dB"), "-inf dB");
    EXPECT_EQ (translateText ("OSC 12"), "OSC 12");
    EXPECT_EQ (translateText ("OSC A"), "OSC A");
    EXPECT_EQ (translateText ("OPERATOR 4"), "OPERATOR 4"); // the German word is the English one
    EXPECT_EQ (translateText ("VOICES 3/8"), "STIMMEN 3/8");
    EXPECT_EQ (translateText ("12 frames"), "12 Frames");
    EXPECT_EQ (translateText ("LEVEL"), "PEGEL");
    // Only the label before the colon is translated. The literal is split so that the following e
    // is not read as part of the hex escape.
    EXPECT_EQ (translateText ("Text size: 130%"),
               juce::String::fromUTF8 ("Textgr\xc3\xb6\xc3\x9f"
                                       "e: 130%"));

    ASSERT_TRUE (velmor::ui::setPreferredLanguage ("ja", false));
    // The Japanese results are built from the translated single words, so no Japanese text has to
    // be written here.
    EXPECT_EQ (translateText ("OPERATOR 4"), translateText ("OPERATOR") + " 4");
    // Without this check the line above would also pass if OPERATOR had no translation; the last
    // line does the same for VOICES.
    EXPECT_NE (translateText ("OPERATOR"), "OPERATOR");
    EXPECT_EQ (translateText ("12 frames"), "12 " + translateText ("frames"));
    EXPECT_EQ (translateText ("VOICES 3/8"), translateText ("VOICES") + " 3/8");
    EXPECT_NE (translateText ("VOICES"), "VOICES");
}

struct ArgumentCase
{
    const char* label;
    const char* pattern;
    // The first entry fills %1, the second %2 and so on.
    std::vector<const char*> arguments;
    const char* filled;
};

class FillPlaceholdersTest : public ::testing::TestWithParam<ArgumentCase>
{
};

// Inserted arguments are not scanned again. "%1 then %2" with "%2" and "x" gives "%2 then x";
// replacing one number after another would give "x then x".
TEST_P (FillPlaceholdersTest, FillsEachPlaceholderOnceInOnePass)
{
    juce::StringArray arguments;
    for (const auto* argument : GetParam().arguments)
        arguments.add (argument);
    EXPECT_EQ (velmor::ui::fillPlaceholders (GetParam().pattern, arguments), GetParam().filled) << GetParam().label;
}

// The digits are read as far as an argument exists for them: with two arguments "%12" is %1
// followed by a 2, giving "a2", while ten arguments make "%10" the tenth. Counting starts at 1, so
// %0 stays as written, as does a number above the argument count.
INSTANTIATE_TEST_SUITE_P (
    Patterns,
    FillPlaceholdersTest,
    ::testing::Values (
        ArgumentCase{ "in order", "%1 of %2", { "3", "8" }, "3 of 8" },
        ArgumentCase{ "out of order and repeated", "%2-%1-%2", { "a", "b" }, "b-a-b" },
        ArgumentCase{ "argument holding a placeholder stays as given", "%1 then %2", { "%2", "x" }, "%2 then x" },
        ArgumentCase{ "argument holding its own placeholder", "<%1>", { "%1%1" }, "<%1%1>" },
        ArgumentCase{ "more digits than arguments", "%12", { "a", "b" }, "a2" },
        ArgumentCase{ "tenth argument", "%10", { "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten" }, "ten" },
        ArgumentCase{ "no such argument", "%3 left", { "a" }, "%3 left" },
        ArgumentCase{ "percent signs that are no placeholder", "50% %0 %", { "a" }, "50% %0 %" }),
    [] (const auto& info) { return juce::String (info.param.label).replaceCharacter (' ', '_').toStdString(); });

TEST_F (ShippedGermanTest, TranslateWithArgsTranslatesThePatternNotTheArguments)
{
    // A pattern without a placeholder ignores its arguments.
    EXPECT_EQ (velmor::ui::translateWithArgs ("LEVEL", { "x" }), "PEGEL");
    // The pattern becomes "%1 / PEGEL" before the argument goes in. Filling first would translate
    // the argument as well and give "PEGEL / PEGEL".
    EXPECT_EQ (velmor::ui::translateWithArgs ("%1 / LEVEL", { "LEVEL" }), "LEVEL / PEGEL");
}
} // namespace
