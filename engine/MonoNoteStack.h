#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The keys held in mono and legato play, one entry per note number, for
    last-note priority: releasing the sounding key falls back to the most
    recently pressed key that is still down. A plain record of the engine,
    audio thread only; nothing allocates. */
struct MonoNoteStack
{
    static constexpr int noteCount = 128;

    struct Entry
    {
        bool held = false;
        bool fixedVelocity = false; ///< the fixed-velocity option when the key went down
        float velocity = 0.0f;      ///< 0..1
        int32_t channel = 1;        ///< 1..16
        uint64_t pressStamp = 0;
    };

    std::array<Entry, noteCount> entries{};

    /** Every entry released, velocity 0, channel 1, stamp 0. */
    void clear() noexcept { entries.fill (Entry{}); }

    /** Records a key press (note 0..127, velocity clamped 0..1 with non-finite as 0, channel clamped 1..16). */
    void press (int note, float velocity, int channel, bool fixedVelocity, uint64_t pressStamp) noexcept;

    /** Marks the key of the note as up. */
    void releaseNote (int note) noexcept
    {
        entries[static_cast<size_t> (std::clamp (note, 0, noteCount - 1))].held = false;
    }

    /** The held note with the largest press stamp, or -1 when no key is down. */
    int latestHeldNote() const noexcept;
};

} // namespace velmor
