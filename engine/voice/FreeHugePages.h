#pragma once

#include <cstddef>
#include <string_view>

namespace velmor
{

/** Free blocks of 2^hugePageOrder pages in the text of /proc/buddyinfo, counted
    in such blocks: a free block of order k >= hugePageOrder holds
    2^(k - hugePageOrder) of them. Lines look like
        Node 0, zone   Normal   5 5 24795 ... 638
    (one free count per order, from order 0). The DMA zone is left out, since
    the kernel keeps it for allocations that need it. A line that does not
    read as a zone with its counts, or that the text cuts off, counts nothing.
    Pure; any thread; no allocation. */
std::size_t freeHugePagesInBuddyInfo (std::string_view text, int hugePageOrder) noexcept;

/** The 2 MB pages that the kernel's free lists hold now, from /proc/buddyinfo;
    0 where that cannot be read (not Linux, no procfs, pages that are not
    4 KB). A fault in a region offered as huge pages takes one of these free
    pages at once; with none free, the kernel may first compact or reclaim
    memory, and the fault waits for it. Reads a file: never on the audio
    thread. */
std::size_t freeHugePages() noexcept;

} // namespace velmor
