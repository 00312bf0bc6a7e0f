#pragma once

#include "engine/voice/VoiceFilterPipelineSteps.h"
#include "engine/voice/VoiceMainFiltersPair.h"

#include <algorithm>
#include <array>
#include <cmath>

// Two voices' pipelined serial runs (VoiceFilterPipelineSteps.h) in one
// register: the first voice's chains in lanes 0 and 1, as a run of its own
// has them, and the second voice's in lanes 2 and 3, which a run of one
// voice leaves idle. The chains' recurrences bound a run of one voice by
// their latency; two voices' steps in one register cover each other's. Each
// lane does the float operations of the run of its own voice in its order,
// and everything else (the inputs ahead, the second filter's inputs and tanh,
// the outputs) is each voice's own steps, so each voice's outputs and states
// are those its own run gives. The pair takes only the runs both voices take
// whole under the flag watch with the second filter fully wet; any other
// run is refused untouched and each voice takes it alone.

namespace velmor
{
namespace filterLaneSteps
{

#if defined(__SSE2__)

/** One voice of a paired run: its filters' settings and states and its frames. */
struct PipelineVoice
{
    const SettledTwinSettings* headSettings;
    const SettledTwinSettings* tailSettings;
    SettledTwinStates* head;
    SettledTwinStates* tail;
    const std::array<float, 2>* own;
    const std::array<float, 2>* other;
    const std::array<float, 2>* direct;
    std::array<float, 2>* outputs;
};

/** The frames a paired run takes at least: the lag and one whole group. */
inline constexpr int pairedRunMinFrames = pipelineLag + 4;
static_assert (pairedRunMinFrames == mainFiltersPairMinFrames);

/** A voice whose run runWetHeadPipeline would take flag-watched with the
    first filter fully wet into a second one fully wet: the one form the pair runs. */
inline bool pipelinePairTakes (const PipelineVoice& v) noexcept
{
    const auto& head = *v.head;
    const auto& tail = *v.tail;
    return !v.headSettings->heldInBypass && !v.tailSettings->heldInBypass && !v.tailSettings->filterBypassed &&
           flagWatchTakesSettings (*v.headSettings) && flagWatchTakesSettings (*v.tailSettings) &&
           flagWatchTakesState (head.ic1eq) && flagWatchTakesState (head.ic2eq) && flagWatchTakesState (tail.ic1eq) &&
           flagWatchTakesState (tail.ic2eq);
}

/** Which lanes a stretch of paired chain steps advances. */
enum class PairSegment
{
    both,
    headsOnly,
    tailsOnly
};

/** Chain steps s in [from, to) of both voices (chainSteps for each, the
    first voice in lanes 0 and 1, the second in 2 and 3), their low-pass
    outputs into each voice's lows. A lane the segment does not advance keeps its states. */
template <PairSegment segment>
[[gnu::always_inline]] inline void
pairedChainSteps (ChainRegisters& r, PipelineBuffers& first, PipelineBuffers& second, int from, int to) noexcept
{
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 savedIc1 = r.ic1, savedIc2 = r.ic2;
    __m128 ic1 = r.ic1, ic2 = r.ic2;
    float* firstLows = first.lows.data();
    float* secondLows = second.lows.data();
    for (int s = from; s < to; ++s)
    {
        const auto k = static_cast<size_t> (s);
        const float head1 = segment == PairSegment::tailsOnly ? 0.0f : first.headTanh[k];
        const float head2 = segment == PairSegment::tailsOnly ? 0.0f : second.headTanh[k];
        const float tail1 = segment == PairSegment::headsOnly ? 0.0f : first.tailTanh[k - pipelineLag];
        const float tail2 = segment == PairSegment::headsOnly ? 0.0f : second.tailTanh[k - pipelineLag];
        const __m128 e = _mm_setr_ps (head1, tail1, head2, tail2);
        const __m128 diff = _mm_sub_ps (e, ic2);
        const __m128 band = _mm_add_ps (_mm_mul_ps (r.a1, ic1), _mm_mul_ps (r.a2, diff));
        const __m128 low = _mm_add_ps (_mm_add_ps (ic2, _mm_mul_ps (r.a2, ic1)), _mm_mul_ps (r.a3, diff));
        ic1 = _mm_sub_ps (_mm_mul_ps (two, band), ic1);
        ic2 = _mm_sub_ps (_mm_mul_ps (two, low), ic2);
        _mm_storel_pi (reinterpret_cast<__m64*> (firstLows + 2 * s), low);
        _mm_storeh_pi (reinterpret_cast<__m64*> (secondLows + 2 * s), low);
    }
    if constexpr (segment != PairSegment::both)
    {
        const __m128 kept = segment == PairSegment::headsOnly ? _mm_castsi128_ps (_mm_setr_epi32 (-1, 0, -1, 0))
                                                              : _mm_castsi128_ps (_mm_setr_epi32 (0, -1, 0, -1));
        ic1 = _mm_or_ps (_mm_and_ps (kept, ic1), _mm_andnot_ps (kept, savedIc1));
        ic2 = _mm_or_ps (_mm_and_ps (kept, ic2), _mm_andnot_ps (kept, savedIc2));
    }
    r.ic1 = ic1;
    r.ic2 = ic2;
}

/** One chain step of all four lanes on the tanh values e; returns the low-pass outputs. */
[[gnu::always_inline]] inline __m128 pairedChainStep (ChainRegisters& r, __m128 e) noexcept
{
    const __m128 two = _mm_set1_ps (2.0f);
    const __m128 diff = _mm_sub_ps (e, r.ic2);
    const __m128 band = _mm_add_ps (_mm_mul_ps (r.a1, r.ic1), _mm_mul_ps (r.a2, diff));
    const __m128 low = _mm_add_ps (_mm_add_ps (r.ic2, _mm_mul_ps (r.a2, r.ic1)), _mm_mul_ps (r.a3, diff));
    r.ic1 = _mm_sub_ps (_mm_mul_ps (two, band), r.ic1);
    r.ic2 = _mm_sub_ps (_mm_mul_ps (two, low), r.ic2);
    return low;
}

/** A voice's part of a whole group after the paired steps (see
    runWetHeadPipelineAs): the second filter's outputs of the frames its
    steps ran, then its inputs of the group's frames. False where it does
    not take all of them. */
template <bool strict>
[[gnu::always_inline]] inline bool pairedTailGroup (const TailContext& c, int s, __m128 lows01, __m128 lows23) noexcept
{
    const int k = s - pipelineLag;
    const auto* inputs = c.buffers->tailInputs.data();
    _mm_storeu_ps (c.outputs[k].data(),
                   wetTailOutputPair (c, lows01, _mm_loadu_ps (inputs[k].data()), _mm_loadu_ps (c.direct[k].data())));
    _mm_storeu_ps (
        c.outputs[k + 2].data(),
        wetTailOutputPair (c, lows23, _mm_loadu_ps (inputs[k + 2].data()), _mm_loadu_ps (c.direct[k + 2].data())));
    const __m128 first = _mm_shuffle_ps (lows01, lows01, _MM_SHUFFLE (2, 2, 0, 0));
    const __m128 second = _mm_shuffle_ps (lows23, lows23, _MM_SHUFFLE (2, 2, 0, 0));
    return tailGroup<strict, false, true> (c, s, s + 4, first, second) == s + 4;
}

/** The voice's states and last outputs from a paired run's registers (lanes lane and lane + 1). */
inline void
storePairedStates (const PipelineVoice& v, const ChainRegisters& r, const float* lows, size_t lane, int count) noexcept
{
    const auto last = static_cast<size_t> (count - 1);
    v.head->ic1eq = laneOf (r.ic1, lane);
    v.head->ic2eq = laneOf (r.ic2, lane);
    v.head->lastOutput = lows[2 * last];
    v.tail->ic1eq = laneOf (r.ic1, lane + 1);
    v.tail->ic2eq = laneOf (r.ic2, lane + 1);
    v.tail->lastOutput = lows[2 * (last + pipelineLag) + 1];
}

/** Both voices' runs of count frames (pairedRunMinFrames .. pipelineFrames)
    in one pass, each as runWetHeadPipeline<strict, wide> runs it: true with
    both voices' outputs written and states advanced when both take every
    frame; false, leaving both voices' states, when either stops short or a
    flush would have acted (its outputs are then written again by the run
    that takes it). Both voices must be ones pipelinePairTakes. */
template <bool strict, bool wide>
[[gnu::always_inline]] inline bool
runWetHeadPipelinePair (const PipelineVoice& a, const PipelineVoice& b, int count) noexcept
{
    if (count < pairedRunMinFrames || count > pipelineFrames)
        return false;
    PipelineBuffers first, second;
    if (headInputsAhead<strict, wide> (a.own, a.other, count, first.headTanh.data()) < count ||
        headInputsAhead<strict, wide> (b.own, b.other, count, second.headTanh.data()) < count)
        return false;

    FlagWatch flagWatch;
    ChainRegisters r{ _mm_setr_ps (a.headSettings->a1, a.tailSettings->a1, b.headSettings->a1, b.tailSettings->a1),
                      _mm_setr_ps (a.headSettings->a2, a.tailSettings->a2, b.headSettings->a2, b.tailSettings->a2),
                      _mm_setr_ps (a.headSettings->a3, a.tailSettings->a3, b.headSettings->a3, b.tailSettings->a3),
                      _mm_setr_ps (a.head->ic1eq, a.tail->ic1eq, b.head->ic1eq, b.tail->ic1eq),
                      _mm_setr_ps (a.head->ic2eq, a.tail->ic2eq, b.head->ic2eq, b.tail->ic2eq),
                      _mm_set1_ps (std::numeric_limits<float>::max()) };
    const TailContext firstTail (*a.headSettings, *a.tailSettings, a.own, a.other, a.direct, a.outputs, first);
    const TailContext secondTail (*b.headSettings, *b.tailSettings, b.own, b.other, b.direct, b.outputs, second);
    const auto tailInputs = [&] (int from, int to) noexcept VELMORA_INLINE_LAMBDA
    {
        // The lows after the first filter's last frame in a group are read, never used.
        for (int k = to; k % 4 != from % 4; ++k)
            first.lows[static_cast<size_t> (2 * k)] = second.lows[static_cast<size_t> (2 * k)] = 0.0f;
        return tailInputsAfter<strict, false> (firstTail, from, to) == to &&
               tailInputsAfter<strict, false> (secondTail, from, to) == to;
    };

    // The first filters alone until the second ones have inputs.
    pairedChainSteps<PairSegment::headsOnly> (r, first, second, 0, pipelineLag);
    bool taken = tailInputs (0, pipelineLag);

    // Whole groups: the four chains' steps, then each voice's second filter.
    int s = pipelineLag;
    for (; taken && s + 4 <= count; s += 4)
    {
        const __m128 heads1 = _mm_load_ps (first.headTanh.data() + s);
        const __m128 tails1 = _mm_load_ps (first.tailTanh.data() + s - pipelineLag);
        const __m128 heads2 = _mm_load_ps (second.headTanh.data() + s);
        const __m128 tails2 = _mm_load_ps (second.tailTanh.data() + s - pipelineLag);
        const __m128 first01 = _mm_unpacklo_ps (heads1, tails1), first23 = _mm_unpackhi_ps (heads1, tails1);
        const __m128 second01 = _mm_unpacklo_ps (heads2, tails2), second23 = _mm_unpackhi_ps (heads2, tails2);
        const __m128 low0 = pairedChainStep (r, _mm_movelh_ps (first01, second01));
        const __m128 low1 = pairedChainStep (r, _mm_movehl_ps (second01, first01));
        const __m128 low2 = pairedChainStep (r, _mm_movelh_ps (first23, second23));
        const __m128 low3 = pairedChainStep (r, _mm_movehl_ps (second23, first23));
        const __m128 firstLows01 = _mm_movelh_ps (low0, low1), firstLows23 = _mm_movelh_ps (low2, low3);
        const __m128 secondLows01 = _mm_movehl_ps (low1, low0), secondLows23 = _mm_movehl_ps (low3, low2);
        _mm_store_ps (first.lows.data() + 2 * s, firstLows01);
        _mm_store_ps (first.lows.data() + 2 * s + 4, firstLows23);
        _mm_store_ps (second.lows.data() + 2 * s, secondLows01);
        _mm_store_ps (second.lows.data() + 2 * s + 4, secondLows23);
        taken = pairedTailGroup<strict> (firstTail, s, firstLows01, firstLows23) &
                pairedTailGroup<strict> (secondTail, s, secondLows01, secondLows23);
    }

    // The first filters' last frames beside the second ones', then the second ones alone.
    if (taken && s < count)
    {
        pairedChainSteps<PairSegment::both> (r, first, second, s, count);
        taken = tailInputs (s, count);
    }
    pairedChainSteps<PairSegment::tailsOnly> (r, first, second, count, count + pipelineLag);

    const bool kept = flagWatch.end (r.ic1, r.ic2);
    if (!taken || !kept || !laneFinite (r, 0) || !laneFinite (r, 1) || !laneFinite (r, 2) || !laneFinite (r, 3))
        return false;
    storePairedStates (a, r, first.lows.data(), 0, count);
    storePairedStates (b, r, second.lows.data(), 2, count);
    const int outputsDone = s - pipelineLag;
    pipelineOutputs (firstTail, outputsDone, count);
    pipelineOutputs (secondTail, outputsDone, count);
    return true;
}

#endif

} // namespace filterLaneSteps
} // namespace velmor
