/*
 * Adds linearly interpolated, level-scaled reads of a zone's rows to running double sums, one read
 * point per frame. addPlainReads picks the AVX loop when the processor has it and otherwise the
 * portable form, which is SSE2 or a plain loop. The vector loops take four frames at a time and
 * pass a block to the one-frame reader if a point in it lacks a complete sample pair, as they do
 * the last frames of a run. Results are added to what the sums already hold, so the caller must
 * initialise them. In the mono form sumsRight is not accessed and may be null.
 */
#include "engine/sources/ZoneReadLanes.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velmor::zonelanes
{

namespace
{

/** The frames from k on read one at a time. */
template <bool mono>
[[gnu::always_inline]] inline void addFramesFrom (const ZoneRows& rows,
                                                  const double* heads,
                                                  int k,
                                                  int count,
                                                  float level,
                                                  double* sumsLeft,
                                                  double* sumsRight) noexcept
{
    // In mono the conditional leaves sumsRight[k] unevaluated and hands over the left sum in its
    // place.
    for (; k < count; ++k)
        addFrameRead<mono> (rows, heads[k], level, sumsLeft[k], mono ? sumsLeft[k] : sumsRight[k]);
}

/** A point below this has i + 1 at most the zone's last sample and the
    rows' last: both samples of its pair exist and its successor is i + 1. */
double pairLimitOf (const ZoneRows& rows) noexcept
{
    // With lastIndex 99 and length 80 the limit is 79: point 78.9 reads samples 78 and 79, while
    // 79.0 goes to the one-frame reader.
    return static_cast<double> (std::min (rows.lastIndex, rows.length - 1));
}

#if defined(__SSE2__)
/** Four floats from four points of a row: a at the points, b one on (each
    pair loaded together). */
[[gnu::always_inline]] inline void pairsAt (const float* row, const int32_t* at, __m128& a, __m128& b) noexcept
{
    const auto pairAt = [row](int32_t i) noexcept __attribute__ ((always_inline))
    {
        return _mm_castsi128_pd (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (row + i)));
    };
    // Each 8-byte load holds row[i] and row[i + 1]. For points 3, 10, 11 and 20, q01 holds samples
    // 3, 4, 10, 11 and q23 holds 11, 12, 20, 21; the even lanes then form a and the odd lanes b.
    const __m128 q01 = _mm_castpd_ps (_mm_unpacklo_pd (pairAt (at[0]), pairAt (at[1])));
    const __m128 q23 = _mm_castpd_ps (_mm_unpacklo_pd (pairAt (at[2]), pairAt (at[3])));
    a = _mm_shuffle_ps (q01, q23, _MM_SHUFFLE (2, 0, 2, 0));
    b = _mm_shuffle_ps (q01, q23, _MM_SHUFFLE (3, 1, 3, 1));
}

/** The four frames' interpolation from their pairs, scaled by the level. */
[[gnu::always_inline]] inline __m128 scaledReads (const float* row, const int32_t* at, __m128 t, __m128 levels) noexcept
{
    __m128 a;
    __m128 b;
    pairsAt (row, at, a, b);
    // The order of operations is part of the result: regrouping or fusing them could change the
    // last bits and make the paths differ.
    return _mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), t)), levels);
}

/** Two doubles added with the lower (high false) or upper two floats of x. */
[[gnu::always_inline]] inline void addWidened (double* sums, __m128 x, bool high) noexcept
{
    // The conversion widens only the lower two floats, so the upper pair is moved down first.
    const __m128 half = high ? _mm_movehl_ps (x, x) : x;
    _mm_storeu_pd (sums, _mm_add_pd (_mm_loadu_pd (sums), _mm_cvtps_pd (half)));
}

template <bool mono>
void addPlainReadsSse2 (
    const ZoneRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d limit = _mm_set1_pd (pairLimitOf (rows));
    const __m128 levels = _mm_set1_ps (level);
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128d p01 = _mm_loadu_pd (heads + k);
        const __m128d p23 = _mm_loadu_pd (heads + k + 2);
        // Lane 0 combines the tests of points 0 and 2, lane 1 those of points 1 and 3, so a mask
        // of 3 means that all four passed. NaN fails the comparisons and takes the one-frame path.
        const __m128d inside = _mm_and_pd (_mm_and_pd (_mm_cmpge_pd (p01, zero), _mm_cmplt_pd (p01, limit)),
                                           _mm_and_pd (_mm_cmpge_pd (p23, zero), _mm_cmplt_pd (p23, limit)));
        if (_mm_movemask_pd (inside) != 3)
        {
            addFramesFrom<mono> (rows, heads, k, k + 4, level, sumsLeft, sumsRight);
            continue;
        }
        // The points are not negative here, so truncation gives the lower sample index. The
        // fraction is taken in double before narrowing: at 20000000.25 a float position would
        // already have lost the 0.25.
        const __m128i i01 = _mm_cvttpd_epi32 (p01);
        const __m128i i23 = _mm_cvttpd_epi32 (p23);
        const __m128 t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (i01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (i23))));
        alignas (16) int32_t at[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_unpacklo_epi64 (i01, i23));
        const __m128 left = scaledReads (rows.left, at, t, levels);
        addWidened (sumsLeft + k, left, false);
        addWidened (sumsLeft + k + 2, left, true);
        if constexpr (!mono)
        {
            const __m128 right = scaledReads (rows.right, at, t, levels);
            addWidened (sumsRight + k, right, false);
            addWidened (sumsRight + k + 2, right, true);
        }
    }
    // Up to three frames remain: a count of 10 leaves k at 8, and frames 8 and 9 are read here.
    addFramesFrom<mono> (rows, heads, k, count, level, sumsLeft, sumsRight);
}
#endif

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_HAS_AVX_ZONE_READS 1

/** The SSE2 form with the four points in one register: one conversion each
    way, one test of the bounds and each row's four values widened and
    summed at once. The same operations lane by lane (no fused
    multiply-add), so the same bits. */
template <bool mono>
[[gnu::target ("avx")]] void addPlainReadsAvx (
    const ZoneRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d limit = _mm256_set1_pd (pairLimitOf (rows));
    const __m128 levels = _mm_set1_ps (level);
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256d p = _mm256_loadu_pd (heads + k);
        const __m256d inside =
            _mm256_and_pd (_mm256_cmp_pd (p, zero, _CMP_GE_OQ), _mm256_cmp_pd (p, limit, _CMP_LT_OQ));
        // One mask bit per point, so 15 means that all four have both samples. A single failing
        // point sends the whole block to the one-frame reader.
        if (_mm256_movemask_pd (inside) != 15)
        {
            addFramesFrom<mono> (rows, heads, k, k + 4, level, sumsLeft, sumsRight);
            continue;
        }
        const __m128i i = _mm256_cvttpd_epi32 (p);
        const __m128 t = _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (i)));
        alignas (16) int32_t at[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), i);
        const __m128 left = scaledReads (rows.left, at, t, levels);
        _mm256_storeu_pd (sumsLeft + k, _mm256_add_pd (_mm256_loadu_pd (sumsLeft + k), _mm256_cvtps_pd (left)));
        if constexpr (!mono)
        {
            const __m128 right = scaledReads (rows.right, at, t, levels);
            _mm256_storeu_pd (sumsRight + k, _mm256_add_pd (_mm256_loadu_pd (sumsRight + k), _mm256_cvtps_pd (right)));
        }
    }
    addFramesFrom<mono> (rows, heads, k, count, level, sumsLeft, sumsRight);
}

/** True where the processor and the system support AVX. */
bool detectAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

// Set once during static initialisation, so the audio path only reads a flag. A call made from
// another static initialiser before that sees false and takes the portable path. The AVX function
// must be entered only when this is true, since its instructions fault on a processor without
// them.
const bool avxAvailable = detectAvx();
#else
#define VELMOR_HAS_AVX_ZONE_READS 0
#endif

} // namespace

// Does not use AVX even where it is available, so the two forms can be run side by side on the
// same input.
template <bool mono>
void addPlainReadsPortable (
    const ZoneRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept
{
#if defined(__SSE2__)
    addPlainReadsSse2<mono> (rows, heads, count, level, sumsLeft, sumsRight);
#else
    addFramesFrom<mono> (rows, heads, 0, count, level, sumsLeft, sumsRight);
#endif
}

template <bool mono>
void addPlainReads (
    const ZoneRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept
{
#if VELMOR_HAS_AVX_ZONE_READS
    if (avxAvailable)
    {
        addPlainReadsAvx<mono> (rows, heads, count, level, sumsLeft, sumsRight);
        return;
    }
#endif
    addPlainReadsPortable<mono> (rows, heads, count, level, sumsLeft, sumsRight);
}

// Reports the branch that addPlainReads takes, from the same flag, so the two cannot disagree.
bool zoneReadsTakeAvx() noexcept
{
#if VELMOR_HAS_AVX_ZONE_READS
    return avxAvailable;
#else
    return false;
#endif
}

// The template bodies are defined here, so callers elsewhere link against these instantiations. A
// change to a signature must be repeated in them.
template void addPlainReads<true> (const ZoneRows&, const double*, int, float, double*, double*) noexcept;
template void addPlainReads<false> (const ZoneRows&, const double*, int, float, double*, double*) noexcept;
template void addPlainReadsPortable<true> (const ZoneRows&, const double*, int, float, double*, double*) noexcept;
template void addPlainReadsPortable<false> (const ZoneRows&, const double*, int, float, double*, double*) noexcept;

} // namespace velmor::zonelanes
