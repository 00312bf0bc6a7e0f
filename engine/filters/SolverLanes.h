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

/** The Newton passes of two lanes: which lanes still solve and how many
    passes each has taken. A lane that has settled keeps its values (keep)
    while the other one takes further passes. */
struct LanePasses
{
    __m128d solving = _mm_castsi128_pd (_mm_set1_epi32 (-1));
    std::array<int, 2> passes{};
    int active = 3; ///< bit 0: the first record's lane still solves
    int taken = 0;

    /** Starts a pass while a lane still solves and fewer than `limit` passes
        have run, counting it for each solving lane. */
    bool next (int limit) noexcept
    {
        if (active == 0 || taken >= limit)
            return false;
        ++taken;
        passes[0] += active & 1;
        passes[1] += (active >> 1) & 1;
        return true;
    }

    /** The new value in the lanes still solving, the old one in the others. */
    __m128d keep (__m128d updated, __m128d old) const noexcept { return choose (solving, updated, old); }

    /** Ends the pass: the lanes where settled is set stop solving. */
    void settle (__m128d settled) noexcept
    {
        solving = _mm_andnot_pd (settled, solving);
        active = _mm_movemask_pd (solving);
    }
};

#endif

} // namespace velmor::solverLanes
