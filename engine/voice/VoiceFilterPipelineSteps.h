#pragma once

#include "engine/filters/FastTanh.h"
#include "engine/voice/VoiceFilterLaneSteps.h"
#include "engine/voice/VoiceSettledTwinSteps.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

// The step lambdas below must inline into their loops. GCC takes the
// attribute after a lambda's noexcept; clang has no place for it there and
// inlines such small lambdas anyway.
#if defined(__clang__)
    #define VELMORA_INLINE_LAMBDA
#else
    #define VELMORA_INLINE_LAMBDA __attribute__ ((always_inline))
#endif

// A run of the serial plan whose first filter is a settled twin pair fully
// wet on the low-pass, with both filters' chains pipelined in two lanes of
// one register: lane 0 runs the first filter on frame s while lane 1 runs the
// second filter on frame s - pipelineLag. The first filter's inputs, checks
// and tanh run ahead over the run. Then, four frames at a time, both chains
// step and the first filter's outputs of those frames give the second
// filter's inputs, checks and tanh (and, with it held in bypass, its
// outputs), four lanes at a time: throughput work inside the loop the chains'
// latency bounds, whose results the second filter's lane reads three groups
// later (the tanh's latency is longer than one group's steps). With the
// second filter fully wet, the same group's steps hold its low-pass outputs
// of the frames it ran, which give their outputs there. The first
// filter's outputs reach the second filter's inputs in registers: a load
// across the two steps' stores would wait for both to reach memory. Each lane does the scalar step's float operations in its order. The
// chains run without their flushes and watch their values; a run where a
// flush would have acted is handed back untouched. When the second filter
// stops inside a group the first filter has run whole, the first filter's
// states are replayed with the scalar steps from the group's start (the same
// operations, so the same bits).

namespace velmor
{
namespace filterLaneSteps
{

/** The frames a pipelined run takes at most (a steady run's chunk whole,
    so that the lag's first and last steps come once a chunk), and the
    second filter's lag behind the first (three groups). */
inline constexpr int pipelineFrames = 256;
inline constexpr int pipelineLag = 12;

#if defined(__SSE2__)

/** Frames k and k + 1 of a run of pairs, those at or past `count` zeros. */
[[gnu::always_inline]] inline __m128 loadFramesBefore (const std::array<float, 2>* frames, int k, int count) noexcept
{
    if (k + 2 <= count)
        return _mm_loadu_ps (frames[k].data());
    if (k < count)
        return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (frames[k].data()));
    return _mm_setzero_ps();
}

/** The taken frames of a group of four (bit f for frame k + f) from its
    frames' left values and right values: the two the same bits and a normal
    float (twinInputLanes of each frame's left value). */
[[gnu::always_inline]] inline uint32_t takenFramesOf (__m128 lefts, __m128 rights) noexcept
{
    const __m128i bits = _mm_castps_si128 (lefts);
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    const __m128i exponent = _mm_and_si128 (bits, exponentMask);
    const __m128i notNormal =
        _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
    const __m128i taken = _mm_andnot_si128 (notNormal, _mm_cmpeq_epi32 (bits, _mm_castps_si128 (rights)));
    return static_cast<uint32_t> (_mm_movemask_ps (_mm_castsi128_ps (taken)));
}

/** The left values of two pairs of frames (k, k + 1 and k + 2, k + 3) in frame order. */
[[gnu::always_inline]] inline __m128 leftsOf (__m128 first, __m128 second) noexcept
{
    return _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
}

[[gnu::always_inline]] inline __m128 rightsOf (__m128 first, __m128 second) noexcept
{
    return _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
}

/** Frames k and k + 1 of a run of pairs: straight when the group is whole,
    else those at or past `count` zeros. */
template <bool wholeGroup>
[[gnu::always_inline]] inline __m128 loadGroupFrames (const std::array<float, 2>* frames, int k, int count) noexcept
{
    if constexpr (wholeGroup)
        return _mm_loadu_ps (frames[k].data());
    else
        return loadFramesBefore (frames, k, count);
}

/** The first filter's input pair of frames k and k + 1: its own, or with
    strict both summed. The plain sum stands in for sumOf: where the own
    input is no NaN the two are the same sum, and where it is one both are
    NaN, so the frame is not taken and nothing reads its value. */
template <bool strict, bool wholeGroup = false>
[[gnu::always_inline]] inline __m128
headInputPairs (const std::array<float, 2>* own, const std::array<float, 2>* other, int k, int count) noexcept
{
    const __m128 ownPair = loadGroupFrames<wholeGroup> (own, k, count);
    if constexpr (strict)
        return _mm_add_ps (ownPair, loadGroupFrames<wholeGroup> (other, k, count));
    else
        return ownPair;
}

/** Runs group (k, wholeGroup) over the groups of four frames of [from, to)
    until it returns false; the last group, when not whole, with wholeGroup
    false (its frames at or past `to` load as zeros). */
template <typename Group>
[[gnu::always_inline]] inline void forEachGroup (int from, int to, Group group) noexcept
{
    int k = from;
    for (; k + 4 <= to; k += 4)
        if (!group (k, std::true_type{}))
            return;
    if (k < to)
        group (k, std::false_type{});
}

/** What a pipelined run keeps between its stages. The lows hold per step s
    lane 0 (the first filter's low-pass output of frame s) and lane 1 (the
    second filter's of frame s - pipelineLag). */
struct PipelineBuffers
{
    alignas (32) std::array<float, pipelineFrames + 4> headTanh;
    alignas (16) std::array<float, pipelineFrames + 4> tailTanh;
    alignas (16) std::array<float, 2 * (pipelineFrames + pipelineLag) + 8> lows;
    std::array<std::array<float, 2>, pipelineFrames + 2> tailInputs;
};

/** fastTanh in place of the first `count` values (a multiple of four), four at a time. */
[[gnu::always_inline]] inline void tanhInPlace (float* values, int count) noexcept
{
    for (int k = 0; k < count; k += 4)
        _mm_store_ps (values + k, fastTanhLanes (_mm_load_ps (values + k)));
}

    #if defined(__x86_64__) && defined(__GNUC__)
        #define VELMOR_HAS_WIDE_TANH 1
/** tanhInPlace eight at a time in an AVX register (the same lanes' operations). */
[[gnu::target ("avx")]] inline void tanhInPlaceWide (float* values, int count) noexcept
{
    int k = 0;
    for (; k + 8 <= count; k += 8)
        _mm256_store_ps (values + k, fastTanhEightLanes (_mm256_load_ps (values + k)));
    if (k < count)
        _mm_store_ps (values + k, fastTanhLanes (_mm_load_ps (values + k)));
}
    #else
        #define VELMOR_HAS_WIDE_TANH 0
    #endif

/** The first filter's inputs of the first `count` frames checked and their
    tanh into headTanh (with wide eight at a time, in AVX); returns the frames
    up to the first it does not take. */
template <bool strict, bool wide>
[[gnu::always_inline]] inline int headInputsAhead (const std::array<float, 2>* own,
                                                   const std::array<float, 2>* other,
                                                   int count,
                                                   float* headTanh) noexcept
{
    int takenTo = count, stored = 0;
    forEachGroup (0,
                  count,
                  [&] (int k, auto whole) noexcept VELMORA_INLINE_LAMBDA
                  {
                      const __m128 first = headInputPairs<strict, whole> (own, other, k, count);
                      const __m128 second = headInputPairs<strict, whole> (own, other, k + 2, count);
                      const __m128 lefts = leftsOf (first, second);
                      const uint32_t taken = takenFramesOf (lefts, rightsOf (first, second));
                      _mm_store_ps (headTanh + k, lefts);
                      stored = k + 4;
                      // Frames at or past count load as zeros, which are never taken.
                      if (taken == 0xfu)
                          return true;
                      takenTo = std::min (count, k + std::countr_one (taken));
                      return false;
                  });
    #if VELMOR_HAS_WIDE_TANH
    if constexpr (wide)
    {
        tanhInPlaceWide (headTanh, stored);
        return takenTo;
    }
    #endif
    tanhInPlace (headTanh, stored);
    return takenTo;
}

/** The lanes a stretch of chain steps advances. */
enum class ChainSegment
{
    both,
    headOnly,
    tailOnly
};

struct ChainRegisters
{
    __m128 a1, a2, a3;
    __m128 ic1, ic2;
    __m128 smallest; ///< the watch: the smallest magnitude each lane's values reached
};

/** Chain steps s in [from, to): the first filter on frame s in lane 0, the
    second on frame s - pipelineLag in lane 1, their low-pass outputs into
    lows. A lane the segment does not advance keeps its states and its watch. */
template <ChainSegment segment, bool valueWatch = true>
[[gnu::always_inline]] inline void
chainSteps (ChainRegisters& r, const PipelineBuffers& buffers, float* lows, int from, int to) noexcept
{
    const __m128 two = _mm_set1_ps (2.0f);
    [[maybe_unused]] const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const __m128 savedIc1 = r.ic1, savedIc2 = r.ic2;
    __m128 ic1 = r.ic1, ic2 = r.ic2, smallest = largest;
    for (int s = from; s < to; ++s)
    {
        __m128 e;
        if constexpr (segment == ChainSegment::headOnly)
            e = _mm_load_ss (buffers.headTanh.data() + s);
        else if constexpr (segment == ChainSegment::tailOnly)
            e = _mm_unpacklo_ps (_mm_setzero_ps(), _mm_load_ss (buffers.tailTanh.data() + s - pipelineLag));
        else
            e = _mm_unpacklo_ps (_mm_load_ss (buffers.headTanh.data() + s),
                                 _mm_load_ss (buffers.tailTanh.data() + s - pipelineLag));
        const __m128 diff = _mm_sub_ps (e, ic2);
        const __m128 band = _mm_add_ps (_mm_mul_ps (r.a1, ic1), _mm_mul_ps (r.a2, diff));
        const __m128 low = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (r.a2, ic1)), _mm_mul_ps (r.a3, diff));
        ic1 = _mm_sub_ps (_mm_mul_ps (two, band), ic1);
        ic2 = _mm_sub_ps (_mm_mul_ps (two, low), ic2);
        // minps hands on its second operand for a NaN, so a NaN stays out of the minimum.
        if constexpr (valueWatch)
        {
            smallest = _mm_min_ps (_mm_and_ps (ic1, magnitude), smallest);
            smallest = _mm_min_ps (_mm_and_ps (ic2, magnitude), smallest);
            smallest = _mm_min_ps (_mm_and_ps (low, magnitude), smallest);
        }
        _mm_storel_pi (reinterpret_cast<__m64*> (lows + 2 * s), low);
    }
    if constexpr (segment != ChainSegment::both)
    {
        const __m128 kept = segment == ChainSegment::headOnly
                                ? _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, 0, 0))
                                : _mm_castsi128_ps (_mm_setr_epi32 (0, -1, 0, 0));
        ic1 = _mm_or_ps (_mm_and_ps (kept, ic1), _mm_andnot_ps (kept, savedIc1));
        ic2 = _mm_or_ps (_mm_and_ps (kept, ic2), _mm_andnot_ps (kept, savedIc2));
        smallest = _mm_or_ps (_mm_and_ps (kept, smallest), _mm_andnot_ps (kept, largest));
    }
    r.ic1 = ic1;
    r.ic2 = ic2;
    r.smallest = _mm_min_ps (_mm_movelh_ps (smallest, smallest), r.smallest);
}

/** The first filter's low-pass outputs of a group's frames, each twice:
    frames s and s + 1, and s + 2 and s + 3; and the group's steps' low-pass
    outputs as the lows hold them (both lanes of steps s, s + 1 and of s + 2, s + 3). */
struct GroupLows
{
    __m128 first;
    __m128 second;
    __m128 steps01;
    __m128 steps23;
};

/** One chain step of both lanes on the tanh pair e (lanes 0 and 1); with
    valueWatch the states' values into the watch. Returns the low-pass outputs. */
template <bool valueWatch>
[[gnu::always_inline]] inline __m128 chainStep (ChainRegisters& r, __m128 e, __m128& smallest) noexcept
{
    const __m128 two = _mm_set1_ps (2.0f);
    [[maybe_unused]] const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 diff = _mm_sub_ps (e, r.ic2);
    const __m128 band = _mm_add_ps (_mm_mul_ps (r.a1, r.ic1), _mm_mul_ps (r.a2, diff));
    const __m128 low = _mm_add_ps (_mm_add_ps (r.ic2, _mm_mul_ps (r.a2, r.ic1)), _mm_mul_ps (r.a3, diff));
    r.ic1 = _mm_sub_ps (_mm_mul_ps (two, band), r.ic1);
    r.ic2 = _mm_sub_ps (_mm_mul_ps (two, low), r.ic2);
    // Both lanes' new states in one register; minps hands on its second
    // operand for a NaN, so a NaN stays out of the minimum.
    if constexpr (valueWatch)
        smallest = _mm_min_ps (_mm_and_ps (_mm_movelh_ps (r.ic1, r.ic2), magnitude), smallest);
    return low;
}

/** The chain steps of a whole group s .. s + 3 (s a multiple of four, at
    least pipelineLag): chainSteps<both> with the tanh pairs read four at a
    time and the low-pass outputs handed on in registers, so that the second
    filter's inputs need not wait for them to reach memory. Lanes 2 and 3
    run on zero coefficients and are never read. */
template <bool valueWatch = true>
[[gnu::always_inline]] inline GroupLows
chainGroup (ChainRegisters& r, const PipelineBuffers& buffers, float* lows, int s) noexcept
{
    [[maybe_unused]] const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    const __m128 heads = _mm_load_ps (buffers.headTanh.data() + s);
    const __m128 tails = _mm_load_ps (buffers.tailTanh.data() + s - pipelineLag);
    const __m128 e01 = _mm_unpacklo_ps (heads, tails);
    const __m128 e23 = _mm_unpackhi_ps (heads, tails);
    __m128 smallest = r.smallest;
    const __m128 low0 = chainStep<valueWatch> (r, e01, smallest);
    const __m128 low1 = chainStep<valueWatch> (r, _mm_movehl_ps (e01, e01), smallest);
    const __m128 low2 = chainStep<valueWatch> (r, e23, smallest);
    const __m128 low3 = chainStep<valueWatch> (r, _mm_movehl_ps (e23, e23), smallest);
    const __m128 lows01 = _mm_movelh_ps (low0, low1);
    const __m128 lows23 = _mm_movelh_ps (low2, low3);
    if constexpr (valueWatch)
    {
        smallest = _mm_min_ps (_mm_and_ps (lows01, magnitude), smallest);
        r.smallest = _mm_min_ps (_mm_and_ps (lows23, magnitude), smallest);
    }
    _mm_store_ps (lows + 2 * s, lows01);
    _mm_store_ps (lows + 2 * s + 4, lows23);
    return { _mm_shuffle_ps (lows01, lows01, _MM_SHUFFLE (2, 2, 0, 0)),
             _mm_shuffle_ps (lows23, lows23, _MM_SHUFFLE (2, 2, 0, 0)),
             lows01,
             lows23 };
}

/** What the second filter's frames read besides the first filter's outputs. */
struct TailContext
{
    const std::array<float, 2>* own;
    const std::array<float, 2>* other;
    const std::array<float, 2>* direct;
    std::array<float, 2>* outputs;
    PipelineBuffers* buffers;
    __m128 headMix;
    __m128 tailMix;
    bool finiteMix;
    /** The second filter's mix finite and not 0: then a wet output (y - t) mix + t
        of a run it keeps (y and t finite) is no NaN, and its sum with the direct
        pair is sumOf's whichever operand the compiler puts first. */
    bool plainWetSum;
    /** The tanh's constants, read as operands from memory in the group loop. */
    const float (*tanhRows)[4];

    TailContext (const SettledTwinSettings& headSettings,
                 const SettledTwinSettings& tailSettings,
                 const std::array<float, 2>* ownFrames,
                 const std::array<float, 2>* otherFrames,
                 const std::array<float, 2>* directFrames,
                 std::array<float, 2>* outputFrames,
                 PipelineBuffers& pipelineBuffers) noexcept
        : own (ownFrames),
          other (otherFrames),
          direct (directFrames),
          outputs (outputFrames),
          buffers (&pipelineBuffers),
          headMix (_mm_set1_ps (headSettings.mix)),
          tailMix (_mm_set1_ps (tailSettings.mix)),
          finiteMix (std::isfinite (tailSettings.mix)),
          plainWetSum (std::isfinite (tailSettings.mix) && tailSettings.mix != 0.0f),
          tanhRows (opaqueLaneConstants())
    {
    }
};

/** The second filter's inputs of the group of four frames from k (those at
    or past `to` zeros unless whole) from the first filter's outputs (its
    low-pass outputs lows01 and lows23, each frame's twice, through the mix),
    checked, with their tanh into tailTanh. With the second filter held in
    bypass (heldTail) its outputs do not depend on its states: those of the
    frames it takes, summed with the direct pairs, go into outputs. Returns the first
    frame the second filter does not take, or the group's end (at most to). */
template <bool strict, bool heldTail, bool whole>
[[gnu::always_inline]] inline int tailGroup (const TailContext& c, int k, int to, __m128 lows01, __m128 lows23) noexcept
{
    const auto tailPair = [&] (int j, __m128 y) noexcept VELMORA_INLINE_LAMBDA
    {
        const __m128 a = headInputPairs<strict, whole> (c.own, c.other, j, to);
        const __m128 r1 = mixedLanes (y, a, c.headMix);
        // sumOf's NaN choice is left out: where r1 is NaN the sum is NaN either
        // way, and a frame with a NaN input is not taken, so nothing reads it.
        const __m128 input = strict ? r1 : _mm_add_ps (r1, loadGroupFrames<whole> (c.other, j, to));
        _mm_storeu_ps (c.buffers->tailInputs[static_cast<size_t> (j)].data(), input);
        return input;
    };
    // Held in bypass the second filter hands on (t - t) mix + t: with a finite
    // mix that is t itself for a taken frame's normal input t (t - t is +0,
    // times the mix a zero, plus t is t), and t is no NaN for sumOf to pick.
    const auto outputPair = [&] (__m128 input, int j) noexcept VELMORA_INLINE_LAMBDA
    {
        const __m128 d = loadGroupFrames<whole> (c.direct, j, to);
        return c.finiteMix ? _mm_add_ps (input, d) : sumOfLanes (mixedLanes (input, input, c.tailMix), d);
    };
    const __m128 first = tailPair (k, lows01);
    const __m128 second = tailPair (k + 2, lows23);
    const __m128 lefts = leftsOf (first, second);
    const uint32_t taken = takenFramesOf (lefts, rightsOf (first, second));
    _mm_store_ps (c.buffers->tailTanh.data() + k, fastTanhLanesFrom (c.tanhRows, lefts));
    const int end = whole ? k + 4 : std::min (to, k + 4);
    const int takenTo = taken == 0xfu ? k + 4 : std::min (end, k + std::countr_one (taken));
    if constexpr (heldTail)
    {
        if (takenTo == k + 4)
        {
            _mm_storeu_ps (c.outputs[k].data(), outputPair (first, k));
            _mm_storeu_ps (c.outputs[k + 2].data(), outputPair (second, k + 2));
        }
        else
        {
            // The last group: only the frames taken.
            alignas (16) std::array<std::array<float, 2>, 4> group;
            _mm_store_ps (group[0].data(), outputPair (first, k));
            _mm_store_ps (group[2].data(), outputPair (second, k + 2));
            for (int j = k; j < takenTo; ++j)
                c.outputs[j] = group[static_cast<size_t> (j - k)];
        }
    }
    return std::min (takenTo, end);
}

/** The first filter's low-pass outputs of frames k and k + 1 from lows, each twice. */
[[gnu::always_inline]] inline __m128 headLowsOf (const float* lows, int k) noexcept
{
    const __m128 pair = _mm_loadu_ps (lows + 2 * k);
    return _mm_shuffle_ps (pair, pair, _MM_SHUFFLE (2, 2, 0, 0));
}

/** The second filter's inputs of frames [from, to) (see tailGroup) from the
    first filter's outputs in the lows; returns the first of them the second
    filter does not take, or to. */
template <bool strict, bool heldTail>
[[gnu::always_inline]] inline int tailInputsAfter (const TailContext& c, int from, int to) noexcept
{
    const float* lows = c.buffers->lows.data();
    int stop = to;
    forEachGroup (from,
                  to,
                  [&] (int k, auto whole) noexcept VELMORA_INLINE_LAMBDA
                  {
                      const int takenTo = tailGroup<strict, heldTail, decltype (whole)::value> (
                          c, k, to, headLowsOf (lows, k), headLowsOf (lows, k + 2));
                      if (takenTo == std::min (to, k + 4))
                          return true;
                      stop = takenTo;
                      return false;
                  });
    return stop;
}

/** The outputs of two frames of a second filter fully wet, summed with the
    direct pair d: its low-pass output through the mix, from the lows of the
    two steps that ran it (both lanes of each, as the lows hold them) and its
    input pair. */
[[gnu::always_inline]] inline __m128 wetTailOutputPair (const TailContext& c, __m128 stepLows, __m128 input, __m128 d) noexcept
{
    const __m128 y = _mm_shuffle_ps (stepLows, stepLows, _MM_SHUFFLE (3, 3, 1, 1));
    const __m128 r2 = mixedLanes (y, input, c.tailMix);
    return c.plainWetSum ? _mm_add_ps (r2, d) : sumOfLanes (r2, d);
}

/** The outputs of frames [from, count) of a second filter fully wet (from even). */
[[gnu::always_inline]] inline void pipelineOutputs (const TailContext& c, int from, int count) noexcept
{
    const PipelineBuffers& buffers = *c.buffers;
    for (int k = from; k < count; k += 2)
    {
        const bool single = k + 1 == count;
        const __m128 input = loadFrames (buffers.tailInputs.data(), k, single);
        const __m128 lows = _mm_loadu_ps (buffers.lows.data() + 2 * (k + pipelineLag));
        storeFrames (c.outputs, k, single, wetTailOutputPair (c, lows, input, loadFrames (c.direct, k, single)));
    }
}

/** The bits of the control and status register that a flag watch reads and sets. */
namespace csrBits
{
inline constexpr unsigned underflow = 0x0010;
inline constexpr unsigned exceptionFlags = 0x003f;
inline constexpr unsigned flushToZero = 0x8000;
} // namespace csrBits

/** Watches a stretch of chain steps by the processor's exception flags
    instead of by their values' magnitudes, which costs the steps nothing.
    The stretch runs with flush-to-zero on and the flags cleared, so any
    result below the smallest normal float, exact or not, is flushed and
    raises the underflow flag. When it is not raised, every value the steps
    made is a normal float, exactly zero or not finite (an infinite or NaN
    value never leaves the states, which the caller checks at the end, as
    for the value watch), and with the entry
    states and inputs the pipeline takes (normal floats or +0) and
    coefficients a1 above 0 and a2, a3 not below, a zero is +0 (a sum or
    difference of two values that cancel is +0, and no product of those
    signs is -0): every flush of the scalar steps keeps its value. So the
    stretch's bits are those of the flushing steps, and of the steps in the
    caller's own modes, which do not round a normal result differently.
    Where a flag is raised, by a value near the flush edge or by a tanh of a
    tiny input, the run is handed back as with the value watch. The caller's
    control and flags are put back at the end, before anything outside the
    stretch runs. */
class FlagWatch
{
public:
    [[gnu::always_inline]] FlagWatch() noexcept
        : saved (_mm_getcsr())
    {
        _mm_setcsr ((saved & ~csrBits::exceptionFlags) | csrBits::flushToZero);
        asm volatile("" ::: "memory");
    }

    /** Ends the stretch once the registers given are computed (and every
        store before it made): true when no value underflowed. */
    template <typename... Registers>
    [[gnu::always_inline]] bool end (Registers&... registers) noexcept
    {
        (orderBeforeEnd (registers), ...);
        asm volatile("" ::: "memory");
        const unsigned raised = _mm_getcsr() & csrBits::underflow;
        _mm_setcsr (saved);
        ended = true;
        return raised == 0u;
    }

    /** A stretch left without end() still gives the caller its modes back. */
    [[gnu::always_inline]] ~FlagWatch()
    {
        if (!ended)
            _mm_setcsr (saved);
    }

    FlagWatch (const FlagWatch&) = delete;
    FlagWatch& operator= (const FlagWatch&) = delete;

private:
    [[gnu::always_inline]] static void orderBeforeEnd (__m128& value) noexcept { asm volatile("" : "+x"(value)); }

    unsigned saved;
    bool ended = false;
};

/** The settings of a chain the flag watch may take: a1 above 0, a2 and a3
    not below it, all finite (see FlagWatch). */
inline bool flagWatchTakesSettings (const SettledTwinSettings& s) noexcept
{
    return s.a1 > 0.0f && s.a2 >= 0.0f && s.a3 >= 0.0f && std::isfinite (s.a1) && std::isfinite (s.a2) &&
           std::isfinite (s.a3);
}

/** A state the flag watch may start from: a normal float or +0. */
inline bool flagWatchTakesState (float x) noexcept
{
    return std::bit_cast<uint32_t> (x) == 0u || std::isnormal (x);
}

/** The states of lane `lane` (0 the first filter, 1 the second) finite. */
inline bool laneFinite (const ChainRegisters& r, size_t lane) noexcept
{
    alignas (16) std::array<float, 4> ic1, ic2;
    _mm_store_ps (ic1.data(), r.ic1);
    _mm_store_ps (ic2.data(), r.ic2);
    return std::isfinite (ic1[lane]) && std::isfinite (ic2[lane]);
}

/** Lane `lane` of the watch held (lanes 0 and 1: the first filter and the
    second; the watch holds each in lanes lane and lane + 2): every value a
    normal float and the states finite. */
inline bool laneKept (const ChainRegisters& r, size_t lane) noexcept
{
    alignas (16) std::array<float, 4> smallest, ic1, ic2;
    _mm_store_ps (smallest.data(), r.smallest);
    _mm_store_ps (ic1.data(), r.ic1);
    _mm_store_ps (ic2.data(), r.ic2);
    return std::min (smallest[lane], smallest[lane + 2]) >= std::numeric_limits<float>::min() &&
           std::isfinite (ic1[lane]) && std::isfinite (ic2[lane]);
}

inline float laneOf (__m128 v, size_t lane) noexcept
{
    alignas (16) std::array<float, 4> values;
    _mm_store_ps (values.data(), v);
    return values[lane];
}

template <bool strict, bool tailWet, bool wide, bool valueWatch>
[[gnu::always_inline]] inline int runWetHeadPipelineAs (const SettledTwinSettings& headSettings,
                                                        const SettledTwinSettings& tailSettings,
                                                        SettledTwinStates& head,
                                                        SettledTwinStates& tail,
                                                        const std::array<float, 2>* own,
                                                        const std::array<float, 2>* other,
                                                        const std::array<float, 2>* direct,
                                                        std::array<float, 2>* outputs,
                                                        int count) noexcept
{
    PipelineBuffers buffers;
    float* lows = buffers.lows.data();
    int limit = headInputsAhead<strict, wide> (own, other, count, buffers.headTanh.data());
    if (limit == 0)
        return 0;

    // Without the value watch the flags watch the steps from here on; the
    // first filter's inputs and tanh ahead are read as the caller's modes gave them.
    [[maybe_unused]] std::conditional_t<valueWatch, bool, FlagWatch> flagWatch{};
    ChainRegisters r{ _mm_setr_ps (headSettings.a1, tailSettings.a1, 0.0f, 0.0f),
                      _mm_setr_ps (headSettings.a2, tailSettings.a2, 0.0f, 0.0f),
                      _mm_setr_ps (headSettings.a3, tailSettings.a3, 0.0f, 0.0f),
                      _mm_setr_ps (head.ic1eq, tail.ic1eq, 0.0f, 0.0f),
                      _mm_setr_ps (head.ic2eq, tail.ic2eq, 0.0f, 0.0f),
                      _mm_set1_ps (std::numeric_limits<float>::max()) };
    // Where the first filter's last stretch of steps started and its states
    // there, for a replay when the second filter stops inside it.
    int headRanTo = 0, priorStep = 0;
    __m128 priorIc1 = r.ic1, priorIc2 = r.ic2;
    const auto markPrior = [&] (int step) noexcept VELMORA_INLINE_LAMBDA
    {
        priorIc1 = r.ic1;
        priorIc2 = r.ic2;
        priorStep = step;
    };
    bool tailStopped = false;
    const TailContext tailStage (headSettings, tailSettings, own, other, direct, outputs, buffers);
    const auto tailInputs = [&] (int from, int to) noexcept VELMORA_INLINE_LAMBDA
    {
        // Four frames at a time: the lows of the first filter's frames after
        // its last in a group are read, never used.
        for (int k = to; k % 4 != from % 4; ++k)
            lows[2 * k] = 0.0f;
        const int stop = tailInputsAfter<strict, !tailWet> (tailStage, from, to);
        if (stop < to)
        {
            limit = stop;
            tailStopped = true;
        }
    };

    // The first filter alone until the second has inputs.
    const int prologue = std::min (pipelineLag, limit);
    chainSteps<ChainSegment::headOnly, valueWatch> (r, buffers, lows, 0, prologue);
    headRanTo = prologue;
    tailInputs (0, prologue);

    // Whole groups of four frames: both filters' steps, then the second
    // filter's inputs of the frames the first just ran, whose latency the
    // steps of the next groups cover.
    int s = prologue;
    int outputsDone = 0; // with the second filter wet, the frames whose outputs the groups wrote
    if (s == pipelineLag)
        while (!tailStopped && s + 4 <= limit)
        {
            markPrior (s);
            const GroupLows groupLows = chainGroup<valueWatch> (r, buffers, lows, s);
            headRanTo = s + 4;
            if constexpr (tailWet)
            {
                // The second filter's steps of this group ran frames s - lag .. s - lag + 3,
                // all before the first frame it stops at: their outputs.
                const int k = s - pipelineLag;
                const auto* inputs = buffers.tailInputs.data();
                _mm_storeu_ps (
                    outputs[k].data(),
                    wetTailOutputPair (tailStage, groupLows.steps01, _mm_loadu_ps (inputs[k].data()), _mm_loadu_ps (direct[k].data())));
                _mm_storeu_ps (outputs[k + 2].data(),
                               wetTailOutputPair (tailStage,
                                                  groupLows.steps23,
                                                  _mm_loadu_ps (inputs[k + 2].data()),
                                                  _mm_loadu_ps (direct[k + 2].data())));
                outputsDone = k + 4;
            }
            const int stop = tailGroup<strict, !tailWet, true> (tailStage, s, s + 4, groupLows.first, groupLows.second);
            if (stop < s + 4)
            {
                limit = stop;
                tailStopped = true;
            }
            s += 4;
        }

    // The first filter's last frames beside the second's, then the second alone.
    const int headTo = tailStopped ? s : limit;
    if (headTo > s)
    {
        markPrior (s);
        chainSteps<ChainSegment::both, valueWatch> (r, buffers, lows, s, headTo);
        headRanTo = headTo;
        tailInputs (s, headTo);
    }
    chainSteps<ChainSegment::tailOnly, valueWatch> (
        r, buffers, lows, std::max (headTo, pipelineLag), limit + pipelineLag);

    if constexpr (valueWatch)
    {
        if (!laneKept (r, 0) || (!tailSettings.filterBypassed && !laneKept (r, 1)))
            return laneBlockHandedBack;
    }
    else
    {
        // The flag watch takes only a second filter that steps (see runWetHeadPipeline).
        if (!flagWatch.end (r.ic1, r.ic2) || !laneFinite (r, 0) || !laneFinite (r, 1))
            return laneBlockHandedBack;
    }
    if (limit == 0)
        return 0; // the second filter stopped at the first frame: nothing moves
    if (headRanTo > limit)
    {
        // The second filter stopped inside the first one's last stretch.
        SettledTwinStates replayed{ laneOf (priorIc1, 0), laneOf (priorIc2, 0), 0.0f };
        for (int k = priorStep; k < limit; ++k)
        {
            const float a = strict ? own[k][0] + other[k][0] : own[k][0];
            settledTwinSteps::advanceSettledTwins (headSettings, replayed, a, buffers.headTanh[static_cast<size_t> (k)]);
        }
        head.ic1eq = replayed.ic1eq;
        head.ic2eq = replayed.ic2eq;
    }
    else
    {
        head.ic1eq = laneOf (r.ic1, 0);
        head.ic2eq = laneOf (r.ic2, 0);
    }
    const auto last = static_cast<size_t> (limit - 1);
    head.lastOutput = lows[2 * last];
    if (!tailSettings.filterBypassed)
    {
        tail.ic1eq = laneOf (r.ic1, 1);
        tail.ic2eq = laneOf (r.ic2, 1);
    }
    tail.lastOutput = tailWet ? lows[2 * (last + pipelineLag) + 1] : buffers.tailInputs[last][0];
    if constexpr (tailWet)
        pipelineOutputs (tailStage, outputsDone, limit);
    return limit;
}

#endif

/** At most pipelineFrames frames of the serial plan from a first filter fully
    wet on the low-pass (!headSettings.heldInBypass) into the second, with
    the chains pipelined: the frames taken up to the first that either filter
    does not take, their outputs written (and no output after them) and both
    filters' states advanced as the scalar steps do; or laneBlockHandedBack,
    leaving the states, for a run the scalar steps must take (which write
    again the outputs of the frames they take). */
template <bool strict, bool wide = false>
[[gnu::always_inline]] inline int runWetHeadPipeline (const SettledTwinSettings& headSettings,
                               const SettledTwinSettings& tailSettings,
                               SettledTwinStates& head,
                               SettledTwinStates& tail,
                               const std::array<float, 2>* own,
                               const std::array<float, 2>* other,
                               const std::array<float, 2>* direct,
                               std::array<float, 2>* outputs,
                               int count) noexcept
{
#if defined(__SSE2__)
    // The flag watch where its reasoning holds (FlagWatch), else the value watch.
    const bool flagWatched = !tailSettings.filterBypassed && flagWatchTakesSettings (headSettings) &&
                             flagWatchTakesSettings (tailSettings) && flagWatchTakesState (head.ic1eq) &&
                             flagWatchTakesState (head.ic2eq) && flagWatchTakesState (tail.ic1eq) &&
                             flagWatchTakesState (tail.ic2eq);
    if (flagWatched)
    {
        if (tailSettings.heldInBypass)
            return runWetHeadPipelineAs<strict, false, wide, false> (
                headSettings, tailSettings, head, tail, own, other, direct, outputs, count);
        return runWetHeadPipelineAs<strict, true, wide, false> (
            headSettings, tailSettings, head, tail, own, other, direct, outputs, count);
    }
    if (tailSettings.heldInBypass)
        return runWetHeadPipelineAs<strict, false, wide, true> (
            headSettings, tailSettings, head, tail, own, other, direct, outputs, count);
    return runWetHeadPipelineAs<strict, true, wide, true> (
        headSettings, tailSettings, head, tail, own, other, direct, outputs, count);
#else
    return laneBlockHandedBack;
#endif
}

} // namespace filterLaneSteps
} // namespace velmor
