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
constexpr int chunkFrames = 64;   // frames whose inputs a chunk holds beside the history it reads
constexpr int chunkPadding = outputsAStep - 1;

/** A chunk's inputs: the last taps - 1 inputs of the history, then the
    chunk's shaped inputs (and zeros up to a whole step of outputs), so that
    the inputs of output n's impulse start at window + n. */
struct ImpulseWindow
{
    alignas (32) std::array<double, historyLength - 1 + chunkFrames + chunkPadding> values;
};

/** The impulse of outputs [0, frames) of the window, four outputs a
    register: each output's eight partial sums gather taps k + lane for k in
    steps of eight, from 0, then meet in process's order. */
[[gnu::target ("avx")]] void
impulseOutputs (const double* window, const double* reversedTaps, int taps, int frames, double* impulse) noexcept
{
    for (int n = 0; n < frames; n += outputsAStep)
    {
        const double* inputs = window + n;
        __m256d lanes[impulseLanes];
        for (auto& lane : lanes)
            lane = _mm256_setzero_pd();
        for (int k = 0; k < taps; k += impulseLanes)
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
}

/** impulseOutputs for a few taps (4 x quads, at most heldTapQuads x 4),
    held in registers: each output's eight partial sums as process keeps
    them, lanes 0..3 in one register and 4..7 in another, two outputs a
    step, met in process's order by horizontal adds. */
template <int quads>
[[gnu::target ("avx")]] void
heldTapImpulseOutputs (const double* window, const double* reversedTaps, int frames, double* impulse) noexcept
{
    __m256d taps[quads];
    for (int j = 0; j < quads; ++j)
        taps[j] = _mm256_loadu_pd (reversedTaps + 4 * j);
    const int steps = (frames + outputsAStep - 1) / outputsAStep * outputsAStep; // as finiteOutputs reads them
    for (int n = 0; n < steps; n += 2)
    {
        const double* first = window + n;
        const double* second = window + n + 1;
        __m256d low0 = _mm256_setzero_pd(), high0 = low0, low1 = low0, high1 = low0;
        for (int j = 0; j < quads; j += 2)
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
        _mm_store_pd (impulse + n, _mm_add_pd (lowSums, highSums));
    }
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

/** The chunk's impulse outputs by the record's padded tap count, and those
    of the frames up to a whole step of four past the last. */
[[gnu::target ("avx")]] void
chunkImpulse (const double* window, const double* reversedTaps, int taps, int frames, double* impulse) noexcept
{
    const auto held = static_cast<std::size_t> (taps / impulseLanes);
    if (taps <= 0)
        std::fill_n (impulse, frames + chunkPadding, 0.0); // no taps: process's partial sums stay at +0
    else if (held <= heldTapRuns.size())
        heldTapRuns[held - 1](window, reversedTaps, frames, impulse);
    else
        impulseOutputs (window, reversedTaps, taps, frames, impulse);
}

/** Lanes of resonators [0, span) of four: the others 0, so that a lane past
    the span stays silent and adds nothing to the sums. */
[[gnu::target ("avx")]] inline __m256d spanLanes (const double* values, int first, int span) noexcept
{
    const auto d = static_cast<double> (first);
    const __m256d lane = _mm256_setr_pd (d, d + 1.0, d + 2.0, d + 3.0);
    const __m256d inSpan = _mm256_cmp_pd (lane, _mm256_set1_pd (static_cast<double> (span)), _CMP_LT_OQ);
    return _mm256_and_pd (_mm256_loadu_pd (values + first), inSpan);
}

/** The resonators of the first `pairs` pairs in registers for a chunk, four
    to a register. */
template <int pairs>
struct ResonatorLanes
{
    static constexpr int groups = (pairs + 1) / 2;
    static constexpr int registers = groups > 0 ? groups : 1; // an array holds at least one
    using Lanes = __m256d[registers];

    Lanes b0, b1, a1, negatedA2, s1, s2;

    [[gnu::target ("avx")]] void load (const VectorFormantKernel::Resonators& r, int span) noexcept
    {
        std::array<double, VectorFormantKernel::resonatorCount> negated;
        for (std::size_t i = 0; i < negated.size(); ++i)
            negated[i] = -r.a2[i];
        for (int g = 0; g < groups; ++g)
        {
            const int first = g * resonatorLanes;
            b0[g] = spanLanes (r.b0.data(), first, span);
            b1[g] = spanLanes (r.b1.data(), first, span);
            a1[g] = spanLanes (r.a1.data(), first, span);
            negatedA2[g] = spanLanes (negated.data(), first, span);
        }
        loadStates (r.s1.data(), r.s2.data(), span);
    }

    [[gnu::target ("avx")]] void loadStates (const double* fromS1, const double* fromS2, int span) noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            s1[g] = spanLanes (fromS1, g * resonatorLanes, span);
            s2[g] = spanLanes (fromS2, g * resonatorLanes, span);
        }
    }

    /** All lanes' states into arrays of at least groups x 4. */
    [[gnu::target ("avx")]] void storeStates (double* toS1, double* toS2) const noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            _mm256_storeu_pd (toS1 + g * resonatorLanes, s1[g]);
            _mm256_storeu_pd (toS2 + g * resonatorLanes, s2[g]);
        }
    }

    /** One sample of input x: each resonator's output into y, the next states kept. */
    [[gnu::target ("avx"), gnu::always_inline]] inline void step (__m256d x, Lanes& y) noexcept
    {
        for (int g = 0; g < groups; ++g)
        {
            y[g] = _mm256_add_pd (_mm256_mul_pd (b0[g], x), s1[g]);
            s1[g] = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1[g], x), _mm256_mul_pd (a1[g], y[g])), s2[g]);
            s2[g] = _mm256_mul_pd (negatedA2[g], y[g]);
        }
    }
};

/** process's sum of the resonators' outputs, its two partial sums in a pair
    of lanes: the even ones from 0 and the odd ones from 0. Lanes past the
    span hold +0 or -0, which leave a sum from +0 as it is. */
template <int pairs>
[[gnu::target ("avx"), gnu::always_inline]] inline __m128d
evenOddSums (const typename ResonatorLanes<pairs>::Lanes& y) noexcept
{
    __m128d evenOdd = _mm_setzero_pd();
    for (int g = 0; g < ResonatorLanes<pairs>::groups; ++g)
    {
        evenOdd = _mm_add_pd (evenOdd, _mm256_castpd256_pd128 (y[g]));
        if (2 * g + 1 < pairs) // an odd count of pairs leaves the last register's upper pair silent
            evenOdd = _mm_add_pd (evenOdd, _mm256_extractf128_pd (y[g], 1));
    }
    return evenOdd;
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

/** The chunk's outputs: the impulse plus the resonators' two partial sums,
    as process adds them, four frames a step; false when any of them is not
    finite (the outputs then written are to be written again). */
[[gnu::target ("avx")]] bool
finiteOutputs (const double* impulse, const double* evenOdd, int frames, float* output) noexcept
{
    const __m256d magnitude = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL));
    const __m256d largest = _mm256_set1_pd (std::numeric_limits<double>::max());
    __m256d notFinite = _mm256_setzero_pd();
    for (int n = 0; n < frames; n += outputsAStep)
    {
        // hadd: even + odd of each frame, in process's order.
        const __m128d first = _mm_hadd_pd (_mm_load_pd (evenOdd + 2 * n), _mm_load_pd (evenOdd + 2 * n + 2));
        const __m128d second = _mm_hadd_pd (_mm_load_pd (evenOdd + 2 * n + 4), _mm_load_pd (evenOdd + 2 * n + 6));
        const __m256d resonators = _mm256_insertf128_pd (_mm256_castpd128_pd256 (first), second, 1);
        const __m256d sum = _mm256_add_pd (_mm256_loadu_pd (impulse + n), resonators);
        notFinite = _mm256_or_pd (notFinite, _mm256_cmp_pd (_mm256_and_pd (sum, magnitude), largest, _CMP_NLE_UQ));
        const __m128 converted = _mm256_cvtpd_ps (sum);
        if (n + outputsAStep <= frames)
            _mm_storeu_ps (output + n, converted);
        else
        {
            alignas (16) std::array<float, outputsAStep> last;
            _mm_store_ps (last.data(), converted);
            std::copy_n (last.data(), frames - n, output + n);
        }
    }
    // A frame past the last (from the padded window) may send the chunk to
    // the checked samples for nothing: they give the same outputs.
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
    const int span = k.resonatorSpan;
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
            resonators = sumFiniteFormantResonators (outputs.data(), s1.data(), s2.data(), span);
            lanes.loadStates (s1.data(), s2.data(), span);
        }
        const double sum = impulse[n] + resonators;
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

/** The samples of one chunk (at most chunkFrames, the write position not
    wrapping before its last) from the record's states; returns the frames
    done: all of them, or up to and including a sample whose sum is not
    finite, which clears the record as process does. */
template <int pairs>
[[gnu::target ("avx")]] int runChunk (VectorFormantKernel& k, const float* input, float* output, int frames) noexcept
{
    const int taps = k.paddedTapCount;
    const int span = k.resonatorSpan;
    const int earlier = taps > 0 ? taps - 1 : 0;

    ImpulseWindow window;
    double* x = window.values.data() + earlier;
    std::copy_n (k.history.data() + k.writePosition + historyLength - earlier, earlier, window.values.data());
    shapeInputs (input, frames, k.preGain, x);
    std::fill_n (x + frames, chunkPadding, 0.0);

    alignas (32) std::array<double, chunkFrames + chunkPadding> impulse;
    chunkImpulse (window.values.data(), k.reversedTaps.data(), taps, frames, impulse.data());

    ResonatorLanes<pairs> lanes;
    lanes.load (k.resonators, span);
    alignas (32) std::array<double, 2 * (chunkFrames + chunkPadding)> evenOdd;
    std::fill_n (evenOdd.data() + 2 * frames, 2 * chunkPadding, 0.0); // the padded frames'
    ResonatorLanes<pairs> stepped = lanes;
    stepResonators<pairs> (stepped, x, frames, evenOdd.data());
    if (finiteOutputs (impulse.data(), evenOdd.data(), frames, output))
        lanes = stepped;
    else
    {
        // Something is not finite: again from the record's states, sample by sample.
        const int cleared = checkedResonators<pairs> (k, lanes, x, impulse.data(), frames, output);
        if (cleared >= 0)
            return cleared;
    }

    std::array<double, VectorFormantKernel::resonatorCount> s1, s2;
    lanes.storeStates (s1.data(), s2.data());
    std::copy_n (s1.data(), span, k.resonators.s1.data());
    std::copy_n (s2.data(), span, k.resonators.s2.data());
    // The chunk does not wrap: its inputs are one run in each half.
    std::copy_n (x, frames, k.history.data() + k.writePosition);
    std::copy_n (x, frames, k.history.data() + k.writePosition + historyLength);
    k.writePosition = (k.writePosition + frames) & historyMask;
    return frames;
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
        const float* in = input + done;
        float* out = output + done;
        const auto pairs = static_cast<std::size_t> ((k.resonatorSpan + 1) / 2);
        done += chunkRuns[std::min (pairs, chunkRuns.size() - 1)](k, in, out, length);
    }
}

} // namespace
#endif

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
