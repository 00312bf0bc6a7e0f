/*
 * Reads a play head's points from one or two sample rows by linear interpolation, scales them by a
 * level and hands them to a sink that adds to double sums or writes floats. The public templates
 * build the sink; reads then picks the AVX loop or the portable one, a choice the Portable
 * variants skip. Each vector loop takes four frames at once if all four points lie under the pair
 * limit, and leaves other groups and the remainder to framesFrom, with the full bounds rules of
 * SampleRows::read. All routes must agree bit for bit, so their arithmetic has to change together.
 */
#include "engine/sources/SampleReadLanes.h"

#include "engine/sources/GrainFrameLanes.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace velmor::readlanes
{

namespace
{

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// AVX is enabled function by function through gnu::target, so the rest of the file still builds
// for plain SSE2. That attribute and the processor query below are GCC and Clang features, hence
// the compiler test.
#define VELMOR_HAS_AVX_SAMPLE_READS 1
#else
#define VELMOR_HAS_AVX_SAMPLE_READS 0
#endif

/** Each frame's scaled read added in double to its sums. */
template <bool mono>
struct AddToSums
{
    // Added to and not cleared here, so several heads can be summed into the same frames; the
    // caller sets the starting values.
    double* left;
    double* right;

    [[gnu::always_inline]] void frame (int k, float l, float r) const noexcept
    {
        left[k] += static_cast<double> (l);
        if constexpr (!mono)
            right[k] += static_cast<double> (r);
    }

#if defined(__SSE2__)
    /** Two doubles added with the lower (high false) or upper two floats of x. */
    [[gnu::always_inline]] static void addWidened (double* sums, __m128 x, bool high) noexcept
    {
        // The conversion to double takes the low two floats only, so the upper two are moved down
        // first.
        const __m128 half = high ? _mm_movehl_ps (x, x) : x;
        _mm_storeu_pd (sums, _mm_add_pd (_mm_loadu_pd (sums), _mm_cvtps_pd (half)));
    }

    [[gnu::always_inline]] void quad (int k, __m128 l, __m128 r) const noexcept
    {
        addWidened (left + k, l, false);
        addWidened (left + k + 2, l, true);
        if constexpr (!mono)
        {
            addWidened (right + k, r, false);
            addWidened (right + k + 2, r, true);
        }
    }
#endif

#if VELMOR_HAS_AVX_SAMPLE_READS
    [[gnu::target ("avx"), gnu::always_inline]] void quadAvx (int k, __m128 l, __m128 r) const noexcept
    {
        // All four floats widen into one 256-bit register, which replaces the two addWidened calls
        // of quad with the same four additions.
        _mm256_storeu_pd (left + k, _mm256_add_pd (_mm256_loadu_pd (left + k), _mm256_cvtps_pd (l)));
        if constexpr (!mono)
            _mm256_storeu_pd (right + k, _mm256_add_pd (_mm256_loadu_pd (right + k), _mm256_cvtps_pd (r)));
    }
#endif
};

/** Each frame's scaled read written as a float. */
template <bool mono>
struct WriteOut
{
    // Overwritten, not added to: whatever the frame held before is lost.
    float* left;
    float* right;

    [[gnu::always_inline]] void frame (int k, float l, float r) const noexcept
    {
        left[k] = l;
        if constexpr (!mono)
            right[k] = r;
    }

#if defined(__SSE2__)
    [[gnu::always_inline]] void quad (int k, __m128 l, __m128 r) const noexcept
    {
        _mm_storeu_ps (left + k, l);
        if constexpr (!mono)
            _mm_storeu_ps (right + k, r);
    }
#endif

#if VELMOR_HAS_AVX_SAMPLE_READS
    [[gnu::target ("avx"), gnu::always_inline]] void quadAvx (int k, __m128 l, __m128 r) const noexcept
    {
        // Four floats fill just one 128-bit register, so with nothing to widen the SSE store
        // serves here too.
        quad (k, l, r);
    }
#endif
};

/** The frames from k to end read one at a time. */
template <bool mono, typename Sink>
[[gnu::always_inline]] inline void
framesFrom (const SampleRows& rows, const double* heads, int k, int end, float level, const Sink& sink) noexcept
{
    for (; k < end; ++k)
    {
        const float l = rows.read (rows.left, heads[k]) * level;
        // With mono the right row is not read and may be null; the sink ignores this 0.
        float r = 0.0f;
        if constexpr (!mono)
            r = rows.read (rows.right, heads[k]) * level;
        sink.frame (k, l, r);
    }
}

/** A point below this has i + 1 at most the last index and the rows' last:
    both samples of its pair exist and its successor is i + 1. */
double pairLimitOf (const SampleRows& rows) noexcept
{
    // With 100 samples and lastIndex 99 the limit is 99: point 98.9 pairs samples 98 and 99, while
    // 99.0 goes to the scalar read, which holds or zeroes the successor. Empty rows give at most
    // -1, which no point from 0 up can be below.
    return static_cast<double> (std::min (rows.lastIndex, rows.length - 1));
}

#if defined(__SSE2__)
/** The four frames' interpolation from their pairs, scaled by the level. */
[[gnu::always_inline]] inline __m128 scaledReads (const float* row, const int32_t* at, __m128 t, __m128 levels) noexcept
{
    __m128 a;
    __m128 b;
    grainlanes::loadPairs (row, at, a, b);
    // The order is that of SampleRows::read followed by the level: difference, times fraction,
    // plus a, times level. Regrouping it would change the rounding and part the lanes from the
    // scalar frames.
    return _mm_mul_ps (_mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), t)), levels);
}

/** Both rows' (the left's with mono) four scaled reads at the indices at. */
template <bool mono>
[[gnu::always_inline]] inline void
quadReads (const SampleRows& rows, const int32_t* at, __m128 t, __m128 levels, __m128& left, __m128& right) noexcept
{
    left = scaledReads (rows.left, at, t, levels);
    // Gives the right register a defined value with mono, where the sink does not use it.
    right = left;
    if constexpr (!mono)
        right = scaledReads (rows.right, at, t, levels);
}

// Steps through the heads in fours, with two registers of two doubles for the points and one
// register of four floats for the values.
template <bool mono, typename Sink>
void readsSse2 (const SampleRows& rows, const double* heads, int count, float level, const Sink& sink) noexcept
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d limit = _mm_set1_pd (pairLimitOf (rows));
    const __m128 levels = _mm_set1_ps (level);
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m128d p01 = _mm_loadu_pd (heads + k);
        const __m128d p23 = _mm_loadu_pd (heads + k + 2);
        // Each lane of the mask joins two frames (0 with 2, 1 with 3), so two set bits mean that
        // all four points are inside. A NaN fails the comparisons and takes the scalar way, where
        // read returns 0.
        const __m128d inside = _mm_and_pd (_mm_and_pd (_mm_cmpge_pd (p01, zero), _mm_cmplt_pd (p01, limit)),
                                           _mm_and_pd (_mm_cmpge_pd (p23, zero), _mm_cmplt_pd (p23, limit)));
        if (_mm_movemask_pd (inside) != 3)
        {
            // One outlying point sends just its own group of four to the scalar read; the next
            // group is tested afresh, so a head that crosses a boundary soon returns to the lanes.
            framesFrom<mono> (rows, heads, k, k + 4, level, sink);
            continue;
        }
        const __m128i i01 = _mm_cvttpd_epi32 (p01);
        const __m128i i23 = _mm_cvttpd_epi32 (p23);
        // The fraction is taken in double and narrowed afterwards, as read does it. Narrowing the
        // point first would lose fraction bits far into a long sample.
        const __m128 t = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (p01, _mm_cvtepi32_pd (i01))),
                                        _mm_cvtpd_ps (_mm_sub_pd (p23, _mm_cvtepi32_pd (i23))));
        alignas (16) int32_t at[4];
        // Each conversion leaves its two indices in the low half of its register; joining the
        // halves gives the four in frame order.
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), _mm_unpacklo_epi64 (i01, i23));
        __m128 left;
        __m128 right;
        quadReads<mono> (rows, at, t, levels, left, right);
        sink.quad (k, left, right);
    }
    // Takes the last zero to three frames: with a count of 10 the loop ends at k = 8 and frames 8
    // and 9 are read here.
    framesFrom<mono> (rows, heads, k, count, level, sink);
}
#endif

#if VELMOR_HAS_AVX_SAMPLE_READS
/** The SSE2 form with the four points in one register: one conversion each
    way, one test of the bounds and (into sums) each row's four values
    widened and summed at once. The same operations lane by lane (no fused
    multiply-add), so the same bits. */
template <bool mono, typename Sink>
[[gnu::target ("avx")]] void
readsAvx (const SampleRows& rows, const double* heads, int count, float level, const Sink& sink) noexcept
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
        // One bit per frame this time, so 15 stands for all four inside.
        if (_mm256_movemask_pd (inside) != 15)
        {
            framesFrom<mono> (rows, heads, k, k + 4, level, sink);
            continue;
        }
        const __m128i i = _mm256_cvttpd_epi32 (p);
        const __m128 t = _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (i)));
        alignas (16) int32_t at[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), i);
        __m128 left;
        __m128 right;
        quadReads<mono> (rows, at, t, levels, left, right);
        sink.quadAvx (k, left, right);
    }
    framesFrom<mono> (rows, heads, k, count, level, sink);
}

/** True where the processor and the system support AVX. */
bool detectAvx() noexcept
{
    // Fills in the processor data that the next call consults. This runs during static
    // initialization, when that data may not have been set up yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

// Found once, so that the audio thread only reads a bool. A call made before this initializer ran
// would see false and take the portable form, with the same results.
const bool avxAvailable = detectAvx();
#endif

// The best form that needs no run-time test: SSE2 where the build has it, otherwise one frame at a
// time.
template <bool mono, typename Sink>
void readsPortable (const SampleRows& rows, const double* heads, int count, float level, const Sink& sink) noexcept
{
#if defined(__SSE2__)
    readsSse2<mono> (rows, heads, count, level, sink);
#else
    framesFrom<mono> (rows, heads, 0, count, level, sink);
#endif
}

template <bool mono, typename Sink>
void reads (const SampleRows& rows, const double* heads, int count, float level, const Sink& sink) noexcept
{
#if VELMOR_HAS_AVX_SAMPLE_READS
    // Tested once a call, outside the frame loop. readsAvx must not be reached without this test,
    // since its instructions fault on a processor that lacks them.
    if (avxAvailable)
    {
        readsAvx<mono> (rows, heads, count, level, sink);
        return;
    }
#endif
    readsPortable<mono> (rows, heads, count, level, sink);
}

} // namespace

template <bool mono>
void addScaledReads (
    const SampleRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept
{
    reads<mono> (rows, heads, count, level, AddToSums<mono>{ sumsLeft, sumsRight });
}

template <bool mono>
void writeScaledReads (
    const SampleRows& rows, const double* heads, int count, float level, float* left, float* right) noexcept
{
    reads<mono> (rows, heads, count, level, WriteOut<mono>{ left, right });
}

template <bool mono>
void addScaledReadsPortable (
    const SampleRows& rows, const double* heads, int count, float level, double* sumsLeft, double* sumsRight) noexcept
{
    readsPortable<mono> (rows, heads, count, level, AddToSums<mono>{ sumsLeft, sumsRight });
}

template <bool mono>
void writeScaledReadsPortable (
    const SampleRows& rows, const double* heads, int count, float level, float* left, float* right) noexcept
{
    readsPortable<mono> (rows, heads, count, level, WriteOut<mono>{ left, right });
}

// The header only declares these templates, so callers link against the instantiations listed
// here; a new variant needs its own lines.
template void addScaledReads<true> (const SampleRows&, const double*, int, float, double*, double*) noexcept;
template void addScaledReads<false> (const SampleRows&, const double*, int, float, double*, double*) noexcept;
template void writeScaledReads<true> (const SampleRows&, const double*, int, float, float*, float*) noexcept;
template void writeScaledReads<false> (const SampleRows&, const double*, int, float, float*, float*) noexcept;
template void addScaledReadsPortable<true> (const SampleRows&, const double*, int, float, double*, double*) noexcept;
template void addScaledReadsPortable<false> (const SampleRows&, const double*, int, float, double*, double*) noexcept;
template void writeScaledReadsPortable<true> (const SampleRows&, const double*, int, float, float*, float*) noexcept;
template void writeScaledReadsPortable<false> (const SampleRows&, const double*, int, float, float*, float*) noexcept;

} // namespace velmor::readlanes
