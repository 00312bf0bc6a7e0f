#pragma once

#include "engine/voice/SourceRenderState.h"
#include "engine/voice/VoiceOutputState.h"

#include <array>
#include <cstddef>

namespace velmor
{

class Voice;

/** The source graph over the frames of a steady chunk, for the chunk path
    of the frame output (VoiceFrameOutputRun.cpp). Each frame takes the same
    steps as Voice::processSourceGraph: its source nodes, the excitation
    stages and OSC D onto its buses in the same order, then filter 1 and
    filter 2. The graph's gains, the filters' drive, mix, level, pan and
    destinations read only what a control update or parameter application
    writes, so they are worked out once for the chunk; filter 1 then runs
    over every frame, then filter 2 (their states are apart, and filter 2
    reads of filter 1 only the frame's own cascade input). Audio thread;
    allocates nothing. */
struct SourceGraphRun
{
    using Pair = std::array<float, 2>;
    using Sends = std::array<float, 6>;

    /** The chunk's inputs: the open run's source lanes from lane index
        first, scaled by the post-unison pan; the noise's pairs (null: the
        noise is silent, +0) and each excitation stage's (null: the stage
        is off). The sub is unheard (+0) over the chunk. */
    struct Inputs
    {
        const SourceRenderState& run;
        size_t first;
        const VoiceOutputState::PostUnisonPanGains& pan;
        const Pair* noise;
        std::array<const Pair*, 2> excitation;
    };

    /** Scratch lanes of the two filter inputs (frames pairs each). */
    struct FilterLanes
    {
        Pair* filter1;
        Pair* filter2;
    };

    /** main[i] and sends[i] of each of the frames: main as processSourceGraph
        returns it, sends from +0 as it adds them to the frame's sends. */
    static void
    render (Voice& voice, const Inputs& inputs, FilterLanes lanes, Pair* main, Sends* sends, size_t frames) noexcept;

    /** The graph's steps shared with Voice::processSourceGraph (VoiceSourceGraph.cpp). */
    struct Steps;
};

} // namespace velmor
