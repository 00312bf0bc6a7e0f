#pragma once

#include "engine/sources/SpectralTransformTables.h"

#if VELMOR_SPECTRAL_LANES
#include <immintrin.h>

#include <limits>

namespace velmor
{

/** flushFloat four wide: +0 where the magnitude is below the smallest
    normal (zero, subnormal) or above the largest finite float (infinity,
    NaN), exactly the floats whose exponent bits are all 0 or all 1. Needs
    AVX (spectralLanesAvailable). */
[[gnu::target ("avx"), gnu::always_inline]] inline __m128 flushFloats4 (__m128 x) noexcept
{
    const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), x);
    const __m128 normal = _mm_and_ps (_mm_cmpge_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::min())),
                                      _mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max())));
    return _mm_and_ps (normal, x);
}

/** All ones in the lanes that flushFloats8 keeps (normal floats), 0 in the
    others. Needs AVX. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 normalFloats8 (__m256 x) noexcept
{
    const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x);
    return _mm256_and_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::min()), _CMP_GE_OQ),
                          _mm256_cmp_ps (magnitude, _mm256_set1_ps (std::numeric_limits<float>::max()), _CMP_LE_OQ));
}

/** flushFloats4 eight wide. Needs AVX. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 flushFloats8 (__m256 x) noexcept
{
    return _mm256_and_ps (normalFloats8 (x), x);
}

} // namespace velmor
#endif
