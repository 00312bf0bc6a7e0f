#pragma once

#include <array>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

#include <cfloat>

// Two records' Newton solves side by side in the two lanes of an SSE2
// register: the lane forms of the scalar steps the solvers share
// (CircuitModelLanes.cpp, VoltageLadderLanes.cpp), each giving in every
// lane the bits of its scalar form.

namespace velmor::solverLanes
{

#if defined(__SSE2__)

// Lane 0 holds the first record's value, lane 1 the second's.

inline __m128d lanes (double first, double second) noexcept
{
    return _mm_set_pd (second, first);
}

inline std::array<double, 2> split (__m128d v) noexcept
{
    std::array<double, 2> r{};
    _mm_storeu_pd (r.data(), v);
    return r;
}

inline __m128d magnitude (__m128d v) noexcept
{
    return _mm_andnot_pd (_mm_set1_pd (-0.0), v);
}

/** finiteOrZero in each lane: |v| <= the largest double fails for infinities and NaN. */
inline __m128d finiteLanes (__m128d v) noexcept
{
    return _mm_and_pd (_mm_cmple_pd (magnitude (v), _mm_set1_pd (DBL_MAX)), v);
}

/** std::clamp (v, -limit, limit) in each lane: a NaN stays NaN (min and max
    hand on their second operand when one is NaN), and the limit is not 0,
    so a signed zero stays. */
inline __m128d clampLanes (__m128d v, double limit) noexcept
{
    return _mm_max_pd (_mm_set1_pd (-limit), _mm_min_pd (_mm_set1_pd (limit), v));
}

/** Where keep is set, then; elsewhere otherwise. */
inline __m128d choose (__m128d keep, __m128d then, __m128d otherwise) noexcept
{
    return _mm_or_pd (_mm_and_pd (keep, then), _mm_andnot_pd (keep, otherwise));
}

/** Counts a Newton pass for each lane still solving (bit 0: the first record). */
inline void countPass (int active, std::array<int, 2>& passes) noexcept
{
    passes[0] += active & 1;
    passes[1] += (active >> 1) & 1;
}

#endif

} // namespace velmor::solverLanes
