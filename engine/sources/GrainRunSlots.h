#pragma once

#include <algorithm>

namespace velmor
{

/** One grain slot over a chunk of a grain player's run: the slot's grain
    from the chunk's first frame, then each birth into that slot (births
    holds frame, slot and grain for birthCount births, in frame order)
    taking it over from its frame. sound (from, sounding) renders the slot's
    current grain over frames from .. sounding - 1: up to where it ends or
    the next birth comes, whichever is first (a grain stops counting at 0).
    The grain is left as the chunk leaves it. Audio thread; the grain
    clock's and the grain cloud's runs share it. */
template <typename Grain, typename Births, typename Sound>
[[gnu::always_inline]] inline void
playSlotOverChunk (Grain& grain, int slot, const Births& births, int birthCount, int frames, Sound&& sound) noexcept
{
    const auto nextOf = [&] (int from) noexcept
    {
        while (from < birthCount && births[static_cast<size_t> (from)].slot != slot)
            ++from;
        return from;
    };
    int next = nextOf (0);
    int k = 0;
    while (k < frames)
    {
        const int until = next < birthCount ? births[static_cast<size_t> (next)].frame : frames;
        sound (k, std::min (until, k + std::max (grain.remaining, 0)));
        k = until;
        if (next < birthCount)
        {
            grain = births[static_cast<size_t> (next)].grain;
            next = nextOf (next + 1);
        }
    }
}

} // namespace velmor
