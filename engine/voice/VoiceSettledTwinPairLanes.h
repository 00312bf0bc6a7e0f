#pragma once

#include "engine/voice/VoiceFilterLaneSteps.h"
#include "engine/voice/VoiceSettledTwinSteps.h"

#include <array>
#include <emmintrin.h>

// Two voices' settled clean twin pairs (the tail of a serial plan after a
// kernel or stage pair) in the lanes of one register: the first voice's
// values in lane 0, the second's in lane 1. Each lane does the float
// operations advanceSettledTwins<true> does for its voice, in their order,
// and keeps its voice's smallest unflushed magnitude, so that each voice's
// outputs, states and flush watch are those of its own steps.

namespace velmor
{
namespace settledTwinSteps
{

/** One voice's part of a paired tail block: its settings, states and watch,
    the block's inputs and their tanh, and its direct pairs and outputs. */
struct SettledTailLane
{
    const SettledTwinSettings& settings;
    SettledTwinStates& states;
    FlushWatch& watch;
    const float* inputs;
    const float* tanhs;
    const std::array<float, 2>* direct;
    std::array<float, 2>* outputs;
};

/** True when two voices' settled pairs step alike in lanes: both post
    filters running, both held in bypass or both not. */
[[gnu::always_inline]] inline bool settledTailsStepInLanes (const SettledTwinSettings& a,
                                                            const SettledTwinSettings& b) noexcept
{
    return !a.filterBypassed && !b.filterBypassed && a.heldInBypass == b.heldInBypass;
}

/** The two values in lanes 0 and 1, the others 0. */
[[gnu::always_inline]] inline __m128 pairLanes (float first, float second) noexcept
{
    return _mm_unpacklo_ps (_mm_set_ss (first), _mm_set_ss (second));
}

/** advanceSettledTwins<true> on `count` frames of both voices, then each
    frame's outputs as the direct pair adds them (sumOf): for two settings
    settledTailsStepInLanes takes. */
template <bool heldInBypass>
[[gnu::always_inline]] inline void
runSettledTailLanes (const SettledTailLane& a, const SettledTailLane& b, int count) noexcept
{
    const __m128 a1 = pairLanes (a.settings.a1, b.settings.a1);
    const __m128 a2 = pairLanes (a.settings.a2, b.settings.a2);
    const __m128 a3 = pairLanes (a.settings.a3, b.settings.a3);
    const __m128 mix = pairLanes (a.settings.mix, b.settings.mix);
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 magnitudeMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 ic1 = pairLanes (a.states.ic1eq, b.states.ic1eq);
    __m128 ic2 = pairLanes (a.states.ic2eq, b.states.ic2eq);
    __m128 y = pairLanes (a.states.lastOutput, b.states.lastOutput);
    __m128 smallest = pairLanes (a.watch.smallest, b.watch.smallest);
    // std::min (smallest, |v|): |v| where it is below, so NaN keeps smallest.
    const auto seen = [&](__m128 v) noexcept __attribute__ ((always_inline))
    {
        smallest = _mm_min_ps (_mm_and_ps (v, magnitudeMask), smallest);
    };
    // The lanes' pointers in locals: the stores through the outputs could
    // otherwise reach the records that hold them, which each frame would
    // then read again.
    const float* const inputsA = a.inputs;
    const float* const inputsB = b.inputs;
    const float* const tanhsA = a.tanhs;
    const float* const tanhsB = b.tanhs;
    const std::array<float, 2>* const directA = a.direct;
    const std::array<float, 2>* const directB = b.direct;
    std::array<float, 2>* const outputsA = a.outputs;
    std::array<float, 2>* const outputsB = b.outputs;
    for (int k = 0; k < count; ++k)
    {
        const __m128 input = pairLanes (inputsA[k], inputsB[k]);
        const __m128 x = pairLanes (tanhsA[k], tanhsB[k]);
        const __m128 diff = _mm_sub_ps (x, ic2);
        const __m128 band = _mm_add_ps (_mm_mul_ps (a1, ic1), _mm_mul_ps (a2, diff));
        const __m128 low = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (a2, ic1)), _mm_mul_ps (a3, diff));
        ic1 = _mm_sub_ps (_mm_mul_ps (two, band), ic1);
        seen (ic1);
        ic2 = _mm_sub_ps (_mm_mul_ps (two, low), ic2);
        seen (ic2);
        if constexpr (heldInBypass)
        {
            y = input;
        }
        else
        {
            seen (low);
            y = low;
        }
        // Each voice's mixed output in both lanes of its half, the direct
        // pair added as sumOf adds it.
        const __m128 r = filterLaneSteps::mixedLanes (y, input, mix);
        const __m128 direct =
            _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (directA[k].data())),
                          reinterpret_cast<const __m64*> (directB[k].data()));
        const __m128 out = filterLaneSteps::sumOfLanes (_mm_unpacklo_ps (r, r), direct);
        _mm_storel_pi (reinterpret_cast<__m64*> (outputsA[k].data()), out);
        _mm_storeh_pi (reinterpret_cast<__m64*> (outputsB[k].data()), out);
    }
    alignas (16) std::array<float, 4> lanes;
    const auto store = [&] (__m128 v, float& first, float& second) noexcept
    {
        _mm_store_ps (lanes.data(), v);
        first = lanes[0];
        second = lanes[1];
    };
    store (ic1, a.states.ic1eq, b.states.ic1eq);
    store (ic2, a.states.ic2eq, b.states.ic2eq);
    store (y, a.states.lastOutput, b.states.lastOutput);
    store (smallest, a.watch.smallest, b.watch.smallest);
}

} // namespace settledTwinSteps
} // namespace velmor
