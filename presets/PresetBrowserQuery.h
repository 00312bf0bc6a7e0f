#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmor
{

/** One catalogue entry as the preset browser lists it, in plain UTF-8 text. */
struct PresetBrowserItem
{
    std::string id, name, category, bank, author, description, character, genre, tags;
    int32_t brightness = 50;
    int32_t motion = 50;
    int32_t cpu = 50;
    bool mpe = false;
    bool factory = false;
    bool fromPack = false;
    bool favorite = false;
    bool legacy = false;
    int32_t recentIndex = -1;
};

/** The browser's controls as one filter record. */
struct PresetBrowserQuery
{
    std::string text, category, bank, character, genre;
    int32_t source = 0;         // 0 any, 1 factory, 2 user (not from a pack), 3 from a pack
    int32_t brightnessBand = 0; // 0 any, 1 below 34, 2 34..66, 3 above 66
    int32_t motionBand = 0;
    int32_t cpuBand = 0;
    int32_t mpe = 0; // 1 MPE only, 2 non-MPE only
    bool favoritesOnly = false;
    bool recentOnly = false;
    std::vector<std::string> categories;
};

/** Only A to Z change. */
std::string toLowerAscii (std::string text);

/** An empty filter or an "all ..." word passes; otherwise equal ignoring ASCII case. */
bool presetFilterMatches (const std::string& value, const std::string& filter);

/** Positions of the items that pass, in item order, or newest first when
    only recent presets are asked for. Pure; message thread. */
std::vector<uint64_t> filterAndSortPresets (const std::vector<PresetBrowserItem>& items,
                                            const PresetBrowserQuery& query);

} // namespace velmor
