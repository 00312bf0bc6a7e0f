#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

/** Element-wise float equality of the keys the filter stage's caches compare
    (NaN never matches, -0 matches +0), four values per vector compare where
    SSE2 is there. Audio thread; header-only so that the frame path pays no
    call for it. */
namespace filterKeys
{

/** A running verdict over several four-value compares. */
struct Verdict
{
#if defined(__SSE2__)
    __m128 lanes = _mm_castsi128_ps (_mm_set1_epi32 (-1));

    void add (const float* a, const float* b) noexcept
    {
        lanes = _mm_and_ps (lanes, _mm_cmpeq_ps (_mm_loadu_ps (a), _mm_loadu_ps (b)));
    }

    /** Compares four loose values with four held ones. */
    void add (float a0, float a1, float a2, float a3, const float* b) noexcept
    {
        lanes = _mm_and_ps (lanes, _mm_cmpeq_ps (_mm_setr_ps (a0, a1, a2, a3), _mm_loadu_ps (b)));
    }

    bool holds() const noexcept
    {
        return _mm_movemask_ps (lanes) == 0xf;
    }
#else
    bool same = true;

    void add (const float* a, const float* b) noexcept
    {
        same = same & (a[0] == b[0]) & (a[1] == b[1]) & (a[2] == b[2]) & (a[3] == b[3]);
    }

    void add (float a0, float a1, float a2, float a3, const float* b) noexcept
    {
        same = same & (a0 == b[0]) & (a1 == b[1]) & (a2 == b[2]) & (a3 == b[3]);
    }

    bool holds() const noexcept
    {
        return same;
    }
#endif

    /** Adds n values (a multiple of four). */
    template <size_t n>
    void addRange (const float* a, const float* b) noexcept
    {
        static_assert (n % 4 == 0, "whole vectors only");
        for (size_t i = 0; i < n; i += 4)
            add (a + i, b + i);
    }
};

/** Copies n values of a range into a key. */
template <size_t n>
inline void copyRange (float* key, const float* values) noexcept
{
    for (size_t i = 0; i < n; ++i)
        key[i] = values[i];
}

} // namespace filterKeys

} // namespace velmor
