#pragma once

#include "engine/sources/SampleResonatorBank.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmor
{

/** What the resonator bank's plain steps and its lane forms share. */
namespace resonatorsteps
{
/** The eight band-passes sum well above unity at high Q: scaled by a quarter. */
inline constexpr float bandSumScale = 0.25f;
/** Modal states this small are rounded to 0 to keep denormals out of the double path. */
inline constexpr double modalStateFloor = 1.0e-28;

#if defined(__SSE2__)
/** flushFloat on four lanes: a zero or subnormal, infinite or NaN lane becomes +0. */
inline __m128 flushFloats4 (__m128 x) noexcept
{
    const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (x), _mm_set1_epi32 (0x7f800000));
    const __m128i moved = _mm_add_epi32 (exponent, _mm_set1_epi32 (0x00800000));
    const __m128i kept = _mm_cmpgt_epi32 (moved, _mm_set1_epi32 (0x00ffffff));
    return _mm_and_ps (_mm_castsi128_ps (kept), x);
}
#endif
} // namespace resonatorsteps

#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMOR_RESONATOR_WIDE 1

/** The six-band mono run's frames [from, frames) of one channel in AVX2
    lanes, for a run whose rate, pitch and settings stand: the results and
    states processModal's steps give, bit for bit. Only where
    sampleResonatorWideRuns is set. Audio thread; never allocates. */
void runModalWide (std::array<ModalResonator, SampleResonatorBank::modalBandCount>& bands,
                   float* samples,
                   int from,
                   int frames,
                   double wet) noexcept;

/** One run of a pair of six-band runs: its resonators, its samples
    (resonated in place) and its mix. */
struct ModalPairRun
{
    std::array<ModalResonator, SampleResonatorBank::modalBandCount>* bands;
    float* samples;
    double wet;
};

/** runModalWide on two runs of the same frames at once, their recurrences
    side by side: each run's results and states as runModalWide gives them
    alone, bit for bit. Audio thread; never allocates. */
void runModalWidePair (ModalPairRun a, ModalPairRun b, int from, int frames) noexcept;

/** The eight-band mono run's frames [from, frames) of one channel (all
    band-pass) in AVX2 lanes: the results and states processBands gives, bit
    for bit. Only where sampleResonatorWideRuns is set. Audio thread; never
    allocates. */
void runBandsWide (std::array<StateVariableFilter, SampleResonatorBank::svfBandCount>& filters,
                   float* samples,
                   int from,
                   int frames,
                   double wet) noexcept;
#else
#define VELMOR_RESONATOR_WIDE 0
#endif

} // namespace velmor
