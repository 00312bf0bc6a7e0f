/*
 * Translates English texts by trying a chain of rules, the first one with a result winning.
 * translateText picks the language and translateWithTable runs the chain: kept texts, numbered
 * patterns, whole texts and special forms, then composites, whose pieces go back through the same
 * chain, and counts. Between the helpers an empty string means that the rule found nothing, so
 * control moves on; a text that no rule changes is returned as it came. Placeholders are filled
 * only after the pattern has been translated, since the catalogue's keys contain them.
 */
#include "ui/shell/text/Translation.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocalisedFont.h"

#include <array>
#include <unordered_set>

namespace velmor::ui
{
namespace
{
/** Units, product and brand names and technical abbreviations that read the same in
    every language; matched after trimming and without regard to case. */
constexpr std::array<const char*, 56> untranslatedTokens{
    "A",         "B",      "C",        "D",           "L",           "R",          "X",
    "Y",         "Q",      "XY",       "A/B",         "A / B",       "L/R",        "L = R",
    "LP",        "HP",     "BP",       "Hz",          "kHz",         "dB",         "dBFS",
    "LUFS",      "RMS",    "ms",       "s",           "st",          "ct",         "deg",
    "BPM",       "%",      "INIT",     "MASTER",      "ECO",         "NORMAL",     "HIGH",
    "Velmora",   "Velmor", "Kelvo",    "ZEQA Center", "Vivera Vize", "Rovav Udoz", "Raveza Rivez",
    "Zeved EZA", "Zudezo", "TovikFXs", "Kettrix",     "Duskel",      "Quorrel",    "VST3",
    "VST",       "MIDI",   "MPE",      "FM",          "ENV",         "LFO",        "MSEG"
};

/** Words that follow a count ("12 frames", "4.00 BEATS") and labels that precede one ("VOICES 3/8"). */
constexpr std::array<const char*, 10> countedWords{ "frames", "channels", "samples",          "route", "routes",
                                                    "step",   "steps",    "assigned targets", "NOTES", "BEATS" };
constexpr std::array<const char*, 6> countLabels{ "VOICES", "LATE", "ACTIVE", "VALID", "POSITION", "STEP" };

/** Composite texts are cut at the first of these that occurs, in this order. */
constexpr std::array<const char*, 5> separators{ "\n", "  /  ", " / ", " | ", ": " };

constexpr const char* numberCharacters = "0123456789.,+-()%";
// Unlike numberCharacters this set has no comma; ratioCharacters below adds the slash needed for
// "3/8".
constexpr const char* countCharacters = "0123456789.+-()%";
constexpr const char* ratioCharacters = "0123456789.+-()%/";
constexpr const char* oscillatorNameCharacters = "ABCD0123456789 ";
constexpr int operatorTextLength = 10; // "OPERATOR " and one digit
constexpr int lfoPrefixLength = 6;     // "LFO n "

// Built once, with upper-case keys. isToken has to convert its text the same way, or a mixed-case
// entry such as "kHz" would never match.
const std::unordered_set<std::string>& tokenSet()
{
    static const auto tokens = []
    {
        std::unordered_set<std::string> set;
        for (const auto* token : untranslatedTokens)
            set.insert (juce::String (juce::CharPointer_UTF8 (token)).toUpperCase().toStdString());
        return set;
    }();
    return tokens;
}

bool isToken (const juce::String& text)
{
    return tokenSet().count (text.trim().toUpperCase().toStdString()) != 0;
}

// Compares exactly, case included, unlike isToken: "12 frames" is a count but "12 Frames" is not.
template <size_t N>
bool isOneOf (const juce::String& text, const std::array<const char*, N>& list)
{
    for (const auto* item : list)
        if (text == item)
            return true;
    return false;
}

bool isLocaleName (const LocaleCatalogue& catalogue, const juce::String& text)
{
    for (const auto& locale : catalogue.locales)
        if (text == locale.name)
            return true;
    return false;
}

// Cuts at the last space, so "-12.5 dB" becomes "-12.5" and "dB". A space at index 0 is refused
// because no number would stand before it.
bool isNumberWithUnit (const juce::String& text)
{
    const auto space = text.lastIndexOfChar (' ');
    if (space < 1)
        return false;
    const auto number = text.substring (0, space);
    return isToken (text.substring (space + 1)) &&
           (number.containsOnly (numberCharacters) || number == "-inf" || number == "inf");
}

bool isOscillatorName (const juce::String& text)
{
    return text.startsWith ("OSC ") && text.substring (4).containsOnly (oscillatorNameCharacters);
}

// Fallback for when the table has the bare word but no numbered pattern: in "OPERATOR 3" the
// character at index 9, the "3", is put after the translated word.
juce::String translateOperator (const LocaleCatalogue::Table& table, const juce::String& text)
{
    const auto word = lookUpTranslation (table, "OPERATOR");
    return word.isEmpty() ? juce::String() : word + " " + text.substring (operatorTextLength - 1);
}

// The length is tested before the characters are indexed, because JUCE's String index operator
// does no range check. "LFO 2 Phase" passes; "LFO 5 Phase" does not.
bool isLfoPhase (const juce::String& text)
{
    return text.startsWith ("LFO ") && text.length() > lfoPrefixLength && text[4] >= '1' && text[4] <= '4' &&
           text[5] == ' ' && text.substring (lfoPrefixLength).equalsIgnoreCase ("Phase");
}

// Declared ahead because it and the composite helpers below call each other.
juce::String
translateWithTable (const LocaleCatalogue& catalogue, const LocaleCatalogue::Table& table, const juce::String& text);

juce::String
translateLabelPiece (const LocaleCatalogue& catalogue, const LocaleCatalogue::Table& table, const juce::String& piece)
{
    const auto translated = translateWithTable (catalogue, table, piece);
    if (translated != piece)
        return translated;
    // The catalogue may hold a label only with its colon. For "Mode: x" the piece is "Mode", so
    // "Mode:" is tried next, and a colon at the end of the result is dropped because the caller
    // appends the separator again.
    const auto colonForm = lookUpTranslation (table, piece + ":");
    if (colonForm.isEmpty())
        return translated;
    return colonForm.endsWithChar (':') ? colonForm.dropLastCharacters (1) : colonForm;
}

juce::String translateComposite (const LocaleCatalogue& catalogue,
                                 const LocaleCatalogue::Table& table,
                                 const juce::String& text,
                                 const juce::String& separator)
{
    const bool isLabel = separator == ": ";
    juce::String result;
    int start = 0;
    for (auto found = text.indexOf (separator); found >= 0; found = text.indexOf (start, separator))
    {
        const auto piece = text.substring (start, found);
        result << (isLabel ? translateLabelPiece (catalogue, table, piece)
                           : translateWithTable (catalogue, table, piece))
               << separator;
        start = found + separator.length();
    }
    // With ": " the part after the last separator is the value and stays as it is; with the other
    // separators it is translated like the pieces before it.
    const auto last = text.substring (start);
    result << (isLabel ? last : translateWithTable (catalogue, table, last));
    return result;
}

juce::String translateCount (const LocaleCatalogue::Table& table, const juce::String& text)
{
    // Cutting at the first space keeps "assigned targets" whole in "3 assigned targets". The
    // number may stand on either side: "4.00 BEATS" translates the tail, "VOICES 3/8" the head.
    const auto space = text.indexOfChar (' ');
    if (space < 1)
        return {};
    const auto head = text.substring (0, space);
    const auto tail = text.substring (space + 1);
    if (head.containsOnly (countCharacters) && isOneOf (tail, countedWords))
        if (const auto word = lookUpTranslation (table, tail); word.isNotEmpty())
            return head + " " + word;
    if (isOneOf (head, countLabels) && tail.containsOnly (ratioCharacters))
        if (const auto word = lookUpTranslation (table, head); word.isNotEmpty())
            return word + " " + tail;
    return {};
}

juce::String
translateWithTable (const LocaleCatalogue& catalogue, const LocaleCatalogue::Table& table, const juce::String& text)
{
    // Must come first: otherwise "A / B" would be cut at its slash and the 3 in "VST3" taken for a
    // number.
    if (isKeptUntranslated (catalogue, text))
        return text;
    // Tried before the whole text, so a "%1" pattern wins over an entry that spells out the same
    // number.
    if (auto numbered = lookUpNumberedTranslation (table, text); numbered.isNotEmpty())
        return numbered;
    if (text.startsWith ("OPERATOR ") && text.length() == operatorTextLength)
        if (auto translated = translateOperator (table, text); translated.isNotEmpty())
            return translated;
    if (auto whole = lookUpTranslation (table, text); whole.isNotEmpty())
        return whole;
    if (isLfoPhase (text))
        if (const auto phase = lookUpTranslation (table, "PHASE"); phase.isNotEmpty())
            return text.substring (0, lfoPrefixLength) + phase;
    // The order matters. A text of several "label: value" lines is cut into lines first, then each
    // line at its colon. "  /  " precedes " / " because it contains it; cutting at the shorter one
    // would leave stray spaces on the pieces. The recursion ends because each piece is shorter
    // than the text it came from.
    for (const auto* separator : separators)
        if (text.contains (separator))
            return translateComposite (catalogue, table, text, separator);
    if (auto counted = translateCount (table, text); counted.isNotEmpty())
        return counted;
    return text;
}

std::function<void (const juce::String&)>& translationObserver()
{
    static std::function<void (const juce::String&)> observer;
    return observer;
}
} // namespace

juce::String lookUpNumberedTranslation (const LocaleCatalogue::Table& table, const juce::String& text)
{
    const auto first = text.indexOfAnyOf ("0123456789");
    if (first < 0)
        return {};
    // In "Bank 12 of 16" the run covers indices 5 and 6, giving the key "Bank %1 of 16"; the later
    // number stays part of the key.
    auto end = first;
    while (end < text.length() && juce::CharacterFunctions::isDigit (text[end]))
        ++end;
    const auto pattern = lookUpTranslation (table, text.substring (0, first) + "%1" + text.substring (end));
    return pattern.isEmpty() ? juce::String() : fillPlaceholders (pattern, { text.substring (first, end) });
}

bool isKeptUntranslated (const LocaleCatalogue& catalogue, const juce::String& text)
{
    return text.isEmpty() || isLocaleName (catalogue, text) || isToken (text) || isNumberWithUnit (text) ||
           isOscillatorName (text);
}

juce::String
translateTextIn (const LocaleCatalogue& catalogue, const juce::String& languageCode, const juce::String& englishText)
{
    if (languageCode == "en" || englishText.isEmpty())
        return englishText;
    const auto* table = catalogue.tableFor (languageCode);
    if (table == nullptr)
        return englishText;
    return translateWithTable (catalogue, *table, englishText);
}

juce::String translateText (const juce::String& englishText)
{
    // Called before the early return below, so the observer also receives empty texts and those
    // shown in English.
    if (const auto& observer = translationObserver())
        observer (englishText);
    const auto& language = LanguagePreference::instance();
    if (language.effectiveCode() == "en" || englishText.isEmpty())
        return englishText;
    return translateTextIn (LocaleCatalogue::instance(), language.effectiveCode(), englishText);
}

juce::String fillPlaceholders (const juce::String& pattern, const juce::StringArray& arguments)
{
    juce::String result;
    auto p = pattern.getCharPointer();
    while (!p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        // "%" before no digit, or before a zero, is literal text.
        if (c != '%' || !juce::CharacterFunctions::isDigit (*p) || *p == '0')
        {
            result << juce::String::charToString (c);
            continue;
        }
        // The longest run of digits that names an argument: "%12" with two arguments is "%1" then "2".
        auto digits = p;
        int number = 0;
        int bestNumber = 0;
        auto afterBest = p;
        // The bound on number stops the loop soon after it exceeds the argument count, so a long
        // run of digits cannot overflow the int. With twelve arguments "%12" ends with bestNumber
        // 12; with two it stays at 1 and afterBest points at the "2".
        while (juce::CharacterFunctions::isDigit (*digits) && number <= arguments.size())
        {
            number = number * 10 + (int) (digits.getAndAdvance() - '0');
            if (number >= 1 && number <= arguments.size())
            {
                bestNumber = number;
                afterBest = digits;
            }
        }
        // No argument has this number, as with "%3" and two arguments. Only the "%" is written
        // here; p still stands on the digits, which the next rounds copy as text.
        if (bestNumber == 0)
        {
            result << "%";
            continue;
        }
        result << arguments[bestNumber - 1];
        p = afterBest;
    }
    return result;
}

juce::String translateWithArgs (const juce::String& pattern, const juce::StringArray& arguments)
{
    return fillPlaceholders (translateText (pattern), arguments);
}

void initialiseLocalisation()
{
    // Evaluating the arguments is what builds the two instances; their values are not needed.
    juce::ignoreUnused (LocaleCatalogue::instance(), LanguagePreference::instance());
    installTypefaceResolution();
}

void setTranslationObserverForTesting (std::function<void (const juce::String&)> observer)
{
    translationObserver() = std::move (observer);
}

} // namespace velmor::ui
