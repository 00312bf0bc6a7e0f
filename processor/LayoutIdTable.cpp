#include "processor/LayoutIdTable.h"

#include <cstring>

namespace velmor
{

namespace
{

/** Slots per id at least: with linear probing, a table at most half full
    finds an id in about 1.5 probes. */
constexpr size_t kSlotsPerId = 2;

} // namespace

uint64_t LayoutIdTable::hashOf (std::string_view id) noexcept
{
    // FNV-1a: the layout's ids share long prefixes and differ in a few digits,
    // and every byte here moves all 64 bits.
    constexpr uint64_t offsetBasis = 14695981039346656037ull;
    constexpr uint64_t prime = 1099511628211ull;

    uint64_t hash = offsetBasis;
    for (const char c : id)
    {
        hash ^= static_cast<uint8_t> (c);
        hash *= prime;
    }
    return hash;
}

LayoutIdTable::LayoutIdTable (const juce::Array<juce::RangedAudioParameter*>& parameters)
{
    const auto count = static_cast<size_t> (parameters.size());
    starts.reserve (count + 1);

    for (const auto* parameter : parameters)
    {
        starts.push_back (static_cast<uint32_t> (text.size()));
        text.append (parameter->paramID.toRawUTF8());
        text.push_back (0);
    }
    starts.push_back (static_cast<uint32_t> (text.size()));

    size_t slotCount = 16;
    while (slotCount < count * kSlotsPerId)
        slotCount *= 2;
    slots.resize (slotCount);

    const auto mask = slotCount - 1;

    for (size_t position = 0; position < count; ++position)
    {
        const auto id = idAt (static_cast<int> (position));
        const auto hash = hashOf (id);
        const auto shortHash = static_cast<uint32_t> (hash >> 32);

        for (auto slot = static_cast<size_t> (hash) & mask;; slot = (slot + 1) & mask)
        {
            auto& entry = slots[slot];

            if (entry.positionPlusOne == 0)
            {
                entry = { shortHash, static_cast<uint32_t> (position + 1) };
                break;
            }

            // A repeated id keeps its last position, as the layout's map does.
            if (entry.hash == shortHash && idAt (static_cast<int> (entry.positionPlusOne - 1)) == id)
            {
                entry.positionPlusOne = static_cast<uint32_t> (position + 1);
                unique = false;
                break;
            }
        }
    }
}

int LayoutIdTable::find (std::string_view id) const noexcept
{
    const auto hash = hashOf (id);
    const auto shortHash = static_cast<uint32_t> (hash >> 32);
    const auto mask = slots.size() - 1;

    for (auto slot = static_cast<size_t> (hash) & mask;; slot = (slot + 1) & mask)
    {
        const auto& entry = slots[slot];

        if (entry.positionPlusOne == 0)
            return -1;

        if (entry.hash == shortHash)
        {
            const auto position = static_cast<int> (entry.positionPlusOne - 1);
            if (idAt (position) == id)
                return position;
        }
    }
}

int LayoutIdTable::find (const juce::String& id) const noexcept
{
    const auto* bytes = id.toRawUTF8();
    return find (std::string_view (bytes, std::strlen (bytes)));
}

} // namespace velmor
