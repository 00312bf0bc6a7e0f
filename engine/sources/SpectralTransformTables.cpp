#include "engine/sources/SpectralTransformTables.h"

#include "engine/sources/SpectralButterflyLanes.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace velmor
{

namespace
{

constexpr int indexBits = 11;
constexpr float windowScale = 2.0f / 3.0f;

void fillBitReverse (SpectralTransformTables& t) noexcept
{
    // A counter that increments from its top bit down visits the reversed indices in order.
    int32_t reversed = 0;
    for (int i = 0; i < SpectralTransformTables::size; ++i)
    {
        t.bitReverse[static_cast<size_t> (i)] = reversed;
        int32_t bit = 1 << (indexBits - 1);
        while (bit != 0 && (reversed & bit) != 0)
        {
            reversed ^= bit;
            bit >>= 1;
        }
        reversed |= bit;
    }
}

void fillTwiddles (SpectralTransformTables& t) noexcept
{
    for (int h = 1; h < SpectralTransformTables::size; h <<= 1)
    {
        // Rotating (1, 0) step by step in float arithmetic, as the transform expects.
        const auto c = static_cast<float> (std::cos (std::numbers::pi / h));
        const auto s = static_cast<float> (std::sin (std::numbers::pi / h));
        float re = 1.0f;
        float im = 0.0f;
        for (int j = 0; j < h; ++j)
        {
            t.twiddles[static_cast<size_t> (h + j)] = { re, im };
            t.twiddleCosines[static_cast<size_t> (h + j)] = re;
            t.twiddleSines[static_cast<size_t> (h + j)] = im;
            const float nextRe = re * c - im * s;
            const float nextIm = re * s + im * c;
            re = nextRe;
            im = nextIm;
        }
    }
}

void fillSineQuads (SpectralTransformTables& t) noexcept
{
    constexpr int n = SpectralTransformTables::sineSize;
    for (int k = 0; k < n; ++k)
    {
        const int c = (k + n / 4) & (n - 1);
        auto& q = t.sineQuads[static_cast<size_t> (k)];
        q.sine = t.sine[static_cast<size_t> (k)];
        q.sineNext = t.sine[static_cast<size_t> (k + 1)];
        q.cosine = t.sine[static_cast<size_t> (c)];
        q.cosineNext = t.sine[static_cast<size_t> (c + 1)];
    }
}

std::unique_ptr<SpectralTransformTables> buildTables()
{
    auto t = std::make_unique<SpectralTransformTables>();
    fillBitReverse (*t);
    fillTwiddles (*t);

    for (int n = 0; n < SpectralTransformTables::size; ++n)
    {
        const auto hann = static_cast<float> (
            (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * n / SpectralTransformTables::size)) * windowScale);
        t->window[static_cast<size_t> (n)] = hann * (1.0f / SpectralTransformTables::size);
    }

    for (int k = 0; k <= SpectralTransformTables::sineSize; ++k)
        t->sine[static_cast<size_t> (k)] =
            static_cast<float> (std::sin (2.0 * std::numbers::pi * k / SpectralTransformTables::sineSize));
    fillSineQuads (*t);

    return t;
}

} // namespace

const SpectralTransformTables& getSpectralTransformTables() noexcept
{
    static const std::unique_ptr<SpectralTransformTables> tables = buildTables();
    return *tables;
}

namespace
{

/** One butterfly stage of half-size h over split rows. */
template <int h>
inline void
butterflyStage (float* __restrict re, float* __restrict im, const float* cosines, const float* sines) noexcept
{
    for (int base = 0; base < SpectralTransformTables::size; base += 2 * h)
    {
        float* __restrict ar = re + base;
        float* __restrict ai = im + base;
        float* __restrict br = re + base + h;
        float* __restrict bi = im + base + h;
        const float* __restrict wr = cosines + h;
        const float* __restrict wi = sines + h;
        for (int j = 0; j < h; ++j)
        {
            const float tr = br[j] * wr[j] - bi[j] * wi[j];
            const float ti = br[j] * wi[j] + bi[j] * wr[j];
            br[j] = ar[j] - tr;
            bi[j] = ai[j] - ti;
            ar[j] += tr;
            ai[j] += ti;
        }
    }
}

template <int... halves>
inline void allStages (
    float* re, float* im, const float* cosines, const float* sines, std::integer_sequence<int, halves...>) noexcept
{
    (butterflyStage<(1 << halves)> (re, im, cosines, sines), ...);
}

void reorder (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept
{
    constexpr int n = SpectralTransformTables::size;
    for (int i = 0; i < n; ++i)
    {
        const int j = tables.bitReverse[static_cast<size_t> (i)];
        if (i < j)
        {
            std::swap (real[i], real[j]);
            std::swap (imaginary[i], imaginary[j]);
        }
    }
}

} // namespace

void transformButterflies2048Scalar (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept
{
    allStages (real,
               imaginary,
               tables.twiddleCosines.data(),
               tables.twiddleSines.data(),
               std::make_integer_sequence<int, indexBits>{});
}

#if VELMOR_SPECTRAL_LANES
namespace
{

bool detectSpectralLanes() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

/** Stages of half-size 1, 2 and 4 over two blocks of eight points in
    registers: each stage pairs the points its butterflies join into the
    a and b lanes, runs them, and puts them back. */
[[gnu::target ("avx")]] void smallStages (float* re, float* im, const float* cosines, const float* sines) noexcept
{
    // Twiddles as the lanes of each stage see them: half-size 1 takes entry 1
    // everywhere, half-size 2 entries 2 and 3 in turn, half-size 4 entries 4..7.
    const __m256 w1r = _mm256_set1_ps (cosines[1]);
    const __m256 w1i = _mm256_set1_ps (sines[1]);
    const __m256 w2r =
        _mm256_setr_ps (cosines[2], cosines[3], cosines[2], cosines[3], cosines[2], cosines[3], cosines[2], cosines[3]);
    const __m256 w2i = _mm256_setr_ps (sines[2], sines[3], sines[2], sines[3], sines[2], sines[3], sines[2], sines[3]);
    const __m128 c4 = _mm_loadu_ps (cosines + 4);
    const __m128 s4 = _mm_loadu_ps (sines + 4);
    const __m256 w4r = _mm256_set_m128 (c4, c4);
    const __m256 w4i = _mm256_set_m128 (s4, s4);

    for (int base = 0; base < SpectralTransformTables::size; base += 16)
    {
        __m256 r0 = _mm256_loadu_ps (re + base);
        __m256 r1 = _mm256_loadu_ps (re + base + 8);
        __m256 i0 = _mm256_loadu_ps (im + base);
        __m256 i1 = _mm256_loadu_ps (im + base + 8);

        // Half-size 1: even points against odd ones.
        __m256 ar = _mm256_shuffle_ps (r0, r1, _MM_SHUFFLE (2, 0, 2, 0));
        __m256 br = _mm256_shuffle_ps (r0, r1, _MM_SHUFFLE (3, 1, 3, 1));
        __m256 ai = _mm256_shuffle_ps (i0, i1, _MM_SHUFFLE (2, 0, 2, 0));
        __m256 bi = _mm256_shuffle_ps (i0, i1, _MM_SHUFFLE (3, 1, 3, 1));
        butterfly8 (ar, ai, br, bi, w1r, w1i);
        r0 = _mm256_unpacklo_ps (ar, br);
        r1 = _mm256_unpackhi_ps (ar, br);
        i0 = _mm256_unpacklo_ps (ai, bi);
        i1 = _mm256_unpackhi_ps (ai, bi);

        // Half-size 2: points 0, 1 of every four against 2, 3.
        ar = _mm256_shuffle_ps (r0, r1, _MM_SHUFFLE (1, 0, 1, 0));
        br = _mm256_shuffle_ps (r0, r1, _MM_SHUFFLE (3, 2, 3, 2));
        ai = _mm256_shuffle_ps (i0, i1, _MM_SHUFFLE (1, 0, 1, 0));
        bi = _mm256_shuffle_ps (i0, i1, _MM_SHUFFLE (3, 2, 3, 2));
        butterfly8 (ar, ai, br, bi, w2r, w2i);
        r0 = _mm256_shuffle_ps (ar, br, _MM_SHUFFLE (1, 0, 1, 0));
        r1 = _mm256_shuffle_ps (ar, br, _MM_SHUFFLE (3, 2, 3, 2));
        i0 = _mm256_shuffle_ps (ai, bi, _MM_SHUFFLE (1, 0, 1, 0));
        i1 = _mm256_shuffle_ps (ai, bi, _MM_SHUFFLE (3, 2, 3, 2));

        // Half-size 4: the low four of every eight against the high four.
        ar = _mm256_permute2f128_ps (r0, r1, 0x20);
        br = _mm256_permute2f128_ps (r0, r1, 0x31);
        ai = _mm256_permute2f128_ps (i0, i1, 0x20);
        bi = _mm256_permute2f128_ps (i0, i1, 0x31);
        butterfly8 (ar, ai, br, bi, w4r, w4i);
        _mm256_storeu_ps (re + base, _mm256_permute2f128_ps (ar, br, 0x20));
        _mm256_storeu_ps (re + base + 8, _mm256_permute2f128_ps (ar, br, 0x31));
        _mm256_storeu_ps (im + base, _mm256_permute2f128_ps (ai, bi, 0x20));
        _mm256_storeu_ps (im + base + 8, _mm256_permute2f128_ps (ai, bi, 0x31));
    }
}

/** The points of a wide stage pair: four of eight lanes each, h apart, in
    both rows. */
struct FourPoints
{
    __m256 ar, ai, br, bi, cr, ci, dr, di;
};

/** The twiddles of a stage pair's eight lanes at offset j within their
    group: half-size h's (shared by its two butterflies), then half-size
    2h's for the lanes j and h + j. */
struct PairTwiddles
{
    __m256 wr, wi, lowR, lowI, highR, highI;
};

template <int h>
[[gnu::target ("avx"), gnu::always_inline]] inline PairTwiddles
pairTwiddles (const float* cosines, const float* sines, int j) noexcept
{
    return { _mm256_loadu_ps (cosines + h + j),     _mm256_loadu_ps (sines + h + j),
             _mm256_loadu_ps (cosines + 2 * h + j), _mm256_loadu_ps (sines + 2 * h + j),
             _mm256_loadu_ps (cosines + 3 * h + j), _mm256_loadu_ps (sines + 3 * h + j) };
}

/** The two stages of half-sizes h and 2h (h >= 8) on the points at r and i:
    the butterflies (a, b) and (c, d) of half-size h, then (a, c) and (b, d)
    of half-size 2h, from registers; every butterfly sees the inputs it sees
    stage by stage. */
template <int h>
[[gnu::target ("avx"), gnu::always_inline]] inline FourPoints
stagePairPoints (const float* r, const float* i, const PairTwiddles& w) noexcept
{
    static_assert (h % 8 == 0, "a wide stage takes whole registers");
    FourPoints p{ _mm256_loadu_ps (r),         _mm256_loadu_ps (i),         _mm256_loadu_ps (r + h),
                  _mm256_loadu_ps (i + h),     _mm256_loadu_ps (r + 2 * h), _mm256_loadu_ps (i + 2 * h),
                  _mm256_loadu_ps (r + 3 * h), _mm256_loadu_ps (i + 3 * h) };
    butterfly8 (p.ar, p.ai, p.br, p.bi, w.wr, w.wi);
    butterfly8 (p.cr, p.ci, p.dr, p.di, w.wr, w.wi);
    butterfly8 (p.ar, p.ai, p.cr, p.ci, w.lowR, w.lowI);
    butterfly8 (p.br, p.bi, p.dr, p.di, w.highR, w.highI);
    return p;
}

/** Stages of half-sizes h and 2h (h >= 8) in one pass, in place: each
    offset's twiddles loaded once for all the groups. */
template <int h>
[[gnu::target ("avx"), gnu::always_inline]] inline void
wideStagePair (float* re, float* im, const float* cosines, const float* sines) noexcept
{
    for (int j = 0; j < h; j += 8)
    {
        const PairTwiddles w = pairTwiddles<h> (cosines, sines, j);
        for (int base = 0; base < SpectralTransformTables::size; base += 4 * h)
        {
            float* r = re + base + j;
            float* i = im + base + j;
            const FourPoints p = stagePairPoints<h> (r, i, w);
            _mm256_storeu_ps (r, p.ar);
            _mm256_storeu_ps (i, p.ai);
            _mm256_storeu_ps (r + h, p.br);
            _mm256_storeu_ps (i + h, p.bi);
            _mm256_storeu_ps (r + 2 * h, p.cr);
            _mm256_storeu_ps (i + 2 * h, p.ci);
            _mm256_storeu_ps (r + 3 * h, p.dr);
            _mm256_storeu_ps (i + 3 * h, p.di);
        }
    }
}

/** Half-sizes 8 to 256: three passes of two stages each. */
[[gnu::target ("avx")]] void
wideStagesBelowLast (float* re, float* im, const float* cosines, const float* sines) noexcept
{
    wideStagePair<8> (re, im, cosines, sines);
    wideStagePair<32> (re, im, cosines, sines);
    wideStagePair<128> (re, im, cosines, sines);
}

/** Half-sizes 8 to 1024: four passes of two stages each. */
[[gnu::target ("avx")]] void wideStages (float* re, float* im, const float* cosines, const float* sines) noexcept
{
    wideStagesBelowLast (re, im, cosines, sines);
    wideStagePair<512> (re, im, cosines, sines);
}

/** The rings the last pass adds into: the left from the real row and the
    right from the imaginary row, both from the real row, or the left alone. */
enum class RingTargets
{
    apart,
    bothFromReal,
    leftOnly
};

/** The last pass (half-sizes 512 and 1024), its points added straight into
    the rings instead of stored. Each quarter of the points goes to one
    stretch of the rings that does not wrap (the start is on a quarter);
    where only the real row is added, the last stage's imaginary halves,
    which nothing reads, are not made. */
template <RingTargets targets>
[[gnu::target ("avx")]] void lastStagesIntoRings (
    const float* re, const float* im, const float* cosines, const float* sines, const RingAdd& add) noexcept
{
    constexpr bool rightFromReal = targets != RingTargets::apart;
    constexpr bool withRight = targets != RingTargets::leftOnly;
    constexpr int h = SpectralTransformTables::size / 4;
    const int mask = add.ringSize - 1;
    float* const left[4] = { add.left + (add.start & mask),
                             add.left + ((add.start + h) & mask),
                             add.left + ((add.start + 2 * h) & mask),
                             add.left + ((add.start + 3 * h) & mask) };
    // Left-only adds never form these addresses from the null right ring.
    float* const rightRing = withRight ? add.right : add.left;
    float* const right[4] = { rightRing + (add.start & mask),
                              rightRing + ((add.start + h) & mask),
                              rightRing + ((add.start + 2 * h) & mask),
                              rightRing + ((add.start + 3 * h) & mask) };
    const float* const window = add.window;
    for (int j = 0; j < h; j += 8)
    {
        const FourPoints p = stagePairPoints<h> (re + j, im + j, pairTwiddles<h> (cosines, sines, j));
        const __m256 leftValues[4] = { p.ar, p.br, p.cr, p.dr };
        const __m256 rightValues[4] = { rightFromReal ? p.ar : p.ai,
                                        rightFromReal ? p.br : p.bi,
                                        rightFromReal ? p.cr : p.ci,
                                        rightFromReal ? p.dr : p.di };
        for (int q = 0; q < 4; ++q)
        {
            const __m256 w = _mm256_loadu_ps (window + j + q * h);
            float* l = left[q] + j;
            _mm256_storeu_ps (l, _mm256_add_ps (_mm256_loadu_ps (l), _mm256_mul_ps (w, leftValues[q])));
            if constexpr (withRight)
            {
                float* r = right[q] + j;
                _mm256_storeu_ps (r, _mm256_add_ps (_mm256_loadu_ps (r), _mm256_mul_ps (w, rightValues[q])));
            }
        }
    }
}

} // namespace

/** Found once at start-up, so the audio thread never meets a guarded
    static. A caller before that (another start-up initialiser) reads false
    and takes the scalar forms, which give the same bits. */
const bool spectralLanes = detectSpectralLanes();

bool spectralLanesAvailable() noexcept
{
    return spectralLanes;
}

void transformButterflies2048Lanes (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept
{
    const float* cosines = tables.twiddleCosines.data();
    const float* sines = tables.twiddleSines.data();
    smallStages (real, imaginary, cosines, sines);
    wideStages (real, imaginary, cosines, sines);
}

void transformButterflies2048IntoRingsLanes (float* real,
                                             float* imaginary,
                                             const SpectralTransformTables& tables,
                                             const RingAdd& add) noexcept
{
    smallStages (real, imaginary, tables.twiddleCosines.data(), tables.twiddleSines.data());
    transformWideStagesIntoRingsLanes (real, imaginary, tables, add);
}

void transformWideStagesIntoRingsLanes (float* real,
                                        float* imaginary,
                                        const SpectralTransformTables& tables,
                                        const RingAdd& add) noexcept
{
    const float* cosines = tables.twiddleCosines.data();
    const float* sines = tables.twiddleSines.data();
    wideStagesBelowLast (real, imaginary, cosines, sines);
    if (add.right == nullptr)
        lastStagesIntoRings<RingTargets::leftOnly> (real, imaginary, cosines, sines, add);
    else if (add.rightFromReal)
        lastStagesIntoRings<RingTargets::bothFromReal> (real, imaginary, cosines, sines, add);
    else
        lastStagesIntoRings<RingTargets::apart> (real, imaginary, cosines, sines, add);
}
#endif

void transformButterflies2048 (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept
{
#if VELMOR_SPECTRAL_LANES
    if (spectralLanesAvailable())
    {
        transformButterflies2048Lanes (real, imaginary, tables);
        return;
    }
#endif
    transformButterflies2048Scalar (real, imaginary, tables);
}

void inverseTransform2048 (float* real, float* imaginary, const SpectralTransformTables& tables) noexcept
{
    reorder (real, imaginary, tables);
    transformButterflies2048 (real, imaginary, tables);
}

} // namespace velmor
