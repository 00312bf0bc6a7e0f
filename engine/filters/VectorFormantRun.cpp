#include "engine/filters/VectorFormantRun.h"

#include "engine/filters/SectionLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#if VELMOR_HAS_SECTION_VEX_CLONE
#include <immintrin.h>
#endif

namespace velmor
{

double sumFiniteFormantResonators (const double* outputs, double* s1, double* s2, int span) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < span; ++i)
    {
        if (std::isfinite (outputs[i]) && std::isfinite (s1[i]) && std::isfinite (s2[i]))
            sum += outputs[i];
        else
            s1[i] = s2[i] = 0.0;
    }
    return sum;
}

#if VELMOR_HAS_SECTION_VEX_CLONE
namespace
{

constexpr int historyLength = VectorFormantKernel::maximumTaps;
constexpr int historyMask = historyLength - 1;
constexpr int resonatorLanes = 4; // resonators to a register
constexpr int impulseLanes = 8;   // the sample's interleaved partial sums of the impulse, as process keeps them
constexpr int outputsAStep = 4;   // impulse outputs to a register
constexpr int chunkFrames = 64;   // the most frames a chunk runs: its impulse and partial sums sit on the stack
constexpr int chunkPadding = outputsAStep - 1;

/** One impulse output over `taps` (a multiple of eight) inputs from
    `inputs`: its eight partial sums in two registers, met in process's
    order. Each partial sum starts from its first product rather than from
    +0; finiteOutputs' last + 0 gives back the sign of a zero (see there). */
[[gnu::target ("avx")]] inline double
impulseOutput (const double* inputs, const double* reversedTaps, int taps) noexcept
{
    __m256d low = _mm256_mul_pd (_mm256_loadu_pd (inputs), _mm256_loadu_pd (reversedTaps));
    __m256d high = _mm256_mul_pd (_mm256_loadu_pd (inputs + 4), _mm256_loadu_pd (reversedTaps + 4));
    for (int k = impulseLanes; k < taps; k += impulseLanes)
    {
        low = _mm256_add_pd (low, _mm256_mul_pd (_mm256_loadu_pd (inputs + k), _mm256_loadu_pd (reversedTaps + k)));
        high = _mm256_add_pd (high,
                              _mm256_mul_pd (_mm256_loadu_pd (inputs + k + 4), _mm256_loadu_pd (reversedTaps + k + 4)));
    }
    // [l0 + l1, h0 + h1, l2 + l3, h2 + h3], then the halves' sums, then low + high.
    const __m256d pairs = _mm256_hadd_pd (low, high);
    const __m128d halves = _mm_add_pd (_mm256_castpd256_pd128 (pairs), _mm256_extractf128_pd (pairs, 1));
    return _mm_cvtsd_f64 (_mm_hadd_pd (halves, halves));
}

/** The impulse of outputs [0, frames), four outputs a register: each
    output's eight partial sums gather taps k + lane for k in steps of
    eight, from the first, then meet in process's order. The inputs of
    output n start at window + n; nothing past the last output's is read. */
[[gnu::target ("avx")]] void
impulseOutputs (const double* window, const double* reversedTaps, int taps, int frames, double* impulse) noexcept
{
    int n = 0;
    for (; n + outputsAStep <= frames; n += outputsAStep)
    {
        const double* inputs = window + n;
        __m256d lanes[impulseLanes];
        for (int lane = 0; lane < impulseLanes; ++lane)
            lanes[lane] = _mm256_mul_pd (_mm256_loadu_pd (inputs + lane), _mm256_broadcast_sd (reversedTaps + lane));
        for (int k = impulseLanes; k < taps; k += impulseLanes)
            for (int lane = 0; lane < impulseLanes; ++lane)
            {
                const __m256d tap = _mm256_broadcast_sd (reversedTaps + k + lane);
                lanes[lane] = _mm256_add_pd (lanes[lane], _mm256_mul_pd (_mm256_loadu_pd (inputs + k + lane), tap));
            }
        const __m256d sum =
            _mm256_add_pd (_mm256_add_pd (_mm256_add_pd (lanes[0], lanes[1]), _mm256_add_pd (lanes[2], lanes[3])),
                           _mm256_add_pd (_mm256_add_pd (lanes[4], lanes[5]), _mm256_add_pd (lanes[6], lanes[7])));
        _mm256_storeu_pd (impulse + n, sum);
    }
    for (; n < frames; ++n)
        impulse[n] = impulseOutput (window + n, reversedTaps, taps);
}

/** The taps of heldTapImpulseOutputs, one register a quad. Loaded by one
    expression rather than a loop: GCC turns a loop of loads into a copy of
    the taps through the stack (a block move, whose eight-byte stores the
    32-byte loads then wait on). */
template <int quads>
struct HeldTaps
{
    __m256d quad[quads];
};

template <int quads, std::size_t... j>
[[gnu::target ("avx"), gnu::always_inline]] inline HeldTaps<quads> heldTaps (const double* reversedTaps,
                                                                             std::index_sequence<j...>) noexcept
{
    return { { _mm256_loadu_pd (reversedTaps + 4 * j)... } };
}

/** impulseOutputs for a few taps (4 x quads, at most heldTapQuads x 4),
    held in registers: each output's eight partial sums as process keeps
    them, lanes 0..3 in one register and 4..7 in another, two outputs a
    step, met in process's order by horizontal adds. */
template <int quads>
[[gnu::target ("avx")]] void
heldTapImpulseOutputs (const double* window, const double* reversedTaps, int frames, double* impulse) noexcept
{
    const HeldTaps<quads> held = heldTaps<quads> (reversedTaps, std::make_index_sequence<quads>{});
    const auto& taps = held.quad;
    int n = 0;
    for (; n + 2 <= frames; n += 2)
    {
        const double* first = window + n;
        const double* second = window + n + 1;
        __m256d low0 = _mm256_mul_pd (_mm256_loadu_pd (first), taps[0]);
        __m256d high0 = _mm256_mul_pd (_mm256_loadu_pd (first + 4), taps[1]);
        __m256d low1 = _mm256_mul_pd (_mm256_loadu_pd (second), taps[0]);
        __m256d high1 = _mm256_mul_pd (_mm256_loadu_pd (second + 4), taps[1]);
        for (int j = 2; j < quads; j += 2)
        {
            low0 = _mm256_add_pd (low0, _mm256_mul_pd (_mm256_loadu_pd (first + 4 * j), taps[j]));
            high0 = _mm256_add_pd (high0, _mm256_mul_pd (_mm256_loadu_pd (first + 4 * j + 4), taps[j + 1]));
            low1 = _mm256_add_pd (low1, _mm256_mul_pd (_mm256_loadu_pd (second + 4 * j), taps[j]));
            high1 = _mm256_add_pd (high1, _mm256_mul_pd (_mm256_loadu_pd (second + 4 * j + 4), taps[j + 1]));
        }
        // [l0 + l1, l0 + l1 of the second, l2 + l3, l2 + l3 of the second], then the halves' sum.
        const __m256d lows = _mm256_hadd_pd (low0, low1);
        const __m256d highs = _mm256_hadd_pd (high0, high1);
        const __m128d lowSums = _mm_add_pd (_mm256_castpd256_pd128 (lows), _mm256_extractf128_pd (lows, 1));
        const __m128d highSums = _mm_add_pd (_mm256_castpd256_pd128 (highs), _mm256_extractf128_pd (highs, 1));
        _mm_storeu_pd (impulse + n, _mm_add_pd (lowSums, highSums));
    }
    if (n < frames)
        impulse[n] = impulseOutput (window + n, reversedTaps, 4 * quads);
}

using ImpulseRun = void (*) (const double*, const double*, int, double*) noexcept;

template <int... steps>
constexpr std::array<ImpulseRun, sizeof...(steps)> heldTapRunsFor (std::integer_sequence<int, steps...>) noexcept
{
    return { heldTapImpulseOutputs<2 * (steps + 1)>... };
}

/** heldTapImpulseOutputs by taps / 8 - 1: up to 48 taps (the rates to
    96 kHz), which leave registers for the partial sums. */
constexpr auto heldTapRuns = heldTapRunsFor (std::make_integer_sequence<int, 6>{});

/** The chunk's impulse outputs by the record's padded tap count, then +0
    up to a whole step of four past the last (which finiteOutputs reads). */
[[gnu::target ("avx")]] void
chunkImpulse (const double* window, const double* reversedTaps, int taps, int frames, double* impulse) noexcept
{
    const auto held = static_cast<std::size_t> (taps / impulseLanes);
    if (taps <= 0)
        std::fill_n (impulse, frames, 0.0); // no taps: process's partial sums stay at +0
    else if (held <= heldTapRuns.size())
        heldTapRuns[held - 1](window, reversedTaps, frames, impulse);
    else
        impulseOutputs (window, reversedTaps, taps, frames, impulse);
    std::fill_n (impulse + frames, chunkPadding, 0.0);
}

/** `count` registers of four resonators: their coefficients (a2 negated)
    and states, and the step they all take on one sample. */
template <int count>
struct ResonatorRegisters
{
    static constexpr int registers = count > 0 ? count : 1; // an array holds at least one
    using Lanes = __m256d[registers];

    Lanes b0, b1, a1, negatedA2, s1, s2;

    /** One sample of input x: each resonator's output into y, the next states kept. */
    [[gnu::target ("avx"), gnu::always_inline]] inline void step (__m256d x, Lanes& y) noexcept
    {
        for (int g = 0; g < count; ++g)
        {
            y[g] = _mm256_add_pd (_mm256_mul_pd (b0[g], x), s1[g]);
            s1[g] = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1[g], x), _mm256_mul_pd (a1[g], y[g])), s2[g]);
            s2[g] = _mm256_mul_pd (negatedA2[g], y[g]);
        }
    }
};

/** -a2 exactly: the sign flipped. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d negated (__m256d lanes) noexcept
{
    return _mm256_xor_pd (lanes, _mm256_set1_pd (-0.0));
}

/** The resonators of the first `pairs` pairs (the record's span, which is
    even) in registers for a chunk, four to a register; an odd count of
    pairs leaves the last register's upper pair at +0. */
template <int pairs>
struct ResonatorLanes : ResonatorRegisters<(pairs + 1) / 2>
{
    static constexpr int groups = (pairs + 1) / 2;
    static constexpr bool halfLast = pairs % 2 != 0;
    using Lanes = typename ResonatorRegisters<groups>::Lanes;

    /** The span's values of register g, the lanes past it +0. */
    [[gnu::target ("avx"), gnu::always_inline]] static inline __m256d spanLanes (const double* values, int g) noexcept
    {
        const double* first = values + g * resonatorLanes;
        if (halfLast && g == groups - 1)
            return _mm256_zextpd128_pd256 (_mm_loadu_pd (first));
        return _mm256_loadu_pd (first);
    }

    /** The span's values of register g into `to`, nothing past it. */
    [[gnu::target ("avx"), gnu::always_inline]] static inline void storeSpan (double* to, int g, __m256d lanes) noexcept
    {
        double* first = to + g * resonatorLanes;
        if (halfLast && g == groups - 1)
            _mm_storeu_pd (first, _mm256_castpd256_pd128 (lanes));
        else
            _mm256_storeu_pd (first, lanes);
    }

    [[gnu::target ("avx"), gnu::always_inline]] inline void load (const VectorFormantKernel::Resonators& r) noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            this->b0[g] = spanLanes (r.b0.data(), g);
            this->b1[g] = spanLanes (r.b1.data(), g);
            this->a1[g] = spanLanes (r.a1.data(), g);
            this->negatedA2[g] = negated (spanLanes (r.a2.data(), g));
        }
        loadStates (r.s1.data(), r.s2.data());
    }

    [[gnu::target ("avx"), gnu::always_inline]] inline void loadStates (const double* fromS1,
                                                                        const double* fromS2) noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            this->s1[g] = spanLanes (fromS1, g);
            this->s2[g] = spanLanes (fromS2, g);
        }
    }

    /** The span's states into arrays, nothing past the span. */
    [[gnu::target ("avx"), gnu::always_inline]] inline void storeStates (double* toS1, double* toS2) const noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            storeSpan (toS1, g, this->s1[g]);
            storeSpan (toS2, g, this->s2[g]);
        }
    }
};

/** process's sum of the resonators' outputs, its two partial sums in a pair
    of lanes: the even ones and the odd ones, each from its first output
    rather than from +0 (finiteOutputs' last + 0 gives back the sign of a
    zero). No resonators: both +0. */
template <int pairs>
[[gnu::target ("avx"), gnu::always_inline]] inline __m128d
evenOddSums (const typename ResonatorLanes<pairs>::Lanes& y) noexcept
{
    if constexpr (pairs == 0)
        return _mm_setzero_pd();
    else
    {
        __m128d evenOdd = _mm256_castpd256_pd128 (y[0]);
        for (int g = 0; g < ResonatorLanes<pairs>::groups; ++g)
        {
            if (g > 0)
                evenOdd = _mm_add_pd (evenOdd, _mm256_castpd256_pd128 (y[g]));
            if (2 * g + 1 < pairs) // an odd count of pairs leaves the last register's upper pair silent
                evenOdd = _mm_add_pd (evenOdd, _mm256_extractf128_pd (y[g], 1));
        }
        return evenOdd;
    }
}

/** The resonators' samples of the chunk with nothing checked: each sample's
    two partial sums into evenOdd (two values a sample), the states left in
    `lanes`. */
template <int pairs>
[[gnu::target ("avx")]] void
stepResonators (ResonatorLanes<pairs>& lanes, const double* x, int frames, double* evenOdd) noexcept
{
    ResonatorLanes<pairs> local = lanes;
    typename ResonatorLanes<pairs>::Lanes y;
    for (int n = 0; n < frames; ++n)
    {
        local.step (_mm256_broadcast_sd (x + n), y);
        _mm_store_pd (evenOdd + 2 * n, evenOddSums<pairs> (y));
    }
    lanes = local;
}

/** Four frames' totals from frame n: the impulse plus the resonators' two
    partial sums, as process adds them.

    process starts each partial sum at +0, the chunk at its first term. The
    two differ only where every term is -0: process's sum is then +0, the
    chunk's -0, and every later sum of the two keeps that difference alone
    (a sum is -0 only when both terms are). So the chunk's total + 0 is
    process's, bit for bit. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d
frameSums (const double* impulse, const double* evenOdd, int n) noexcept
{
    // hadd: even + odd of each frame, in process's order.
    const __m128d first = _mm_hadd_pd (_mm_load_pd (evenOdd + 2 * n), _mm_load_pd (evenOdd + 2 * n + 2));
    const __m128d second = _mm_hadd_pd (_mm_load_pd (evenOdd + 2 * n + 4), _mm_load_pd (evenOdd + 2 * n + 6));
    const __m256d resonators = _mm256_insertf128_pd (_mm256_castpd128_pd256 (first), second, 1);
    return _mm256_add_pd (_mm256_add_pd (_mm256_loadu_pd (impulse + n), resonators), _mm256_setzero_pd());
}

/** The lanes of `sums` that are not finite, as all-ones lanes. */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256d notFiniteLanes (__m256d sums) noexcept
{
    const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    const __m256d largest = _mm256_set1_pd (std::numeric_limits<double>::max());
    return _mm256_cmp_pd (_mm256_and_pd (sums, magnitude), largest, _CMP_NLE_UQ);
}

/** The first `count` (1 to 3) floats of `values`, one store each. */
[[gnu::target ("avx"), gnu::always_inline]] inline void storeFirst (float* to, __m128 values, int count) noexcept
{
    _mm_store_ss (to, values);
    if (count > 1)
        _mm_store_ss (to + 1, _mm_movehdup_ps (values));
    if (count > 2)
        _mm_store_ss (to + 2, _mm_movehl_ps (values, values));
}

/** The chunk's outputs, four frames a step; false when any of them is not
    finite (the outputs then written are to be written again). */
[[gnu::target ("avx")]] bool
finiteOutputs (const double* impulse, const double* evenOdd, int frames, float* output) noexcept
{
    __m256d notFinite = _mm256_setzero_pd();
    int n = 0;
    for (; n + outputsAStep <= frames; n += outputsAStep)
    {
        const __m256d sum = frameSums (impulse, evenOdd, n);
        notFinite = _mm256_or_pd (notFinite, notFiniteLanes (sum));
        _mm_storeu_ps (output + n, _mm256_cvtpd_ps (sum));
    }
    if (n < frames)
    {
        // The last few: the padded frames past them sum to +0, which is finite.
        const __m256d sum = frameSums (impulse, evenOdd, n);
        notFinite = _mm256_or_pd (notFinite, notFiniteLanes (sum));
        storeFirst (output + n, _mm256_cvtpd_ps (sum), frames - n);
    }
    return _mm256_movemask_pd (notFinite) == 0;
}

/** The resonators' samples of the chunk with process's checks at every
    sample, from the record's states: a resonator sum that is not finite
    clears the resonators that went non-finite, and a total that is not
    finite clears the record. Returns the frames done before a clear, or -1
    when none cleared the record. */
template <int pairs>
[[gnu::target ("avx")]] int checkedResonators (VectorFormantKernel& k,
                                               ResonatorLanes<pairs>& lanes,
                                               const double* x,
                                               const double* impulse,
                                               int frames,
                                               float* output) noexcept
{
    typename ResonatorLanes<pairs>::Lanes y;
    for (int n = 0; n < frames; ++n)
    {
        lanes.step (_mm256_broadcast_sd (x + n), y);
        const __m128d evenOdd = evenOddSums<pairs> (y);
        double resonators = _mm_cvtsd_f64 (_mm_add_sd (evenOdd, _mm_unpackhi_pd (evenOdd, evenOdd)));
        if (!std::isfinite (resonators))
        {
            std::array<double, VectorFormantKernel::resonatorCount> outputs, s1, s2;
            for (int g = 0; g < ResonatorLanes<pairs>::groups; ++g)
                _mm256_storeu_pd (outputs.data() + g * resonatorLanes, y[g]);
            lanes.storeStates (s1.data(), s2.data());
            resonators = sumFiniteFormantResonators (outputs.data(), s1.data(), s2.data(), 2 * pairs);
            lanes.loadStates (s1.data(), s2.data());
        }
        const double sum = impulse[n] + resonators + 0.0; // + 0: as finiteOutputs
        if (!std::isfinite (sum))
        {
            k.clearState();
            output[n] = 0.0f;
            return n + 1;
        }
        output[n] = static_cast<float> (sum);
    }
    return -1;
}

/** The chunk's shaped inputs: each finite input as a double, any other 0,
    four a step; then the drive's shape when it is not transparent. */
[[gnu::target ("avx")]] void shapeInputs (const float* input, int frames, float preGain, double* x) noexcept
{
    int n = 0;
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    for (; n + outputsAStep <= frames; n += outputsAStep)
    {
        const __m128 in = _mm_loadu_ps (input + n);
        const __m128 finite = _mm_cmp_ps (_mm_and_ps (in, magnitude), largest, _CMP_LE_OQ);
        _mm256_storeu_pd (x + n, _mm256_cvtps_pd (_mm_and_ps (in, finite)));
    }
    for (; n < frames; ++n)
        x[n] = std::isfinite (input[n]) ? static_cast<double> (input[n]) : 0.0;
    if (preGain > FilterKernelDrive::transparentBelow)
        for (n = 0; n < frames; ++n)
            x[n] = 3.0 * std::tanh (preGain * x[n] / 3.0);
}

/** One record's chunk (at most chunkFrames, the write position not
    wrapping before its last): its shaped inputs, their impulse and the
    resonators' partial sums, between startChunk and finishChunk. */
struct ChunkSums
{
    alignas (32) std::array<double, chunkFrames + chunkPadding> impulse;
    alignas (32) std::array<double, 2 * (chunkFrames + chunkPadding)> evenOdd;
    double* x = nullptr; ///< the shaped inputs, in the record's history
    int frames = 0;
};

/** The chunk's shaped inputs and their impulse.

    The inputs go straight into the upper half of the history, right after
    the older inputs that their impulse reads: process writes each there
    before it reads, and no later chunk reads them before they are written
    again. The chunk does not wrap, so they are one run. */
[[gnu::target ("avx")]] void startChunk (VectorFormantKernel& k, const float* input, int frames, ChunkSums& c) noexcept
{
    const int taps = k.paddedTapCount;
    const int earlier = taps > 0 ? taps - 1 : 0;
    c.frames = frames;
    c.x = k.history.data() + k.writePosition + historyLength;
    shapeInputs (input, frames, k.preGain, c.x);
    chunkImpulse (c.x - earlier, k.reversedTaps.data(), taps, frames, c.impulse.data());
    std::fill_n (c.evenOdd.data() + 2 * frames, 2 * chunkPadding, 0.0); // the padded frames'
}

/** The chunk's outputs once its resonators' unchecked samples are in `c`:
    true when all are finite (the caller then stores the stepped states).
    Else they are to be written again by finishChunk. */
[[gnu::target ("avx")]] inline bool finiteChunk (const ChunkSums& c, float* output) noexcept
{
    return finiteOutputs (c.impulse.data(), c.evenOdd.data(), c.frames, output);
}

/** The rest of a chunk after finiteChunk: when its outputs were not all
    finite, the samples run again from the record's states with process's
    checks; then the history takes the chunk's inputs. Returns the frames
    done: all of them, or up to and including a sample whose sum is not
    finite, which clears the record as process does. */
template <int pairs>
[[gnu::target ("avx")]] int
finishChunk (VectorFormantKernel& k, const ChunkSums& c, float* output, bool finite) noexcept
{
    if (!finite)
    {
        // Something is not finite: again from the record's states, sample by sample.
        ResonatorLanes<pairs> lanes;
        lanes.load (k.resonators);
        const int cleared = checkedResonators<pairs> (k, lanes, c.x, c.impulse.data(), c.frames, output);
        if (cleared >= 0)
            return cleared;
        lanes.storeStates (k.resonators.s1.data(), k.resonators.s2.data());
    }

    // The lower half's copy of the chunk's inputs. The inputs and the count
    // in locals: the stores may alias anything, so c's would be read again
    // at every step.
    const double* x = c.x;
    const int frames = c.frames;
    double* lower = k.history.data() + k.writePosition;
    int n = 0;
    for (; n + outputsAStep <= frames; n += outputsAStep)
        _mm256_storeu_pd (lower + n, _mm256_loadu_pd (x + n));
    for (; n < frames; ++n)
        lower[n] = x[n];
    k.writePosition = (k.writePosition + frames) & historyMask;
    return frames;
}

/** The samples of one chunk from the record's states; returns the frames
    done (finishChunk). */
template <int pairs>
[[gnu::target ("avx")]] int runChunk (VectorFormantKernel& k, const float* input, float* output, int frames) noexcept
{
    ChunkSums c;
    startChunk (k, input, frames, c);
    ResonatorLanes<pairs> lanes;
    lanes.load (k.resonators);
    stepResonators<pairs> (lanes, c.x, frames, c.evenOdd.data());
    const bool finite = finiteChunk (c, output);
    if (finite)
        lanes.storeStates (k.resonators.s1.data(), k.resonators.s2.data());
    return finishChunk<pairs> (k, c, output, finite);
}

using ChunkRun = int (*) (VectorFormantKernel&, const float*, float*, int) noexcept;

template <int... pairs>
constexpr std::array<ChunkRun, sizeof...(pairs)> chunkRunsFor (std::integer_sequence<int, pairs...>) noexcept
{
    return { runChunk<pairs>... };
}

/** runChunk by the resonators' pairs, 0 to 8. */
constexpr auto chunkRuns =
    chunkRunsFor (std::make_integer_sequence<int, VectorFormantKernel::resonatorCount / 2 + 1>{});

std::size_t resonatorPairsOf (const VectorFormantKernel& k) noexcept
{
    return std::min (static_cast<std::size_t> ((k.resonatorSpan + 1) / 2), chunkRuns.size() - 1);
}

/** A resonator without coefficients is silent and holds no state (process's first step). */
void clearStaleResonators (VectorFormantKernel& k) noexcept
{
    if (!k.staleResonators)
        return;
    k.staleResonators = false;
    auto& r = k.resonators;
    for (std::size_t i = 0; i < VectorFormantKernel::resonatorCount; ++i)
        if (r.b0[i] == 0.0 && r.b1[i] == 0.0)
            r.s1[i] = r.s2[i] = 0.0;
}

[[gnu::target ("avx")]] void runWide (VectorFormantKernel& k, const float* input, float* output, int frames) noexcept
{
    if (frames <= 0)
        return; // no sample, so no first step either
    clearStaleResonators (k);
    for (int done = 0; done < frames;)
    {
        // A chunk ends where the history's write position wraps: up to there
        // each sample reads the same half of the history as process would.
        const int length = std::min ({ frames - done, chunkFrames, historyLength - k.writePosition });
        done += chunkRuns[resonatorPairsOf (k)](k, input + done, output + done, length);
    }
}

/** Two records' resonators of the same count of pairs in one set of
    registers, packed by pair: register j holds pair j of the first record
    in its lower half and pair j of the second in its upper. One step runs
    both (each recursion waits on its own states, so the other's fills the
    wait), and each half's sum of the registers in order is its record's
    even and odd partial sums, with no extract. */
template <int pairs>
struct ResonatorPairLanes : ResonatorRegisters<pairs>
{
    using Lanes = typename ResonatorRegisters<pairs>::Lanes;

    [[gnu::target ("avx"), gnu::always_inline]] static inline __m256d
    packed (const std::array<double, VectorFormantKernel::resonatorCount>& first,
            const std::array<double, VectorFormantKernel::resonatorCount>& second,
            int j) noexcept
    {
        return _mm256_insertf128_pd (
            _mm256_castpd128_pd256 (_mm_loadu_pd (first.data() + 2 * j)), _mm_loadu_pd (second.data() + 2 * j), 1);
    }

    [[gnu::target ("avx"), gnu::always_inline]] inline void load (const VectorFormantKernel::Resonators& a,
                                                                  const VectorFormantKernel::Resonators& b) noexcept
    {
        for (int j = 0; j < pairs; ++j)
        {
            this->b0[j] = packed (a.b0, b.b0, j);
            this->b1[j] = packed (a.b1, b.b1, j);
            this->a1[j] = packed (a.a1, b.a1, j);
            this->negatedA2[j] = negated (packed (a.a2, b.a2, j));
            this->s1[j] = packed (a.s1, b.s1, j);
            this->s2[j] = packed (a.s2, b.s2, j);
        }
    }

    /** The states of one record: the lower halves (half 0) or the upper. */
    template <int half>
    [[gnu::target ("avx"), gnu::always_inline]] inline void
    storeStates (VectorFormantKernel::Resonators& r) const noexcept
    {
        for (int j = 0; j < pairs; ++j)
        {
            _mm_storeu_pd (r.s1.data() + 2 * j, _mm256_extractf128_pd (this->s1[j], half));
            _mm_storeu_pd (r.s2.data() + 2 * j, _mm256_extractf128_pd (this->s2[j], half));
        }
    }
};

/** Both records' resonators over a chunk with nothing checked: each
    record's partial sums into its evenOdd, the states left in `lanes`. */
template <int pairs>
[[gnu::target ("avx")]] void stepResonatorPair (ResonatorPairLanes<pairs>& lanes, ChunkSums& a, ChunkSums& b) noexcept
{
    // Held apart from the sums' stores, which the compiler cannot tell from them.
    const int frames = a.frames;
    const double* firstX = a.x;
    const double* secondX = b.x;
    double* firstSums = a.evenOdd.data();
    double* secondSums = b.evenOdd.data();
    ResonatorPairLanes<pairs> local = lanes;
    typename ResonatorPairLanes<pairs>::Lanes y;
    for (int n = 0; n < frames; ++n)
    {
        const __m256d x = _mm256_insertf128_pd (
            _mm256_castpd128_pd256 (_mm_loaddup_pd (firstX + n)), _mm_loaddup_pd (secondX + n), 1);
        local.step (x, y);
        __m256d evenOdd = _mm256_setzero_pd(); // no resonators: both +0
        if constexpr (pairs > 0)
        {
            evenOdd = y[0]; // from the first outputs, as evenOddSums
            for (int j = 1; j < pairs; ++j)
                evenOdd = _mm256_add_pd (evenOdd, y[j]);
        }
        _mm_store_pd (firstSums + 2 * n, _mm256_castpd256_pd128 (evenOdd));
        _mm_store_pd (secondSums + 2 * n, _mm256_extractf128_pd (evenOdd, 1));
    }
    lanes = local;
}

/** A chunk of the same length of two records with the same count of
    resonator pairs, each record's outputs and states those of its own run.
    A record that a sample clears runs the rest of its chunk alone, as its
    own run would. */
template <int pairs>
[[gnu::target ("avx")]] void
runChunkPair (const FormantRunFrames& a, const FormantRunFrames& b, int from, int frames) noexcept
{
    ChunkSums first, second;
    startChunk (a.kernel, a.input + from, frames, first);
    startChunk (b.kernel, b.input + from, frames, second);
    ResonatorPairLanes<pairs> lanes;
    lanes.load (a.kernel.resonators, b.kernel.resonators);
    stepResonatorPair<pairs> (lanes, first, second);
    const bool firstFinite = finiteChunk (first, a.output + from);
    if (firstFinite)
        lanes.template storeStates<0> (a.kernel.resonators);
    const bool secondFinite = finiteChunk (second, b.output + from);
    if (secondFinite)
        lanes.template storeStates<1> (b.kernel.resonators);
    const int firstDone = finishChunk<pairs> (a.kernel, first, a.output + from, firstFinite);
    const int secondDone = finishChunk<pairs> (b.kernel, second, b.output + from, secondFinite);
    for (auto [record, done] : { std::pair{ &a, firstDone }, std::pair{ &b, secondDone } })
        runWide (record->kernel, record->input + from + done, record->output + from + done, frames - done);
}

using ChunkPairRun = void (*) (const FormantRunFrames&, const FormantRunFrames&, int, int) noexcept;

template <int... pairs>
constexpr std::array<ChunkPairRun, sizeof...(pairs)> chunkPairRunsFor (std::integer_sequence<int, pairs...>) noexcept
{
    return { runChunkPair<pairs>... };
}

/** runChunkPair by the resonators' pairs, 0 to 8. */
constexpr auto chunkPairRuns = chunkPairRunsFor (std::make_integer_sequence<int, chunkRuns.size()>{});

} // namespace
#endif

bool formantKernelsRunPaired (const VectorFormantKernel& a, const VectorFormantKernel& b) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    return sectionVexFormAvailable && resonatorPairsOf (a) == resonatorPairsOf (b);
#else
    (void) a;
    (void) b;
    return false;
#endif
}

void runVectorFormantFramesPair (const FormantRunFrames& a, const FormantRunFrames& b, int frames) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (formantKernelsRunPaired (a.kernel, b.kernel))
    {
        if (frames <= 0)
            return; // no sample, so no first step either
        clearStaleResonators (a.kernel);
        clearStaleResonators (b.kernel);
        for (int done = 0; done < frames;)
        {
            // Both records' chunks end where either write position wraps.
            const int length = std::min ({ frames - done,
                                           chunkFrames,
                                           historyLength - a.kernel.writePosition,
                                           historyLength - b.kernel.writePosition });
            chunkPairRuns[resonatorPairsOf (a.kernel)](a, b, done, length);
            done += length;
        }
        return;
    }
#endif
    runVectorFormantFrames (a.kernel, a.input, a.output, frames);
    runVectorFormantFrames (b.kernel, b.input, b.output, frames);
}

void runVectorFormantFrames (VectorFormantKernel& kernel, const float* input, float* output, int frames) noexcept
{
#if VELMOR_HAS_SECTION_VEX_CLONE
    if (sectionVexFormAvailable)
    {
        runWide (kernel, input, output, frames);
        return;
    }
#endif
    for (int i = 0; i < frames; ++i)
        output[i] = kernel.process (input[i]);
}

} // namespace velmor
