#include "engine/voice/Voice.h"

#include "engine/sources/FloatFlush.h"
#include "engine/voice/SourceShaping.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace velmor
{

/* The source stage's run-ahead. Between two control-rate updates of a held
   note the source stage usually reads the same inputs frame after frame: the
   same source values, phase offsets, unit plan, pan tables and sculpt
   weights. Such a run of frames is rendered in one pass per unit through
   OscillatorUnit::renderBlock (the same samples and state as renderSample
   frame by frame), shaped, panned, ringed and finished into the run lanes;
   the frames of the run then take their pairs from the lanes.

   The run holds only frames that provably repeat the first one's inputs, so
   nothing has to be restored or replayed:
   - nothing outside the voice changes its inputs within its render horizon
     (no event, parameter application, quality change, reset or prepare);
   - inside, the control update is the next step that may, so the run ends
     before it; the drift is sampled only there;
   - the ramps, the pitch glide, the phase-offset glide and route offsets
     move between updates, so a run starts only while all of them stand;
   - hard sync and FM read each frame's unit outputs, so they render frame
     by frame; ring modulation is rendered in the run;
   - a unit with a side signal or grain capture (spectral frames, sample
     data, engines other than the wavetable) renders frame by frame;
   - the amplitude envelope must keep the voice sounding to the run's end.
   Within a run the taps (previousOutputs) and the sync wraps hold the run's
   last frame: only the ordered path and hard sync read them, and neither
   runs inside a run. */

namespace
{
constexpr int sourceA = 0;
constexpr int sourceB = 1;
constexpr int hardSyncMode = 1;
constexpr int wavetableEngine = 0;
constexpr int32_t runCapacity = SourceRenderState::runCapacity;

/** The plain unison loop's order of the sources: B, A, C, D. */
constexpr std::array<int, 4> unisonLoopOrder{ 1, 0, 2, 3 };

bool isNegativeZero (float x) noexcept
{
    return std::bit_cast<uint32_t> (x) == 0x80000000u;
}

Voice::UnitArray& unitsOf (Voice& voice, int source) noexcept
{
    return source == 0 ? voice.sourceUnitsA : voice.sourceUnitsBtoD[static_cast<size_t> (source - 1)];
}

const Voice::UnitArray& unitsOf (const Voice& voice, int source) noexcept
{
    return source == 0 ? voice.sourceUnitsA : voice.sourceUnitsBtoD[static_cast<size_t> (source - 1)];
}

/** lane[k] x scale, flushed, for the run's frames: the finish of one pair side. */
void scaleFlushedLane (SourceRenderState::RunLane& lane, size_t frames, float scale) noexcept
{
    for (size_t k = 0; k < frames; ++k)
        lane[k] = flushFloat (lane[k] * scale);
}
} // namespace

int32_t Voice::ampEnvelopeSoundingFrames() const noexcept
{
    // With its gate on and neither a loop nor an AD contour, the envelope goes
    // from delay through attack, hold and decay into sustain and stays there:
    // only a release, which comes from outside the voice, lets it stop.
    const auto& envelope = envelopes[0];
    const bool keepsSounding = envelope.gate && !envelope.loop && !envelope.adMode &&
                               envelope.stage != Envelope::idle && envelope.stage != Envelope::release;
    return keepsSounding ? runCapacity : 1;
}

bool Voice::sourceRunUnitsQualify() const noexcept
{
    const auto& plan = sourceRender;
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        const int units = plan.plainLoopUnits[i];
        if (units > 0 && hasSpectralFrames[i])
            return false; // grain capture and spectral side signals
        const auto& sourceUnits = unitsOf (*this, s);
        for (int u = 0; u < units; ++u)
        {
            // A wavetable unit without sample data has no side signal.
            const auto& unit = sourceUnits[static_cast<size_t> (u)];
            if (unit.engineId() != wavetableEngine || unit.sampleData() != nullptr)
                return false;
        }
    }

    // A's offset plus its FM term (+-0 without FM) is the offset itself unless the offset is -0.
    for (int u = 0; u < plan.plainLoopUnits[sourceA]; ++u)
        if (isNegativeZero (plan.phaseOffsets[sourceA][static_cast<size_t> (u)]))
            return false;
    return true;
}

int32_t Voice::sourceRunFrames() const noexcept
{
    // The horizon counts output samples from the current one; this frame may
    // be the current sample's last, so only one of its frames is counted.
    const int32_t horizonFrames = (renderHorizonSamples - 1) * oversamplingFactor + 1;
    const int32_t frames = std::min ({ horizonFrames, controlCountdown, runCapacity, ampEnvelopeSoundingFrames() });
    if (frames < 2)
        return 1;

    // Inputs that move from frame to frame between control updates.
    if (params.synth.filterRouting.syncMode == hardSyncMode || frame.fmAmount != 0.0f || control.phaseOffsetsMoving ||
        ramps.countdown > 0 || glideFramesLeft > 0 || routes.holdsAnyRoute() || !frameOffsetsCleared ||
        sourceValueCache.inputsMoved || !sourceValueCache.valid)
        return 1;

    return sourceRunUnitsQualify() ? frames : 1;
}

void Voice::renderSourceRun (int32_t frames) noexcept
{
    auto& run = sourceRender;
    const auto& synth = params.synth;
    const auto n = static_cast<size_t> (frames);
    const int total = std::clamp (unisonLayout.totalCount, 1, unitsPerSource);
    const std::array<float, 4> weights{ ramps.sculptWeights[0].current,
                                        ramps.sculptWeights[1].current,
                                        ramps.sculptWeights[2].current,
                                        ramps.sculptWeights[3].current };
    const float weightSum = weights[0] + weights[1] + weights[2] + weights[3];
    const bool ringOn = frame.ringAmount != 0.0f;

    // One unit's shaped output per source over the run's frames.
    std::array<SourceRenderState::RunLane, sourceCount> mids;
    // The lanes of a source hold a sum once its first unit wrote them: 0 + x
    // there, exactly the frame path's first addition to a cleared pair.
    std::array<bool, sourceCount> summed{};
    uint32_t wraps = 0;

    for (int u = 0; u < total; ++u)
    {
        const auto ui = static_cast<size_t> (u);
        for (const int s : unisonLoopOrder)
        {
            const auto i = static_cast<size_t> (s);
            auto& mid = mids[i];
            if (u >= run.plainLoopUnits[i])
            {
                if (ringOn && s <= sourceB)
                    mid.fill (0.0f); // the ring reads 0 for a unit that does not render
                continue;
            }

            const auto& values = frame.sources[i];
            auto& unit = unitsOf (*this, s)[ui];
            unit.renderBlock (mid.data(),
                              frames,
                              values.position,
                              static_cast<double> (run.phaseOffsets[i][ui]) + 0.0,
                              synth.sourceCore.warpMode[i],
                              values.warpAmount,
                              0,
                              0.0f);
            if (s == sourceA && unit.cycleWrapped)
                wraps |= 1u << u;

            if (values.blend > 0.0f && weightSum > 0.0f)
                for (size_t k = 0; k < n; ++k)
                    mid[k] = shapeSample (mid[k], weights, values.blend);

            // As in the plain loop: the side signal is 0, and a pair the finish scales by 0 stays +0.
            if (values.gain * run.frameUnisonWeights[i] != 0.0f)
            {
                constexpr float side = 0.0f;
                const float panLeft = unisonPanGainTables[2 * i][ui];
                const float panRight = unisonPanGainTables[2 * i + 1][ui];
                auto& left = run.runSourceLanes[i][0];
                auto& right = run.runSourceLanes[i][1];
                if (!summed[i])
                {
                    for (size_t k = 0; k < n; ++k)
                    {
                        left[k] = 0.0f + (mid[k] + side) * panLeft;
                        right[k] = 0.0f + (mid[k] - side) * panRight;
                    }
                    summed[i] = true;
                }
                else
                {
                    for (size_t k = 0; k < n; ++k)
                    {
                        left[k] += (mid[k] + side) * panLeft;
                        right[k] += (mid[k] - side) * panRight;
                    }
                }
            }
            run.previousOutputs[i][ui] = flushFloat (mid[n - 1]);
        }

        if (ringOn)
            accumulateRunRing (u, mids[sourceA], mids[sourceB], n);
    }
    run.syncWrapMask = wraps; // the last frame's wraps, as the frame path leaves them
    clearStaleTaps();

    // The finish of every frame, as finishSourcePairs does it; a pair that
    // no unit summed is +0 and stays +0 at any scale.
    for (size_t i = 0; i < sourceCount; ++i)
    {
        const float scale = frame.sources[i].gain * run.frameUnisonWeights[i];
        for (auto& lane : run.runSourceLanes[i])
        {
            if (summed[i])
                scaleFlushedLane (lane, n, scale);
            else
                lane.fill (0.0f);
        }
    }
    const float ringScale =
        frame.ringAmount * 0.5f * (run.ringMembershipDiffers ? 1.0f : run.frameUnisonWeights[sourceA]);
    for (auto& lane : run.runRingLanes)
    {
        if (ringOn && ringScale != 0.0f)
            scaleFlushedLane (lane, n, ringScale);
        else
            lane.fill (0.0f); // without a ring amount, or at a scale of 0, every product flushes to +0
    }
    frameState.decimation.modelEngineAudible = sourceValueCache.modelEngineHeard;

    run.runFramesLeft = frames;
    run.runNextFrame = 0;
    takeSourceRunFrame();
}

void Voice::accumulateRunRing (int u,
                               const SourceRenderState::RunLane& midA,
                               const SourceRenderState::RunLane& midB,
                               size_t frames) noexcept
{
    // accumulateRing for every frame of the run; unit 0 writes 0 + x into the lanes.
    const auto ui = static_cast<size_t> (u);
    const auto& run = sourceRender;
    const bool membershipDiffers = run.ringMembershipDiffers;
    const float wA = membershipDiffers ? run.frameUnisonWeights[sourceA] : 1.0f;
    const float wB = membershipDiffers ? run.frameUnisonWeights[sourceB] : 1.0f;
    const float gainLeft = wA * unisonPanGainTables[0][ui] + wB * unisonPanGainTables[2][ui];
    const float gainRight = wA * unisonPanGainTables[1][ui] + wB * unisonPanGainTables[3][ui];
    auto& left = sourceRender.runRingLanes[0];
    auto& right = sourceRender.runRingLanes[1];
    for (size_t k = 0; k < frames; ++k)
    {
        const float product = 0.5f * midA[k] * midB[k];
        left[k] = (u == 0 ? 0.0f : left[k]) + gainLeft * product;
        right[k] = (u == 0 ? 0.0f : right[k]) + gainRight * product;
    }
}

} // namespace velmor
