/*
 * Runs a fixed list of six presets through the browser's filter and compares the positions it
 * returns, so both the choice of presets and their order are checked. A helper builds most queries
 * from the defaults plus the few fields under test, and one table holds the cases. A second test
 * covers the text comparison by itself.
 */
#include "presets/PresetBrowserQuery.h"

#include <gtest/gtest.h>

namespace
{

using velmor::PresetBrowserItem;
using velmor::PresetBrowserQuery;
using Positions = std::vector<uint64_t>;

std::vector<PresetBrowserItem> makeItems()
{
    // The expected lists hold positions in this vector, so inserting an item in the middle would
    // shift them. Brightness values sit on the edges: 33 is in band 1, 34 in band 2 and 67 in band
    // 3, while -5 and 140 still fall in the outer bands. Item 5 leaves its numbers at the defaults
    // and lands in band 2.
    std::vector<PresetBrowserItem> items (6);
    items[0] = { "factory:a", "Glass Pad", "Pad", "Factory", "Kelvo", "A Warm evolving pad", "", "", "",
                 34,          50,          50,    false,     true };
    items[1] = { "user:b", "Deep Bass", "Bass", "User", "Me", "", "Dark", "Techno", "", 33, 10, 80, true };
    items[2] = { "user:c", "Pack Lead", "Lead", "Night Pack", "", "", "", "", "", 67, 90, 20 };
    items[2].fromPack = true;
    // This bank name merely starts with Factory. The item must not pass the bank filter "factory",
    // and it counts as a user source.
    items[3] = { "user:d", "Bright Keys", "Keys", "Factory Extra", "", "", "", "", "", 140, 50, 50 };
    items[4] = { "user:e", "Cold Pad", "Pad", "User", "", "", "", "", "", -5, 50, 50 };
    items[5] = { "user:f", "\xc3\x89lan", "\xc3\x89tude", "User", "", "", "", "", "" };
    items[1].favorite = true;
    // A smaller index is more recent: item 4 with 0 comes before item 1 with 1 in the recents
    // query, against their order in the list.
    items[4].recentIndex = 0;
    items[1].recentIndex = 1;
    return items;
}

struct QueryCase
{
    const char* label;
    PresetBrowserQuery query;
    Positions expected;
};

// Starts from a default query, which filters nothing, so each case shows just the fields it sets.
PresetBrowserQuery query (std::function<void (PresetBrowserQuery&)> fill)
{
    PresetBrowserQuery q;
    fill (q);
    return q;
}

TEST (PresetBrowserQuery, FiltersAndOrdersByTheTable)
{
    // All words of the text must be found, though they may come from different fields: "warm PAD"
    // keeps item 0 and drops item 4, which has only the second word. The unknown source number 9
    // filters nothing.
    const QueryCase cases[] = {
        { "empty query", {}, { 0, 1, 2, 3, 4, 5 } },
        { "words from two fields, any case", query ([] (auto& q) { q.text = "warm PAD"; }), { 0 } },
        { "white space only", query ([] (auto& q) { q.text = " \t\r\n"; }), { 0, 1, 2, 3, 4, 5 } },
        { "all banks", query ([] (auto& q) { q.bank = "ALL BANKS"; }), { 0, 1, 2, 3, 4, 5 } },
        { "all genres as bank", query ([] (auto& q) { q.bank = "all genres"; }), { 0, 1, 2, 3, 4, 5 } },
        { "exact bank", query ([] (auto& q) { q.bank = "factory"; }), { 0 } },
        { "type set replaces type",
          query (
              [] (auto& q)
              {
                  // When a set of types is present, the single type is ignored: Bass and Lead give
                  // items 1 and 2, and the Pad items 0 and 4 stay out.
                  q.categories = { "bass", "Lead" };
                  q.category = "Pad";
              }),
          { 1, 2 } },
        { "single type", query ([] (auto& q) { q.category = "pad"; }), { 0, 4 } },
        { "band 1", query ([] (auto& q) { q.brightnessBand = 1; }), { 1, 4 } },
        { "band 2", query ([] (auto& q) { q.brightnessBand = 2; }), { 0, 5 } },
        { "band 3", query ([] (auto& q) { q.brightnessBand = 3; }), { 2, 3 } },
        { "source factory", query ([] (auto& q) { q.source = 1; }), { 0 } },
        { "source user", query ([] (auto& q) { q.source = 2; }), { 1, 3, 4, 5 } },
        { "source pack", query ([] (auto& q) { q.source = 3; }), { 2 } },
        { "unknown source", query ([] (auto& q) { q.source = 9; }), { 0, 1, 2, 3, 4, 5 } },
        { "mpe only", query ([] (auto& q) { q.mpe = 1; }), { 1 } },
        { "non-mpe", query ([] (auto& q) { q.mpe = 2; }), { 0, 2, 3, 4, 5 } },
        { "favourites", query ([] (auto& q) { q.favoritesOnly = true; }), { 1 } },
        { "recents newest first", query ([] (auto& q) { q.recentOnly = true; }), { 4, 1 } },
        { "character", query ([] (auto& q) { q.character = "DARK"; }), { 1 } },
        { "accented capital", query ([] (auto& q) { q.text = "\xc3\xa9tude"; }), {} },
        { "accented exact", query ([] (auto& q) { q.text = "\xc3\x89tude"; }), { 5 } },
    };

    const auto items = makeItems();

    for (const auto& c : cases)
        EXPECT_EQ (velmor::filterAndSortPresets (items, c.query), c.expected) << c.label;
}

TEST (PresetBrowserQuery, FilterMatchNeedsEqualLength)
{
    EXPECT_TRUE (velmor::presetFilterMatches ("factory", "Factory"));
    EXPECT_FALSE (velmor::presetFilterMatches ("Factory Extra", "Factory"));
    EXPECT_TRUE (velmor::presetFilterMatches ("anything", "All"));
    // Only ASCII letters are folded. The two bytes of the accented capital pass unchanged, which
    // is why the small accented letter finds nothing in the table above.
    EXPECT_EQ (velmor::toLowerAscii ("AbC\xc3\x89"), "abc\xc3\x89");
}

} // namespace
