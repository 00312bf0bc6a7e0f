#include "../EditorTestSupport.h"
#include "EditorTextCensus.h"

#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/Translation.h"

#include <array>

namespace
{
using velmor::test::EditorFixture;
using velmor::ui::LocaleCatalogue;

/** Values and symbols carry no words: numbers, percentages, arrows, a version. */
bool isValue (const juce::String& text)
{
    const auto trimmed = text.trim();
    const bool isVersion = trimmed.startsWithChar ('v') && trimmed.substring (1).containsOnly ("0123456789.");
    for (auto p = trimmed.getCharPointer(); !p.isEmpty();)
        if (juce::CharacterFunctions::isLetter (p.getAndAdvance()))
            return isVersion;
    return true;
}

/** True when the table holds the text, or the rules keep it or compose it from
    pieces that are all held or kept. */
bool isCovered (const LocaleCatalogue& catalogue, const LocaleCatalogue::Table& table, const juce::String& text)
{
    if (isValue (text) || velmor::ui::isKeptUntranslated (catalogue, text) ||
        velmor::ui::lookUpTranslation (table, text).isNotEmpty() ||
        velmor::ui::lookUpNumberedTranslation (table, text).isNotEmpty())
        return true;
    static constexpr std::array<const char*, 5> separators{ "\n", "  /  ", " / ", " | ", ": " };
    for (const juce::String separator : separators)
    {
        if (!text.contains (separator))
            continue;
        juce::StringArray pieces;
        for (int start = 0;;)
        {
            const auto found = text.indexOf (start, separator);
            pieces.add (text.substring (start, found < 0 ? text.length() : found));
            if (found < 0)
                break;
            start = found + separator.length();
        }
        const bool isLabel = separator == ": ";
        for (int i = 0; i < pieces.size(); ++i)
        {
            if (isLabel && i == pieces.size() - 1)
                continue; // a label's value is shown as it is
            if (!isCovered (catalogue, table, pieces[i]) &&
                !(isLabel && velmor::ui::lookUpTranslation (table, pieces[i] + ":").isNotEmpty()))
                return false;
        }
        return true;
    }
    // Counts and numbered names ("12 frames", "OPERATOR 4") are translated by rule, not by key.
    return velmor::ui::translateTextIn (catalogue, "de", text) != text;
}

TEST_F (EditorFixture, EveryTextTheEditorShowsIsInTheCatalogueOrKeptByTheRules)
{
    auto& e = openEditor();
    const auto texts = velmor::test::collectEditorTexts (e);
    ASSERT_GT (texts.size(), 100u) << "the census found too few texts to be looking at the editor";

    const auto& catalogue = LocaleCatalogue::instance();
    const auto* german = catalogue.tableFor ("de");
    ASSERT_NE (german, nullptr);
    juce::StringArray missing;
    for (const auto& text : texts)
        // The fit entry of the scale menu reads "FIT " and the fitted percentage, composed as the screen allows.
        if (!text.startsWith ("FIT ") && !isCovered (catalogue, *german, text))
            missing.add (text);
    EXPECT_TRUE (missing.isEmpty()) << missing.size() << " of " << texts.size() << " texts lack a translation:\n"
                                    << missing.joinIntoString ("\n");
}
} // namespace
