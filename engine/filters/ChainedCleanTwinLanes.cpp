#include "engine/filters/ChainedCleanTwinLanes.h"

#include "engine/filters/FastTanh.h"
#include "engine/filters/FilterUnit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The lane steps' AVX encodings, chosen at run time (see watchedLanesVex).
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define VELMOR_HAS_TWIN_LANES_VEX 1
#include <immintrin.h>
#else
#define VELMOR_HAS_TWIN_LANES_VEX 0
#endif

namespace velmor
{
namespace
{

/** True for a normal float: neither zero, subnormal, infinite nor NaN (what
    flushFloat keeps and is not 0). */
[[gnu::always_inline]] inline bool isNormalInput (float x) noexcept
{
    constexpr uint32_t exponentMask = 0x7f800000u;
    const uint32_t exponent = std::bit_cast<uint32_t> (x) & exponentMask;
    return exponent != 0u && exponent != exponentMask;
}

bool takesLanes (const StateVariableFilter& f) noexcept
{
    return f.mode == StateVariableFilter::lowPass || f.mode == StateVariableFilter::highPass;
}

/** outputs[i] = fastTanh (inputs[i]) for i < frames, four at a time. */
void tanhOf (const float* inputs, float* outputs, size_t frames) noexcept
{
    size_t i = 0;
    for (; i + 4 <= frames; i += 4)
        fastTanhQuad (inputs + i, outputs + i);
    for (; i < frames; ++i)
        outputs[i] = fastTanh (inputs[i]);
}

/** The number of leading inputs that are normal floats, at most frames. */
size_t normalLead (const float* x, size_t frames) noexcept
{
    size_t n = 0;
#if defined(__SSE2__)
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    for (; n + 4 <= frames; n += 4)
    {
        const __m128i exponent =
            _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + n)), exponentMask);
        const __m128i dropped =
            _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
        if (_mm_movemask_epi8 (dropped) != 0)
            break;
    }
#endif
    while (n < frames && isNormalInput (x[n]))
        ++n;
    return n;
}

/** What follows post filter B in each pair's sample: its compensation gain
    (1 without compensation: a finite output times 1 is itself), the flush,
    and the settled dry mix, which hands on the pair's input where it is 1. */
struct PairFinish
{
    std::array<float, 2> gains{ 1.0f, 1.0f };
    std::array<bool, 2> dry{};
    std::array<const float*, 2> inputs{};
};

#if defined(__SSE2__)
/** sum + term in every lane with sum as the first operand, in the AVX
    encoding with `vex`: where both are NaN the sum's NaN is the one kept.
    (The compiler takes a vector addition as commutative and may swap its
    operands, which changes that choice from one build of the code around
    it to the next.) */
template <bool vex>
[[gnu::always_inline]] inline __m128 addToSum (__m128 sum, __m128 term) noexcept
{
#if defined(__GNUC__)
    if constexpr (vex)
    {
        __m128 result;
        __asm__ ("vaddps %2, %1, %0" : "=x"(result) : "x"(sum), "x"(term));
        return result;
    }
    __asm__ ("addps %1, %0" : "+x"(sum) : "x"(term));
    return sum;
#else
    return _mm_add_ps (sum, term);
#endif
}

/** PairSum for frame i from b, which holds the pairs' outputs in its first
    two lanes: the four channels' terms in one vector step, then each side's
    two terms added. */
struct SumLanes
{
    __m128 mixes, outputGains, balance;
    const std::array<float, 4>* inputs;
    std::array<float, 2>* outputs;

    explicit SumLanes (const ChainedCleanTwinLanes::PairSum& sum) noexcept
        : mixes (_mm_loadu_ps (sum.mixes.data()))
        , outputGains (_mm_loadu_ps (sum.outputGains.data()))
        , balance (_mm_loadu_ps (sum.balance.data()))
        , inputs (sum.inputs)
        , outputs (sum.outputs)
    {
    }

    /** In the AVX encoding with `vex`. */
    template <bool vex>
    [[gnu::always_inline]] void store (size_t i, __m128 b) const noexcept
    {
        const __m128 x = _mm_loadu_ps (inputs[i].data());
        const __m128 y = _mm_shuffle_ps (b, b, _MM_SHUFFLE (1, 1, 0, 0));
        const __m128 r = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_sub_ps (y, x), mixes), x), outputGains);
        const __m128 weighted = _mm_mul_ps (r, balance);
        _mm_storel_pi (reinterpret_cast<__m64*> (outputs[i].data()),
                       addToSum<vex> (weighted, _mm_movehl_ps (weighted, weighted)));
    }
};
#endif

/** PairSum over frames [0, run) from the pairs' outputs. */
void sumPairOutputs (const ChainedCleanTwinLanes::Pair* pairs,
                     const ChainedCleanTwinLanes::PairSum& sum,
                     size_t run) noexcept
{
    const float* const y0 = pairs[0].outputs;
    const float* const y1 = pairs[1].outputs;
#if defined(__SSE2__)
    const SumLanes lanes (sum);
    for (size_t i = 0; i < run; ++i)
        lanes.store<false> (i, _mm_unpacklo_ps (_mm_load_ss (y0 + i), _mm_load_ss (y1 + i)));
#else
    for (size_t i = 0; i < run; ++i)
    {
        const auto& x = sum.inputs[i];
        std::array<float, 4> w{};
        for (size_t c = 0; c < 4; ++c)
        {
            const float y = c < 2 ? y0[i] : y1[i];
            w[c] = ((y - x[c]) * sum.mixes[c] + x[c]) * sum.outputGains[c] * sum.balance[c];
        }
        sum.outputs[i] = { w[2] + w[0], w[3] + w[1] };
    }
#endif
}

#if defined(__SSE2__)
/** flushFloat in every lane: +0 where the exponent bits are all zero or all one. */
[[gnu::always_inline]] inline __m128 flushLanes (__m128 v) noexcept
{
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    const __m128i exponent = _mm_and_si128 (_mm_castps_si128 (v), exponentMask);
    const __m128i dropped =
        _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
    return _mm_andnot_ps (_mm_castsi128_ps (dropped), v);
}

[[gnu::always_inline]] inline __m128 selectLanes (__m128 mask, __m128 chosen, __m128 other) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, chosen), _mm_andnot_ps (mask, other));
}

/** Post filters in the four lanes: A of pair 0, A of pair 1, B of pair 0,
    B of pair 1. With one pair, lanes 1 and 3 run copies of lanes 0 and 2
    (their values are never stored), so every lane holds values of a filter
    that runs. */
struct PostFilterLanes
{
    __m128 a1, a2, a3, k, highPass, ic1, ic2;
};

/** The smallest magnitude among the values the straight steps leave
    unflushed (as settledTwinSteps::FlushWatch does for one filter): while it
    is a normal float and the states end finite, every one of them was a
    normal float its flush would have kept, so the steps' bits are those of
    the flushing steps. A NaN stays out of the minimum (minps hands on its
    second operand) but never leaves a state once in it, so the finite end
    states cover it. */
struct LaneFlushWatch
{
    __m128 smallest = _mm_set1_ps (std::numeric_limits<float>::max());

    [[gnu::always_inline]] __m128 seen (__m128 v) noexcept
    {
        const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        smallest = _mm_min_ps (magnitude, smallest);
        return v;
    }

    bool allKept (const PostFilterLanes& f) const noexcept
    {
        const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
        const __m128i nonFinite =
            _mm_or_si128 (_mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (f.ic1), exponentMask), exponentMask),
                          _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castps_si128 (f.ic2), exponentMask), exponentMask));
        const bool normal =
            _mm_movemask_ps (_mm_cmpge_ps (smallest, _mm_set1_ps (std::numeric_limits<float>::min()))) == 0xf;
        return normal && _mm_movemask_epi8 (nonFinite) == 0;
    }
};

/** StateVariableFilter::processSample in every lane for an input that its
    flush keeps (A takes a normal tanh, B takes A's flushed output), on the
    low-pass or, where highPass selects it, the high-pass: the same
    operations in the same order. With `masked`, only the lanes `advancing`
    selects keep their new states. With `watched`, the flushes are left out
    and their values go to the watch. */
template <bool masked, bool watched, bool anyHighPass>
[[gnu::always_inline]] inline __m128
stepLanes (PostFilterLanes& f, __m128 x, __m128 advancing = __m128{}, LaneFlushWatch* watch = nullptr) noexcept
{
    const auto flushed = [watch] (__m128 v) noexcept
    {
        if constexpr (watched)
            return watch->seen (v);
        else
            return flushLanes (v);
    };
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 diff = _mm_sub_ps (x, f.ic2);
    const __m128 band = _mm_add_ps (_mm_mul_ps (f.a1, f.ic1), _mm_mul_ps (f.a2, diff));
    const __m128 low = _mm_add_ps (_mm_add_ps (f.ic2, _mm_mul_ps (f.a2, f.ic1)), _mm_mul_ps (f.a3, diff));
    const __m128 ic1 = flushed (_mm_sub_ps (_mm_mul_ps (two, band), f.ic1));
    const __m128 ic2 = flushed (_mm_sub_ps (_mm_mul_ps (two, low), f.ic2));
    if constexpr (masked)
    {
        f.ic1 = selectLanes (advancing, ic1, f.ic1);
        f.ic2 = selectLanes (advancing, ic2, f.ic2);
    }
    else
    {
        f.ic1 = ic1;
        f.ic2 = ic2;
    }
    if constexpr (anyHighPass)
    {
        const __m128 high = _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (f.k, band)), low);
        return flushed (selectLanes (f.highPass, high, low));
    }
    else
    {
        return flushed (low);
    }
}

/** The post filters of `count` pairs in their lanes (see PostFilterLanes). */
template <size_t count>
PostFilterLanes lanesOf (const std::array<StateVariableFilter, 4>& filters) noexcept
{
    alignas (16) std::array<float, 4> a1{}, a2{}, a3{}, k{}, ic1{}, ic2{};
    alignas (16) std::array<uint32_t, 4> highPass{};
    for (size_t lane = 0; lane < 4; ++lane)
    {
        const auto& f = filters[count == 2 ? lane : lane & 2u];
        a1[lane] = f.a1;
        a2[lane] = f.a2;
        a3[lane] = f.a3;
        k[lane] = f.k;
        ic1[lane] = f.ic1eq;
        ic2[lane] = f.ic2eq;
        highPass[lane] = f.mode == StateVariableFilter::highPass ? ~0u : 0u;
    }
    return { _mm_load_ps (a1.data()),
             _mm_load_ps (a2.data()),
             _mm_load_ps (a3.data()),
             _mm_load_ps (k.data()),
             _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (highPass.data()))),
             _mm_load_ps (ic1.data()),
             _mm_load_ps (ic2.data()) };
}

#if VELMOR_HAS_TWIN_LANES_VEX
/** SumLanes for two frames in one register of eight lanes: the same
    operations in every lane, in the same order. Written in the compiler's
    vector types rather than AVX intrinsics, so that the lane steps that
    inline it may keep their portable attributes; it is taken only in the
    AVX form, where the eight lanes are one register. */
struct SumLanesOfTwoFrames
{
    using Eight = float __attribute__ ((vector_size (32)));
    using Four = float __attribute__ ((vector_size (16)));

    Eight mixes, outputGains, balance;
    const std::array<float, 4>* inputs;
    std::array<float, 2>* outputs;

    [[gnu::always_inline]] static Eight twice (__m128 v) noexcept
    {
        const auto four = reinterpret_cast<Four> (v);
        return __builtin_shufflevector (four, four, 0, 1, 2, 3, 0, 1, 2, 3);
    }

    /** addToSum<true> in eight lanes (only inside the AVX form). */
    [[gnu::always_inline]] static Eight sumFirst (Eight sum, Eight term) noexcept
    {
        Eight result;
        __asm__ ("vaddps %2, %1, %0" : "=x"(result) : "x"(sum), "x"(term));
        return result;
    }

    [[gnu::always_inline]] explicit SumLanesOfTwoFrames (const SumLanes& lanes) noexcept
        : mixes (twice (lanes.mixes))
        , outputGains (twice (lanes.outputGains))
        , balance (twice (lanes.balance))
        , inputs (lanes.inputs)
        , outputs (lanes.outputs)
    {
    }

    /** SumLanes::store (i, first) and then (i + 1, second). */
    [[gnu::always_inline]] void store (size_t i, __m128 first, __m128 second) const noexcept
    {
        Eight x;
        std::memcpy (&x, inputs[i].data(), sizeof x);
        const auto a = reinterpret_cast<Four> (first);
        const auto b = reinterpret_cast<Four> (second);
        const Eight y = __builtin_shufflevector (a, b, 0, 0, 1, 1, 4, 4, 5, 5);
        const Eight r = ((y - x) * mixes + x) * outputGains;
        const Eight weighted = r * balance;
        const Eight sums = sumFirst (weighted, __builtin_shufflevector (weighted, weighted, 2, 3, 0, 1, 6, 7, 4, 5));
        const Four both = __builtin_shufflevector (sums, sums, 0, 1, 4, 5);
        std::memcpy (outputs[i].data(), &both, sizeof both);
    }
};

/** TanhAhead's values eight to an AVX register (the same operations in
    every lane) for the leading frames of n that fill whole registers, into
    out (32-byte aligned); returns their number. */
template <size_t count>
[[gnu::target ("avx")]] size_t fillTanhEights (float* out, const float* in0, const float* in1, size_t n) noexcept
{
    constexpr size_t frames = 8 / count;
    const float (*const rows)[8] = opaqueEightLaneConstants();
    size_t k = 0;
    for (; k + frames <= n; k += frames)
    {
        __m256 x;
        if constexpr (count == 2)
        {
            const __m128 a = _mm_loadu_ps (in0 + k);
            const __m128 b = _mm_loadu_ps (in1 + k);
            x = _mm256_set_m128 (_mm_unpackhi_ps (a, b), _mm_unpacklo_ps (a, b));
        }
        else
        {
            x = _mm256_loadu_ps (in0 + k);
        }
        _mm256_store_ps (out + count * k, fastTanhEightLanesFrom (rows, x));
    }
    return k;
}
#endif

/** Post filter A's inputs (fastTanh of the pairs' inputs) a block of
    frames ahead of the steps that take them, so that the fit's long chain
    of operations never holds up the recurrences: with two pairs each
    frame's two values side by side (pair 0, pair 1), with one pair one value
    a frame. The fit runs four values to a register; a block's last group of
    fewer values reads only its own inputs. */
template <size_t count, bool vex>
struct TanhAhead
{
    static constexpr size_t blockFrames = 16;
    static constexpr size_t groupFrames = 4 / count;

    const float* in0;
    const float* in1;
    const float (*rows)[4] = opaqueLaneConstants();
    alignas (32) std::array<float, 2 * blockFrames * count> blocks{};

    /** The n <= blockFrames frames from frame `first` into the buffer's half for `block`. */
    [[gnu::always_inline]] void fill (size_t block, size_t first, size_t n) noexcept
    {
        float* const out = blocks.data() + halfOffset (block);
        size_t k = 0;
#if VELMOR_HAS_TWIN_LANES_VEX
        if constexpr (vex)
            k = fillTanhEights<count> (out, in0 + first, in1 + first, n);
#endif
        for (; k + groupFrames <= n; k += groupFrames)
            _mm_store_ps (out + count * k, fastTanhLanesFrom (rows, groupAt (first + k)));
        if (k < n)
        {
            alignas (16) std::array<float, 4> x{};
            for (size_t j = 0; k + j < n; ++j)
            {
                x[count * j] = in0[first + k + j];
                if constexpr (count == 2)
                    x[count * j + 1] = in1[first + k + j];
            }
            _mm_store_ps (out + count * k, fastTanhLanes (_mm_load_ps (x.data())));
        }
    }

    /** Frame k of the half for `block` in A's lanes (with one pair in both). */
    [[gnu::always_inline]] __m128 at (size_t block, size_t k) const noexcept
    {
        const float* const p = blocks.data() + halfOffset (block) + count * k;
        if constexpr (count == 2)
            return _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
        else
            return _mm_load1_ps (p);
    }

private:
    static constexpr size_t halfOffset (size_t block) noexcept
    {
        return (block & 1u) * blockFrames * count;
    }

    [[gnu::always_inline]] __m128 groupAt (size_t i) const noexcept
    {
        if constexpr (count == 2)
            return _mm_unpacklo_ps (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in0 + i)),
                                    _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in1 + i)));
        else
            return _mm_loadu_ps (in0 + i);
    }
};

/** What the lanes take after the pairs' outputs: nothing, the pair sum
    (PairSum) beside every frame's pair outputs, or the pair sum with only
    the last frame's pair outputs (PairSum::lastPairOutputsOnly). */
enum LaneSum
{
    unsummed,
    summedBeside,
    summedLastOutputs
};

/** Both post filters of `count` pairs over `run` frames: the pairs' inputs
    (finish.inputs) go through the tanh into post filter A, and outputs[p][i]
    takes pair p's finished post filter B output; filters[p] and
    filters[2 + p] are pair p's A and B, advanced in place. Filter B runs one
    frame behind A, so a step reads A's output of the step before; the first
    step leaves B and the last one leaves A where they are. With `watched`
    the steps between take no flush; then false means a value would have
    been flushed, and the outputs and filters hold no result. With `plain`
    no pair has a compensation gain other than 1 or a dry mix, so B's output
    is the pair's output as it stands (flushed, or under the watch normal). */
template <size_t count, bool watched, bool anyHighPass, bool plain, LaneSum summed, bool vex>
[[gnu::always_inline]] inline bool runPostFilterLanes (std::array<StateVariableFilter, 4>& filters,
                                                       std::array<float*, 2> outputs,
                                                       const PairFinish& finish,
                                                       const ChainedCleanTwinLanes::PairSum* sum,
                                                       size_t run) noexcept
{
    static_assert (summed == unsummed || count == 2);
    PostFilterLanes f = lanesOf<count> (filters);
    LaneFlushWatch watch;

    float* const out0 = outputs[0];
    float* const out1 = outputs[count - 1];
    const float* const in0 = finish.inputs[0];
    const float* const in1 = finish.inputs[count - 1];
    TanhAhead<count, vex> tanh{ in0, in1 };
    const __m128 gains = _mm_setr_ps (finish.gains[0], finish.gains[count - 1], 0.0f, 0.0f);
    const __m128 dry = _mm_castsi128_ps (_mm_setr_epi32 (finish.dry[0] ? -1 : 0, finish.dry[count - 1] ? -1 : 0, 0, 0));
    const SumLanes sumLanes (summed != unsummed ? *sum : ChainedCleanTwinLanes::PairSum{});
    // The pairs' outputs of frame i (pair p in lane p) from the step's lanes y.
    const auto finished = [in0, in1, gains, dry] (size_t i, __m128 y) noexcept
    {
        __m128 b = _mm_movehl_ps (y, y);
        if constexpr (!plain)
        {
            const __m128 input = _mm_unpacklo_ps (_mm_load_ss (in0 + i), _mm_load_ss (in1 + i));
            b = selectLanes (dry, input, flushLanes (_mm_mul_ps (b, gains)));
        }
        return b;
    };
    // lastFrame: std::true_type for the run's last frame, whose pair outputs are always written.
    const auto storePairOutputs = [out0, out1] (size_t i, __m128 b, auto lastFrame) noexcept
    {
        if constexpr (summed != summedLastOutputs || decltype (lastFrame)::value)
        {
            _mm_store_ss (out0 + i, b);
            if constexpr (count == 2)
                _mm_store_ss (out1 + i, _mm_shuffle_ps (b, b, 1));
        }
    };
    const auto store = [&finished, &storePairOutputs, &sumLanes] (size_t i, __m128 y, auto lastFrame) noexcept
    {
        const __m128 b = finished (i, y);
        storePairOutputs (i, b, lastFrame);
        if constexpr (summed != unsummed)
            sumLanes.template store<vex> (i, b);
    };
    const auto step = [&f, &watch] (__m128 x) noexcept
    { return stepLanes<false, watched, anyHighPass> (f, x, __m128{}, &watch); };

    // A block at a time, the next block's tanh first; frame 0 into A alone.
    const __m128 aLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
    constexpr size_t blockFrames = TanhAhead<count, vex>::blockFrames;
    tanh.fill (0, 0, std::min (blockFrames, run));
    __m128 y = _mm_setzero_ps();
    for (size_t block = 0, first = 0; first < run; ++block, first += blockFrames)
    {
        const size_t n = std::min (blockFrames, run - first);
        if (first + blockFrames < run)
            tanh.fill (block + 1, first + blockFrames, std::min (blockFrames, run - first - blockFrames));
        size_t k = 0;
        if (first == 0)
        {
            y = stepLanes<true, false, anyHighPass> (f, _mm_movelh_ps (tanh.at (0, 0), y), aLanes);
            k = 1;
        }
#if VELMOR_HAS_TWIN_LANES_VEX
        if constexpr (vex && summed != unsummed)
        {
            // Two frames' sums in one AVX step.
            const SumLanesOfTwoFrames sums (sumLanes);
            for (; k + 1 < n; k += 2)
            {
                y = step (_mm_movelh_ps (tanh.at (block, k), y));
                const __m128 earlier = finished (first + k - 1, y);
                storePairOutputs (first + k - 1, earlier, std::false_type{});
                y = step (_mm_movelh_ps (tanh.at (block, k + 1), y));
                const __m128 later = finished (first + k, y);
                storePairOutputs (first + k, later, std::false_type{});
                sums.store (first + k - 1, earlier, later);
            }
        }
#endif
        for (; k < n; ++k)
        {
            y = step (_mm_movelh_ps (tanh.at (block, k), y));
            store (first + k - 1, y, std::false_type{});
        }
    }
    if constexpr (watched)
        if (!watch.allKept (f))
            return false;
    y = stepLanes<true, false, anyHighPass> (
        f, _mm_movelh_ps (_mm_setzero_ps(), y), _mm_xor_ps (aLanes, _mm_castsi128_ps (_mm_set1_epi32 (-1))));
    store (run - 1, y, std::true_type{});

    alignas (16) std::array<float, 4> ic1{}, ic2{};
    _mm_store_ps (ic1.data(), f.ic1);
    _mm_store_ps (ic2.data(), f.ic2);
    for (size_t p = 0; p < count; ++p)
        for (const size_t lane : { p, 2 + p })
        {
            filters[lane].ic1eq = ic1[lane];
            filters[lane].ic2eq = ic2[lane];
        }
    return true;
}

/** runPostFilterLanes on the straight steps, and where the watch finds a
    value they should have flushed, again from the start on the flushing
    steps (see runWatchedPostFilterLanes). */
template <size_t count, bool anyHighPass, bool plain, LaneSum summed, bool vex>
[[gnu::always_inline]] inline void watchedLanesBody (const ChainedCleanTwinLanes::Pair* pairs,
                                                     std::array<StateVariableFilter, 4>& filters,
                                                     const PairFinish& finish,
                                                     const ChainedCleanTwinLanes::PairSum* sum,
                                                     size_t run) noexcept
{
    const std::array<StateVariableFilter, 4> start = filters;
    const std::array<float*, 2> outputs{ pairs[0].outputs, pairs[count - 1].outputs };
    if (runPostFilterLanes<count, true, anyHighPass, plain, summed, vex> (filters, outputs, finish, sum, run))
        return;
    filters = start;
    runPostFilterLanes<count, false, anyHighPass, plain, summed, vex> (filters, outputs, finish, sum, run);
}

template <size_t count, bool anyHighPass, bool plain, LaneSum summed>
void watchedLanesPortable (const ChainedCleanTwinLanes::Pair* pairs,
                           std::array<StateVariableFilter, 4>& filters,
                           const PairFinish& finish,
                           const ChainedCleanTwinLanes::PairSum* sum,
                           size_t run) noexcept
{
    watchedLanesBody<count, anyHighPass, plain, summed, false> (pairs, filters, finish, sum, run);
}

#if VELMOR_HAS_TWIN_LANES_VEX

/** The same operations in their three-operand AVX encodings, which save
    the register copies of the two-operand SSE forms. No fused
    multiply-add: every value is the one the SSE form computes. */
template <size_t count, bool anyHighPass, bool plain, LaneSum summed>
[[gnu::target ("avx"), gnu::flatten]] void watchedLanesVex (const ChainedCleanTwinLanes::Pair* pairs,
                                              std::array<StateVariableFilter, 4>& filters,
                                              const PairFinish& finish,
                                              const ChainedCleanTwinLanes::PairSum* sum,
                                              size_t run) noexcept
{
    watchedLanesBody<count, anyHighPass, plain, summed, true> (pairs, filters, finish, sum, run);
}

/** True where the processor and the system support AVX. */
bool detectTwinLanesVex() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

const bool twinLanesVexAvailable = detectTwinLanesVex();
bool twinLanesVexInUse = twinLanesVexAvailable; ///< the tests may take the SSE2 form
#endif

/** runPostFilterLanes on the straight steps, and where the watch finds a
    value they should have flushed, again from the start on the flushing
    steps; in the AVX encodings where the processor has them. */
template <size_t count, bool anyHighPass, bool plain, LaneSum summed>
void runWatchedPostFilterLanes (const ChainedCleanTwinLanes::Pair* pairs,
                                std::array<StateVariableFilter, 4>& filters,
                                const PairFinish& finish,
                                const ChainedCleanTwinLanes::PairSum* sum,
                                size_t run) noexcept
{
#if VELMOR_HAS_TWIN_LANES_VEX
    if (twinLanesVexInUse)
    {
        watchedLanesVex<count, anyHighPass, plain, summed> (pairs, filters, finish, sum, run);
        return;
    }
#endif
    watchedLanesPortable<count, anyHighPass, plain, summed> (pairs, filters, finish, sum, run);
}

/** No pair of the first count has a compensation gain other than 1 or a dry mix. */
bool plainFinish (const PairFinish& finish, size_t count) noexcept
{
    bool plain = true;
    for (size_t p = 0; p < count; ++p)
        plain = plain && !finish.dry[p] && std::bit_cast<uint32_t> (finish.gains[p]) == std::bit_cast<uint32_t> (1.0f);
    return plain;
}

/** runWatchedPostFilterLanes in the form the pairs' settings take. */
template <size_t count, LaneSum summed>
void runLanesFor (const ChainedCleanTwinLanes::Pair* pairs,
                  std::array<StateVariableFilter, 4>& filters,
                  const PairFinish& finish,
                  const ChainedCleanTwinLanes::PairSum* sum,
                  bool anyHighPass,
                  size_t run) noexcept
{
    const bool plain = plainFinish (finish, count);
    if (anyHighPass)
    {
        if (plain)
            runWatchedPostFilterLanes<count, true, true, summed> (pairs, filters, finish, sum, run);
        else
            runWatchedPostFilterLanes<count, true, false, summed> (pairs, filters, finish, sum, run);
    }
    else
    {
        if (plain)
            runWatchedPostFilterLanes<count, false, true, summed> (pairs, filters, finish, sum, run);
        else
            runWatchedPostFilterLanes<count, false, false, summed> (pairs, filters, finish, sum, run);
    }
}

#endif

} // namespace

namespace
{

/** What the pairs' run starts from: their post filters (pair p's A and B at
    p and 2 + p), what follows B, and the leading frames the run takes (0:
    none, the pairs are not in the lanes' state). */
struct LaneStart
{
    std::array<StateVariableFilter, 4> filters;
    PairFinish finish;
    bool anyHighPass = false;
    bool inLanes = true; ///< every post filter is a low- or high-pass (and SSE2 is there)
    size_t run = 0;
};

LaneStart laneStartOf (const ChainedCleanTwinLanes::Pair* pairs,
                       size_t count,
                       size_t frames,
                       const ChainedCleanTwinLanes::PairSum* sum) noexcept
{
    LaneStart start;
    if (count == 0 || count > ChainedCleanTwinLanes::maxPairs)
        return start;
    size_t run = frames;
    for (size_t p = 0; p < count; ++p)
    {
        const auto& pair = pairs[p];
        if (!FilterUnit::runsChainedCleanTwins (*pair.left, *pair.right))
            return start;
        start.inLanes = start.inLanes && takesLanes (pair.left->postFilterA) && takesLanes (pair.left->postFilterB);
        // cleanSampleSteps for these frames: no rest check (x is normal, so
        // its flush keeps it and it is not 0) and the tanh at unity drive.
        if (sum == nullptr || !sum->inputsNormal)
            run = normalLead (pair.inputs, run);
    }
    // Two pairs only in lanes; one pair on another post filter mode takes
    // the filters' own steps.
    if (run == 0)
        return start;
#if !defined(__SSE2__)
    start.inLanes = false;
#endif

    for (size_t p = 0; p < count; ++p)
    {
        start.filters[p] = pairs[p].left->postFilterA;
        start.filters[2 + p] = pairs[p].left->postFilterB;
        start.anyHighPass = start.anyHighPass || start.filters[p].mode == StateVariableFilter::highPass ||
                            start.filters[2 + p].mode == StateVariableFilter::highPass;
    }
    // The compensation gain and the settled dry mix (exactly 0 or 1).
    for (size_t p = 0; p < count; ++p)
    {
        const FilterUnit& left = *pairs[p].left;
        start.finish.gains[p] = left.resonanceCompensation ? left.compensationGain : 1.0f;
        start.finish.dry[p] = std::bit_cast<uint32_t> (left.dryCurrent) != 0u;
        start.finish.inputs[p] = pairs[p].inputs;
    }
    start.run = run;
    return start;
}

} // namespace

void ChainedCleanTwinLanes::leaveFrames (const Pair* pairs,
                                         size_t count,
                                         const std::array<StateVariableFilter, 4>& filters,
                                         size_t run) noexcept
{
    for (size_t p = 0; p < count; ++p)
    {
        FilterUnit& left = *pairs[p].left;
        FilterUnit& right = *pairs[p].right;
        const float* const outputs = pairs[p].outputs;

        // What the frames leave: one write a frame on either channel, the
        // left channel's states and output, the right channel's copies of
        // them and the twin verdict its shared samples remember.
        const auto frameCount = static_cast<uint64_t> (run);
        left.postFilterA.ic1eq = filters[p].ic1eq;
        left.postFilterA.ic2eq = filters[p].ic2eq;
        left.postFilterB.ic1eq = filters[2 + p].ic1eq;
        left.postFilterB.ic2eq = filters[2 + p].ic2eq;
        left.changeCount += frameCount;
        left.lastOutput = outputs[run - 1];
        left.hasOutput = true;
        right.changeCount += frameCount - 1u;
        right.copyCleanStatesFrom (left);
        right.twinLeader = &left;
        right.twinLeaderCount = left.changeCount;
        right.twinOwnCount = right.changeCount;
        left.cleanPairConfirmedAt = left.changeCount;
        right.cleanPairConfirmedAt = right.changeCount;
    }
}

#if VELMOR_HAS_TWIN_LANES_VEX

/** PostFilterLanes of two voices in one register of eight lanes: the first
    voice's four lanes low, the second's high. */
struct PostFilterLanesOfTwo
{
    __m256 a1, a2, a3, k, highPass, ic1, ic2;
};

[[gnu::target ("avx"), gnu::always_inline]] inline __m256 joinedLanes (__m128 low, __m128 high) noexcept
{
    return _mm256_set_m128 (high, low);
}

[[gnu::target ("avx"), gnu::always_inline]] inline __m128 highLanes (__m256 v) noexcept
{
    return _mm256_extractf128_ps (v, 1);
}

[[gnu::target ("avx"), gnu::always_inline]] inline PostFilterLanesOfTwo lanesOfTwo (const PostFilterLanes& a,
                                                                                    const PostFilterLanes& b) noexcept
{
    return { joinedLanes (a.a1, b.a1),
             joinedLanes (a.a2, b.a2),
             joinedLanes (a.a3, b.a3),
             joinedLanes (a.k, b.k),
             joinedLanes (a.highPass, b.highPass),
             joinedLanes (a.ic1, b.ic1),
             joinedLanes (a.ic2, b.ic2) };
}

/** LaneFlushWatch over eight lanes: the same minimum (minps hands on its
    second operand where the first is NaN) and the same end check. */
struct LaneFlushWatchOfTwo
{
    __m256 smallest;

    [[gnu::target ("avx"), gnu::always_inline]] __m256 seen (__m256 v) noexcept
    {
        smallest = _mm256_min_ps (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), v), smallest);
        return v;
    }

    /** Every value seen a normal float and every state finite. */
    [[gnu::target ("avx"), gnu::always_inline]] bool allKept (const PostFilterLanesOfTwo& f) const noexcept
    {
        const __m256 sign = _mm256_set1_ps (-0.0f);
        const __m256 infinity = _mm256_set1_ps (std::numeric_limits<float>::infinity());
        // |v| < infinity is false for an infinity and for a NaN.
        const __m256 finite = _mm256_and_ps (_mm256_cmp_ps (_mm256_andnot_ps (sign, f.ic1), infinity, _CMP_LT_OQ),
                                             _mm256_cmp_ps (_mm256_andnot_ps (sign, f.ic2), infinity, _CMP_LT_OQ));
        const __m256 normal = _mm256_cmp_ps (smallest, _mm256_set1_ps (std::numeric_limits<float>::min()), _CMP_GE_OQ);
        return _mm256_movemask_ps (_mm256_and_ps (finite, normal)) == 0xff;
    }
};

/** stepLanes<false, true, anyHighPass> in eight lanes: the same operations
    in the same order, the flushes left to the watch. */
template <bool anyHighPass>
[[gnu::target ("avx"), gnu::always_inline]] inline __m256
stepLanesOfTwo (PostFilterLanesOfTwo& f, __m256 x, LaneFlushWatchOfTwo& watch) noexcept
{
    const __m256 two = _mm256_set1_ps (2.0f);
    const __m256 diff = _mm256_sub_ps (x, f.ic2);
    const __m256 band = _mm256_add_ps (_mm256_mul_ps (f.a1, f.ic1), _mm256_mul_ps (f.a2, diff));
    const __m256 low = _mm256_add_ps (_mm256_add_ps (f.ic2, _mm256_mul_ps (f.a2, f.ic1)), _mm256_mul_ps (f.a3, diff));
    const __m256 ic1 = watch.seen (_mm256_sub_ps (_mm256_mul_ps (two, band), f.ic1));
    const __m256 ic2 = watch.seen (_mm256_sub_ps (_mm256_mul_ps (two, low), f.ic2));
    f.ic1 = ic1;
    f.ic2 = ic2;
    if constexpr (anyHighPass)
    {
        const __m256 high = _mm256_sub_ps (_mm256_sub_ps (x, _mm256_mul_ps (f.k, band)), low);
        return watch.seen (_mm256_or_ps (_mm256_and_ps (f.highPass, high), _mm256_andnot_ps (f.highPass, low)));
    }
    else
    {
        return watch.seen (low);
    }
}

/** The step's input in each voice's lanes: A takes the tanh values, B the
    A outputs of the step before (_mm_movelh_ps (tanh, y) in each half). */
[[gnu::target ("avx"), gnu::always_inline]] inline __m256
laneInputsOfTwo (__m128 tanh0, __m128 tanh1, __m256 y) noexcept
{
    return _mm256_shuffle_ps (joinedLanes (tanh0, tanh1), y, _MM_SHUFFLE (1, 0, 1, 0));
}

/** One voice's pair outputs of frame i from its step lanes y, as
    runPostFilterLanes' `finished` gives them. */
template <bool plain>
struct LaneFinish
{
    __m128 gains, dry;
    const float* in0;
    const float* in1;

    explicit LaneFinish (const PairFinish& finish) noexcept
        : gains (_mm_setr_ps (finish.gains[0], finish.gains[1], 0.0f, 0.0f))
        , dry (_mm_castsi128_ps (_mm_setr_epi32 (finish.dry[0] ? -1 : 0, finish.dry[1] ? -1 : 0, 0, 0)))
        , in0 (finish.inputs[0])
        , in1 (finish.inputs[1])
    {
    }

    [[gnu::always_inline]] __m128 of (size_t i, __m128 y) const noexcept
    {
        __m128 b = _mm_movehl_ps (y, y);
        if constexpr (!plain)
        {
            const __m128 input = _mm_unpacklo_ps (_mm_load_ss (in0 + i), _mm_load_ss (in1 + i));
            b = selectLanes (dry, input, flushLanes (_mm_mul_ps (b, gains)));
        }
        return b;
    }
};

/** Two voices' runPostFilterLanes<2, true, anyHighPass, plain,
    summedLastOutputs, true> in one run, their lanes in one eight-lane step
    between each voice's own first and last steps. False where the watch
    finds a value the straight steps should have flushed: then the filters
    are as they were and the sums hold no result. */
template <bool anyHighPass, bool plain>
[[gnu::target ("avx"), gnu::flatten]] bool runLanesOfTwo (std::array<LaneStart*, 2> starts,
                                                          std::array<const ChainedCleanTwinLanes::Pair*, 2> pairs,
                                                          std::array<const ChainedCleanTwinLanes::PairSum*, 2> sums,
                                                          size_t run) noexcept
{
    std::array<PostFilterLanes, 2> lanes{ lanesOf<2> (starts[0]->filters), lanesOf<2> (starts[1]->filters) };
    TanhAhead<2, true> tanh0{ starts[0]->finish.inputs[0], starts[0]->finish.inputs[1] };
    TanhAhead<2, true> tanh1{ starts[1]->finish.inputs[0], starts[1]->finish.inputs[1] };
    const LaneFinish<plain> finish0 (starts[0]->finish);
    const LaneFinish<plain> finish1 (starts[1]->finish);
    const SumLanes sum0 (*sums[0]);
    const SumLanes sum1 (*sums[1]);
    const SumLanesOfTwoFrames twoFrames0 (sum0);
    const SumLanesOfTwoFrames twoFrames1 (sum1);

    // Frame 0 into A alone, each voice on its own flushing step.
    const __m128 aLanes = _mm_castsi128_ps (_mm_set_epi32 (0, 0, -1, -1));
    constexpr size_t blockFrames = TanhAhead<2, true>::blockFrames;
    tanh0.fill (0, 0, std::min (blockFrames, run));
    tanh1.fill (0, 0, std::min (blockFrames, run));
    const __m128 y0 =
        stepLanes<true, false, anyHighPass> (lanes[0], _mm_movelh_ps (tanh0.at (0, 0), _mm_setzero_ps()), aLanes);
    const __m128 y1 =
        stepLanes<true, false, anyHighPass> (lanes[1], _mm_movelh_ps (tanh1.at (0, 0), _mm_setzero_ps()), aLanes);

    PostFilterLanesOfTwo f = lanesOfTwo (lanes[0], lanes[1]);
    LaneFlushWatchOfTwo watch{ _mm256_set1_ps (std::numeric_limits<float>::max()) };
    __m256 y = joinedLanes (y0, y1);
    for (size_t block = 0, first = 0; first < run; ++block, first += blockFrames)
    {
        const size_t n = std::min (blockFrames, run - first);
        if (first + blockFrames < run)
        {
            const size_t next = std::min (blockFrames, run - first - blockFrames);
            tanh0.fill (block + 1, first + blockFrames, next);
            tanh1.fill (block + 1, first + blockFrames, next);
        }
        size_t k = first == 0 ? 1 : 0;
        for (; k + 1 < n; k += 2)
        {
            y = stepLanesOfTwo<anyHighPass> (f, laneInputsOfTwo (tanh0.at (block, k), tanh1.at (block, k), y), watch);
            const __m128 earlier0 = finish0.of (first + k - 1, _mm256_castps256_ps128 (y));
            const __m128 earlier1 = finish1.of (first + k - 1, highLanes (y));
            y = stepLanesOfTwo<anyHighPass> (
                f, laneInputsOfTwo (tanh0.at (block, k + 1), tanh1.at (block, k + 1), y), watch);
            twoFrames0.store (first + k - 1, earlier0, finish0.of (first + k, _mm256_castps256_ps128 (y)));
            twoFrames1.store (first + k - 1, earlier1, finish1.of (first + k, highLanes (y)));
        }
        for (; k < n; ++k)
        {
            y = stepLanesOfTwo<anyHighPass> (f, laneInputsOfTwo (tanh0.at (block, k), tanh1.at (block, k), y), watch);
            sum0.store<true> (first + k - 1, finish0.of (first + k - 1, _mm256_castps256_ps128 (y)));
            sum1.store<true> (first + k - 1, finish1.of (first + k - 1, highLanes (y)));
        }
    }
    if (!watch.allKept (f))
        return false;

    // The last frame into B alone, each voice on its own flushing step.
    lanes[0].ic1 = _mm256_castps256_ps128 (f.ic1);
    lanes[0].ic2 = _mm256_castps256_ps128 (f.ic2);
    lanes[1].ic1 = highLanes (f.ic1);
    lanes[1].ic2 = highLanes (f.ic2);
    const __m128 bLanes = _mm_xor_ps (aLanes, _mm_castsi128_ps (_mm_set1_epi32 (-1)));
    const std::array<__m128, 2> last{ _mm256_castps256_ps128 (y), highLanes (y) };
    for (size_t v = 0; v < 2; ++v)
    {
        const __m128 yLast =
            stepLanes<true, false, anyHighPass> (lanes[v], _mm_movelh_ps (_mm_setzero_ps(), last[v]), bLanes);
        const __m128 b = v == 0 ? finish0.of (run - 1, yLast) : finish1.of (run - 1, yLast);
        _mm_store_ss (pairs[v][0].outputs + run - 1, b);
        _mm_store_ss (pairs[v][1].outputs + run - 1, _mm_shuffle_ps (b, b, 1));
        (v == 0 ? sum0 : sum1).template store<true> (run - 1, b);
        alignas (16) std::array<float, 4> ic1{}, ic2{};
        _mm_store_ps (ic1.data(), lanes[v].ic1);
        _mm_store_ps (ic2.data(), lanes[v].ic2);
        for (size_t lane = 0; lane < 4; ++lane)
        {
            starts[v]->filters[lane].ic1eq = ic1[lane];
            starts[v]->filters[lane].ic2eq = ic2[lane];
        }
    }
    return true;
}

#endif

size_t ChainedCleanTwinLanes::runPairs (const Pair* pairs, size_t count, size_t frames, const PairSum* sum) noexcept
{
    LaneStart start = laneStartOf (pairs, count, frames, sum);
    const size_t run = start.run;
    if (run == 0)
        return 0;
    auto& filters = start.filters;
    const PairFinish& finish = start.finish;
    const bool anyHighPass = start.anyHighPass;
    bool summedInLanes = false;
    if (!start.inLanes)
    {
        // Another post filter mode (or no SSE2): each filter's own steps.
        for (size_t p = 0; p < count; ++p)
        {
            float* const outputs = pairs[p].outputs;
            tanhOf (pairs[p].inputs, outputs, run);
            for (size_t i = 0; i < run; ++i)
                outputs[i] = filters[p].processSample (outputs[i]);
            for (size_t i = 0; i < run; ++i)
                outputs[i] = filters[2 + p].processSample (outputs[i]);
            const float* const inputs = pairs[p].inputs;
            if (pairs[p].left->resonanceCompensation)
                for (size_t i = 0; i < run; ++i)
                    outputs[i] *= finish.gains[p];
            for (size_t i = 0; i < run; ++i)
                outputs[i] = finish.dry[p] ? inputs[i] : flushFloat (outputs[i]);
        }
    }
#if defined(__SSE2__)
    else if (count == 2 && sum != nullptr)
    {
        if (sum->lastPairOutputsOnly)
            runLanesFor<2, summedLastOutputs> (pairs, filters, finish, sum, anyHighPass, run);
        else
            runLanesFor<2, summedBeside> (pairs, filters, finish, sum, anyHighPass, run);
        summedInLanes = true;
    }
    else if (count == 2)
        runLanesFor<2, unsummed> (pairs, filters, finish, nullptr, anyHighPass, run);
    else
        runLanesFor<1, unsummed> (pairs, filters, finish, nullptr, anyHighPass, run);
#endif
    if (sum != nullptr && !summedInLanes)
        sumPairOutputs (pairs, *sum, run);
    leaveFrames (pairs, count, filters, run);
    return run;
}

size_t ChainedCleanTwinLanes::run (const Pair* pairs, size_t count, size_t frames) noexcept
{
    return runPairs (pairs, count, frames, nullptr);
}

size_t ChainedCleanTwinLanes::runSummed (const Pair* pairs, const PairSum& sum, size_t frames) noexcept
{
    return runPairs (pairs, 2, frames, &sum);
}

bool ChainedCleanTwinLanes::takesVexForm() noexcept
{
#if VELMOR_HAS_TWIN_LANES_VEX
    return twinLanesVexInUse;
#else
    return false;
#endif
}

bool ChainedCleanTwinLanes::takeVexForm ([[maybe_unused]] bool vex) noexcept
{
#if VELMOR_HAS_TWIN_LANES_VEX
    const bool before = twinLanesVexInUse;
    twinLanesVexInUse = vex && twinLanesVexAvailable;
    return before;
#else
    return false;
#endif
}

size_t ChainedCleanTwinLanes::runSummedOfTwo ([[maybe_unused]] const Pair* first,
                                              [[maybe_unused]] const PairSum& firstSum,
                                              [[maybe_unused]] const Pair* second,
                                              [[maybe_unused]] const PairSum& secondSum,
                                              [[maybe_unused]] size_t frames) noexcept
{
#if VELMOR_HAS_TWIN_LANES_VEX
    if (!twinLanesVexInUse)
        return 0;
    for (const PairSum* sum : { &firstSum, &secondSum })
        if (!sum->lastPairOutputsOnly || !sum->inputsNormal)
            return 0;
    LaneStart a = laneStartOf (first, 2, frames, &firstSum);
    LaneStart b = laneStartOf (second, 2, frames, &secondSum);
    if (a.run == 0 || b.run == 0 || !a.inLanes || !b.inLanes)
        return 0;
    // Each lane's steps are its own filter's whichever form holds: a
    // low-pass lane selects its low-pass, a unit gain leaves its value.
    const bool anyHighPass = a.anyHighPass || b.anyHighPass;
    const bool plain = plainFinish (a.finish, 2) && plainFinish (b.finish, 2);
    const std::array<LaneStart*, 2> starts{ &a, &b };
    const std::array<const Pair*, 2> pairs{ first, second };
    const std::array<const PairSum*, 2> sums{ &firstSum, &secondSum };
    bool kept = false;
    if (anyHighPass)
        kept = plain ? runLanesOfTwo<true, true> (starts, pairs, sums, frames)
                     : runLanesOfTwo<true, false> (starts, pairs, sums, frames);
    else
        kept = plain ? runLanesOfTwo<false, true> (starts, pairs, sums, frames)
                     : runLanesOfTwo<false, false> (starts, pairs, sums, frames);
    if (!kept)
    {
        // A value to flush: each voice alone, which watches and flushes its own.
        runLanesFor<2, summedLastOutputs> (first, a.filters, a.finish, &firstSum, a.anyHighPass, frames);
        runLanesFor<2, summedLastOutputs> (second, b.filters, b.finish, &secondSum, b.anyHighPass, frames);
    }
    leaveFrames (first, 2, a.filters, frames);
    leaveFrames (second, 2, b.filters, frames);
    return frames;
#else
    return 0;
#endif
}

} // namespace velmor
