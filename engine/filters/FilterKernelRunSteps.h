#pragma once

#include "engine/filters/FilterKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// What the kernels' runs of one record (FilterKernels.cpp) and their paired
// runs (FilterKernelPairs.cpp) share.

namespace velmor
{

/** The Vector SVF run's samples through the row's step up to and including
    the first whose states the record keeps (a sample that finds them not
    finite clears them first and follows no drive), so that its drive has
    followed the run's; returns the frames done. */
int settleVectorSvfDrive (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept;

/** Contour Shelf's run up to and including its first finite input, after
    which its drive and balance stand for the run; returns the frames done. */
int settleContourShelfCaches (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept;

/** Contour State's run up to and including its first finite input, after
    which its drive and balance's gain stand for the run; returns the frames done. */
int settleContourStateCaches (
    FilterKernelBank& bank, const FilterKernelSample& settings, const float* input, float* output, int frames) noexcept;

/** What the formant kernel's sample does before its process: the drive
    amount follows the drive, and the design the inputs (skipped while they
    stand). The record's run does it once. */
void followVectorFormantsDesign (FilterKernelBank& bank, const FilterKernelSample& s) noexcept;

#if defined(__SSE2__)
/** flushFloat in each lane: a normal finite value's exponent field plus one
    exponent step stays above one step; zeros, subnormals, infinities and
    NaN become +0. */
[[gnu::always_inline]] inline __m128 flushedLanes (__m128 x) noexcept
{
    const __m128i step = _mm_set1_epi32 (0x00800000);
    const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
    return _mm_and_ps (x, _mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_add_epi32 (exponent, step), step)));
}
#endif

} // namespace velmor
