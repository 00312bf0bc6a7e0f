#pragma once

#include <cstdint>

namespace velmor::lfoRandom
{

/** The LFO's 32-bit xorshift generator: one step, its inverse and the value
    -1..1 of a state (from its low 24 bits). Shared by the LFO's advance and its
    waveform read-out. */

inline uint32_t xorshiftStep (uint32_t s) noexcept
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

inline uint32_t undoShiftLeftXor (uint32_t x, int shift) noexcept
{
    uint32_t r = x;
    for (int i = 0; i < 32 / shift + 1; ++i)
        r = x ^ (r << shift);
    return r;
}

inline uint32_t undoShiftRightXor (uint32_t x, int shift) noexcept
{
    uint32_t r = x;
    for (int i = 0; i < 32 / shift + 1; ++i)
        r = x ^ (r >> shift);
    return r;
}

/** The state whose xorshift step gives s. */
inline uint32_t xorshiftUndo (uint32_t s) noexcept
{
    s = undoShiftLeftXor (s, 5);
    s = undoShiftRightXor (s, 17);
    return undoShiftLeftXor (s, 13);
}

inline float randomValueOf (uint32_t s) noexcept
{
    return static_cast<float> (s & 0xFFFFFFu) / 16777215.0f * 2.0f - 1.0f;
}

} // namespace velmor::lfoRandom
