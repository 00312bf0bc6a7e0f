/*
 * Filters a list of presets by the browser's settings and returns positions into that list, not
 * copies. filterAndSortPresets splits the search text into lower-case words once, runs each item
 * through passesAll, and sorts only when recent presets are asked for. The positions hold only as
 * long as the caller's list keeps its order.
 */
#include "presets/PresetBrowserQuery.h"

#include <algorithm>
#include <array>

namespace velmor
{

namespace
{
constexpr int kBandLowMaximum = 33;
constexpr int kBandHighMinimum = 67;

// Lowering ASCII letters keeps the length, so texts of different sizes can be rejected before two
// copies are made.
bool equalsIgnoringAsciiCase (const std::string& a, const std::string& b)
{
    return a.size() == b.size() && toLowerAscii (a) == toLowerAscii (b);
}

// The bands meet without gaps: 33 is low, 34 and 66 are middle, 67 is high. Any band number above
// 2 acts as the high band.
bool passesBand (int rating, int band)
{
    if (band <= 0)
        return true;

    rating = std::clamp (rating, 0, 100);

    if (band == 1)
        return rating <= kBandLowMaximum;

    if (band == 2)
        return rating > kBandLowMaximum && rating < kBandHighMinimum;

    return rating >= kBandHighMinimum;
}

bool passesSource (const PresetBrowserItem& item, int source)
{
    switch (source)
    {
        case 1:
            return item.factory;
        case 2:
            return !item.factory && !item.fromPack;
        case 3:
            return item.fromPack;
        default:
            return true;
    }
}

// A non-empty category list replaces the single category filter. Its entries are compared as plain
// names, so "all" has no special meaning there.
bool passesType (const PresetBrowserItem& item, const PresetBrowserQuery& query)
{
    if (query.categories.empty())
        return presetFilterMatches (item.category, query.category);

    return std::any_of (query.categories.begin(),
                        query.categories.end(),
                        [&item] (const std::string& type) { return equalsIgnoringAsciiCase (item.category, type); });
}

bool isWhiteSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::vector<std::string> splitWords (const std::string& text)
{
    std::vector<std::string> words;
    std::string word;

    for (const auto c : text)
    {
        if (isWhiteSpace (c))
        {
            if (!word.empty())
                words.push_back (std::move (word));

            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
        }
        else
        {
            word.push_back (c);
        }
    }

    if (!word.empty())
        words.push_back (std::move (word));

    return words;
}

// The space between fields keeps a match inside one field: search words hold no white space, so
// "sp" cannot match across "bass" and "pad".
std::string buildHaystack (const PresetBrowserItem& item)
{
    const std::array<const std::string*, 8> fields{ &item.name,        &item.category,  &item.bank,  &item.author,
                                                    &item.description, &item.character, &item.genre, &item.tags };
    std::string haystack;

    for (const auto* field : fields)
    {
        if (field->empty())
            continue;

        if (!haystack.empty())
            haystack.push_back (' ');

        haystack += *field;
    }

    return toLowerAscii (std::move (haystack));
}

// Each word must occur somewhere, in any order and in any field, also as part of a longer word.
// The words must already be lower case, as the haystack is.
bool passesText (const PresetBrowserItem& item, const std::vector<std::string>& words)
{
    if (words.empty())
        return true;

    const auto haystack = buildHaystack (item);
    return std::all_of (words.begin(),
                        words.end(),
                        [&haystack] (const std::string& word) { return haystack.find (word) != std::string::npos; });
}

// All conditions must hold. The text search stands last, so the haystack is built only for items
// that pass everything else. An mpe setting other than 1 or 2 restricts nothing, and a negative
// recentIndex means the item is not a recent one.
bool passesAll (const PresetBrowserItem& item, const PresetBrowserQuery& query, const std::vector<std::string>& words)
{
    return passesSource (item, query.source) && (!query.favoritesOnly || item.favorite) &&
           (!query.recentOnly || item.recentIndex >= 0) && passesBand (item.brightness, query.brightnessBand) &&
           passesBand (item.motion, query.motionBand) && passesBand (item.cpu, query.cpuBand) &&
           (query.mpe != 1 || item.mpe) && (query.mpe != 2 || !item.mpe) && passesType (item, query) &&
           presetFilterMatches (item.bank, query.bank) && presetFilterMatches (item.character, query.character) &&
           presetFilterMatches (item.genre, query.genre) && passesText (item, words);
}
} // namespace

// Bytes outside A to Z stay as they are, so multi-byte UTF-8 characters survive intact.
std::string toLowerAscii (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');

    return text;
}

// Each "all ..." word works for whichever field is filtered, so a bank really named "All" could
// not be picked out alone.
bool presetFilterMatches (const std::string& value, const std::string& filter)
{
    if (filter.empty())
        return true;

    for (const auto* everything : { "all", "all types", "all banks", "all characters", "all genres" })
        if (equalsIgnoringAsciiCase (filter, everything))
            return true;

    return equalsIgnoringAsciiCase (value, filter);
}

std::vector<uint64_t> filterAndSortPresets (const std::vector<PresetBrowserItem>& items,
                                            const PresetBrowserQuery& query)
{
    std::vector<uint64_t> positions;
    positions.reserve (items.size());
    const auto words = splitWords (toLowerAscii (query.text));

    for (size_t i = 0; i < items.size(); ++i)
        if (passesAll (items[i], query, words))
            positions.push_back (i);

    // passesAll has already dropped negative indices here, so the lowest recentIndex comes first;
    // equal ones keep their item order.
    if (query.recentOnly)
        std::stable_sort (positions.begin(),
                          positions.end(),
                          [&items] (uint64_t a, uint64_t b) { return items[a].recentIndex < items[b].recentIndex; });

    return positions;
}

} // namespace velmor
