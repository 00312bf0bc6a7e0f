#pragma once

#include <cstddef>

namespace velmor
{

struct FilterUnit;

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
};

} // namespace velmor
