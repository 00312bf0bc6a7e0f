#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::zonelanes
{

/** The rows a zone voice reads and their bounds: a point reads 0 outside
    [0, length), and its successor is held at lastIndex (the zone's last
    sample) and reads 0 past the rows. */
struct ZoneRows
{
    const float* left;
    const float* right;
    long long length;
    long long lastIndex;

    /** The zone reader's linear interpolation at one point on one row. */
    [[gnu::always_inline]] float read (const float* row, double position) const noexcept
    {
        if (!(position >= 0.0) || position >= static_cast<double> (length))
            return 0.0f;
        const auto i = static_cast<long long> (position);
        const long long j = std::min (i + 1, lastIndex);
        const auto t = static_cast<float> (position - static_cast<double> (i));
        const float a = row[i];
        const float b = j >= 0 && j < length ? row[j] : 0.0f;
        return a + (b - a) * t;
    }
};

/** One frame's reads at a point, scaled by level and added in double to the
    sums (the right ones left alone with mono). */
template <bool mono>
[[gnu::always_inline]] inline void
addFrameRead (const ZoneRows& rows, double position, float level, double& sumLeft, double& sumRight) noexcept
{
    sumLeft += static_cast<double> (rows.read (rows.left, position) * level);
    if constexpr (!mono)
        sumRight += static_cast<double> (rows.read (rows.right, position) * level);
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
    const __m128 q01 = _mm_castpd_ps (_mm_unpacklo_pd (pairAt (at[0]), pairAt (at[1])));
    const __m128 q23 = _mm_castpd_ps (_mm_unpacklo_pd (pairAt (at[2]), pairAt (at[3])));
    a = _mm_shuffle_ps (q01, q23, _MM_SHUFFLE (2, 0, 2, 0));
    b = _mm_shuffle_ps (q01, q23, _MM_SHUFFLE (3, 1, 3, 1));
}

/** Two doubles added with the lower (high false) or upper two floats of x. */
[[gnu::always_inline]] inline void addWidened (double* sums, __m128 x, bool high) noexcept
{
    const __m128 half = high ? _mm_movehl_ps (x, x) : x;
    _mm_storeu_pd (sums, _mm_add_pd (_mm_loadu_pd (sums), _mm_cvtps_pd (half)));
}
#endif

/** The reads of a zone voice at count points (its heads, one a frame),
    each scaled by level and added in double to that frame's sums: the
    zone reader's operations frame by frame. Four frames whose points all
    have their successor inside the zone and the rows go in lanes (each
    lane the scalar frame's operations on the same values, so the same
    bits); any other frame is read on its own. Audio thread; no state. */
template <bool mono>
inline void addPlainReads (
    const ZoneRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    // A point below this has i + 1 at most the zone's last sample and the
    // rows' last: both samples of the pair exist and j = i + 1.
    const double pairLimit = static_cast<double> (std::min (rows.lastIndex, rows.length - 1));
    const __m128d zero = _mm_setzero_pd();
    const __m128d limit = _mm_set1_pd (pairLimit);
    const __m128 levels = _mm_set1_ps (level);
    for (; k + 4 <= count; k += 4)
    {
        const __m128d p01 = _mm_loadu_pd (heads + k);
        const __m128d p23 = _mm_loadu_pd (heads + k + 2);
        const __m128d inside = _mm_and_pd (_mm_and_pd (_mm_cmpge_pd (p01, zero), _mm_cmplt_pd (p01, limit)),
                                           _mm_and_pd (_mm_cmpge_pd (p23, zero), _mm_cmplt_pd (p23, limit)));
        if (_mm_movemask_pd (inside) != 3)
        {
            for (int f = k; f < k + 4; ++f)
                addFrameRead<mono> (rows, heads[f], level, sumsLeft[f], mono ? sumsLeft[f] : sumsRight[f]);
            continue;
        }
        const __m128i i01 = _mm_cvttpd_epi32 (p01);
        const __m128i i23 = _mm_cvttpd_epi32 (p23);
        const __m128 t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (i01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (i23))));
        alignas (16) int32_t at[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_unpacklo_epi64 (i01, i23));
        __m128 a;
        __m128 b;
        pairsAt (rows.left, at, a, b);
        const __m128 left = _mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), t)), levels);
        addWidened (sumsLeft + k, left, false);
        addWidened (sumsLeft + k + 2, left, true);
        if constexpr (!mono)
        {
            pairsAt (rows.right, at, a, b);
            const __m128 right = _mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), t)), levels);
            addWidened (sumsRight + k, right, false);
            addWidened (sumsRight + k + 2, right, true);
        }
    }
#endif
    for (; k < count; ++k)
        addFrameRead<mono> (rows, heads[k], level, sumsLeft[k], mono ? sumsLeft[k] : sumsRight[k]);
}

} // namespace velmor::zonelanes
