#include "engine/modulation/MersenneTwister64.h"

namespace velmor
{

namespace
{

constexpr size_t shift = 156; ///< the middle word of the recurrence
constexpr uint64_t twistMatrix = 0xB5026F5AA96619E9ull;
constexpr uint64_t upperMask = 0xFFFFFFFF80000000ull; ///< the top 33 bits
constexpr uint64_t lowerMask = 0x000000007FFFFFFFull; ///< the low 31 bits
constexpr uint64_t seedMultiplier = 6364136223846793005ull;

/** One word of the recurrence: the matrix enters where the low bit of y is set. */
uint64_t twisted (uint64_t middle, uint64_t upper, uint64_t lower) noexcept
{
    const uint64_t y = (upper & upperMask) | (lower & lowerMask);
    return middle ^ (y >> 1) ^ ((uint64_t{ 0 } - (y & 1u)) & twistMatrix);
}

} // namespace

void MersenneTwister64::seed (uint64_t value) noexcept
{
    words[0] = value;
    for (size_t i = 1; i < stateSize; ++i)
        words[i] = seedMultiplier * (words[i - 1] ^ (words[i - 1] >> 62)) + i;
    index = stateSize;
}

void MersenneTwister64::refresh() noexcept
{
    size_t k = 0;
    for (; k < stateSize - shift; ++k)
        words[k] = twisted (words[k + shift], words[k], words[k + 1]);
    for (; k < stateSize - 1; ++k)
        words[k] = twisted (words[k + shift - stateSize], words[k], words[k + 1]);
    words[stateSize - 1] = twisted (words[shift - 1], words[stateSize - 1], words[0]);
    index = 0;
}

void MersenneTwister64::discard (unsigned long long count) noexcept
{
    while (count > stateSize - index)
    {
        count -= stateSize - index;
        refresh();
    }
    index += static_cast<size_t> (count);
}

} // namespace velmor
