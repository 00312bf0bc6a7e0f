#pragma once

#include "engine/sources/SpectralTransformTables.h"

#if VELMOR_SPECTRAL_LANES
#include <immintrin.h>

namespace velmor
{

/** Eight butterflies of the spectral transform at once: b becomes a - t and
    a becomes a + t with t = b w, the scalar butterfly's operations in its
    order (no fused multiply-add). Needs AVX (spectralLanesAvailable). */
[[gnu::target ("avx"), gnu::always_inline]] inline void
butterfly8 (__m256& ar, __m256& ai, __m256& br, __m256& bi, __m256 wr, __m256 wi) noexcept
{
    const __m256 tr = _mm256_sub_ps (_mm256_mul_ps (br, wr), _mm256_mul_ps (bi, wi));
    const __m256 ti = _mm256_add_ps (_mm256_mul_ps (br, wi), _mm256_mul_ps (bi, wr));
    br = _mm256_sub_ps (ar, tr);
    bi = _mm256_sub_ps (ai, ti);
    ar = _mm256_add_ps (ar, tr);
    ai = _mm256_add_ps (ai, ti);
}

} // namespace velmor
#endif
