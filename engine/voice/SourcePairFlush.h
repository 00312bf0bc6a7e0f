#pragma once

#include "engine/sources/FloatFlush.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmor
{

/** Each of four pairs times its own scale, then flushFloat: denormal and
    non-finite products become +0. A scale of 0 needs no branch, since its
    products (+-0 or NaN) flush to +0 as well; all eight lanes run at once. */
inline void scaleFlushedPairs (std::array<std::array<float, 2>, 4>& pairs, const std::array<float, 4>& scales) noexcept
{
    static_assert (sizeof (pairs) == 8 * sizeof (float), "the pairs lie in one row of eight floats");
#if defined(__GNUC__)
    using FloatLanes = float __attribute__ ((vector_size (16)));
    using WordLanes = uint32_t __attribute__ ((vector_size (16)));
    constexpr WordLanes exponentMask{ 0x7f800000u, 0x7f800000u, 0x7f800000u, 0x7f800000u };
    const auto flushLanes = [] (FloatLanes x)
    {
        const auto exponent = reinterpret_cast<WordLanes> (x) & exponentMask;
        const auto keep = (exponent != 0u) & (exponent != exponentMask);
        return reinterpret_cast<FloatLanes> (reinterpret_cast<WordLanes> (x) & keep);
    };
    FloatLanes low, high;
    std::memcpy (&low, &pairs[0], sizeof low);
    std::memcpy (&high, &pairs[2], sizeof high);
    const FloatLanes lowScales{ scales[0], scales[0], scales[1], scales[1] };
    const FloatLanes highScales{ scales[2], scales[2], scales[3], scales[3] };
    low = flushLanes (low * lowScales);
    high = flushLanes (high * highScales);
    std::memcpy (&pairs[0], &low, sizeof low);
    std::memcpy (&pairs[2], &high, sizeof high);
#else
    for (size_t i = 0; i < pairs.size(); ++i)
        for (auto& x : pairs[i])
            x = flushFloat (x * scales[i]);
#endif
}

/** pair x scale with denormals and non-finite values flushed to +0. A scale
    of 0 gives +0 for every input (a finite product is +-0, a non-finite one
    NaN, and both flush to +0), so the products are skipped then. */
inline void scaleFlushedPair (std::array<float, 2>& pair, float scale) noexcept
{
    if (scale == 0.0f)
    {
        pair = {};
        return;
    }
    pair[0] = flushFloat (pair[0] * scale);
    pair[1] = flushFloat (pair[1] * scale);
}

} // namespace velmor
