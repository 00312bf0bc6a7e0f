#include "engine/voice/Voice.h"

#include "engine/sources/FloatFlush.h"
#include "engine/voice/SubUnheardRunFrame.h"
#include "engine/voice/VoiceMainInputs.h"

#include <bit>
#include <cassert>
#include <cstdint>

namespace velmor
{

// The frame output of a steady chunk of an open source run, stage by stage.
//
// Per frame, renderFrameOutput reads the run's next pairs and then decides
// on inputs that nothing in the frame output writes: the grain cloud amount,
// the cross modulation, the noise switches, the excitation stages, the
// followers, the source graph, filters 3 and 4, the post-unison pan (the pans
// and their offsets), the route ramps (while none moves) and the output
// stage's settled state (its key, the de-click and the voice amp). What the
// frame output itself writes from frame to frame is read by no other stage:
// the sub's run counts, the route-ramp flag, the filters' state, the last
// output. So while those verdicts hold at the chunk's start they hold over
// the chunk, and each stage may run over the whole chunk in turn: the sub's
// frames taken at once, the filter inputs mixed with the same float steps,
// the main filters in one run, then the output stage.

namespace
{

using mainInputs::MainInputs;
using mainInputs::Pair;
using mainInputs::routeBoth;
using mainInputs::splitRouting;

constexpr int maxChunkFrames = SourceRenderState::runCapacity;

/** The chunk's filter inputs and the filters' outputs (4 KB on the stack). */
struct ChunkLanes
{
    std::array<Pair, maxChunkFrames> filter1;
    std::array<Pair, maxChunkFrames> filter2;
    std::array<Pair, maxChunkFrames> direct;
    std::array<Pair, maxChunkFrames> filtered;
};

} // namespace

void Voice::renderFrameOutputRun (std::array<float, 2>* slots, int frames) noexcept
{
    int done = 0;
    // A frame by the per-frame calls may settle the output stage; when the
    // verdict fails again after it, the rest goes frame by frame.
    bool triedFrame = false;
    while (done < frames && !frameOutputRunReference)
    {
        if (steadyFrameOutputHolds())
        {
            done += renderSteadyChunk (slots + done, frames - done);
            continue;
        }
        if (triedFrame)
            break;
        renderFrameOutputOfRunFrame (slots[done]);
        ++done;
        triedFrame = true;
    }

    for (; done < frames; ++done)
        renderFrameOutputOfRunFrame (slots[done]);
}

int Voice::renderSteadyChunk (std::array<float, 2>* slots, int frames) noexcept
{
    // 2. The sub over the chunk: the frames of its unheard run at once, other
    // frames one by one while the sub stays unheard. Nothing else of the
    // frame output reads what the sub's steps write, nor writes what they read.
    int unheard = 0;
    bool heard = false;
    float heardSub = 0.0f;
    while (unheard < frames)
    {
        const int taken = takeUnheardSubFrames (*this, frames - unheard);
        if (taken > 0)
        {
            unheard += taken;
            continue;
        }
        bool frameUnheard = false;
        heardSub = renderPlainSubSample (frameUnheard);
        if (!frameUnheard)
        {
            heard = true;
            break;
        }
        ++unheard;
    }

    if (unheard > 0)
        renderSteadyFrameOutput (slots, unheard);
    if (!heard)
        return unheard;

    // The frame whose sub was heard: the rest of its frame output by the per-frame path.
    auto& slot = slots[unheard];
    takeSourceRunFrame();
    slot = { 0.0f, 0.0f };
    renderFrameOutputAfterSub (heardSub, false, slot[0], slot[1]);
    return unheard + 1;
}

void Voice::renderFrameOutputOfRunFrame (std::array<float, 2>& slot) noexcept
{
    takeSourceRunFrame();
    slot = { 0.0f, 0.0f };
    renderFrameOutput (slot[0], slot[1]);
}

bool Voice::steadyFrameOutputHolds() const noexcept
{
    const auto& synth = params.synth;
    const auto& followers = synth.contours.followers;
    const bool anyFollower =
        followers[0].enabled || followers[1].enabled || followers[2].enabled || followers[3].enabled;

    // The plain path with the noise skipped, no cloud and the route ramps at rest.
    return noiseChannelsSilent && !frameOutputFullPath && !(nebulaAmountRamp.current > 0.0f) &&
           !crossModulationActive && !heldNoiseTapRuns() && !excitationStages[0].enabled &&
           !excitationStages[1].enabled && !anyFollower && !synth.audioGraph.audioGraphEnabled &&
           !extraFiltersFedBySources() && !mainInputs::anyRouteRampMoving (routeRamps) && voiceOutputSettled();
}

void Voice::renderSteadyFrameOutput (std::array<float, 2>* slots, int frames) noexcept
{
    assert (frames > 0 && frames <= maxChunkFrames && frames <= sourceRender.runFramesLeft);

    auto& run = sourceRender;
    const auto first = static_cast<size_t> (run.runNextFrame);
    const auto n = static_cast<size_t> (frames);
    run.runNextFrame += frames;
    run.runFramesLeft -= frames;

    // 5. and 6. The pan's gains stand over the chunk; nothing to capture.
    const auto pan = postUnisonPanGains();
    outputState.nodes.capture = false;

    // 8. The main filter inputs, as mixWithSilentLayers takes them: the sub
    // and the noise are +0 and the route ramps rest. The ring's first frame
    // follows the route-ramp flag, which the frame then clears for both
    // routes on "Both".
    const auto& synth = params.synth;
    const auto& routing = synth.filterRouting;
    const bool split = synth.filterPair.routing == splitRouting;
    const bool bothRoutes = routing.subFilterRoute == routeBoth && routing.noiseFilterRoute == routeBoth;
    bool plainBoth = bothRoutes && !routeRampsActive;

    ChunkLanes lanes;
    std::array<Pair, sourceCount> pairs{};
    Pair ring{};
    for (size_t i = 0; i < n; ++i)
    {
        const size_t k = first + i;
        for (size_t s = 0; s < static_cast<size_t> (sourceCount); ++s)
        {
            pairs[s] = { run.runSourceLanes[s][0][k], run.runSourceLanes[s][1][k] };
            if (pan.panned[s])
            {
                pairs[s][0] *= pan.gains[s][0];
                pairs[s][1] *= pan.gains[s][1];
            }
        }
        ring = { run.runRingLanes[0][k], run.runRingLanes[1][k] };

        MainInputs inputs;
        mainInputs::mixSourcePairs (inputs, pairs, routing.sourceFilterRoute, split);
        // A ring pair of two +0 adds nothing (its sum with the +0 layers is +0).
        if (std::bit_cast<uint64_t> (ring) != 0u)
            inputs.add (plainBoth ? Pair{ 0.0f + ring[0], 0.0f + ring[1] } : ring, routeBoth, split);
        plainBoth = bothRoutes;

        lanes.filter1[i] = inputs.filter1;
        lanes.filter2[i] = inputs.filter2;
        lanes.direct[i] = inputs.direct;
    }
    if (bothRoutes)
        routeRampsActive = false;
    frame.sourcePairs = pairs;
    frame.ringPair = ring;

    // 9. and 10. The main filters over the chunk, then filters 3 and 4 cascaded after them.
    processMainFiltersRun (
        lanes.filter1.data(), lanes.filter2.data(), lanes.direct.data(), lanes.filtered.data(), frames);
    if (extraFiltersCascaded())
        for (size_t i = 0; i < n; ++i)
            lanes.filtered[i] = mainInputs::cascadeExtraFilters (*this, lanes.filtered[i]);

    // 12. The settled output stage: the kept level, the output gain, the flush.
    const float level = outputState.outputLevel.level;
    const float outputGain = ramps.outputGain.current;
    Pair out{};
    for (size_t i = 0; i < n; ++i)
    {
        const auto& filtered = lanes.filtered[i];
        out = { level * filtered[0], level * filtered[1] };
        if (outputGain != 1.0f)
            out = { out[0] * outputGain, out[1] * outputGain };
        out = { flushFloat (out[0]), flushFloat (out[1]) };
        slots[i] = { 0.0f + out[0], 0.0f + out[1] };
    }
    noteStartState.lastOutput = out;
    steadyFrameOutputFrames += frames;
}

} // namespace velmor
