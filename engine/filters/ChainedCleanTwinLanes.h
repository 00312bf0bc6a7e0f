#pragma once

#include <array>
#include <cstddef>

namespace velmor
{

struct FilterUnit;
struct StateVariableFilter;

/** The run of clean-model twins whose two post filters are chained (the
    second stage of a low- or high-pass, see FilterUnit::runsChainedCleanTwins)
    with its recurrences side by side in SSE2 lanes: post filter A of frame i
    beside post filter B of frame i - 1, for one pair or for two pairs at
    once, so that up to four recurrences advance in one vector step. Each
    lane does its filter's operations in StateVariableFilter::processSample's
    order, so every output and state has the bits of the frame-by-frame
    steps. The routing calls it for filters 3 and 4 (both pairs in one run)
    and FilterUnit::runChainedCleanTwins for one pair. Audio thread; allocates
    nothing. */
struct ChainedCleanTwinLanes
{
    /** One pair's channels, its inputs (the same for both channels) and
        where its outputs go (each channel's output is the same). */
    struct Pair
    {
        FilterUnit* left = nullptr;
        FilterUnit* right = nullptr;
        const float* inputs = nullptr;
        float* outputs = nullptr;
    };

    static constexpr size_t maxPairs = 2;

    /** FilterUnit::runChainedCleanTwins (left, right, inputs, outputs, n) for
        every pair of pairs[0 .. count) over the same leading n <= frames
        frames: n stops at the first frame where some pair's input is not a
        normal float. Returns n; returns 0 and changes nothing when count is
        0 or above maxPairs or any pair is not in that state. `outputs` may
        not overlap any pair's `inputs`. */
    static size_t run (const Pair* pairs, size_t count, size_t frames) noexcept;

    /** The sum that follows two pairs running beside each other (parallel
        routing without a pan), in the lanes pair 0 left, pair 0 right,
        pair 1 left, pair 1 right: each channel's ((y - x) * mix + x) *
        outputGain of its pair's output y and its own input x, times its
        pair's balance gain; then per side pair 1's term + pair 0's. */
    struct PairSum
    {
        std::array<float, 4> mixes{};
        std::array<float, 4> outputGains{};
        std::array<float, 4> balance{};
        const std::array<float, 4>* inputs = nullptr; ///< each frame's x of the four channels
        std::array<float, 2>* outputs = nullptr;      ///< each frame's left and right sums
        bool inputsNormal = false; ///< the caller has found every pair input of the frames a normal float
        /** The caller reads only the last frame's pair outputs: with SSE2 the
            pairs' outputs of the frames before it are left unwritten. */
        bool lastPairOutputsOnly = false;
    };

    /** run (pairs, 2, frames), and for each frame it takes sum.outputs[i] as
        PairSum gives it from the pairs' outputs. With SSE2 the sums are
        taken in the lanes' steps; sum.outputs may not overlap any pair's
        inputs or outputs. */
    static size_t runSummed (const Pair* pairs, const PairSum& sum, size_t frames) noexcept;

    /** runSummed (first, firstSum, frames) and runSummed (second,
        secondSum, frames) of two voices in one run, returning frames: both
        voices' four lanes side by side in one eight-lane AVX step, so that
        their two recurrences share one chain of latencies. Each voice's
        lanes do the operations of its run alone, so its outputs, sums and
        states have the same bits; where the watch finds a value the
        straight steps should have flushed, each runs again alone. Returns
        0 and changes nothing where the two cannot run together: the AVX
        form not in use, a sum without lastPairOutputsOnly and inputsNormal,
        a pair not in the lanes' state. The voices' filters, inputs and
        outputs may not overlap. */
    static size_t runSummedOfTwo (const Pair* first,
                                  const PairSum& firstSum,
                                  const Pair* second,
                                  const PairSum& secondSum,
                                  size_t frames) noexcept;

    /** Tests: the lanes take their AVX encodings (true, only where the
        processor has AVX) or the SSE2 ones (false); returns whether they
        took the AVX ones before. Not while audio runs. */
    static bool takeVexForm (bool vex) noexcept;

    /** True while the lanes take their AVX encodings: the AVX processors,
        unless a test took the SSE2 form. The routing gathers the lanes'
        inputs in the same form. */
    static bool takesVexForm() noexcept;

private:
    /** run, and with `sum` (count 2) runSummed. */
    static size_t runPairs (const Pair* pairs, size_t count, size_t frames, const PairSum* sum) noexcept;
    /** What count pairs' run of `run` frames leaves on their channels, from
        their post filters (pair p's A and B at p and 2 + p). */
    static void leaveFrames (const Pair* pairs,
                             size_t count,
                             const std::array<StateVariableFilter, 4>& filters,
                             size_t run) noexcept;
};

} // namespace velmor
