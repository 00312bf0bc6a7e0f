#pragma once

#include "engine/sources/FrameSelection.h"
#include "engine/sources/TableRead.h"
#include "engine/sources/WavetableBank.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace velmor
{

/** readSelectedFramesAtWrapped for a selection of a known read kind and a
    phase that wrapPhaseUnitQuick gave (in [0, 1) or NaN): the same float
    operations in the same order, without the tests of the general reader.
    A same-row selection blends the lower row with itself, as the general
    reader does when both rows are one. inRange tells that the caller has
    proven the phase to lie in [0, 1), so that the step needs no mask.
    readKeptFramesAtStep is the read at a table step already taken. */
template <FrameReadKind kind, typename Step>
[[gnu::always_inline]] inline float readKeptFramesAtStep (const FrameSelection& s, Step step) noexcept
{
    const float lower = interpolateRow (s.lowerRow, step);
    if constexpr (kind == FrameReadKind::single)
        return lower;
    else if constexpr (kind == FrameReadKind::sameRow)
        return lower + (lower - lower) * s.fraction;
    else
        return lower + (interpolateRow (s.upperRow, step) - lower) * s.fraction;
}

template <FrameReadKind kind, bool inRange = false>
[[gnu::always_inline]] inline float readKeptFrames (const FrameSelection& s, double wrappedPhase) noexcept
{
    if constexpr (kind == FrameReadKind::none)
    {
        return 0.0f;
    }
    else
    {
        constexpr int steps = WavetableFrame::length;
        if constexpr (inRange)
            return readKeptFramesAtStep<kind> (s, tableStepOfInRangePhase<steps> (wrappedPhase));
        else
            return readKeptFramesAtStep<kind> (s, tableStepOfUnitPhase<steps> (wrappedPhase));
    }
}

/** readKeptFrames with the kind chosen at run time, the blended pair first. */
template <bool inRange = false>
[[gnu::always_inline]] inline float
readKeptFrames (FrameReadKind kind, const FrameSelection& s, double wrappedPhase) noexcept
{
    if (kind == FrameReadKind::pair)
        return readKeptFrames<FrameReadKind::pair, inRange> (s, wrappedPhase);
    if (kind == FrameReadKind::sameRow)
        return readKeptFrames<FrameReadKind::sameRow, inRange> (s, wrappedPhase);
    if (kind == FrameReadKind::single)
        return readKeptFrames<FrameReadKind::single, inRange> (s, wrappedPhase);
    return 0.0f;
}

#if defined(__SSE2__)
namespace keptread
{

/** The four table steps of two registers of truncated steps, each masked
    into the row unless inRange tells that the phases were proven to lie in
    [0, 1) (the steps then lie in [0, steps) already). The masked steps lie in
    [0, steps): unsigned, they index at full width as they are. */
template <bool inRange, int steps>
[[gnu::always_inline]] inline void tableSteps (__m128i i01, __m128i i23, uint32_t (&index)[4]) noexcept
{
#if defined(__x86_64__)
    // Two steps to a 64-bit move: the low lanes of each register hold them.
    constexpr uint64_t mask = (uint64_t{ steps - 1 } << 32) | uint64_t{ steps - 1 };
    uint64_t low = static_cast<uint64_t> (_mm_cvtsi128_si64 (i01));
    uint64_t high = static_cast<uint64_t> (_mm_cvtsi128_si64 (i23));
    if constexpr (!inRange)
    {
        low &= mask;
        high &= mask;
    }
    index[0] = static_cast<uint32_t> (low);
    index[1] = static_cast<uint32_t> (low >> 32);
    index[2] = static_cast<uint32_t> (high);
    index[3] = static_cast<uint32_t> (high >> 32);
#else
    alignas (16) uint32_t lanes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes),
                     _mm_and_si128 (_mm_unpacklo_epi64 (i01, i23), _mm_set1_epi32 (steps - 1)));
    for (int j = 0; j < 4; ++j)
        index[j] = lanes[j];
#endif
}

/** Both neighbours of each of four steps of a row, interpolated by the
    weights in lanes of their own: a + (b - a) w, in float, as the scalar read. */
[[gnu::always_inline]] inline __m128
interpolateRow4 (const float* row, const uint32_t (&index)[4], __m128 weight) noexcept
{
    // Each pair of neighbours is one 64-bit load, two pairs to a register.
    const auto pairsAt = [row] (uint32_t i, uint32_t j)
    {
        const __m128 low = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (row + i)));
        return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (row + j));
    };
    const __m128 first = pairsAt (index[0], index[1]);
    const __m128 second = pairsAt (index[2], index[3]);
    const __m128 a = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), weight));
}

/** The selection's rows read at four table steps and blended by its
    fraction, as the scalar read blends them for its kind (not none). */
template <FrameReadKind kind>
[[gnu::always_inline]] inline __m128
blendRows4 (const FrameSelection& s, const uint32_t (&index)[4], __m128 weight) noexcept
{
    const __m128 lower = interpolateRow4 (s.lowerRow, index, weight);
    const __m128 fraction = _mm_set1_ps (s.fraction);
    if constexpr (kind == FrameReadKind::single)
        return lower;
    else if constexpr (kind == FrameReadKind::sameRow)
        return _mm_add_ps (lower, _mm_mul_ps (_mm_sub_ps (lower, lower), fraction));
    else
        return _mm_add_ps (lower,
                           _mm_mul_ps (_mm_sub_ps (interpolateRow4 (s.upperRow, index, weight), lower), fraction));
}

} // namespace keptread

/** readKeptFrames<kind> (the general reader's masked step) at four phases
    that wrapPhaseUnitQuick gave, two to a register, in SSE lanes: each lane
    takes the same IEEE steps as the scalar read (the step in double, the
    interpolation in float, no fused multiply-add), so every sample is the
    same. A NaN phase masks its step into the row, as the scalar read does;
    inRange tells that the caller has proven every phase to lie in [0, 1),
    so that the steps need no mask. */
template <FrameReadKind kind, bool inRange = false>
[[gnu::always_inline]] inline __m128 readKeptFrames4 (const FrameSelection& s, __m128d p01, __m128d p23) noexcept
{
    if constexpr (kind == FrameReadKind::none)
    {
        return _mm_setzero_ps();
    }
    else
    {
        constexpr int steps = WavetableFrame::length;
        const __m128d stepCount = _mm_set1_pd (static_cast<double> (steps));
        const __m128d s01 = _mm_mul_pd (p01, stepCount);
        const __m128d s23 = _mm_mul_pd (p23, stepCount);
        const __m128i i01 = _mm_cvttpd_epi32 (s01);
        const __m128i i23 = _mm_cvttpd_epi32 (s23);
        const __m128 w01 = _mm_cvtpd_ps (_mm_sub_pd (s01, _mm_cvtepi32_pd (i01)));
        const __m128 w23 = _mm_cvtpd_ps (_mm_sub_pd (s23, _mm_cvtepi32_pd (i23)));
        const __m128 weight = _mm_movelh_ps (w01, w23);

        uint32_t index[4];
        keptread::tableSteps<inRange, steps> (i01, i23, index);

        return keptread::blendRows4<kind> (s, index, weight);
    }
}
#endif

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_KEPT_READ_WIDE 1
namespace keptread
{

/** The row steps and the interpolation weights of four frames. */
struct FourTableSteps
{
    uint32_t index[4];
    __m128 weight;
};

/** The steps and weights of four phases in [0, 1) in one four-wide
    register, as the scalar read takes them: the steps lie in [0, steps) as
    they are. */
[[gnu::target ("avx")]] [[gnu::always_inline]] inline FourTableSteps fourTableSteps (__m256d p) noexcept
{
    constexpr int steps = WavetableFrame::length;
    const __m256d scaled = _mm256_mul_pd (p, _mm256_set1_pd (static_cast<double> (steps)));
    const __m128i truncated = _mm256_cvttpd_epi32 (scaled);
    FourTableSteps t;
    t.weight = _mm256_cvtpd_ps (_mm256_sub_pd (scaled, _mm256_cvtepi32_pd (truncated)));
    const auto low = static_cast<uint64_t> (_mm_cvtsi128_si64 (truncated));
    const auto high = static_cast<uint64_t> (_mm_extract_epi64 (truncated, 1));
    t.index[0] = static_cast<uint32_t> (low);
    t.index[1] = static_cast<uint32_t> (low >> 32);
    t.index[2] = static_cast<uint32_t> (high);
    t.index[3] = static_cast<uint32_t> (high >> 32);
    return t;
}

} // namespace keptread

/** readKeptFrames4<kind, true> with the four phases in one four-wide
    register, for code built for AVX: the step's product, its truncation,
    the weight's difference and its rounding to float take one instruction
    for all four lanes, each lane the same IEEE operation as in the two
    registers of the SSE2 form, so every sample is the same. */
template <FrameReadKind kind>
[[gnu::target ("avx")]] [[gnu::always_inline]] inline __m128 readKeptFrames4Wide (const FrameSelection& s,
                                                                                  __m256d p) noexcept
{
    if constexpr (kind == FrameReadKind::none)
    {
        return _mm_setzero_ps();
    }
    else
    {
        const keptread::FourTableSteps t = keptread::fourTableSteps (p);
        return keptread::blendRows4<kind> (s, t.index, t.weight);
    }
}
namespace keptread
{

/** The eight table steps of two registers of four truncated steps each, as
    they are (the phases lie in [0, 1)): two steps to a 64-bit move. */
[[gnu::target ("avx")]] [[gnu::always_inline]] inline void
tableSteps8 (__m128i i0123, __m128i i4567, uint32_t (&index)[8]) noexcept
{
    const auto q0 = static_cast<uint64_t> (_mm_cvtsi128_si64 (i0123));
    const auto q1 = static_cast<uint64_t> (_mm_extract_epi64 (i0123, 1));
    const auto q2 = static_cast<uint64_t> (_mm_cvtsi128_si64 (i4567));
    const auto q3 = static_cast<uint64_t> (_mm_extract_epi64 (i4567, 1));
    index[0] = static_cast<uint32_t> (q0);
    index[1] = static_cast<uint32_t> (q0 >> 32);
    index[2] = static_cast<uint32_t> (q1);
    index[3] = static_cast<uint32_t> (q1 >> 32);
    index[4] = static_cast<uint32_t> (q2);
    index[5] = static_cast<uint32_t> (q2 >> 32);
    index[6] = static_cast<uint32_t> (q3);
    index[7] = static_cast<uint32_t> (q3 >> 32);
}

/** interpolateRow4 at eight steps in one eight-wide register: the pairs of
    neighbours of steps 0, 1, 4, 5 in one register and of 2, 3, 6, 7 in
    another, so that one shuffle within each 128-bit half parts the lower
    neighbours (a) from the upper ones (b) in frame order. */
[[gnu::target ("avx")]] [[gnu::always_inline]] inline __m256
interpolateRow8 (const float* row, const uint32_t (&index)[8], __m256 weight) noexcept
{
    const auto pairsAt = [row] (uint32_t i, uint32_t j)
    {
        const __m128 low = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (row + i)));
        return _mm_loadh_pi (low, reinterpret_cast<const __m64*> (row + j));
    };
    const __m256 first =
        _mm256_insertf128_ps (_mm256_castps128_ps256 (pairsAt (index[0], index[1])), pairsAt (index[4], index[5]), 1);
    const __m256 second =
        _mm256_insertf128_ps (_mm256_castps128_ps256 (pairsAt (index[2], index[3])), pairsAt (index[6], index[7]), 1);
    const __m256 a = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
    const __m256 b = _mm256_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), weight));
}

} // namespace keptread

namespace keptread
{

/** The row steps and the interpolation weights of eight frames. */
struct EightTableSteps
{
    uint32_t index[8];
    __m256 weight;
};

/** The steps and weights of eight table steps in two four-wide registers,
    as the scalar read takes them (truncation, the difference in double,
    rounded to float). */
[[gnu::target ("avx")]] [[gnu::always_inline]] inline EightTableSteps eightTableSteps (__m256d steps0123,
                                                                                       __m256d steps4567) noexcept
{
    EightTableSteps t;
    const __m128i truncated0123 = _mm256_cvttpd_epi32 (steps0123);
    const __m128i truncated4567 = _mm256_cvttpd_epi32 (steps4567);
    const __m128 weight0123 = _mm256_cvtpd_ps (_mm256_sub_pd (steps0123, _mm256_cvtepi32_pd (truncated0123)));
    const __m128 weight4567 = _mm256_cvtpd_ps (_mm256_sub_pd (steps4567, _mm256_cvtepi32_pd (truncated4567)));
    t.weight = _mm256_insertf128_ps (_mm256_castps128_ps256 (weight0123), weight4567, 1);
    tableSteps8 (truncated0123, truncated4567, t.index);
    return t;
}

/** The selection's rows read at eight table steps and blended by its
    fraction, as the scalar read blends them for its kind (not none). */
template <FrameReadKind kind>
[[gnu::target ("avx")]] [[gnu::always_inline]] inline __m256 blendRows8 (const FrameSelection& s,
                                                                         const EightTableSteps& t) noexcept
{
    const __m256 lower = interpolateRow8 (s.lowerRow, t.index, t.weight);
    if constexpr (kind == FrameReadKind::single)
    {
        return lower;
    }
    else
    {
        const __m256 fraction = _mm256_set1_ps (s.fraction);
        const __m256 upper = kind == FrameReadKind::sameRow ? lower : interpolateRow8 (s.upperRow, t.index, t.weight);
        return _mm256_add_ps (lower, _mm256_mul_ps (_mm256_sub_ps (upper, lower), fraction));
    }
}

} // namespace keptread

/** readKeptFrames4Wide at eight table steps (phase times the row's step
    count) of phases in [0, 1), four to a register, with the interpolation and
    the blend eight-wide: each lane the same IEEE operations as the scalar
    read, so every sample is the same. A caller that steps its phases in
    closed form can step the products instead (see BinadeStretch). */
template <FrameReadKind kind>
[[gnu::target ("avx")]] [[gnu::always_inline]] inline __m256
readKeptFrames8WideAtSteps (const FrameSelection& s, __m256d steps0123, __m256d steps4567) noexcept
{
    if constexpr (kind == FrameReadKind::none)
        return _mm256_setzero_ps();
    else
        return keptread::blendRows8<kind> (s, keptread::eightTableSteps (steps0123, steps4567));
}

/** readKeptFrames8WideAtSteps at eight phases in [0, 1), four to a register. */
template <FrameReadKind kind>
[[gnu::target ("avx")]] [[gnu::always_inline]] inline __m256
readKeptFrames8Wide (const FrameSelection& s, __m256d p0123, __m256d p4567) noexcept
{
    const __m256d stepCount = _mm256_set1_pd (static_cast<double> (WavetableFrame::length));
    return readKeptFrames8WideAtSteps<kind> (s, _mm256_mul_pd (p0123, stepCount), _mm256_mul_pd (p4567, stepCount));
}

#else
#define VELMOR_KEPT_READ_WIDE 0
#endif

} // namespace velmor
