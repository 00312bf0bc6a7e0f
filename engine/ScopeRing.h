#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The decimated output waveform for the editor's scope: the mono sum of
    every `decimation` samples averaged into one of 128 entries. Plain record,
    audio thread only. */
struct ScopeRing
{
    static constexpr int size = 128;
    static constexpr double entriesPerSecond = 12000.0;

    std::array<float, size> entries {};
    int32_t writeIndex = 0;
    int32_t sampleCount = 0;
    float accumulator = 0.0f;
    int32_t decimation = 3;

    /** max(1, floor(rate / 12000)) samples per entry. */
    void prepare (double sampleRate) noexcept
    {
        const double samples = sampleRate / entriesPerSecond;
        decimation = samples >= 1.0 ? static_cast<int32_t> (samples) : 1;
    }

    void clear() noexcept
    {
        entries.fill (0.0f);
        writeIndex = 0;
        sampleCount = 0;
        accumulator = 0.0f;
    }

    /** Adds one stereo sample; writes an entry when `decimation` samples are in. */
    void push (float left, float right) noexcept
    {
        accumulator += (left + right) * 0.5f;

        if (++sampleCount >= decimation)
        {
            entries[static_cast<size_t> (writeIndex)] = accumulator / static_cast<float> (sampleCount);
            writeIndex = (writeIndex + 1) % size;
            sampleCount = 0;
            accumulator = 0.0f;
        }
    }

    /** The entries oldest first (from the write index onwards). */
    template <typename Output>
    void copyOldestFirst (Output&& write) const noexcept
    {
        for (int i = 0; i < size; ++i)
            write (i, entries[static_cast<size_t> ((writeIndex + i) % size)]);
    }
};

} // namespace velmor
