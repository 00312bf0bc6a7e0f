#pragma once

#include <bit>
#include <cstdint>

namespace velmor::test
{

/** FNV-1a over the bits of a run of floats, one 32-bit word at a time: the
    checksum the recorded-samples tests keep. */
struct FloatBitsChecksum
{
    uint64_t value = 0xcbf29ce484222325ull;

    void add (float x) noexcept
    {
        value ^= std::bit_cast<uint32_t> (x);
        value *= 0x100000001b3ull;
    }
};

} // namespace velmor::test
