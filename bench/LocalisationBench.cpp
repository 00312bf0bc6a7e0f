/*
 * Measures the cost of the translated interface texts in two independent benchmarks: the time and
 * heap taken by parsing the built-in catalogue, and the time of one translation call under German.
 * The second redirects the preference store to a temporary directory while it runs.
 */
#include "Bench.h"

#include "ui/shell/text/LanguagePreference.h"
#include "ui/shell/text/LocaleCatalogue.h"
#include "ui/shell/text/PreferenceStore.h"
#include "ui/shell/text/Translation.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <malloc.h>

namespace
{
constexpr double bytesPerMiB = 1024.0 * 1024.0;
constexpr double translateBudgetMicroseconds = 20.0;

/** Heap bytes in use from the allocator. */
double heapBytes()
{
    // Large blocks can be mapped directly from the system and are counted in hblkhd, not uordblks,
    // so both are summed. The result is a double, so a difference between two readings may go
    // below zero without wrapping.
    const auto heap = mallinfo2();
    return (double) (heap.uordblks + heap.hblkhd);
}

/** The built-in document parsed into a catalogue of its own, as the editor's first use does. */
void benchCatalogueParse()
{
    // Fetched before the first heap reading, so the document's own memory stays out of the
    // catalogue's figure.
    const auto document = velmor::ui::builtInCatalogueDocument();
    // Each result is dropped at once, so the time covers destroying the catalogue as well as
    // parsing it.
    bench::report (
        "localisation: catalogue parse",
        bench::timeRepeated (10, [&] { juce::ignoreUnused (velmor::ui::LocaleCatalogue::fromDocument (document)); }));

    const auto before = heapBytes();
    // This catalogue stays alive across the second reading; a temporary would already have been
    // freed by then.
    const auto catalogue = velmor::ui::LocaleCatalogue::fromDocument (document);
    const auto held = heapBytes() - before;
    // Entries are summed over the locales, so a key translated in two of them counts twice.
    size_t entries = 0;
    for (const auto& [code, table] : catalogue.translations)
        entries += table.size();
    std::printf ("localisation: catalogue parse memory: document %.2f MiB, parsed catalogue holds %.2f MiB "
                 "(%zu locales, %zu entries)\n",
                 (double) document.size() / bytesPerMiB,
                 held / bytesPerMiB,
                 catalogue.locales.size(),
                 entries);
}

/** Composite texts the editor draws, each cut into pieces by the rules, under German. */
void benchTranslateText()
{
    // The random name gives each run a directory of its own, so runs at the same time do not share
    // preferences.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("velmora-bench-" + juce::Uuid().toString());
    // The override is in place before the language is chosen, so that the choice applies to the
    // temporary store.
    velmor::ui::preferences::setRootOverride (root);
    velmor::ui::setPreferredLanguage ("de", false);
    const juce::StringArray texts{ "Text size: 130% / Could not save the preference.",
                                   "QUALITY OVERRIDE: NORMAL 2x",
                                   "v1.0.106 / UPDATES",
                                   "VOICES 12/64",
                                   "ENV 1 / AMP",
                                   "Oscillators A-D, shared unison, sub/noise, Filters 1-2, amp envelope and voice "
                                   "behaviour." };
    // A single call is too short to time well, so each measured run makes a thousand.
    constexpr int callsPerRun = 1000;
    for (const auto& text : texts)
    {
        const auto millis = bench::timeRepeated (20,
                                                 [&]
                                                 {
                                                     for (int i = 0; i < callsPerRun; ++i)
                                                         juce::ignoreUnused (velmor::ui::translateText (text));
                                                 });
        // Milliseconds per run become microseconds per call: a best run of 5 ms gives 5 us. Going
        // over the budget only adds a mark to the printed line.
        const auto best = *std::min_element (millis.begin(), millis.end()) * 1000.0 / callsPerRun;
        std::printf ("localisation: translateText under de  %-52s best %6.2f us per call (budget %.0f us)%s\n",
                     ("\"" + text.substring (0, 48) + "\"").toRawUTF8(),
                     best,
                     translateBudgetMicroseconds,
                     best > translateBudgetMicroseconds ? "  OVER" : "");
    }
    // The override is lifted before the directory is deleted, so the store no longer points at it.
    velmor::ui::preferences::setRootOverride ({});
    root.deleteRecursively();
}

const bench::Registration catalogueParse ("localisation: catalogue parse", benchCatalogueParse);
const bench::Registration translate ("localisation: translateText", benchTranslateText);
} // namespace
