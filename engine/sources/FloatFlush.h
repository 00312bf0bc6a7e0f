#pragma once

#include <bit>
#include <cstdint>

namespace velmor
{

/** Replaces a float whose exponent bits are all zero (zero or subnormal) or
    all one (infinity or NaN) by +0, so that no denormal or non-finite value
    enters or stays in a recursive state. Real-time safe. */
inline float flushFloat (float x) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    const uint32_t exponent = std::bit_cast<uint32_t> (x) & exponentMask;
    return (exponent == 0u || exponent == exponentMask) ? 0.0f : x;
}

} // namespace velmor
