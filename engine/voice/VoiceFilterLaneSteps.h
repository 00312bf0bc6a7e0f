#pragma once

#include "engine/filters/FastTanh.h"
#include "engine/voice/VoiceSettledTwinSteps.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

// A block of the serial plan whose first filter is a settled twin pair held
// in bypass, with both filters' state chains side by side. Held in bypass,
// the first filter hands its input on whatever its states hold, so over the
// block its outputs, the second filter's inputs, both filters' tanh and (with
// the second filter held too) every output follow from the inputs alone: they
// run ahead four lanes at a time, two frames to a register. The two post
// filter recurrences are then independent chains, and they run in two lanes
// of one register (lane 0 the first filter, lane 1 the second), each lane
// doing the scalar step's float operations in its order, so their latencies
// overlap. Like the scalar blocks the chains run without their flushes and
// watch their values; a block where a flush would have acted is handed back
// untouched for the scalar steps to run.

namespace velmor
{
namespace filterLaneSteps
{

using settledTwinSteps::SettledTwinSettings;
using settledTwinSteps::SettledTwinStates;

/** The frames a lane block takes at most. */
inline constexpr int laneBlockFrames = 32;

/** What runHeldHeadLanes returns for a block the scalar steps must run. */
inline constexpr int laneBlockHandedBack = -1;

#if defined(__SSE2__)

/** Lanes of v (two frames' left and right values) that hold a frame
    runsSettledCleanTwins takes: the frame's two values the same bits and a
    normal float (not 0, subnormal, infinite or NaN). */
[[gnu::always_inline]] inline __m128i twinInputLanes (__m128 v) noexcept
{
    const __m128i bits = _mm_castps_si128 (v);
    const __m128i swapped = _mm_shuffle_epi32 (bits, _MM_SHUFFLE (2, 3, 0, 1));
    const __m128i exponentMask = _mm_set1_epi32 (0x7f800000);
    const __m128i exponent = _mm_and_si128 (bits, exponentMask);
    const __m128i notNormal =
        _mm_or_si128 (_mm_cmpeq_epi32 (exponent, _mm_setzero_si128()), _mm_cmpeq_epi32 (exponent, exponentMask));
    return _mm_andnot_si128 (notNormal, _mm_cmpeq_epi32 (bits, swapped));
}

/** filterPathSteps::sumOf in each lane: a + b, with a's NaN when a is NaN. */
[[gnu::always_inline]] inline __m128 sumOfLanes (__m128 a, __m128 b) noexcept
{
    const __m128 aIsNan = _mm_cmpunord_ps (a, a);
    return _mm_or_ps (_mm_and_ps (aIsNan, a), _mm_andnot_ps (aIsNan, _mm_add_ps (a, b)));
}

/** The pair's mix of its output y with its input a in each lane: (y - a) mix + a. */
[[gnu::always_inline]] inline __m128 mixedLanes (__m128 y, __m128 a, __m128 mix) noexcept
{
    return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (y, a), mix), a);
}

/** Frames k and k + 1 of a run of pairs (only frame k when single, the other lanes 0). */
[[gnu::always_inline]] inline __m128 loadFrames (const std::array<float, 2>* frames, int k, bool single) noexcept
{
    const float* p = frames[k].data();
    return single ? _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p)) : _mm_loadu_ps (p);
}

[[gnu::always_inline]] inline void storeFrames (std::array<float, 2>* frames, int k, bool single, __m128 v) noexcept
{
    float* p = frames[k].data();
    if (single)
        _mm_storel_pi (reinterpret_cast<__m64*> (p), v);
    else
        _mm_storeu_ps (p, v);
}

/** The lane block's values ahead of the chains: per frame the first
    filter's and the second filter's tanh side by side, and the second
    filter's input pairs. */
struct LaneBlockAhead
{
    alignas (16) std::array<float, 2 * laneBlockFrames> chainTanh;
    std::array<std::array<float, 2>, laneBlockFrames> tailInputs;
};

/** The inputs of the first `count` frames, their checks, tanh and second
    filter inputs into ahead; returns the frames up to the first that either
    filter does not take. */
template <bool strict>
[[gnu::always_inline]] inline int laneInputsAhead (const SettledTwinSettings& headSettings,
                                                   const std::array<float, 2>* own,
                                                   const std::array<float, 2>* other,
                                                   int count,
                                                   LaneBlockAhead& ahead) noexcept
{
    const __m128 headMix = _mm_set1_ps (headSettings.mix);
    uint64_t takenFrames = 0;
    for (int k = 0; k < count; k += 2)
    {
        const bool single = k + 1 == count;
        const __m128 ownPair = loadFrames (own, k, single);
        const __m128 otherPair = loadFrames (other, k, single);
        const __m128 headInput = strict ? sumOfLanes (ownPair, otherPair) : ownPair;
        // Held in bypass, the first filter's output is its input through the mix.
        const __m128 headOutput = mixedLanes (headInput, headInput, headMix);
        // sumOf's NaN choice is left out: where the output is NaN the sum is
        // NaN either way, and a frame with a NaN input is not taken.
        const __m128 tailInput = strict ? headOutput : _mm_add_ps (headOutput, otherPair);
        const __m128i taken = _mm_and_si128 (twinInputLanes (headInput), twinInputLanes (tailInput));
        const auto lanes = static_cast<uint64_t> (_mm_movemask_ps (_mm_castsi128_ps (taken)));
        takenFrames |= ((lanes & 1u) | ((lanes >> 1) & 2u)) << k;

        // Frame k's and k + 1's left values: first filter, second filter, first, second.
        const __m128 lefts = _mm_shuffle_ps (headInput, tailInput, _MM_SHUFFLE (2, 0, 2, 0));
        _mm_store_ps (ahead.chainTanh.data() + 2 * k,
                      fastTanhLanes (_mm_shuffle_ps (lefts, lefts, _MM_SHUFFLE (3, 1, 2, 0))));
        storeFrames (ahead.tailInputs.data(), k, single, tailInput);
    }
    const uint64_t all = (uint64_t { 1 } << count) - 1u;
    return std::countr_one (takenFrames & all);
}

/** Which lanes' chains run: those of filters whose post filter is not itself in bypass. */
struct ChainLanes
{
    bool head;
    bool tail;
};

/** Both post filters' recurrences over `count` frames, lane 0 the first
    filter's, lane 1 the second's, from the states given; with tailWet the
    second filter's low-pass outputs into tailLows. False, leaving the states,
    when a value was not a normal float (a flush would have acted) or the
    states end infinite or NaN (see FlushWatch). */
template <bool tailWet>
[[gnu::always_inline]] inline bool runChainLanes (const SettledTwinSettings& headSettings,
                                                  const SettledTwinSettings& tailSettings,
                                                  ChainLanes lanes,
                                                  SettledTwinStates& head,
                                                  SettledTwinStates& tail,
                                                  const float* chainTanh,
                                                  float* tailLows,
                                                  int count) noexcept
{
    const __m128 a1 = _mm_setr_ps (headSettings.a1, tailSettings.a1, 0.0f, 0.0f);
    const __m128 a2 = _mm_setr_ps (headSettings.a2, tailSettings.a2, 0.0f, 0.0f);
    const __m128 a3 = _mm_setr_ps (headSettings.a3, tailSettings.a3, 0.0f, 0.0f);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 ic1 = _mm_setr_ps (head.ic1eq, tail.ic1eq, 0.0f, 0.0f);
    __m128 ic2 = _mm_setr_ps (head.ic2eq, tail.ic2eq, 0.0f, 0.0f);
    // minps hands on its second operand for a NaN, so a NaN stays out of the minimum.
    __m128 smallest = _mm_set1_ps (std::numeric_limits<float>::max());
    for (int k = 0; k < count; ++k)
    {
        const __m128 e = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (chainTanh + 2 * k));
        const __m128 diff = _mm_sub_ps (e, ic2);
        const __m128 band = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, diff));
        const __m128 low = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, diff));
        ic1 = _mm_sub_ps (_mm_mul_ps (two, band), ic1);
        ic2 = _mm_sub_ps (_mm_mul_ps (two, low), ic2);
        smallest = _mm_min_ps (_mm_and_ps (ic1, magnitude), smallest);
        smallest = _mm_min_ps (_mm_and_ps (ic2, magnitude), smallest);
        if constexpr (tailWet)
        {
            // Only lane 1's low-pass output is heard; lane 0's is watched too, which at worst hands the block back.
            smallest = _mm_min_ps (_mm_and_ps (low, magnitude), smallest);
            _mm_storel_pi (reinterpret_cast<__m64*> (tailLows + 2 * k), low);
        }
    }

    alignas (16) std::array<float, 4> smallestLanes, ic1Lanes, ic2Lanes;
    _mm_store_ps (smallestLanes.data(), smallest);
    _mm_store_ps (ic1Lanes.data(), ic1);
    _mm_store_ps (ic2Lanes.data(), ic2);
    const auto kept = [&] (size_t lane) noexcept
    {
        return smallestLanes[lane] >= std::numeric_limits<float>::min() && std::isfinite (ic1Lanes[lane]) &&
               std::isfinite (ic2Lanes[lane]);
    };
    if ((lanes.head && !kept (0)) || (lanes.tail && !kept (1)))
        return false;
    if (lanes.head)
    {
        head.ic1eq = ic1Lanes[0];
        head.ic2eq = ic2Lanes[0];
    }
    if (lanes.tail)
    {
        tail.ic1eq = ic1Lanes[1];
        tail.ic2eq = ic2Lanes[1];
    }
    return true;
}

/** The second filter's outputs of the `count` frames ahead computed summed
    with the direct pairs into outputs: its input through the mix when held,
    its low-pass output through the mix when wet. */
template <bool tailWet>
[[gnu::always_inline]] inline void laneOutputs (const SettledTwinSettings& tailSettings,
                                                const LaneBlockAhead& ahead,
                                                const float* tailLows,
                                                const std::array<float, 2>* direct,
                                                std::array<float, 2>* outputs,
                                                int count) noexcept
{
    const __m128 tailMix = _mm_set1_ps (tailSettings.mix);
    for (int k = 0; k < count; k += 2)
    {
        const bool single = k + 1 == count;
        const __m128 input = loadFrames (ahead.tailInputs.data(), k, single);
        __m128 y = input;
        if constexpr (tailWet)
        {
            const __m128 lows = _mm_loadu_ps (tailLows + 2 * k);
            y = _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (3, 3, 1, 1));
        }
        const __m128 r2 = mixedLanes (y, input, tailMix);
        storeFrames (outputs, k, single, sumOfLanes (r2, loadFrames (direct, k, single)));
    }
}

template <bool strict, bool tailWet>
[[gnu::always_inline]] inline int runHeldHeadLanesAs (const SettledTwinSettings& headSettings,
                               const SettledTwinSettings& tailSettings,
                               SettledTwinStates& head,
                               SettledTwinStates& tail,
                               const std::array<float, 2>* own,
                               const std::array<float, 2>* other,
                               const std::array<float, 2>* direct,
                               std::array<float, 2>* outputs,
                               int count) noexcept
{
    LaneBlockAhead ahead;
    // One frame past the last keeps the single lows of an odd count readable.
    alignas (16) std::array<float, 2 * laneBlockFrames + 2> tailLows{};
    const int taken = laneInputsAhead<strict> (headSettings, own, other, count, ahead);
    if (taken == 0)
        return 0;
    const ChainLanes lanes{ !headSettings.filterBypassed, !tailSettings.filterBypassed };
    if (!runChainLanes<tailWet> (headSettings, tailSettings, lanes, head, tail, ahead.chainTanh.data(), tailLows.data(), taken))
        return laneBlockHandedBack;
    laneOutputs<tailWet> (tailSettings, ahead, tailLows.data(), direct, outputs, taken);

    const size_t last = static_cast<size_t> (taken - 1);
    // A taken frame's first filter input is a normal float, so with strict its sum had no NaN to pick.
    head.lastOutput = strict ? own[last][0] + other[last][0] : own[last][0];
    tail.lastOutput = tailWet ? tailLows[2 * last + 1] : ahead.tailInputs[last][0];
    return taken;
}

#endif

/** A block of at most laneBlockFrames frames of the serial plan from a first
    filter held in bypass (headSettings.heldInBypass) into the second, with
    the chains side by side: the frames taken up to the first that either
    filter does not take, their outputs written (and no output after them)
    and both filters' states advanced as the scalar steps do; or
    laneBlockHandedBack, changing nothing, for a block the scalar steps must
    run. */
template <bool strict>
[[gnu::always_inline]] inline int runHeldHeadLanes (const SettledTwinSettings& headSettings,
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
    if (tailSettings.heldInBypass)
        return runHeldHeadLanesAs<strict, false> (headSettings, tailSettings, head, tail, own, other, direct, outputs, count);
    return runHeldHeadLanesAs<strict, true> (headSettings, tailSettings, head, tail, own, other, direct, outputs, count);
#else
    return laneBlockHandedBack;
#endif
}

} // namespace filterLaneSteps
} // namespace velmor
