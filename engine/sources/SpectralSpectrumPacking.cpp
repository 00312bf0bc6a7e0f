#include "engine/sources/SpectralSpectrumPacking.h"

#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SpectralButterflyLanes.h"

#if VELMOR_SPECTRAL_LANES
#include <immintrin.h>
#endif

namespace velmor
{

namespace
{

constexpr int bins = SpectralSynthesisBuffer::binCount;
constexpr int points = SpectralSynthesisBuffer::size;
static_assert (points == SpectralTransformTables::size && bins == points / 2 + 1, "one bin row per half transform");

/** The rows the packing reads (the two channels' bins) and writes (the
    transform's rows, in bit-reversed order). */
struct PackedRows
{
    const float* aL;
    const float* bL;
    const float* aR;
    const float* bR;
    float* re;
    float* im;
    const int32_t* reversed;
    const SpectralTransformTables* tables;
};

PackedRows packedRows (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept
{
    return { x.leftReal.data(), x.leftImaginary.data(), x.rightReal.data(),  x.rightImaginary.data(),
             x.real.data(),     x.imaginary.data(),     t.bitReverse.data(), &t };
}

/** Bins 0 and 1024 (real in both channels) to their places. */
void packEdgeBins (const PackedRows& p) noexcept
{
    p.re[p.reversed[0]] = p.aL[0];
    p.im[p.reversed[0]] = p.aR[0];
    p.re[p.reversed[bins - 1]] = p.aL[bins - 1];
    p.im[p.reversed[bins - 1]] = p.aR[bins - 1];
}

/** The right rows of a silent right channel: +0 in every bin. */
constexpr float silentRow[bins] = {};

/** The rows with the right channel's read from the silent row. */
PackedRows rightSilentRows (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept
{
    PackedRows p = packedRows (x, t);
    p.aR = p.bR = silentRow;
    return p;
}

#if VELMOR_SPECTRAL_LANES

/** The 8 x 8 block of rows turned about its diagonal: row n's lane m
    becomes row m's lane n. */
[[gnu::target ("avx"), gnu::always_inline]] inline void turnBlock (__m256 (&r)[8]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]);
    const __m256 t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]);
    const __m256 t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]);
    const __m256 t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]);
    const __m256 t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}

/** The eight lanes in reverse order. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 reversed8 (__m256 v) noexcept
{
    return _mm256_permute_ps (_mm256_permute2f128_ps (v, v, 1), _MM_SHUFFLE (0, 1, 2, 3));
}

/** Points k .. k + 7 of the lower half (k + 7 < 1024): bin k's
    left real minus right imaginary, left imaginary plus right real. */
template <bool rightSilent>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 rightBins (const float* row, int k) noexcept
{
    return rightSilent ? _mm256_setzero_ps() : _mm256_loadu_ps (row + k);
}

template <bool rightSilent>
[[gnu::target ("avx"), gnu::always_inline]] inline void
lowerPoints (const PackedRows& p, int k, __m256& re, __m256& im) noexcept
{
    re = _mm256_sub_ps (_mm256_loadu_ps (p.aL + k), rightBins<rightSilent> (p.bR, k));
    im = _mm256_add_ps (_mm256_loadu_ps (p.bL + k), rightBins<rightSilent> (p.aR, k));
}

/** Points k .. k + 7 of the upper half: point k takes bin 2048 - k, left
    real plus right imaginary and right real minus left imaginary, so the
    bins are read downwards. */
template <bool rightSilent>
[[gnu::target ("avx"), gnu::always_inline]] inline void
upperPoints (const PackedRows& p, int k, __m256& re, __m256& im) noexcept
{
    const int j = points - k - 7;
    re = reversed8 (_mm256_add_ps (_mm256_loadu_ps (p.aL + j), rightBins<rightSilent> (p.bR, j)));
    im = reversed8 (_mm256_sub_ps (rightBins<rightSilent> (p.aR, j), _mm256_loadu_ps (p.bL + j)));
}

#endif

} // namespace

namespace
{

void packRowsScalar (const PackedRows& p) noexcept
{
    packEdgeBins (p);
    for (int j = 1; j < bins - 1; ++j)
    {
        const int32_t low = p.reversed[j];
        const int32_t high = p.reversed[points - j];
        p.re[low] = p.aL[j] - p.bR[j];
        p.im[low] = p.bL[j] + p.aR[j];
        p.re[high] = p.aL[j] + p.bR[j];
        p.im[high] = p.aR[j] - p.bL[j];
    }
}

} // namespace

void packSpectraScalar (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept
{
    packRowsScalar (packedRows (x, t));
}

#if VELMOR_SPECTRAL_LANES
namespace
{

/** The twiddles of the transform's stages of half-size 1, 2 and 4, entry e
    (1..7) in every lane of cosines[e] and sines[e]. */
struct SmallStageTwiddles
{
    __m256 cosines[8];
    __m256 sines[8];
};

[[gnu::target ("avx"), gnu::always_inline]] inline SmallStageTwiddles
smallStageTwiddles (const SpectralTransformTables& t) noexcept
{
    SmallStageTwiddles w;
    for (int e = 0; e < 8; ++e)
    {
        w.cosines[e] = _mm256_set1_ps (t.twiddleCosines[static_cast<size_t> (e)]);
        w.sines[e] = _mm256_set1_ps (t.twiddleSines[static_cast<size_t> (e)]);
    }
    return w;
}

/** The butterfly of rows m and m + h of a block in its stage of half-size
    h: twiddle entry h + (m mod h) in every lane. Each stage's first entry
    is (1, 0) as the tables build it (rotation from (1, 0)), so those lanes
    take the constants, which need no register of their own. */
template <int m, int h>
[[gnu::target ("avx"), gnu::always_inline]] inline void
joinRows (__m256 (&re)[8], __m256 (&im)[8], const SmallStageTwiddles& w) noexcept
{
    constexpr int entry = h + (m & (h - 1));
    if constexpr (entry == h)
        butterfly8 (re[m], im[m], re[m + h], im[m + h], _mm256_set1_ps (1.0f), _mm256_setzero_ps());
    else
        butterfly8 (re[m], im[m], re[m + h], im[m + h], w.cosines[entry], w.sines[entry]);
}

/** The stages of half-size 1, 2 and 4 on a block before it is turned: row
    m holds place m of eight groups of eight places, a group a lane, so each
    butterfly joins two whole rows and its twiddle is the same in every
    lane. The stages run in their order, each butterfly on the values the
    stage before left; written out, so the rows stay in registers. */
[[gnu::target ("avx"), gnu::always_inline]] inline void
smallStagesAcrossRows (__m256 (&re)[8], __m256 (&im)[8], const SmallStageTwiddles& w) noexcept
{
    joinRows<0, 1> (re, im, w);
    joinRows<2, 1> (re, im, w);
    joinRows<4, 1> (re, im, w);
    joinRows<6, 1> (re, im, w);
    joinRows<0, 2> (re, im, w);
    joinRows<1, 2> (re, im, w);
    joinRows<4, 2> (re, im, w);
    joinRows<5, 2> (re, im, w);
    joinRows<0, 4> (re, im, w);
    joinRows<1, 4> (re, im, w);
    joinRows<2, 4> (re, im, w);
    joinRows<3, 4> (re, im, w);
}

/** Points 0 and 1024 (lane 0 of the first block's rows 0 and 1) as the edge
    bins alone, as packEdgeBins leaves them. */
[[gnu::target ("avx"), gnu::always_inline]] inline void
withEdgeBins (const PackedRows& p, __m256 (&re)[8], __m256 (&im)[8]) noexcept
{
    constexpr int firstLane = 1;
    re[0] = _mm256_blend_ps (re[0], _mm256_set1_ps (p.aL[0]), firstLane);
    im[0] = _mm256_blend_ps (im[0], _mm256_set1_ps (p.aR[0]), firstLane);
    re[1] = _mm256_blend_ps (re[1], _mm256_set1_ps (p.aL[bins - 1]), firstLane);
    im[1] = _mm256_blend_ps (im[1], _mm256_set1_ps (p.aR[bins - 1]), firstLane);
}

/** The lane packing of the rows p names; with rightSilent the right bins are
    +0 in registers instead of read; with smallStages each block also takes
    the transform's stages of half-size 1, 2 and 4 before it is turned and
    stored. */
template <bool rightSilent, bool smallStages = false>
[[gnu::target ("avx"), gnu::always_inline]] inline void packRowsLanes (const PackedRows& p) noexcept
{
    // A point's 11-bit index k is hi (3 bits), mid (5 bits), lo (3 bits); its
    // place reverses the bits: rev(lo), rev(mid), rev(hi). For one mid the
    // eight rows of eight points hi * 256 + mid * 8 + 0..7, taken in the
    // order of rev(hi) and turned about the diagonal, give eight runs of
    // eight places each, the run of lo starting at rev(lo + 8 mid).
    constexpr int blockRows = 8;
    constexpr int rowStride = points / blockRows;
    constexpr int half = blockRows / 2;
    constexpr int rowByPlace[blockRows] = { 0, 4, 2, 6, 1, 5, 3, 7 };
    [[maybe_unused]] SmallStageTwiddles twiddles;
    if constexpr (smallStages)
        twiddles = smallStageTwiddles (*p.tables);
    for (int mid = 0; mid < rowStride / blockRows; ++mid)
    {
        __m256 re[blockRows], im[blockRows];
        for (int m = 0; m < blockRows; ++m)
        {
            const int hi = rowByPlace[m];
            const int k = hi * rowStride + mid * blockRows;
            if (hi < half)
                lowerPoints<rightSilent> (p, k, re[m], im[m]);
            else
                upperPoints<rightSilent> (p, k, re[m], im[m]);
        }
        if constexpr (smallStages)
        {
            if (mid == 0)
                withEdgeBins (p, re, im);
            smallStagesAcrossRows (re, im, twiddles);
        }
        turnBlock (re);
        turnBlock (im);
        for (int lo = 0; lo < blockRows; ++lo)
        {
            const int32_t at = p.reversed[mid * blockRows + lo];
            _mm256_storeu_ps (p.re + at, re[lo]);
            _mm256_storeu_ps (p.im + at, im[lo]);
        }
    }
    // Points 0 and 1024 came out of the blocks as sums; they hold the edge bins alone.
    if constexpr (!smallStages)
        packEdgeBins (p);
}

} // namespace

[[gnu::target ("avx")]] void packSpectraLanes (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept
{
    packRowsLanes<false> (packedRows (x, t));
}

[[gnu::target ("avx")]] void packSpectraRightSilentLanes (SpectralSynthesisBuffer& x,
                                                          const SpectralTransformTables& t) noexcept
{
    packRowsLanes<true> (rightSilentRows (x, t));
}

[[gnu::target ("avx")]] void packSpectraWithSmallStagesLanes (SpectralSynthesisBuffer& x,
                                                              const SpectralTransformTables& t,
                                                              bool rightSilent) noexcept
{
    if (rightSilent)
        packRowsLanes<true, true> (rightSilentRows (x, t));
    else
        packRowsLanes<false, true> (packedRows (x, t));
}
#endif

void packSpectra (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept
{
#if VELMOR_SPECTRAL_LANES
    if (spectralLanesAvailable())
    {
        packSpectraLanes (x, t);
        return;
    }
#endif
    packSpectraScalar (x, t);
}

void packSpectraRightSilent (SpectralSynthesisBuffer& x, const SpectralTransformTables& t) noexcept
{
#if VELMOR_SPECTRAL_LANES
    if (spectralLanesAvailable())
    {
        packSpectraRightSilentLanes (x, t);
        return;
    }
#endif
    packRowsScalar (rightSilentRows (x, t));
}

} // namespace velmor
