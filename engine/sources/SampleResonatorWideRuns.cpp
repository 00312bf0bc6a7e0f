#include "engine/sources/SampleResonatorWideRuns.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/SampleResonatorForms.h"

#include <algorithm>
#include <cstdint>

#if VELMOR_RESONATOR_WIDE
#include <immintrin.h>
#endif

namespace velmor
{

#if VELMOR_RESONATOR_WIDE
// The wide forms must give the plain steps' bits: no product and sum may
// fuse into one rounding but where a step asks for it by name.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
namespace
{
using resonatorsteps::bandSumScale;
using resonatorsteps::flushFloats4;
using resonatorsteps::modalStateFloor;

/** True where the processor and the system support AVX2 and fused
    multiply-add (the wide forms are built for both; only the unflushed
    steps use the latter). */
bool detectWideResonator() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
}

/** The frames a wide run steps at a time: their inputs and band terms live
    on the stack. */
constexpr int wideChunkFrames = 64;

/** The six resonators' states in lanes: 0..3 in 256-bit registers, 4 and 5
    in 128-bit ones. */
struct ModalLanes
{
    __m256d ic1;
    __m256d ic2;
    __m128d ic1High;
    __m128d ic2High;
};

/** The six resonators' coefficients and gains in the same lanes. */
struct ModalCoefficientLanes
{
    __m256d a1;
    __m256d a2;
    __m256d a3;
    __m256d gain;
    __m128d a1High;
    __m128d a2High;
    __m128d a3High;
    __m128d gainHigh;
};

/** Four frames' six terms, each summed in band order from 0 as the scalar
    steps sum them, in the lanes of one register: terms 0..3 from the rows
    of terms, 4 and 5 of frames 0 and 1 in h01 and of frames 2 and 3 in h23. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d
sumModalTerms4 (const double (*terms)[4], __m256d h01, __m256d h23) noexcept
{
    const __m256d r0 = _mm256_load_pd (terms[0]);
    const __m256d r1 = _mm256_load_pd (terms[1]);
    const __m256d r2 = _mm256_load_pd (terms[2]);
    const __m256d r3 = _mm256_load_pd (terms[3]);
    const __m256d lo01 = _mm256_unpacklo_pd (r0, r1); // t0 t0 | t2 t2 of frames 0, 1
    const __m256d hi01 = _mm256_unpackhi_pd (r0, r1); // t1 t1 | t3 t3
    const __m256d lo23 = _mm256_unpacklo_pd (r2, r3);
    const __m256d hi23 = _mm256_unpackhi_pd (r2, r3);
    const __m256d t0 = _mm256_permute2f128_pd (lo01, lo23, 0x20);
    const __m256d t1 = _mm256_permute2f128_pd (hi01, hi23, 0x20);
    const __m256d t2 = _mm256_permute2f128_pd (lo01, lo23, 0x31);
    const __m256d t3 = _mm256_permute2f128_pd (hi01, hi23, 0x31);
    // unpack gives frames 0, 2, 1, 3: the lanes go back in frame order.
    const __m256d t4 = _mm256_permute4x64_pd (_mm256_unpacklo_pd (h01, h23), 0xd8);
    const __m256d t5 = _mm256_permute4x64_pd (_mm256_unpackhi_pd (h01, h23), 0xd8);
    __m256d sum = _mm256_add_pd (_mm256_setzero_pd(), t0);
    sum = _mm256_add_pd (sum, t1);
    sum = _mm256_add_pd (sum, t2);
    sum = _mm256_add_pd (sum, t3);
    sum = _mm256_add_pd (sum, t4);
    return _mm256_add_pd (sum, t5);
}

/** Where a chunk's outputs go: each frame's (sum - input) wet + input,
    flushed, from the chunk's own inputs (kept apart, as a chunk may be
    stepped twice). */
struct ModalChunkOutput
{
    const float* inputs;
    float* out;
    double wet;
};

/** Four frames' outputs from their sums (the inputs and outputs at f). */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void
mixModalFrames4 (const ModalChunkOutput& o, __m256d sum, int f) noexcept
{
    const __m256d input = _mm256_cvtps_pd (_mm_load_ps (o.inputs + f));
    const __m256d mixed = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (sum, input), _mm256_set1_pd (o.wet)), input);
    _mm_storeu_ps (o.out + f, flushFloats4 (_mm256_cvtpd_ps (mixed)));
}

/** Four frames' outputs from their terms. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void
finishModalFrames4 (const ModalChunkOutput& o, const double (*terms)[4], const double (*termsHigh)[2], int f) noexcept
{
    // Bands 4 and 5 of two frames in each load.
    mixModalFrames4 (
        o, sumModalTerms4 (terms + f, _mm256_load_pd (termsHigh[f]), _mm256_load_pd (termsHigh[f + 2])), f);
}

/** One frame's output from its six terms, summed in band order. */
inline void mixModalFrame (const ModalChunkOutput& o, const double* terms, const double* termsHigh, int f) noexcept
{
    const float input = o.inputs[f];
    double sum = 0.0;
    for (int i = 0; i < 4; ++i)
        sum += terms[i];
    sum += termsHigh[0];
    sum += termsHigh[1];
    o.out[f] = flushFloat (static_cast<float> ((sum - input) * o.wet + input));
}

/** One frame's output from its terms. */
inline void
finishModalFrame (const ModalChunkOutput& o, const double (*terms)[4], const double (*termsHigh)[2], int f) noexcept
{
    mixModalFrame (o, terms[f], termsHigh[f], f);
}

/** processModal's steps on the resonators of one register, the next states
    left in ic1 and ic2 and the band-pass output returned, each state
    flushed by flushState. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d
modalStepFlushed (__m256d x, __m256d& ic1, __m256d& ic2, __m256d a1, __m256d a2, __m256d a3) noexcept
{
    const __m256d v = _mm256_sub_pd (x, ic2);
    const __m256d b = _mm256_add_pd (_mm256_mul_pd (a1, ic1), _mm256_mul_pd (a2, v));
    const __m256d l = _mm256_add_pd (_mm256_add_pd (ic2, _mm256_mul_pd (a2, ic1)), _mm256_mul_pd (a3, v));
    const __m256d n1 = _mm256_sub_pd (_mm256_add_pd (b, b), ic1);
    const __m256d n2 = _mm256_sub_pd (_mm256_add_pd (l, l), ic2);
    const __m256d signBit = _mm256_set1_pd (-0.0);
    const __m256d floor = _mm256_set1_pd (modalStateFloor);
    ic1 = _mm256_andnot_pd (_mm256_cmp_pd (_mm256_andnot_pd (signBit, n1), floor, _CMP_LT_OQ), n1);
    ic2 = _mm256_andnot_pd (_mm256_cmp_pd (_mm256_andnot_pd (signBit, n2), floor, _CMP_LT_OQ), n2);
    return b;
}

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m128d
modalStepFlushed (__m128d x, __m128d& ic1, __m128d& ic2, __m128d a1, __m128d a2, __m128d a3) noexcept
{
    const __m128d v = _mm_sub_pd (x, ic2);
    const __m128d b = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, v));
    const __m128d l = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, v));
    const __m128d n1 = _mm_sub_pd (_mm_add_pd (b, b), ic1);
    const __m128d n2 = _mm_sub_pd (_mm_add_pd (l, l), ic2);
    const __m128d signBit = _mm_set1_pd (-0.0);
    const __m128d floor = _mm_set1_pd (modalStateFloor);
    ic1 = _mm_andnot_pd (_mm_cmplt_pd (_mm_andnot_pd (signBit, n1), floor), n1);
    ic2 = _mm_andnot_pd (_mm_cmplt_pd (_mm_andnot_pd (signBit, n2), floor), n2);
    return b;
}

/** modalStepFlushed's values without the flush, for states that stay at or
    above the floor (their magnitudes go into smallest, the least of them)
    and far from overflow. 2b - ic1 and 2l - ic2 take one fused step each:
    2b and 2l are exact while they do not overflow, so the fused step rounds
    once what the two steps round once. A NaN magnitude leaves smallest
    alone (minpd returns its second operand), as flushState keeps a NaN. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d modalStepUnflushed (
    __m256d x, __m256d& ic1, __m256d& ic2, __m256d a1, __m256d a2, __m256d a3, __m256d& smallest) noexcept
{
    const __m256d two = _mm256_set1_pd (2.0);
    const __m256d v = _mm256_sub_pd (x, ic2);
    const __m256d b = _mm256_add_pd (_mm256_mul_pd (a1, ic1), _mm256_mul_pd (a2, v));
    const __m256d l = _mm256_add_pd (_mm256_add_pd (ic2, _mm256_mul_pd (a2, ic1)), _mm256_mul_pd (a3, v));
    ic1 = _mm256_fmsub_pd (b, two, ic1);
    ic2 = _mm256_fmsub_pd (l, two, ic2);
    const __m256d signBit = _mm256_set1_pd (-0.0);
    smallest =
        _mm256_min_pd (_mm256_min_pd (_mm256_andnot_pd (signBit, ic1), _mm256_andnot_pd (signBit, ic2)), smallest);
    return b;
}

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m128d modalStepUnflushed (
    __m128d x, __m128d& ic1, __m128d& ic2, __m128d a1, __m128d a2, __m128d a3, __m128d& smallest) noexcept
{
    const __m128d two = _mm_set1_pd (2.0);
    const __m128d v = _mm_sub_pd (x, ic2);
    const __m128d b = _mm_add_pd (_mm_mul_pd (a1, ic1), _mm_mul_pd (a2, v));
    const __m128d l = _mm_add_pd (_mm_add_pd (ic2, _mm_mul_pd (a2, ic1)), _mm_mul_pd (a3, v));
    ic1 = _mm_fmsub_pd (b, two, ic1);
    ic2 = _mm_fmsub_pd (l, two, ic2);
    const __m128d signBit = _mm_set1_pd (-0.0);
    smallest = _mm_min_pd (_mm_min_pd (_mm_andnot_pd (signBit, ic1), _mm_andnot_pd (signBit, ic2)), smallest);
    return b;
}

/** One frame f of the six resonators from its flushed input: its six
    weighted band outputs into terms[f] (four) and termsHigh[f] (two), in
    band order. Unflushed, the steps are modalStepUnflushed's. */
template <bool unflushed>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void modalFrame (ModalLanes& t,
                                                                         const ModalCoefficientLanes& c,
                                                                         const double* xs,
                                                                         double (*terms)[4],
                                                                         double (*termsHigh)[2],
                                                                         int f,
                                                                         __m256d& smallest,
                                                                         __m128d& smallestHigh) noexcept
{
    const __m256d x = _mm256_broadcast_sd (xs + f);
    const __m128d xHigh = _mm256_castpd256_pd128 (x);
    __m256d b;
    __m128d bHigh;
    if constexpr (unflushed)
    {
        b = modalStepUnflushed (x, t.ic1, t.ic2, c.a1, c.a2, c.a3, smallest);
        bHigh = modalStepUnflushed (xHigh, t.ic1High, t.ic2High, c.a1High, c.a2High, c.a3High, smallestHigh);
    }
    else
    {
        b = modalStepFlushed (x, t.ic1, t.ic2, c.a1, c.a2, c.a3);
        bHigh = modalStepFlushed (xHigh, t.ic1High, t.ic2High, c.a1High, c.a2High, c.a3High);
    }
    _mm256_store_pd (terms[f], _mm256_mul_pd (b, c.gain));
    _mm_store_pd (termsHigh[f], _mm_mul_pd (bHigh, c.gainHigh));
}

/** count frames of the six resonators from the flushed inputs xs, each
    frame's output finished four frames behind its step (so that the sums
    and the mix run beside the next frames' steps). Flushed, as processModal
    steps them: true. Unflushed, for states that start inside
    modalStatesFit: true when no state the frames give has a magnitude below
    the floor, so that flushState would have kept every one of them and the
    states, terms and outputs are those of the flushed steps; false leaves
    the chunk to be stepped again from its first states. */
template <bool unflushed>
[[gnu::target ("avx2,fma")]] bool stepModalChunk (ModalLanes& s,
                                                  const ModalCoefficientLanes& c,
                                                  const double* xs,
                                                  double (*terms)[4],
                                                  double (*termsHigh)[2],
                                                  const ModalChunkOutput& o,
                                                  int count) noexcept
{
    ModalLanes t = s;
    __m256d smallest = _mm256_set1_pd (modalStateFloor);
    __m128d smallestHigh = _mm_set1_pd (modalStateFloor);
    int f = 0;
    for (; f + 4 <= count; f += 4)
    {
        for (int g = f; g < f + 4; ++g)
            modalFrame<unflushed> (t, c, xs, terms, termsHigh, g, smallest, smallestHigh);
        if (f >= 4)
            finishModalFrames4 (o, terms, termsHigh, f - 4);
    }
    if (f >= 4)
        finishModalFrames4 (o, terms, termsHigh, f - 4);
    for (int g = f; g < count; ++g)
    {
        modalFrame<unflushed> (t, c, xs, terms, termsHigh, g, smallest, smallestHigh);
        finishModalFrame (o, terms, termsHigh, g);
    }
    s = t;
    if constexpr (!unflushed)
        return true;
    // smallest started at the floor: it stays there only while every
    // magnitude reached it.
    const __m256d floor = _mm256_set1_pd (modalStateFloor);
    const int below = _mm256_movemask_pd (_mm256_cmp_pd (smallest, floor, _CMP_LT_OQ)) |
                      _mm_movemask_pd (_mm_cmplt_pd (smallestHigh, _mm256_castpd256_pd128 (floor)));
    return below == 0;
}

/** Largest state magnitude a chunk may start from in the unflushed steps:
    with coefficients of magnitude at most 1 a step makes no state more than
    9 times the largest of the states and the input (a float, below 2^128),
    and 9^64 < 2^203, so over a chunk every state stays below 2^993 and no
    2b or 2l reaches overflow. */
constexpr double largestUnflushedState = 0x1p790;
static_assert (wideChunkFrames <= 64, "the bound above holds over 64 frames");

/** True when the first lanes (a mask) of x all have a magnitude in [lowest, highest]. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline bool
magnitudesWithin (__m256d x, int lanes, double lowest, double highest) noexcept
{
    const __m256d m = _mm256_andnot_pd (_mm256_set1_pd (-0.0), x);
    const __m256d fits = _mm256_and_pd (_mm256_cmp_pd (m, _mm256_set1_pd (lowest), _CMP_GE_OQ),
                                        _mm256_cmp_pd (m, _mm256_set1_pd (highest), _CMP_LE_OQ));
    return (_mm256_movemask_pd (fits) & lanes) == lanes;
}

[[gnu::target ("avx2,fma"), gnu::always_inline]] inline bool
magnitudesWithin (__m128d x, double lowest, double highest) noexcept
{
    return magnitudesWithin (_mm256_castpd128_pd256 (x), 0x3, lowest, highest);
}

/** True when every state in the lanes has a magnitude of at least the
    floor and at most largestUnflushedState: the unflushed steps are worth a
    try. */
[[gnu::target ("avx2,fma")]] bool modalStatesFit (const ModalLanes& s) noexcept
{
    constexpr double lo = modalStateFloor;
    constexpr double hi = largestUnflushedState;
    return magnitudesWithin (s.ic1, 0xf, lo, hi) && magnitudesWithin (s.ic2, 0xf, lo, hi) &&
           magnitudesWithin (s.ic1High, lo, hi) && magnitudesWithin (s.ic2High, lo, hi);
}

/** True when every coefficient and gain in the lanes has a magnitude of at
    most 1 (as the coefficient update gives them): the bound of
    largestUnflushedState holds. */
[[gnu::target ("avx2,fma")]] bool modalCoefficientsFit (const ModalCoefficientLanes& c) noexcept
{
    return magnitudesWithin (c.a1, 0xf, 0.0, 1.0) && magnitudesWithin (c.a2, 0xf, 0.0, 1.0) &&
           magnitudesWithin (c.a3, 0xf, 0.0, 1.0) && magnitudesWithin (c.gain, 0xf, 0.0, 1.0) &&
           magnitudesWithin (c.a1High, 0.0, 1.0) && magnitudesWithin (c.a2High, 0.0, 1.0) &&
           magnitudesWithin (c.a3High, 0.0, 1.0) && magnitudesWithin (c.gainHigh, 0.0, 1.0);
}

/** The chunk's inputs into inputs as they are, and flushed by flushFloat
    and widened into xs. */
[[gnu::target ("avx2,fma")]] void flushedInputs (const float* samples, float* inputs, double* xs, int count) noexcept
{
    int f = 0;
    for (; f + 4 <= count; f += 4)
    {
        const __m128 x = _mm_loadu_ps (samples + f);
        _mm_store_ps (inputs + f, x);
        _mm256_store_pd (xs + f, _mm256_cvtps_pd (flushFloats4 (x)));
    }
    for (; f < count; ++f)
    {
        inputs[f] = samples[f];
        xs[f] = static_cast<double> (flushFloat (samples[f]));
    }
}

} // namespace

/** The six-band mono run's frames [from, frames), a chunk at a time: the
    flushed inputs first, then the resonators in lanes (0..3 in a 256-bit
    register, 4 and 5 in a 128-bit one) with the same operations as the
    scalar steps (no fused multiply-add), then each frame's terms summed in
    order and mixed. A chunk whose states start at or above the floor steps
    without the flush and keeps the result when no state fell below it; any
    other chunk steps (again) with the flush. */
[[gnu::target ("avx2,fma")]] void runModalWide (std::array<ModalResonator, SampleResonatorBank::modalBandCount>& bands,
                                                float* samples,
                                                int from,
                                                int frames,
                                                double wet) noexcept
{
    ModalLanes s{ _mm256_set_pd (bands[3].ic1, bands[2].ic1, bands[1].ic1, bands[0].ic1),
                  _mm256_set_pd (bands[3].ic2, bands[2].ic2, bands[1].ic2, bands[0].ic2),
                  _mm_set_pd (bands[5].ic1, bands[4].ic1),
                  _mm_set_pd (bands[5].ic2, bands[4].ic2) };
    const ModalCoefficientLanes c{ _mm256_set_pd (bands[3].a1, bands[2].a1, bands[1].a1, bands[0].a1),
                                   _mm256_set_pd (bands[3].a2, bands[2].a2, bands[1].a2, bands[0].a2),
                                   _mm256_set_pd (bands[3].a3, bands[2].a3, bands[1].a3, bands[0].a3),
                                   _mm256_set_pd (bands[3].gain, bands[2].gain, bands[1].gain, bands[0].gain),
                                   _mm_set_pd (bands[5].a1, bands[4].a1),
                                   _mm_set_pd (bands[5].a2, bands[4].a2),
                                   _mm_set_pd (bands[5].a3, bands[4].a3),
                                   _mm_set_pd (bands[5].gain, bands[4].gain) };

    const bool unflushedFits = sampleResonatorFusedSteps && modalCoefficientsFit (c);
    alignas (32) float inputs[wideChunkFrames];
    alignas (32) double xs[wideChunkFrames];
    alignas (32) double terms[wideChunkFrames][4];
    alignas (32) double termsHigh[wideChunkFrames][2];
    for (int k = from; k < frames; k += wideChunkFrames)
    {
        const int count = std::min (wideChunkFrames, frames - k);
        flushedInputs (samples + k, inputs, xs, count);
        const ModalChunkOutput o{ inputs, samples + k, wet };
        const ModalLanes before = s;
        if (!(unflushedFits && modalStatesFit (s) && stepModalChunk<true> (s, c, xs, terms, termsHigh, o, count)))
        {
            s = before;
            stepModalChunk<false> (s, c, xs, terms, termsHigh, o, count);
        }
    }

    alignas (32) double states[4];
    _mm256_store_pd (states, s.ic1);
    for (size_t i = 0; i < 4; ++i)
        bands[i].ic1 = states[i];
    _mm256_store_pd (states, s.ic2);
    for (size_t i = 0; i < 4; ++i)
        bands[i].ic2 = states[i];
    _mm_storel_pd (&bands[4].ic1, s.ic1High);
    _mm_storeh_pd (&bands[5].ic1, s.ic1High);
    _mm_storel_pd (&bands[4].ic2, s.ic2High);
    _mm_storeh_pd (&bands[5].ic2, s.ic2High);
}

namespace
{

/** Two runs' six resonators in three registers: run A's 0..3, run B's 0..3,
    and A's 4, 5 beside B's 4, 5. */
struct ModalPairLanes
{
    __m256d ic1A;
    __m256d ic2A;
    __m256d ic1B;
    __m256d ic2B;
    __m256d ic1High;
    __m256d ic2High;
};

/** The two runs' coefficients and gains in the same lanes. */
struct ModalPairCoefficientLanes
{
    __m256d a1A, a2A, a3A, gainA;
    __m256d a1B, a2B, a3B, gainB;
    __m256d a1High, a2High, a3High, gainHigh;
};

/** finishModalFrames4 for one run of a pair, its bands 4 and 5 at lanes
    half (0 for A, 2 for B) of termsHigh. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void finishModalPairFrames4 (
    const ModalChunkOutput& o, const double (*terms)[4], const double (*termsHigh)[4], int half, int f) noexcept
{
    const auto twoFrames = [&] (int g)
    {
        return _mm256_insertf128_pd (
            _mm256_castpd128_pd256 (_mm_load_pd (termsHigh[g] + half)), _mm_load_pd (termsHigh[g + 1] + half), 1);
    };
    mixModalFrames4 (o, sumModalTerms4 (terms + f, twoFrames (f), twoFrames (f + 2)), f);
}

/** finishModalFrame for one run of a pair. */
inline void finishModalPairFrame (
    const ModalChunkOutput& o, const double (*terms)[4], const double (*termsHigh)[4], int half, int f) noexcept
{
    mixModalFrame (o, terms[f], termsHigh[f] + half, f);
}

/** Where a pair's chunk reads and writes: each run's inputs, outputs and
    band terms (bands 4 and 5 of both in termsHigh). */
struct ModalPairChunk
{
    const double* xsA;
    const double* xsB;
    double (*termsA)[4];
    double (*termsB)[4];
    double (*termsHigh)[4];
    ModalChunkOutput outA;
    ModalChunkOutput outB;
};

/** modalFrame for both runs of a pair: frame f of each, its weighted band
    outputs into the chunk's terms. */
template <bool unflushed>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void modalPairFrame (ModalPairLanes& t,
                                                                             const ModalPairCoefficientLanes& c,
                                                                             const ModalPairChunk& k,
                                                                             int f,
                                                                             __m256d (&smallest)[3]) noexcept
{
    const __m256d xA = _mm256_broadcast_sd (k.xsA + f);
    const __m256d xB = _mm256_broadcast_sd (k.xsB + f);
    const __m256d xHigh = _mm256_permute2f128_pd (xA, xB, 0x20); // A A B B
    __m256d bA;
    __m256d bB;
    __m256d bHigh;
    if constexpr (unflushed)
    {
        bA = modalStepUnflushed (xA, t.ic1A, t.ic2A, c.a1A, c.a2A, c.a3A, smallest[0]);
        bB = modalStepUnflushed (xB, t.ic1B, t.ic2B, c.a1B, c.a2B, c.a3B, smallest[1]);
        bHigh = modalStepUnflushed (xHigh, t.ic1High, t.ic2High, c.a1High, c.a2High, c.a3High, smallest[2]);
    }
    else
    {
        bA = modalStepFlushed (xA, t.ic1A, t.ic2A, c.a1A, c.a2A, c.a3A);
        bB = modalStepFlushed (xB, t.ic1B, t.ic2B, c.a1B, c.a2B, c.a3B);
        bHigh = modalStepFlushed (xHigh, t.ic1High, t.ic2High, c.a1High, c.a2High, c.a3High);
    }
    _mm256_store_pd (k.termsA[f], _mm256_mul_pd (bA, c.gainA));
    _mm256_store_pd (k.termsB[f], _mm256_mul_pd (bB, c.gainB));
    _mm256_store_pd (k.termsHigh[f], _mm256_mul_pd (bHigh, c.gainHigh));
}

/** stepModalChunk for both runs of a pair, frame by frame side by side so
    that the two recurrences overlap. Unflushed: true when no state of
    either run fell below the floor (else both step again, flushed). */
template <bool unflushed>
[[gnu::target ("avx2,fma")]] bool
stepModalPairChunk (ModalPairLanes& s, const ModalPairCoefficientLanes& c, const ModalPairChunk& k, int count) noexcept
{
    ModalPairLanes t = s;
    const __m256d floor = _mm256_set1_pd (modalStateFloor);
    __m256d smallest[3] = { floor, floor, floor };
    int f = 0;
    for (; f + 4 <= count; f += 4)
    {
        for (int g = f; g < f + 4; ++g)
            modalPairFrame<unflushed> (t, c, k, g, smallest);
        if (f >= 4)
        {
            finishModalPairFrames4 (k.outA, k.termsA, k.termsHigh, 0, f - 4);
            finishModalPairFrames4 (k.outB, k.termsB, k.termsHigh, 2, f - 4);
        }
    }
    if (f >= 4)
    {
        finishModalPairFrames4 (k.outA, k.termsA, k.termsHigh, 0, f - 4);
        finishModalPairFrames4 (k.outB, k.termsB, k.termsHigh, 2, f - 4);
    }
    for (int g = f; g < count; ++g)
    {
        modalPairFrame<unflushed> (t, c, k, g, smallest);
        finishModalPairFrame (k.outA, k.termsA, k.termsHigh, 0, g);
        finishModalPairFrame (k.outB, k.termsB, k.termsHigh, 2, g);
    }
    s = t;
    if constexpr (!unflushed)
        return true;
    const __m256d least = _mm256_min_pd (_mm256_min_pd (smallest[0], smallest[1]), smallest[2]);
    return _mm256_movemask_pd (_mm256_cmp_pd (least, floor, _CMP_LT_OQ)) == 0;
}

} // namespace

namespace
{
/** Lanes 0..3 of a resonator field. */
template <double ModalResonator::*field>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d
lowLanes (const std::array<ModalResonator, SampleResonatorBank::modalBandCount>& bands) noexcept
{
    return _mm256_set_pd (bands[3].*field, bands[2].*field, bands[1].*field, bands[0].*field);
}

/** Bands 4 and 5 of a resonator field of A, then of B. */
template <double ModalResonator::*field>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256d
highLanes (const std::array<ModalResonator, SampleResonatorBank::modalBandCount>& a,
           const std::array<ModalResonator, SampleResonatorBank::modalBandCount>& b) noexcept
{
    return _mm256_set_pd (b[5].*field, b[4].*field, a[5].*field, a[4].*field);
}

/** Every lane's magnitude in [lowest, highest]. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline bool
allWithin (const __m256d* lanes, int count, double lowest, double highest) noexcept
{
    bool fits = true;
    for (int i = 0; i < count; ++i)
        fits = fits && magnitudesWithin (lanes[i], 0xf, lowest, highest);
    return fits;
}
} // namespace

[[gnu::target ("avx2,fma")]] void runModalWidePair (ModalPairRun a, ModalPairRun b, int from, int frames) noexcept
{
    using R = ModalResonator;
    ModalPairLanes s{ lowLanes<&R::ic1> (*a.bands),
                      lowLanes<&R::ic2> (*a.bands),
                      lowLanes<&R::ic1> (*b.bands),
                      lowLanes<&R::ic2> (*b.bands),
                      highLanes<&R::ic1> (*a.bands, *b.bands),
                      highLanes<&R::ic2> (*a.bands, *b.bands) };
    const ModalPairCoefficientLanes c{ lowLanes<&R::a1> (*a.bands),
                                       lowLanes<&R::a2> (*a.bands),
                                       lowLanes<&R::a3> (*a.bands),
                                       lowLanes<&R::gain> (*a.bands),
                                       lowLanes<&R::a1> (*b.bands),
                                       lowLanes<&R::a2> (*b.bands),
                                       lowLanes<&R::a3> (*b.bands),
                                       lowLanes<&R::gain> (*b.bands),
                                       highLanes<&R::a1> (*a.bands, *b.bands),
                                       highLanes<&R::a2> (*a.bands, *b.bands),
                                       highLanes<&R::a3> (*a.bands, *b.bands),
                                       highLanes<&R::gain> (*a.bands, *b.bands) };

    const __m256d coefficients[] = { c.a1A, c.a2A,   c.a3A,    c.gainA,  c.a1B,    c.a2B,
                                     c.a3B, c.gainB, c.a1High, c.a2High, c.a3High, c.gainHigh };
    const bool unflushedFits = sampleResonatorFusedSteps && allWithin (coefficients, 12, 0.0, 1.0);
    alignas (32) float inputsA[wideChunkFrames];
    alignas (32) float inputsB[wideChunkFrames];
    alignas (32) double xsA[wideChunkFrames];
    alignas (32) double xsB[wideChunkFrames];
    alignas (32) double termsA[wideChunkFrames][4];
    alignas (32) double termsB[wideChunkFrames][4];
    alignas (32) double termsHigh[wideChunkFrames][4];
    for (int k = from; k < frames; k += wideChunkFrames)
    {
        const int count = std::min (wideChunkFrames, frames - k);
        flushedInputs (a.samples + k, inputsA, xsA, count);
        flushedInputs (b.samples + k, inputsB, xsB, count);
        const ModalPairChunk chunk{
            xsA, xsB, termsA, termsB, termsHigh, { inputsA, a.samples + k, a.wet }, { inputsB, b.samples + k, b.wet }
        };
        const ModalPairLanes before = s;
        const __m256d states[] = { s.ic1A, s.ic2A, s.ic1B, s.ic2B, s.ic1High, s.ic2High };
        const bool statesFit = allWithin (states, 6, modalStateFloor, largestUnflushedState);
        if (!(unflushedFits && statesFit && stepModalPairChunk<true> (s, c, chunk, count)))
        {
            s = before;
            stepModalPairChunk<false> (s, c, chunk, count);
        }
    }

    alignas (32) double states[6][4];
    _mm256_store_pd (states[0], s.ic1A);
    _mm256_store_pd (states[1], s.ic2A);
    _mm256_store_pd (states[2], s.ic1B);
    _mm256_store_pd (states[3], s.ic2B);
    _mm256_store_pd (states[4], s.ic1High);
    _mm256_store_pd (states[5], s.ic2High);
    for (size_t i = 0; i < 4; ++i)
    {
        (*a.bands)[i].ic1 = states[0][i];
        (*a.bands)[i].ic2 = states[1][i];
        (*b.bands)[i].ic1 = states[2][i];
        (*b.bands)[i].ic2 = states[3][i];
    }
    for (size_t i = 0; i < 2; ++i)
    {
        (*a.bands)[4 + i].ic1 = states[4][i];
        (*a.bands)[4 + i].ic2 = states[5][i];
        (*b.bands)[4 + i].ic1 = states[4][2 + i];
        (*b.bands)[4 + i].ic2 = states[5][2 + i];
    }
}

namespace
{

/** The eight band-passes' states in the lanes of one register each. */
struct BandLanes
{
    __m256 ic1;
    __m256 ic2;
};

/** The eight band-passes' coefficients in the same lanes. */
struct BandCoefficientLanes
{
    __m256 a1;
    __m256 a2;
    __m256 a3;
};

/** Where a chunk's outputs go, as ModalChunkOutput. */
struct BandChunkOutput
{
    const float* inputs;
    float* out;
    double wet;
};

/** A float magnitude's bits at or above this are normal (not zero, not
    subnormal), below the next they stay clear of overflow: states of
    magnitude below 2^125 keep 2 band and 2 low (each at most the sum of two
    of them) below 2^127. */
constexpr int32_t lowestNormalBits = 0x00800000;
constexpr int32_t unflushedBandCeilingBits = 0x7e000000; // 2^125

/** flushFloat on the eight lanes: a zero or subnormal, infinite or NaN lane becomes +0. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline __m256 flushFloats8 (__m256 x) noexcept
{
    const __m256i exponent = _mm256_and_si256 (_mm256_castps_si256 (x), _mm256_set1_epi32 (0x7f800000));
    const __m256i moved = _mm256_add_epi32 (exponent, _mm256_set1_epi32 (0x00800000));
    const __m256i kept = _mm256_cmpgt_epi32 (moved, _mm256_set1_epi32 (0x00ffffff));
    return _mm256_and_ps (_mm256_castsi256_ps (kept), x);
}

/** One frame f of the eight band-passes from its flushed input: the band
    outputs (flushed as processSample returns them) into terms[f]. Flushed,
    processSample's band-pass steps lane for lane. Unflushed, the states keep
    the values the steps give, 2 band - ic1 and 2 low - ic2 take one fused
    step each (exact while 2 band and 2 low do not overflow), and the
    magnitudes' bits of the states and the band output go into least and
    most. */
template <bool unflushed>
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void bandFrame (BandLanes& t,
                                                                        const BandCoefficientLanes& c,
                                                                        const float* xs,
                                                                        float (*terms)[8],
                                                                        int f,
                                                                        __m256i& least,
                                                                        __m256i& most) noexcept
{
    const __m256 x = _mm256_broadcast_ss (xs + f);
    const __m256 diff = _mm256_sub_ps (x, t.ic2);
    const __m256 band = _mm256_add_ps (_mm256_mul_ps (c.a1, t.ic1), _mm256_mul_ps (c.a2, diff));
    const __m256 low = _mm256_add_ps (_mm256_add_ps (t.ic2, _mm256_mul_ps (c.a2, t.ic1)), _mm256_mul_ps (c.a3, diff));
    if constexpr (unflushed)
    {
        const __m256 two = _mm256_set1_ps (2.0f);
        t.ic1 = _mm256_fmsub_ps (band, two, t.ic1);
        t.ic2 = _mm256_fmsub_ps (low, two, t.ic2);
        const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff);
        const __m256i m1 = _mm256_and_si256 (_mm256_castps_si256 (t.ic1), magnitude);
        const __m256i m2 = _mm256_and_si256 (_mm256_castps_si256 (t.ic2), magnitude);
        const __m256i mb = _mm256_and_si256 (_mm256_castps_si256 (band), magnitude);
        least = _mm256_min_epu32 (least, _mm256_min_epu32 (_mm256_min_epu32 (m1, m2), mb));
        most = _mm256_max_epu32 (most, _mm256_max_epu32 (_mm256_max_epu32 (m1, m2), mb));
        _mm256_store_ps (terms[f], band);
    }
    else
    {
        const __m256 two = _mm256_set1_ps (2.0f);
        t.ic1 = flushFloats8 (_mm256_sub_ps (_mm256_mul_ps (two, band), t.ic1));
        t.ic2 = flushFloats8 (_mm256_sub_ps (_mm256_mul_ps (two, low), t.ic2));
        _mm256_store_ps (terms[f], flushFloats8 (band));
    }
}

/** Eight frames' outputs from their band outputs (the inputs and outputs
    at f): each frame's bands summed in order from 0 as processBands sums
    them, scaled, mixed and flushed. */
[[gnu::target ("avx2,fma"), gnu::always_inline]] inline void
finishBandFrames8 (const BandChunkOutput& o, const float (*terms)[8], int f) noexcept
{
    __m256 r[8];
    for (int i = 0; i < 8; ++i)
        r[i] = _mm256_load_ps (terms[f + i]);
    // The 8 x 8 transpose: column j holds band j of the eight frames.
    __m256 t[8];
    for (int i = 0; i < 4; ++i)
    {
        t[2 * i] = _mm256_unpacklo_ps (r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps (r[2 * i], r[2 * i + 1]);
    }
    __m256 u[8];
    for (int h = 0; h < 2; ++h)
    {
        u[4 * h] = _mm256_shuffle_ps (t[4 * h], t[4 * h + 2], 0x44);
        u[4 * h + 1] = _mm256_shuffle_ps (t[4 * h], t[4 * h + 2], 0xee);
        u[4 * h + 2] = _mm256_shuffle_ps (t[4 * h + 1], t[4 * h + 3], 0x44);
        u[4 * h + 3] = _mm256_shuffle_ps (t[4 * h + 1], t[4 * h + 3], 0xee);
    }
    __m256 sum = _mm256_setzero_ps();
    for (int j = 0; j < 4; ++j)
        sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u[j], u[j + 4], 0x20));
    for (int j = 0; j < 4; ++j)
        sum = _mm256_add_ps (sum, _mm256_permute2f128_ps (u[j], u[j + 4], 0x31));
    const __m256 scaled = _mm256_mul_ps (_mm256_set1_ps (bandSumScale), sum);
    const __m256d wets = _mm256_set1_pd (o.wet);
    for (int h = 0; h < 2; ++h)
    {
        const __m256d s =
            _mm256_cvtps_pd (h == 0 ? _mm256_castps256_ps128 (scaled) : _mm256_extractf128_ps (scaled, 1));
        const __m256d input = _mm256_cvtps_pd (_mm_load_ps (o.inputs + f + 4 * h));
        const __m256d mixed = _mm256_add_pd (_mm256_mul_pd (_mm256_sub_pd (s, input), wets), input);
        _mm_storeu_ps (o.out + f + 4 * h, flushFloats4 (_mm256_cvtpd_ps (mixed)));
    }
}

/** One frame's output from its band outputs. */
inline void finishBandFrame (const BandChunkOutput& o, const float (*terms)[8], int f) noexcept
{
    const float input = o.inputs[f];
    float sum = 0.0f;
    for (const float b : terms[f])
        sum += b;
    o.out[f] = flushFloat (static_cast<float> ((static_cast<double> (bandSumScale * sum) - input) * o.wet + input));
}

/** count frames of the eight band-passes from the flushed inputs xs, each
    frame's output finished eight frames behind its step. Flushed, as
    processBands steps them: true. Unflushed, for states that start inside
    bandStatesFit: true when every state and band output the frames give is
    normal and below the ceiling, so that every flush would have kept it and
    the states and outputs are those of the flushed steps; false leaves the
    chunk to be stepped again from its first states. */
template <bool unflushed>
[[gnu::target ("avx2,fma")]] bool stepBandChunk (BandLanes& s,
                                                 const BandCoefficientLanes& c,
                                                 const float* xs,
                                                 float (*terms)[8],
                                                 const BandChunkOutput& o,
                                                 int count) noexcept
{
    BandLanes t = s;
    __m256i least = _mm256_set1_epi32 (lowestNormalBits);
    __m256i most = _mm256_setzero_si256();
    int f = 0;
    for (; f + 8 <= count; f += 8)
    {
        for (int g = f; g < f + 8; ++g)
            bandFrame<unflushed> (t, c, xs, terms, g, least, most);
        if (f >= 8)
            finishBandFrames8 (o, terms, f - 8);
    }
    if (f >= 8)
        finishBandFrames8 (o, terms, f - 8);
    for (int g = f; g < count; ++g)
    {
        bandFrame<unflushed> (t, c, xs, terms, g, least, most);
        finishBandFrame (o, terms, g);
    }
    s = t;
    if constexpr (!unflushed)
        return true;
    // least started at the lowest normal bits: it stays there only while
    // every magnitude reached them.
    const __m256i low = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (lowestNormalBits), least);
    const __m256i high = _mm256_cmpgt_epi32 (most, _mm256_set1_epi32 (unflushedBandCeilingBits - 1));
    return _mm256_testz_si256 (_mm256_or_si256 (low, high), _mm256_set1_epi32 (-1)) != 0;
}

/** True when every state in the lanes is normal with a magnitude below
    2^125: the unflushed steps are worth a try. */
[[gnu::target ("avx2,fma")]] bool bandStatesFit (const BandLanes& s) noexcept
{
    const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff);
    const __m256i m1 = _mm256_and_si256 (_mm256_castps_si256 (s.ic1), magnitude);
    const __m256i m2 = _mm256_and_si256 (_mm256_castps_si256 (s.ic2), magnitude);
    const __m256i least = _mm256_min_epu32 (m1, m2);
    const __m256i most = _mm256_max_epu32 (m1, m2);
    const __m256i low = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (lowestNormalBits), least);
    const __m256i high = _mm256_cmpgt_epi32 (most, _mm256_set1_epi32 (unflushedBandCeilingBits - 1));
    return _mm256_testz_si256 (_mm256_or_si256 (low, high), _mm256_set1_epi32 (-1)) != 0;
}

/** The chunk's inputs into inputs as they are, and flushed by flushFloat
    into xs. */
[[gnu::target ("avx2,fma")]] void
flushedFloatInputs (const float* samples, float* inputs, float* xs, int count) noexcept
{
    int f = 0;
    for (; f + 8 <= count; f += 8)
    {
        const __m256 x = _mm256_loadu_ps (samples + f);
        _mm256_store_ps (inputs + f, x);
        _mm256_store_ps (xs + f, flushFloats8 (x));
    }
    for (; f < count; ++f)
    {
        inputs[f] = samples[f];
        xs[f] = flushFloat (samples[f]);
    }
}

} // namespace

/** The eight-band mono run's frames [from, frames), a chunk at a time as
    runModalWide takes them: the eight band-passes in one 256-bit register,
    processSample's band-pass steps lane for lane, the outputs summed in
    order eight frames at a time. */
[[gnu::target ("avx2,fma")]] void
runBandsWide (std::array<StateVariableFilter, SampleResonatorBank::svfBandCount>& filters,
              float* samples,
              int from,
              int frames,
              double wet) noexcept
{
    alignas (32) float lanes[5][SampleResonatorBank::svfBandCount];
    for (size_t i = 0; i < filters.size(); ++i)
    {
        lanes[0][i] = filters[i].ic1eq;
        lanes[1][i] = filters[i].ic2eq;
        lanes[2][i] = filters[i].a1;
        lanes[3][i] = filters[i].a2;
        lanes[4][i] = filters[i].a3;
    }
    BandLanes s{ _mm256_load_ps (lanes[0]), _mm256_load_ps (lanes[1]) };
    const BandCoefficientLanes c{ _mm256_load_ps (lanes[2]), _mm256_load_ps (lanes[3]), _mm256_load_ps (lanes[4]) };

    alignas (32) float inputs[wideChunkFrames];
    alignas (32) float xs[wideChunkFrames];
    alignas (32) float terms[wideChunkFrames][SampleResonatorBank::svfBandCount];
    for (int k = from; k < frames; k += wideChunkFrames)
    {
        const int count = std::min (wideChunkFrames, frames - k);
        flushedFloatInputs (samples + k, inputs, xs, count);
        const BandChunkOutput o{ inputs, samples + k, wet };
        const BandLanes before = s;
        if (!(sampleResonatorFusedSteps && bandStatesFit (s) && stepBandChunk<true> (s, c, xs, terms, o, count)))
        {
            s = before;
            stepBandChunk<false> (s, c, xs, terms, o, count);
        }
    }

    _mm256_store_ps (lanes[0], s.ic1);
    _mm256_store_ps (lanes[1], s.ic2);
    for (size_t i = 0; i < filters.size(); ++i)
    {
        filters[i].ic1eq = lanes[0][i];
        filters[i].ic2eq = lanes[1][i];
    }
}

#pragma GCC pop_options

bool sampleResonatorWideRuns = detectWideResonator();
bool sampleResonatorFusedSteps = detectWideResonator();
#else
bool sampleResonatorWideRuns = false;
bool sampleResonatorFusedSteps = false;
#endif

} // namespace velmor
