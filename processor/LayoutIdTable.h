#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor
{

/** The ids of a parameter layout packed for lookups by id: the texts one after
    another in one buffer, and an open-addressed table of their hashes and
    positions.

    A state load looks up every one of its 23,661 PARAM ids; through the
    layout's hash map each lookup followed a bucket, a node, the node's string
    and the parameter's own id string, four scattered reads that made the
    lookups most of a load's time. Here a lookup reads one table slot and the
    packed text it names.

    Gives what ParameterIndexMap::find gives: the position of an id, the last
    one where an id repeats, -1 for any other text. Immutable once made, so
    any thread may read it. */
class LayoutIdTable
{
public:
    explicit LayoutIdTable (const juce::Array<juce::RangedAudioParameter*>& parameters);

    /** The layout position of the id, or -1. */
    int find (std::string_view id) const noexcept;
    int find (const juce::String& id) const noexcept;

    /** The id at a layout position (no check of the position). */
    std::string_view idAt (int position) const noexcept
    {
        const auto start = starts[static_cast<size_t> (position)];
        return std::string_view (text.data() + start, starts[static_cast<size_t> (position) + 1] - start - 1);
    }

    int size() const noexcept { return static_cast<int> (starts.size()) - 1; }

    /** True when no two layout positions share an id. */
    bool idsAreUnique() const noexcept { return unique; }

private:
    struct Slot
    {
        uint32_t hash = 0;
        /** Layout position + 1; 0 for an empty slot. */
        uint32_t positionPlusOne = 0;
    };

    static uint64_t hashOf (std::string_view id) noexcept;

    /** Every id followed by a zero byte, in layout order. */
    std::string text;
    /** Where each position's id starts in `text`, and one past the last. */
    std::vector<uint32_t> starts;
    /** A power of two of slots, at most half of them used. */
    std::vector<Slot> slots;
    bool unique = true;
};

} // namespace velmor
