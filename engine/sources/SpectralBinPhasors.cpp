#include "engine/sources/SpectralBinPhasors.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/FloatFlushLanes.h"
#include "engine/sources/SpectralFrameData.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#if VELMOR_SPECTRAL_LANES
#include <immintrin.h>
#endif

namespace velmor
{

namespace
{

constexpr int bins = SpectralFrameData::binCount;
constexpr double twoPi = 2.0 * std::numbers::pi;

/** The sine table's reading of a phase: position = phase x 8192 / 2 pi +
    8192, interpolated between neighbours, the cosine 2048 entries further
    on, both modulo 8192. Phases stay within -pi..pi, so the position lies in
    4096..12288; outside 0..24576 the phasor is (1, 0). */
constexpr int tableSize = SpectralTransformTables::sineSize;
constexpr int tableQuarter = tableSize / 4;
constexpr double tablePerRadian = tableSize / twoPi;
constexpr double tableEnd = 3.0 * tableSize;

/** The table position of a phase, as phasorOf computes it. */
constexpr double tablePositionOf (float phase) noexcept
{
    return static_cast<double> (phase) * tablePerRadian + tableSize;
}

/** Floats in their order as unsigned keys, and back. */
constexpr uint32_t orderKeyOf (float x) noexcept
{
    const auto bits = std::bit_cast<uint32_t> (x);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

constexpr float floatOfOrderKey (uint32_t key) noexcept
{
    return std::bit_cast<float> ((key & 0x80000000u) != 0 ? key & 0x7fffffffu : ~key);
}

/** The least float phase whose table position is at least the bound: the
    position rises with the phase, so a phase is at or above this float
    exactly when its position is at or above the bound (NaN never is). */
constexpr float firstPhaseAtOrAbove (double bound) noexcept
{
    uint32_t low = orderKeyOf (-std::numeric_limits<float>::infinity());
    uint32_t high = orderKeyOf (std::numeric_limits<float>::infinity());
    while (low < high)
    {
        const uint32_t middle = low + (high - low) / 2;
        if (tablePositionOf (floatOfOrderKey (middle)) >= bound)
            high = middle;
        else
            low = middle + 1;
    }
    return floatOfOrderKey (low);
}

/** The phases whose table position lies in 0 .. tableEnd (exclusive). */
constexpr float lowestInsidePhase = firstPhaseAtOrAbove (0.0);
constexpr float lowestPhaseAboveTheTable = firstPhaseAtOrAbove (tableEnd);
/** The float just below x in their order. */
constexpr float floatBelow (float x) noexcept
{
    return floatOfOrderKey (orderKeyOf (x) - 1);
}
static_assert (tablePositionOf (lowestInsidePhase) >= 0.0 && tablePositionOf (floatBelow (lowestInsidePhase)) < 0.0,
               "the least phase inside the table");
static_assert (tablePositionOf (lowestPhaseAboveTheTable) >= tableEnd &&
                   tablePositionOf (floatBelow (lowestPhaseAboveTheTable)) < tableEnd,
               "the least phase past the table");

struct Phasor
{
    float cosine;
    float sine;
};

Phasor phasorOf (float phase, const SpectralTransformTables& t) noexcept
{
    const double position = static_cast<double> (phase) * tablePerRadian + tableSize;
    if (!(position >= 0.0 && position < tableEnd))
        return { 1.0f, 0.0f };
    const int i = static_cast<int> (position);
    const auto f = static_cast<float> (position - i);
    const int s = i & (tableSize - 1);
    const int c = (i + tableQuarter) & (tableSize - 1);
    const float* table = t.sine.data();
    return { table[c] + (table[c + 1] - table[c]) * f, table[s] + (table[s + 1] - table[s]) * f };
}

/** Bin j of a channel, one at a time. */
inline void binPhasor (
    const BinPhasorRows& r, int j, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept
{
    const float f = r.fraction;
    const float a = r.magnitudesA[j] + (r.magnitudesB[j] - r.magnitudesA[j]) * f;
    const float amplitude = flushFloat (a * r.weights[j]);
    const float hz = flushFloat (r.frequenciesA[j] + (r.frequenciesB[j] - r.frequenciesA[j]) * f);
    if (amplitude != 0.0f)
    {
        const Phasor p = phasorOf (phases[j], t);
        re[j] = amplitude * p.cosine;
        im[j] = amplitude * p.sine;
    }
    else
        re[j] = im[j] = 0.0f;
    phases[j] = wrapPhase (static_cast<double> (phases[j]) + static_cast<double> (hz) * r.phaseStepPerHz);
}

#if VELMOR_SPECTRAL_LANES

/** The table entries of eight bins, each from its quad at its index (the
    low four bins' indices in low, the high four's in high): the sines and
    cosines at the indices and their right neighbours, bin by bin in lanes. */
struct EightNeighbours
{
    __m256 sine;
    __m256 sineNext;
    __m256 cosine;
    __m256 cosineNext;
};

/** The quads whose first floats lie i and j floats into the quad table
    (four times their indices in 0..8191: taken unsigned, they widen to
    addresses without a sign extension) in the low and high halves. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 quadPair (const float* quads, int i, int j) noexcept
{
    const __m128 low = _mm_load_ps (quads + static_cast<uint32_t> (i));
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), _mm_load_ps (quads + static_cast<uint32_t> (j)), 1);
}

/** low and high hold the quads' float offsets (four times their indices). */
[[gnu::target ("avx"), gnu::always_inline]] inline EightNeighbours
neighbours8 (const float* quads, __m128i low, __m128i high) noexcept
{
    // Bins 0 and 4, 1 and 5, 2 and 6, 3 and 7: (sine, sine next, cosine, cosine next) in each half.
    const __m256 q0 = quadPair (quads, _mm_cvtsi128_si32 (low), _mm_cvtsi128_si32 (high));
    const __m256 q1 = quadPair (quads, _mm_extract_epi32 (low, 1), _mm_extract_epi32 (high, 1));
    const __m256 q2 = quadPair (quads, _mm_extract_epi32 (low, 2), _mm_extract_epi32 (high, 2));
    const __m256 q3 = quadPair (quads, _mm_extract_epi32 (low, 3), _mm_extract_epi32 (high, 3));
    // Turned about the diagonal within each half.
    const __m256 sines01 = _mm256_unpacklo_ps (q0, q1);
    const __m256 sines23 = _mm256_unpacklo_ps (q2, q3);
    const __m256 cosines01 = _mm256_unpackhi_ps (q0, q1);
    const __m256 cosines23 = _mm256_unpackhi_ps (q2, q3);
    return { _mm256_shuffle_ps (sines01, sines23, _MM_SHUFFLE (1, 0, 1, 0)),
             _mm256_shuffle_ps (sines01, sines23, _MM_SHUFFLE (3, 2, 3, 2)),
             _mm256_shuffle_ps (cosines01, cosines23, _MM_SHUFFLE (1, 0, 1, 0)),
             _mm256_shuffle_ps (cosines01, cosines23, _MM_SHUFFLE (3, 2, 3, 2)) };
}

#endif

} // namespace

float wrapPhase (double p) noexcept
{
    if (!std::isfinite (p))
        return 0.0f;
    return static_cast<float> (p - twoPi * std::nearbyint (p / twoPi));
}

void channelPhasorsScalar (
    const BinPhasorRows& rows, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept
{
    for (int j = 0; j < bins; ++j)
        binPhasor (rows, j, phases, t, re, im);
}

#if VELMOR_SPECTRAL_LANES
/** The table place of four running phases: each phase's table index
    (modulo the table's size) as the float offset of its quad (four times
    the index) and the fraction past it. */
struct FourPlaces
{
    __m128i quadOffset;
    __m128 within;
};

[[gnu::target ("avx"), gnu::always_inline]] inline FourPlaces fourPlaces (__m128 phases) noexcept
{
    const __m256d position = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (phases), _mm256_set1_pd (tablePerRadian)),
                                            _mm256_set1_pd (tableSize));
    const __m128i whole = _mm256_cvttpd_epi32 (position);
    const __m128 within = _mm256_cvtpd_ps (_mm256_sub_pd (position, _mm256_cvtepi32_pd (whole)));
    constexpr int floatsPerQuad = 4;
    static_assert (sizeof (SpectralTransformTables::SineQuad) == floatsPerQuad * sizeof (float),
                   "quads hold four floats");
    const __m128i quadOffset =
        _mm_and_si128 (_mm_slli_epi32 (whole, 2), _mm_set1_epi32 ((tableSize - 1) * floatsPerQuad));
    return { quadOffset, within };
}

/** Four running phases one hop on at hz, wrapped (0 where the phase is not
    finite, which finiteNext says the caller has ruled out). */
template <bool finiteNext>
[[gnu::target ("avx"), gnu::always_inline]] inline __m128 nextPhases (__m128 phases, __m128 hz, __m256d step) noexcept
{
    const __m256d turn = _mm256_set1_pd (twoPi);
    const __m256d next = _mm256_add_pd (_mm256_cvtps_pd (phases), _mm256_mul_pd (_mm256_cvtps_pd (hz), step));
    const __m256d turns = _mm256_round_pd (_mm256_div_pd (next, turn), _MM_FROUND_CUR_DIRECTION | _MM_FROUND_NO_EXC);
    // A finite phase keeps a number here (at worst an infinity, where the turns
    // overflow); an infinite or NaN one gives NaN, so the wrapped phase is NaN
    // exactly where the phase is not finite.
    const __m128 wrapped = _mm256_cvtpd_ps (_mm256_sub_pd (next, _mm256_mul_pd (turn, turns)));
    if constexpr (finiteNext)
        return wrapped;
    return _mm_and_ps (_mm_cmpord_ps (wrapped, wrapped), wrapped);
}

/** Eight bins a step: the single-precision work eight wide, the phasors and
    phases in two halves of four; the last bin (1,025 = 8 x 128 + 1) takes
    the scalar step. */
constexpr int laneBins = bins - bins % 8;
static_assert (laneBins % 16 == 0, "the lane bins' check takes two rows a step");

/** All ones in the lanes of the eight phases at p whose magnitude is at
    most the least inside phase's (so they lie within the table's span), 0
    in the others (NaN's among them). */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 withinATurn (const float* p) noexcept
{
    static_assert (-lowestInsidePhase < lowestPhaseAboveTheTable, "a magnitude below the least phase's is inside");
    const __m256 magnitude = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), _mm256_loadu_ps (p));
    return _mm256_cmp_ps (magnitude, _mm256_set1_ps (-lowestInsidePhase), _CMP_LE_OQ);
}

/** True where the phases of the lane bins all lie within a turn of 0 (so
    within the table's span, and finite) and the step is one whose product
    with any finite float hertz stays far inside the doubles' range: every
    phasor then reads the table, and every next phase is a finite sum, so
    its wrap is a number. */
[[gnu::target ("avx")]] bool lanePhasesPlain (const float* phases, double phaseStepPerHz) noexcept
{
    constexpr double largestPlainStep = 1.0e200;
    if (!(std::abs (phaseStepPerHz) < largestPlainStep))
        return false;
    // Two rows a step (laneBins is a multiple of 16).
    __m256 inside = _mm256_castsi256_ps (_mm256_set1_epi32 (-1));
    for (int j = 0; j < laneBins; j += 16)
        inside = _mm256_and_ps (inside, _mm256_and_ps (withinATurn (phases + j), withinATurn (phases + j + 8)));
    constexpr int everyLane = 0xff;
    return _mm256_movemask_ps (inside) == everyLane;
}

/** What the lane steps of a channel read: its rows, the fraction, the
    step, the table and where the bins go. */
struct PhasorLaneRows
{
    const float* magnitudesA;
    const float* magnitudesB;
    const float* frequenciesA;
    const float* frequenciesB;
    const float* weights;
    const float* quads;
    float* phases;
    float* re;
    float* im;
    __m256 fraction;
    __m256d step;
};

/** The hertz of bins j .. j + 7, flushed. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256 binHz (const PhasorLaneRows& r, int j) noexcept
{
    const __m256 hzA = _mm256_loadu_ps (r.frequenciesA + j);
    return flushFloats8 (
        _mm256_add_ps (hzA, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (r.frequenciesB + j), hzA), r.fraction)));
}

/** Steps [from, to) (bin indices, multiples of 8) of one kind of weights:
    mixed steps take the whole bin; steps of unit weights leave the
    product out (an interpolated amplitude is never a signalling NaN, so
    times one it keeps its bits); zero steps sound in no bin (a product
    with a zero weight is never a normal float), so they store +0 and only
    move the phases. With plain (lanePhasesPlain holds) the span's (1, 0)
    and the next phases' check for a number are left out, as they would
    change nothing. */
template <bool plain, SpectralWeightRuns::Kind kind>
[[gnu::target ("avx"), gnu::always_inline]] inline void phasorSteps (const PhasorLaneRows& r, int from, int to) noexcept
{
    using Kind = SpectralWeightRuns::Kind;
    float* const phases = r.phases;
    for (int j = from; j < to; j += 8)
    {
        const __m256 hz = binHz (r, j);
        // Each half of the phases read straight into its widening.
        const __m128 lowPhases = _mm_loadu_ps (phases + j);
        const __m128 highPhases = _mm_loadu_ps (phases + j + 4);
        const __m128 lowNext = nextPhases<plain> (lowPhases, _mm256_castps256_ps128 (hz), r.step);
        const __m128 highNext = nextPhases<plain> (highPhases, _mm256_extractf128_ps (hz, 1), r.step);
        if constexpr (kind == Kind::zero)
        {
            _mm_storeu_ps (phases + j, lowNext);
            _mm_storeu_ps (phases + j + 4, highNext);
            _mm256_storeu_ps (r.re + j, _mm256_setzero_ps());
            _mm256_storeu_ps (r.im + j, _mm256_setzero_ps());
            continue;
        }
        const __m256 mA = _mm256_loadu_ps (r.magnitudesA + j);
        const __m256 a =
            _mm256_add_ps (mA, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (r.magnitudesB + j), mA), r.fraction));
        // The amplitude before its flush: where the flush keeps it, it is the
        // flushed amplitude and not 0, so the sounding lanes are the kept ones.
        const __m256 product = kind == Kind::one ? a : _mm256_mul_ps (a, _mm256_loadu_ps (r.weights + j));
        const __m256 sounding = normalFloats8 (product);

        const FourPlaces low = fourPlaces (lowPhases);
        const FourPlaces high = fourPlaces (highPhases);
        __m256 inside;
        if constexpr (!plain)
        {
            // (1, 0) where the phase lies outside the table's span (inside is all ones or all zeros a lane).
            const __m256 running = _mm256_set_m128 (highPhases, lowPhases);
            inside = _mm256_and_ps (_mm256_cmp_ps (running, _mm256_set1_ps (lowestInsidePhase), _CMP_GE_OQ),
                                    _mm256_cmp_ps (running, _mm256_set1_ps (lowestPhaseAboveTheTable), _CMP_LT_OQ));
        }
        _mm_storeu_ps (phases + j, lowNext);
        _mm_storeu_ps (phases + j + 4, highNext);

        const __m256 within = _mm256_set_m128 (high.within, low.within);
        const EightNeighbours n = neighbours8 (r.quads, low.quadOffset, high.quadOffset);
        __m256 c = _mm256_add_ps (n.cosine, _mm256_mul_ps (_mm256_sub_ps (n.cosineNext, n.cosine), within));
        __m256 s = _mm256_add_ps (n.sine, _mm256_mul_ps (_mm256_sub_ps (n.sineNext, n.sine), within));
        if constexpr (!plain)
        {
            c = _mm256_or_ps (_mm256_and_ps (inside, c), _mm256_andnot_ps (inside, _mm256_set1_ps (1.0f)));
            s = _mm256_and_ps (inside, s);
        }
        _mm256_storeu_ps (r.re + j, _mm256_and_ps (sounding, _mm256_mul_ps (product, c)));
        _mm256_storeu_ps (r.im + j, _mm256_and_ps (sounding, _mm256_mul_ps (product, s)));
    }
}

/** The lane bins of channelPhasorsLanes, run by run of the weights' kinds. */
template <bool plain>
[[gnu::target ("avx"), gnu::always_inline]] inline void
phasorLanes (const BinPhasorRows& r, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept
{
    using Kind = SpectralWeightRuns::Kind;
    static_assert (laneBins == SpectralWeightRuns::stepCount * SpectralWeightRuns::binsPerStep,
                   "the runs cover the lane bins");
    const PhasorLaneRows rows{ r.magnitudesA,
                               r.magnitudesB,
                               r.frequenciesA,
                               r.frequenciesB,
                               r.weights,
                               reinterpret_cast<const float*> (t.sineQuads.data()),
                               phases,
                               re,
                               im,
                               _mm256_set1_ps (r.fraction),
                               _mm256_set1_pd (r.phaseStepPerHz) };
    const SpectralWeightRuns* runs = r.weightRuns;
    if (runs == nullptr || runs->count == 0)
        phasorSteps<plain, Kind::mixed> (rows, 0, laneBins);
    else
    {
        int from = 0;
        for (int k = 0; k < runs->count; ++k)
        {
            const auto& run = runs->runs[static_cast<size_t> (k)];
            const int to = run.endStep * SpectralWeightRuns::binsPerStep;
            if (run.kind == Kind::zero)
                phasorSteps<plain, Kind::zero> (rows, from, to);
            else if (run.kind == Kind::one)
                phasorSteps<plain, Kind::one> (rows, from, to);
            else
                phasorSteps<plain, Kind::mixed> (rows, from, to);
            from = to;
        }
    }
    for (int j = laneBins; j < bins; ++j)
        binPhasor (r, j, phases, t, re, im);
}

[[gnu::target ("avx")]] void channelPhasorsLanes (
    const BinPhasorRows& r, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept
{
    if (lanePhasesPlain (phases, r.phaseStepPerHz))
        phasorLanes<true> (r, phases, t, re, im);
    else
        phasorLanes<false> (r, phases, t, re, im);
}
#endif

void SpectralWeightRuns::build (const float* weights) noexcept
{
    const auto kindOf = [weights] (int step) noexcept
    {
        const float* w = weights + step * binsPerStep;
        bool zero = true, one = true;
        for (int k = 0; k < binsPerStep; ++k)
        {
            zero = zero && w[k] == 0.0f;
            one = one && w[k] == 1.0f;
        }
        return zero ? Kind::zero : one ? Kind::one : Kind::mixed;
    };
    count = 0;
    for (int step = 0; step < stepCount; ++step)
    {
        const Kind kind = kindOf (step);
        if (count == 0 || runs[static_cast<size_t> (count - 1)].kind != kind)
            runs[static_cast<size_t> (count++)].kind = kind;
        runs[static_cast<size_t> (count - 1)].endStep = static_cast<uint8_t> (step + 1);
    }
}

void channelPhasors (
    const BinPhasorRows& rows, float* phases, const SpectralTransformTables& t, float* re, float* im) noexcept
{
#if VELMOR_SPECTRAL_LANES
    if (spectralLanesAvailable())
    {
        channelPhasorsLanes (rows, phases, t, re, im);
        return;
    }
#endif
    channelPhasorsScalar (rows, phases, t, re, im);
}

} // namespace velmor
