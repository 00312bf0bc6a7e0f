/*
 * Looks up loudness corrections for a preset id in two constant tables. Both public functions
 * share one binary search, and an id without a row gets zero values, so callers cannot tell a
 * missing row from a neutral one.
 */
#include "presets/PresetLoudnessTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace velmor
{

namespace
{
struct TrimRow
{
    const char* id;
    float trimDb;
};

struct LoudnessRow
{
    const char* id;
    PresetLoudnessRow values;
};

// Both tables are sorted by id bytes for binary search. They grow with the
// factory content delivered with the installation.
constexpr TrimRow kTrimRows[] = {
    { "user:0242d734-a1fc-50de-a7ef-9bde6f10dc47", 2.0f },
};

constexpr LoudnessRow kLoudnessRows[] = {
    { "factory:collection:v1:preset:036d1e64-c701-5bcb-874f-bb27d5786f8f", { 14.1f, false, 0.0f } },
    { "user:07b30912-dd5a-5071-a18a-dbabf12fa2ed", { 5.1f, true, 2.2f } },
    { "user:d5b4aaec-7413-564b-8de5-47cfca333c2a", { 0.0f, true, 5.6f } },
};

// Needs its rows in ascending strcmp order of id, because the search compares raw bytes; a row out
// of order can make ids unfindable.
template <typename Row, size_t size>
const Row* findRow (const Row (&rows)[size], const juce::String& presetId)
{
    const auto key = presetId.toStdString();
    const auto* end = rows + size;
    const auto* found = std::lower_bound (
        rows, end, key, [] (const Row& row, const std::string& id) { return std::strcmp (row.id, id.c_str()) < 0; });
    // The search gives the first row not below the key, which may be another id or the end, hence
    // both checks.
    return found != end && key == found->id ? found : nullptr;
}
} // namespace

float findPresetTrimDb (const juce::String& presetId)
{
    const auto* row = findRow (kTrimRows, presetId);
    return row != nullptr ? row->trimDb : 0.0f;
}

PresetLoudnessRow findPresetLoudness (const juce::String& presetId)
{
    const auto* row = findRow (kLoudnessRows, presetId);
    return row != nullptr ? row->values : PresetLoudnessRow{};
}

} // namespace velmor
