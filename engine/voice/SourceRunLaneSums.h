#pragma once

#include "engine/sources/FloatFlush.h"
#include "engine/voice/SourceRenderState.h"

#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMOR_LANE_SUMS_WIDE 1
#else
#define VELMOR_LANE_SUMS_WIDE 0
#endif

namespace velmor::sourcerun
{

/** The sums of the source run's lanes: each unit's panned output (and each
    unit pair's ring product) added into the lanes of a run's frames, in the
    order the frame path adds them. Four frames take one SSE step where the
    target has them; each lane takes the same IEEE steps as the scalar sum
    (no fused multiply-add), so every lane value is the same. */

using RunLane = SourceRenderState::RunLane;

/** Where a unit's contribution falls in a pair's sum over the units. */
enum class SumStep
{
    only,   ///< the one unit: the finish follows at once
    first,  ///< 0 + x, as the frame path adds to a cleared pair
    middle, ///< sum + x
    last    ///< sum + x, then the finish
};

inline SumStep sumStep (int unit, int units) noexcept
{
    if (unit == 0)
        return units == 1 ? SumStep::only : SumStep::first;
    return unit == units - 1 ? SumStep::last : SumStep::middle;
}

/** Adds x to a lane at one step of the sum; the last step also finishes it:
    the sum times scale, flushed. Where the sum is a single term the 0 + x is
    left out: it changes only a -0, whose product flushes to +0 either way. */
template <SumStep step>
inline void sumIntoLane (RunLane& lane, size_t k, float x, float scale) noexcept
{
    if constexpr (step == SumStep::only)
        lane[k] = flushFloat (x * scale);
    else if constexpr (step == SumStep::first)
        lane[k] = 0.0f + x;
    else if constexpr (step == SumStep::middle)
        lane[k] += x;
    else
        lane[k] = flushFloat ((lane[k] + x) * scale);
}

#if defined(__SSE2__)
/** flushFloat on four lanes: a zero or full exponent gives +0. One compare
    tells both: moved up by one exponent step, every other exponent lies
    above the first step, a zero one stays at it and a full one wraps to the
    most negative integer. */
inline __m128 flushFloats (__m128 x) noexcept
{
    const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
    const __m128i moved = _mm_add_epi32 (exponent, _mm_set1_epi32 (0x00800000));
    const __m128i kept = _mm_cmpgt_epi32 (moved, _mm_set1_epi32 (0x00ffffff));
    return _mm_and_ps (_mm_castsi128_ps (kept), x);
}

/** sumIntoLane on four frames from k on; returns the four values stored. */
template <SumStep step>
inline __m128 sumIntoLane4 (RunLane& lane, size_t k, __m128 x, __m128 scale) noexcept
{
    float* at = lane.data() + k;
    __m128 sum;
    if constexpr (step == SumStep::only)
        sum = flushFloats (_mm_mul_ps (x, scale));
    else if constexpr (step == SumStep::first)
        sum = _mm_add_ps (_mm_setzero_ps(), x);
    else if constexpr (step == SumStep::middle)
        sum = _mm_add_ps (_mm_loadu_ps (at), x);
    else
        sum = flushFloats (_mm_mul_ps (_mm_add_ps (_mm_loadu_ps (at), x), scale));
    _mm_storeu_ps (at, sum);
    return sum;
}
#endif

/** One unit's panned output into a source's pair lanes for the run's frames
    (its side signal is 0). The frame path pans the unit's output plus the
    side signal to the left and the output minus it to the right. Both give
    the output itself but for its zeros (out + 0 turns -0 into +0) and NaNs
    (quieted), which make only zeros of other signs and NaNs along the sum;
    the finish flushes every zero and NaN to +0, and a zero term changes no
    sum that is not zero, so the output goes in as it is and every finished
    lane is the same. mirrored: every unit of the source pans the same to
    both sides (the same bits), so the right lane takes the left one's
    values, the same after the finish for the same reason. */
template <SumStep step>
inline void sumUnitPair (std::array<RunLane, 2>& lanes,
                         const RunLane& mid,
                         size_t frames,
                         float panLeft,
                         float panRight,
                         float scale,
                         bool mirrored) noexcept
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128 lefts = _mm_set1_ps (panLeft);
    const __m128 rights = _mm_set1_ps (panRight);
    const __m128 scales = _mm_set1_ps (scale);
    if (mirrored)
        for (; k + 4 <= frames; k += 4)
        {
            const __m128 m = _mm_loadu_ps (mid.data() + k);
            _mm_storeu_ps (lanes[1].data() + k, sumIntoLane4<step> (lanes[0], k, _mm_mul_ps (m, lefts), scales));
        }
    else
        for (; k + 4 <= frames; k += 4)
        {
            const __m128 m = _mm_loadu_ps (mid.data() + k);
            sumIntoLane4<step> (lanes[0], k, _mm_mul_ps (m, lefts), scales);
            sumIntoLane4<step> (lanes[1], k, _mm_mul_ps (m, rights), scales);
        }
#endif
    for (; k < frames; ++k)
    {
        sumIntoLane<step> (lanes[0], k, mid[k] * panLeft, scale);
        if (mirrored)
            lanes[1][k] = lanes[0][k];
        else
            sumIntoLane<step> (lanes[1], k, mid[k] * panRight, scale);
    }
}

/** One unit's panned output and side signal into a source's pair lanes for
    the run's frames, as the frame path pans them: the output plus the side
    to the left, the output minus the side to the right. */
template <SumStep step>
inline void sumUnitPairWithSide (std::array<RunLane, 2>& lanes,
                                 const RunLane& mid,
                                 const RunLane& side,
                                 size_t frames,
                                 float panLeft,
                                 float panRight,
                                 float scale,
                                 size_t from = 0) noexcept
{
    size_t k = from;
#if defined(__SSE2__)
    const __m128 lefts = _mm_set1_ps (panLeft);
    const __m128 rights = _mm_set1_ps (panRight);
    const __m128 scales = _mm_set1_ps (scale);
    for (; k + 4 <= frames; k += 4)
    {
        const __m128 m = _mm_loadu_ps (mid.data() + k);
        const __m128 d = _mm_loadu_ps (side.data() + k);
        sumIntoLane4<step> (lanes[0], k, _mm_mul_ps (_mm_add_ps (m, d), lefts), scales);
        sumIntoLane4<step> (lanes[1], k, _mm_mul_ps (_mm_sub_ps (m, d), rights), scales);
    }
#endif
    for (; k < frames; ++k)
    {
        sumIntoLane<step> (lanes[0], k, (mid[k] + side[k]) * panLeft, scale);
        sumIntoLane<step> (lanes[1], k, (mid[k] - side[k]) * panRight, scale);
    }
}

/** A source's one unit, finished at once (SumStep::only) into its pair lanes. */
struct OnlyUnitFinish
{
    std::array<RunLane, 2>* lanes;
    const RunLane* mid;
    float panLeft;
    float panRight;
    float scale;
};

/** sumUnitPair<SumStep::only> for count single units (up to four) in one
    pass over the frames, each unit's lanes as its own call gives them.
    mirrored: every unit pans the same to both sides; otherwise each side
    is panned by its own gain, which for a unit that pans the same gives the
    same bits as the copy. */
template <size_t count, bool mirrored>
inline void finishOnlyUnits (const std::array<OnlyUnitFinish, 4>& units, size_t frames, size_t from = 0) noexcept
{
    size_t k = from;
#if defined(__SSE2__)
    __m128 lefts[count], rights[count], scales[count];
    for (size_t u = 0; u < count; ++u)
    {
        lefts[u] = _mm_set1_ps (units[u].panLeft);
        rights[u] = _mm_set1_ps (units[u].panRight);
        scales[u] = _mm_set1_ps (units[u].scale);
    }
    for (; k + 4 <= frames; k += 4)
    {
#pragma GCC unroll 4
        for (size_t u = 0; u < count; ++u)
        {
            auto& lanes = *units[u].lanes;
            const __m128 m = _mm_loadu_ps (units[u].mid->data() + k);
            const __m128 left = sumIntoLane4<SumStep::only> (lanes[0], k, _mm_mul_ps (m, lefts[u]), scales[u]);
            if constexpr (mirrored)
                _mm_storeu_ps (lanes[1].data() + k, left);
            else
                sumIntoLane4<SumStep::only> (lanes[1], k, _mm_mul_ps (m, rights[u]), scales[u]);
        }
    }
#endif
    for (; k < frames; ++k)
        for (size_t u = 0; u < count; ++u)
        {
            auto& lanes = *units[u].lanes;
            const float m = (*units[u].mid)[k];
            sumIntoLane<SumStep::only> (lanes[0], k, m * units[u].panLeft, units[u].scale);
            if constexpr (mirrored)
                lanes[1][k] = lanes[0][k];
            else
                sumIntoLane<SumStep::only> (lanes[1], k, m * units[u].panRight, units[u].scale);
        }
}

#if VELMOR_LANE_SUMS_WIDE
/** flushFloats on eight lanes. */
[[gnu::target ("avx2"), gnu::always_inline]] inline __m256 flushFloats8 (__m256 x) noexcept
{
    const __m256i exponent = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7f800000));
    const __m256i moved = _mm256_add_epi32 (exponent, _mm256_set1_epi32 (0x00800000));
    const __m256i kept = _mm256_cmpgt_epi32 (moved, _mm256_set1_epi32 (0x00ffffff));
    return _mm256_and_ps (_mm256_castsi256_ps (kept), x);
}

/** finishOnlyUnits eight frames a step (AVX2, no fused multiply-add: every
    lane takes the same two products and the flush), the rest as the
    portable form takes it. */
template <size_t count, bool mirrored>
[[gnu::target ("avx2")]] void finishOnlyUnitsWide (const std::array<OnlyUnitFinish, 4>& units, size_t frames) noexcept
{
    __m256 lefts[count], rights[count], scales[count];
    for (size_t u = 0; u < count; ++u)
    {
        lefts[u] = _mm256_set1_ps (units[u].panLeft);
        rights[u] = _mm256_set1_ps (units[u].panRight);
        scales[u] = _mm256_set1_ps (units[u].scale);
    }
    // The lanes' addresses in locals: the stores cannot change them, so they stay in registers.
    const float* mids[count];
    float* leftLanes[count];
    float* rightLanes[count];
    for (size_t u = 0; u < count; ++u)
    {
        mids[u] = units[u].mid->data();
        leftLanes[u] = (*units[u].lanes)[0].data();
        rightLanes[u] = (*units[u].lanes)[1].data();
    }
    size_t k = 0;
    for (; k + 8 <= frames; k += 8)
    {
#pragma GCC unroll 4
        for (size_t u = 0; u < count; ++u)
        {
            const __m256 m = _mm256_loadu_ps (mids[u] + k);
            const __m256 left = flushFloats8 (_mm256_mul_ps (_mm256_mul_ps (m, lefts[u]), scales[u]));
            _mm256_storeu_ps (leftLanes[u] + k, left);
            if constexpr (mirrored)
                _mm256_storeu_ps (rightLanes[u] + k, left);
            else
                _mm256_storeu_ps (rightLanes[u] + k,
                                  flushFloats8 (_mm256_mul_ps (_mm256_mul_ps (m, rights[u]), scales[u])));
        }
    }
    finishOnlyUnits<count, mirrored> (units, frames, k);
}

/** sumIntoLane4 on eight frames from at on. */
template <SumStep step>
[[gnu::target ("avx2"), gnu::always_inline]] inline void sumIntoLane8 (float* at, __m256 x, __m256 scale) noexcept
{
    __m256 sum;
    if constexpr (step == SumStep::only)
        sum = flushFloats8 (_mm256_mul_ps (x, scale));
    else if constexpr (step == SumStep::first)
        sum = _mm256_add_ps (_mm256_setzero_ps(), x);
    else if constexpr (step == SumStep::middle)
        sum = _mm256_add_ps (_mm256_loadu_ps (at), x);
    else
        sum = flushFloats8 (_mm256_mul_ps (_mm256_add_ps (_mm256_loadu_ps (at), x), scale));
    _mm256_storeu_ps (at, sum);
}

/** sumUnitPairWithSide eight frames a step (AVX2, no fused multiply-add:
    every lane takes the same sum or difference, the pan's product and the
    step's sum), the rest as the portable form takes it. */
template <SumStep step>
[[gnu::target ("avx2")]] void sumUnitPairWithSideWide (std::array<RunLane, 2>& lanes,
                                                       const RunLane& mid,
                                                       const RunLane& side,
                                                       size_t frames,
                                                       float panLeft,
                                                       float panRight,
                                                       float scale) noexcept
{
    const __m256 lefts = _mm256_set1_ps (panLeft);
    const __m256 rights = _mm256_set1_ps (panRight);
    const __m256 scales = _mm256_set1_ps (scale);
    const float* mids = mid.data();
    const float* sides = side.data();
    float* leftLane = lanes[0].data();
    float* rightLane = lanes[1].data();
    size_t k = 0;
    for (; k + 8 <= frames; k += 8)
    {
        const __m256 m = _mm256_loadu_ps (mids + k);
        const __m256 d = _mm256_loadu_ps (sides + k);
        sumIntoLane8<step> (leftLane + k, _mm256_mul_ps (_mm256_add_ps (m, d), lefts), scales);
        sumIntoLane8<step> (rightLane + k, _mm256_mul_ps (_mm256_sub_ps (m, d), rights), scales);
    }
    sumUnitPairWithSide<step> (lanes, mid, side, frames, panLeft, panRight, scale, k);
}

/** True where the processor and the system support AVX2. */
inline bool detectWideLaneSums() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}
#else
inline bool detectWideLaneSums() noexcept
{
    return false;
}
#endif

/** sumUnitPairWithSide by the wide form when wide is set (only where
    detectWideLaneSums tells it is there). */
template <SumStep step>
inline void sumUnitPairWithSide (std::array<RunLane, 2>& lanes,
                                 const RunLane& mid,
                                 const RunLane& side,
                                 size_t frames,
                                 float panLeft,
                                 float panRight,
                                 float scale,
                                 [[maybe_unused]] bool wide) noexcept
{
#if VELMOR_LANE_SUMS_WIDE
    if (wide)
    {
        sumUnitPairWithSideWide<step> (lanes, mid, side, frames, panLeft, panRight, scale);
        return;
    }
#endif
    sumUnitPairWithSide<step> (lanes, mid, side, frames, panLeft, panRight, scale, size_t{ 0 });
}

/** finishOnlyUnits for count units (1 to 4), by the wide form when wide is
    set (only where detectWideLaneSums tells it is there). */
template <bool mirrored>
inline void finishOnlyUnits (const std::array<OnlyUnitFinish, 4>& units,
                             size_t count,
                             size_t frames,
                             [[maybe_unused]] bool wide = false) noexcept
{
#if VELMOR_LANE_SUMS_WIDE
    if (wide)
    {
        switch (count)
        {
            case 1:
                finishOnlyUnitsWide<1, mirrored> (units, frames);
                break;
            case 2:
                finishOnlyUnitsWide<2, mirrored> (units, frames);
                break;
            case 3:
                finishOnlyUnitsWide<3, mirrored> (units, frames);
                break;
            case 4:
                finishOnlyUnitsWide<4, mirrored> (units, frames);
                break;
            default:
                break;
        }
        return;
    }
#endif
    switch (count)
    {
        case 1:
            finishOnlyUnits<1, mirrored> (units, frames);
            break;
        case 2:
            finishOnlyUnits<2, mirrored> (units, frames);
            break;
        case 3:
            finishOnlyUnits<3, mirrored> (units, frames);
            break;
        case 4:
            finishOnlyUnits<4, mirrored> (units, frames);
            break;
        default:
            break;
    }
}

/** One unit's ring product into the ring lanes for the run's frames. */
template <SumStep step>
inline void sumUnitRing (std::array<RunLane, 2>& lanes,
                         const RunLane& midA,
                         const RunLane& midB,
                         size_t frames,
                         float gainLeft,
                         float gainRight,
                         float scale) noexcept
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 lefts = _mm_set1_ps (gainLeft);
    const __m128 rights = _mm_set1_ps (gainRight);
    const __m128 scales = _mm_set1_ps (scale);
    for (; k + 4 <= frames; k += 4)
    {
        const __m128 product =
            _mm_mul_ps (_mm_mul_ps (half, _mm_loadu_ps (midA.data() + k)), _mm_loadu_ps (midB.data() + k));
        sumIntoLane4<step> (lanes[0], k, _mm_mul_ps (lefts, product), scales);
        sumIntoLane4<step> (lanes[1], k, _mm_mul_ps (rights, product), scales);
    }
#endif
    for (; k < frames; ++k)
    {
        const float product = 0.5f * midA[k] * midB[k];
        sumIntoLane<step> (lanes[0], k, gainLeft * product, scale);
        sumIntoLane<step> (lanes[1], k, gainRight * product, scale);
    }
}

} // namespace velmor::sourcerun
