#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The notes seen by the note-random logic, each kept for a release hold
    after its key went up. 64 slots, audio thread only. */
struct NoteTracker
{
    struct Slot
    {
        uint8_t active = 0;
        uint8_t gate = 0;
        uint16_t flags = 0;
        int32_t note = 0;
        int32_t channel = 1;
        uint32_t reserved = 0;
        int64_t releaseEnd = 0;   ///< in samples of the engine's sample clock
        int64_t noteOnStamp = 0;
    };

    static constexpr int slotCount = 64;

    std::array<Slot, slotCount> slots {};

    /** Every slot zero, channel 1. */
    void clear() noexcept { slots.fill (Slot {}); }
};

/** The table data one source shares between all voices; cleared whenever the
    source's bank changes. */
struct SourceTableCache
{
    static constexpr int tableBytes = 8192;
    static constexpr int tailBytes = 1032;

    uint64_t tag = 0;
    std::array<uint8_t, tableBytes> table {};
    std::array<uint8_t, tailBytes> tail {};

    void clear() noexcept
    {
        tag = 0;
        table.fill (0);
        tail.fill (0);
    }
};

} // namespace velmor
