#pragma once

#include "engine/sources/SampleRowReader.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor::grainlanes
{

/** Both rows' readSampleFrame at position with no limit, for rows of one
    length: SampleRowReader::at's steps, the bounds and the point between two
    samples found once for both. */
[[gnu::always_inline]] inline void readRowsAt (const SampleRowReader& leftRow,
                                               const SampleRowReader& rightRow,
                                               double position,
                                               float& left,
                                               float& right) noexcept
{
    const int c = leftRow.length;
    left = 0.0f;
    right = 0.0f;
    if (!(position >= 0.0 && position < static_cast<double> (c)))
        return;
    const int i = static_cast<int> (position);
    const int j = std::min (i + 1, c - 1);
    const auto t = static_cast<float> (position - i);
    const float a = leftRow.samples[i];
    const float b = rightRow.samples[i];
    left = a + (leftRow.samples[j] - a) * t;
    right = b + (rightRow.samples[j] - b) * t;
}

#if defined(__SSE2__)
/** The 2048-step sine row read at the two cycle phases in wrapped (each in
    [0, 1)), linearly interpolated, in float lanes 0 and 1 (2 and 3 zero):
    the scalar table read's operations in each lane. */
[[gnu::always_inline]] inline __m128 sineRowPair (const float* sineRow, __m128d wrapped) noexcept
{
    constexpr double sineSteps = 2048.0;
    const __m128d s = _mm_mul_pd (wrapped, _mm_set1_pd (sineSteps));
    const __m128i steps = _mm_cvttpd_epi32 (s);
    const __m128 along = _mm_cvtpd_ps (_mm_sub_pd (s, _mm_cvtepi32_pd (steps)));
    const int i = _mm_cvtsi128_si32 (steps);
    const int j = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (steps, _MM_SHUFFLE (1, 1, 1, 1)));
    const __m128 a = _mm_setr_ps (sineRow[i], sineRow[j], 0.0f, 0.0f);
    const __m128 b = _mm_setr_ps (sineRow[i + 1], sineRow[j + 1], 0.0f, 0.0f);
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), along));
}

/** The Hann weight (as hannWeightQuad) at remaining and at remaining - 1
    (a grain's next two frames) into first and second, the two frames in
    the lanes of one register: false, writing nothing, when a phase falls
    outside [0, 2). There wrapPhaseUnitQuick gives the phase less 1 from 1 on
    (exact there) and the phase itself below, and the table step needs no
    clamp, so each lane's operations are those of the scalar weight. */
[[gnu::always_inline]] inline bool
hannWeightPair (const float* sineRow, int32_t remaining, int32_t length, float& first, float& second) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d counts = _mm_cvtepi32_pd (_mm_setr_epi32 (remaining, remaining - 1, 0, 0));
    const __m128d t = _mm_sub_pd (one, _mm_div_pd (counts, _mm_set1_pd (static_cast<double> (length))));
    const __m128d phase = _mm_add_pd (t, _mm_set1_pd (0.25));
    const __m128d inside = _mm_and_pd (_mm_cmpge_pd (phase, _mm_setzero_pd()), _mm_cmplt_pd (phase, _mm_set1_pd (2.0)));
    if (_mm_movemask_pd (inside) != 3)
        return false;
    const __m128d wrapped = _mm_sub_pd (phase, _mm_and_pd (_mm_cmpge_pd (phase, one), one));
    const __m128 read = sineRowPair (sineRow, wrapped);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 w = _mm_sub_ps (half, _mm_mul_ps (half, read));
    first = _mm_cvtss_f32 (w);
    second = _mm_cvtss_f32 (_mm_shuffle_ps (w, w, _MM_SHUFFLE (1, 1, 1, 1)));
    return true;
}

/** Four floats from four points of a row, each point's float and the
    next: a at the points, b one on (the pairs loaded together). */
[[gnu::always_inline]] inline void loadPairs (const float* row, const int32_t* at, __m128& a, __m128& b) noexcept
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

/** The Hann weight 0.5 - 0.5 sin(2 pi (t + 1/4)), t = 1 - count / length,
    read from the 2048-step sine row, for a grain's next four frames (count
    remaining down to remaining - 3) in the lanes of one register: false,
    writing nothing, when a phase falls outside [0, 2). There the table's
    wrap takes 1 off from 1 on (exact) and the step needs no clamp, so each
    lane's operations are those of the scalar weight. */
[[gnu::always_inline]] inline bool
hannWeightQuad (const float* sineRow, int32_t remaining, int32_t length, __m128& weight) noexcept
{
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d quarter = _mm_set1_pd (0.25);
    const __m128d two = _mm_set1_pd (2.0);
    const __m128d whole = _mm_set1_pd (static_cast<double> (length));
    const __m128d phase01 = _mm_add_pd (
        _mm_sub_pd (one, _mm_div_pd (_mm_cvtepi32_pd (_mm_setr_epi32 (remaining, remaining - 1, 0, 0)), whole)),
        quarter);
    const __m128d phase23 = _mm_add_pd (
        _mm_sub_pd (one, _mm_div_pd (_mm_cvtepi32_pd (_mm_setr_epi32 (remaining - 2, remaining - 3, 0, 0)), whole)),
        quarter);
    const __m128d zero = _mm_setzero_pd();
    const __m128d inside = _mm_and_pd (_mm_and_pd (_mm_cmpge_pd (phase01, zero), _mm_cmplt_pd (phase01, two)),
                                       _mm_and_pd (_mm_cmpge_pd (phase23, zero), _mm_cmplt_pd (phase23, two)));
    if (_mm_movemask_pd (inside) != 3)
        return false;
    constexpr double sineSteps = 2048.0;
    const __m128d steps = _mm_set1_pd (sineSteps);
    const __m128d s01 = _mm_mul_pd (_mm_sub_pd (phase01, _mm_and_pd (_mm_cmpge_pd (phase01, one), one)), steps);
    const __m128d s23 = _mm_mul_pd (_mm_sub_pd (phase23, _mm_and_pd (_mm_cmpge_pd (phase23, one), one)), steps);
    const __m128i i01 = _mm_cvttpd_epi32 (s01);
    const __m128i i23 = _mm_cvttpd_epi32 (s23);
    const __m128 along = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (s01, _mm_cvtepi32_pd (i01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (s23, _mm_cvtepi32_pd (i23))));
    alignas (16) int32_t at[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_unpacklo_epi64 (i01, i23));
    __m128 a;
    __m128 b;
    loadPairs (sineRow, at, a, b);
    const __m128 half = _mm_set1_ps (0.5f);
    weight = _mm_sub_ps (half, _mm_mul_ps (half, _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), along))));
    return true;
}

/** readRowsAt (each row's readSampleFrame with no limit, on rows of one
    length) at four heads, into the lanes of left and right. A head outside
    the rows (or not a number) reads 0 from a safe index, as the scalar
    read's early return leaves 0. With oneRow (both rows hold the same
    samples) the right read is the left one: the same operations on equal
    floats. */
[[gnu::always_inline]] inline void readRowLanes (const SampleRowReader& leftRow,
                                                 const SampleRowReader& rightRow,
                                                 bool oneRow,
                                                 const double* heads,
                                                 __m128& left,
                                                 __m128& right) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d length = _mm_set1_pd (static_cast<double> (leftRow.length));
    const auto pair = [&](const double* at, __m128i& index, __m128& along, __m128d& inside) noexcept
        __attribute__ ((always_inline))
    {
        const __m128d p = _mm_loadu_pd (at);
        inside = _mm_and_pd (_mm_cmpge_pd (p, zero), _mm_cmplt_pd (p, length));
        const __m128d safe = _mm_and_pd (p, inside);
        index = _mm_cvttpd_epi32 (safe);
        along = _mm_cvtpd_ps (_mm_sub_pd (safe, _mm_cvtepi32_pd (index)));
    };
    __m128i i01, i23;
    __m128 t01, t23;
    __m128d in01, in23;
    pair (heads, i01, t01, in01);
    pair (heads + 2, i23, t23, in23);
    const __m128i i = _mm_unpacklo_epi64 (i01, i23);
    const __m128 t = _mm_movelh_ps (t01, t23);
    const __m128 inside = _mm_shuffle_ps (_mm_castpd_ps (in01), _mm_castpd_ps (in23), _MM_SHUFFLE (2, 0, 2, 0));
    const __m128i last = _mm_set1_epi32 (leftRow.length - 1);
    alignas (16) int32_t is[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (is), i);
    const float* l = leftRow.samples;
    const float* r = rightRow.samples;
    __m128 la, lb, ra, rb;
    // Every point before the last sample reads its sample and the next;
    // else j = min (i + 1, length - 1) for each point on its own.
    if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (last, i))) == 15)
    {
        loadPairs (l, is, la, lb);
        if (!oneRow)
            loadPairs (r, is, ra, rb);
    }
    else
    {
        const __m128i after = _mm_add_epi32 (i, _mm_set1_epi32 (1));
        const __m128i over = _mm_cmpgt_epi32 (after, last);
        alignas (16) int32_t js[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (js),
                         _mm_or_si128 (_mm_and_si128 (over, last), _mm_andnot_si128 (over, after)));
        la = _mm_setr_ps (l[is[0]], l[is[1]], l[is[2]], l[is[3]]);
        lb = _mm_setr_ps (l[js[0]], l[js[1]], l[js[2]], l[js[3]]);
        ra = _mm_setr_ps (r[is[0]], r[is[1]], r[is[2]], r[is[3]]);
        rb = _mm_setr_ps (r[js[0]], r[js[1]], r[js[2]], r[js[3]]);
        oneRow = false;
    }
    left = _mm_and_ps (_mm_add_ps (la, _mm_mul_ps (_mm_sub_ps (lb, la), t)), inside);
    right = oneRow ? left : _mm_and_ps (_mm_add_ps (ra, _mm_mul_ps (_mm_sub_ps (rb, ra), t)), inside);
}

/** Four frames of a plain grain on rows of one length, from its heads and
    its weights for them: readRowLanes' reads and the frame's sums, each
    lane's operations those of the scalar frame in its order. */
[[gnu::always_inline]] inline void plainGrainLanes (const SampleRowReader& leftRow,
                                                    const SampleRowReader& rightRow,
                                                    bool oneRow,
                                                    const double* heads,
                                                    __m128 weight,
                                                    __m128 leftGain,
                                                    __m128 rightGain,
                                                    float* sumsLeft,
                                                    float* sumsRight,
                                                    float* weights) noexcept
{
    __m128 left;
    __m128 right;
    readRowLanes (leftRow, rightRow, oneRow, heads, left, right);
    _mm_storeu_ps (sumsLeft, _mm_add_ps (_mm_loadu_ps (sumsLeft), _mm_mul_ps (_mm_mul_ps (leftGain, weight), left)));
    _mm_storeu_ps (sumsRight,
                   _mm_add_ps (_mm_loadu_ps (sumsRight), _mm_mul_ps (_mm_mul_ps (rightGain, weight), right)));
    _mm_storeu_ps (weights, _mm_add_ps (_mm_loadu_ps (weights), weight));
}
#endif

} // namespace velmor::grainlanes
