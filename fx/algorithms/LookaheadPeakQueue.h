#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmor
{

/** The sliding maximum of the lookahead limiter: a ring of peaks and their
    sample indices, decreasing from head to tail, that answers the largest
    peak of the last window + 1 samples in amortised constant time.

    The ring lives in floats of the slot engine's block: `floatsNeeded`
    floats, the peaks first and then the indices. The indices keep the low
    32 bits of the sample counter, which is exact because the ring never
    holds an entry older than the window (a few thousand samples); they are
    copied in and out of the float storage byte for byte.

    Plain record; attach on the message thread, the rest on the audio thread. */
struct LookaheadPeakQueue
{
    float* peaks = nullptr;
    unsigned char* indexBytes = nullptr;
    int32_t capacity = 0;
    int32_t head = 0, tail = 0;

    static std::size_t floatsNeeded (int32_t entries) noexcept { return 2 * static_cast<std::size_t> (entries); }

    /** Points the ring at `storage` (at least floatsNeeded floats) and empties it. */
    void attach (float* storage, int32_t entries) noexcept
    {
        peaks = storage;
        indexBytes = storage != nullptr ? reinterpret_cast<unsigned char*> (storage + entries) : nullptr;
        capacity = storage != nullptr ? entries : 0;
        clear();
    }

    void clear() noexcept { head = tail = 0; }

    bool isEmpty() const noexcept { return head == tail; }

    /** Takes the peak of sample n and returns the largest peak of samples
        n - window .. n. The capacity must exceed window + 1. */
    float push (float peak, uint64_t n, int32_t window) noexcept
    {
        if (capacity <= 0)
            return peak;
        const auto now = static_cast<uint32_t> (n);
        while (!isEmpty())
        {
            if (now - indexAt (head) <= static_cast<uint32_t> (window))
            {
                while (!isEmpty() && peaks[before (tail)] <= peak)
                    tail = before (tail);
                break;
            }
            head = after (head);
        }
        peaks[tail] = peak;
        std::memcpy (indexBytes + sizeof (uint32_t) * static_cast<std::size_t> (tail), &now, sizeof (uint32_t));
        tail = after (tail);
        return peaks[head];
    }

private:
    int32_t after (int32_t i) const noexcept { return i + 1 == capacity ? 0 : i + 1; }
    int32_t before (int32_t i) const noexcept { return i == 0 ? capacity - 1 : i - 1; }

    uint32_t indexAt (int32_t i) const noexcept
    {
        uint32_t v;
        std::memcpy (&v, indexBytes + sizeof (uint32_t) * static_cast<std::size_t> (i), sizeof (uint32_t));
        return v;
    }
};

} // namespace velmor
