#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The published 64-bit Mersenne Twister, MT19937-64: the same sequence as
    std::mt19937_64 for the same seed, with a state refresh free of branches
    on the data, so that a skip of a few thousand draws (the reference
    sequences skip up to 4096 at a note start) costs microseconds. A plain
    record of 312 words; copies are independent generators. Any thread that
    owns it; nothing allocates. */
class MersenneTwister64
{
public:
    using result_type = uint64_t;
    static constexpr uint64_t default_seed = 5489u;
    static constexpr size_t stateSize = 312;

    explicit MersenneTwister64 (uint64_t value = default_seed) noexcept { seed (value); }

    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept { return ~uint64_t{ 0 }; }

    void seed (uint64_t value) noexcept;

    /** The next draw. */
    result_type operator()() noexcept
    {
        if (index >= stateSize)
            refresh();
        return temper (words[index++]);
    }

    /** Moves on by `count` draws without tempering the ones skipped. */
    void discard (unsigned long long count) noexcept;

    friend bool operator== (const MersenneTwister64&, const MersenneTwister64&) noexcept = default;

private:
    static uint64_t temper (uint64_t y) noexcept
    {
        y ^= (y >> 29) & 0x5555555555555555ull;
        y ^= (y << 17) & 0x71D67FFFEDA60000ull;
        y ^= (y << 37) & 0xFFF7EEE000000000ull;
        return y ^ (y >> 43);
    }

    void refresh() noexcept;

    std::array<uint64_t, stateSize> words{};
    size_t index = stateSize;
};

} // namespace velmor
