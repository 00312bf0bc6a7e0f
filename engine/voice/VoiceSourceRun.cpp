#include "engine/voice/Voice.h"

#include "engine/voice/ControlReadRoutes.h"

#include "engine/sources/FloatFlush.h"
#include "engine/sources/SpectralBlockRow.h"
#include "engine/sources/WavetableBank.h"
#include "engine/voice/SourceRunLaneSums.h"
#include "engine/voice/SourceShaping.h"
#include "engine/voice/VoiceControlLaws.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace velmor
{

/* The source stage's run-ahead. Between two control-rate updates of a held
   note the source stage usually reads the same inputs frame after frame: the
   same source values, phase offsets, unit plan, pan tables and sculpt
   weights. Such a run of frames is rendered in one pass per unit through
   OscillatorUnit::renderBlock (the same samples and state as renderSample
   frame by frame), shaped, panned, ringed and finished into the run lanes;
   the frames of the run then take their pairs from the lanes.

   From the run's first frame on the units stand at its end, so a run must
   never be cut short. It holds only frames that provably repeat the first
   one's inputs, and nothing has to be restored or replayed:
   - nothing outside the voice changes its inputs within its render horizon
     (no event, parameter application, quality change, reset or prepare);
   - inside, the control update is the next step that may, so the run ends
     before it, unless the updates provably take the repeat path and change
     nothing the sources read (controlUpdatesLeaveSourcesAlone); the drift is
     sampled only there, and a run crosses only while it stays +0;
   - the ramps, the pitch glide, the phase-offset glide and route offsets
     move between updates, so a run starts only while all of them stand;
   - hard sync and FM read each frame's unit outputs, so they render frame
     by frame; ring modulation is rendered in the run;
   - a unit with grain capture or spectral frames, or one that reads the FM
     index offset (the FM operators, unless their lanes rest), renders frame
     by frame; a unit with a side signal (sample data with one, the partial
     engines) renders its side into a lane beside its output;
   - the amplitude envelope must keep the voice sounding to the run's end
     (a held note, or a release with enough positions left).
   Within a run the taps (previousOutputs) and the sync wraps hold the run's
   last frame: only the ordered path and hard sync read them, and neither
   runs inside a run. */

namespace
{
constexpr int sourceA = 0;
constexpr int sourceB = 1;
constexpr int hardSyncMode = 1;
constexpr int32_t runCapacity = SourceRenderState::runCapacity;
constexpr size_t offsetEntryCount = 100; ///< the frame's destination offsets in the live block
constexpr size_t filter1CutoffEntry = namedOffsetSlot<3>;
constexpr size_t filter2CutoffEntry = namedOffsetSlot<11>;
constexpr float masterTuningLimit = 128.0f; ///< semitones either way, as the control update clamps it

/** The lane sums take their AVX2 forms where the processor has them. */
const bool wideLaneSums = sourcerun::detectWideLaneSums();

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

using RunLane = SourceRenderState::RunLane;
using sourcerun::finishOnlyUnits;
using sourcerun::OnlyUnitFinish;
using sourcerun::SumStep;
using sourcerun::sumStep;
using sourcerun::sumUnitPair;
using sourcerun::sumUnitPairWithSide;
using sourcerun::sumUnitRing;

/** Per source: every unit the run renders pans the same to both sides (the same bits). */
std::array<bool, 4> pansMirrored (const Voice& voice) noexcept
{
    std::array<bool, 4> mirrored{};
    for (size_t i = 0; i < mirrored.size(); ++i)
    {
        const auto& left = voice.unisonPanGainTables[2 * i];
        const auto& right = voice.unisonPanGainTables[2 * i + 1];
        const int units = std::clamp (voice.sourceRender.plainLoopUnits[i], 0, Voice::unitsPerSource);
        bool same = true;
        for (size_t u = 0; u < static_cast<size_t> (units); ++u)
            same = same && std::bit_cast<uint32_t> (left[u]) == std::bit_cast<uint32_t> (right[u]);
        mirrored[i] = same;
    }
    return mirrored;
}

/** The unit renders its blocks with a side signal: the rows rendersBlocksWithSide names, and spectral playback's. */
bool rendersWithSide (const OscillatorUnit& unit) noexcept
{
    return unit.rendersBlocksWithSide() || rendersSpectralBlocksWithSide (unit);
}

/** The unit may take the plain resting road: the wavetable engine on a bank
    without sample data (sample playback of any kind renders its own way). */
bool mayRestOnPlainRoad (const OscillatorUnit& unit) noexcept
{
    return unit.engineId() == 0 && (unit.bank == nullptr || unit.bank->sampleData == nullptr);
}

/** Clears the first frames of a lane (the run's frames: no frame reads past them). */
void clearFrames (RunLane& lane, size_t frames) noexcept
{
    std::fill_n (lane.begin(), frames, 0.0f);
}

template <typename Sum>
void atStep (SumStep step, Sum&& sum) noexcept
{
    switch (step)
    {
        case SumStep::only:
            sum (std::integral_constant<SumStep, SumStep::only>{});
            break;
        case SumStep::first:
            sum (std::integral_constant<SumStep, SumStep::first>{});
            break;
        case SumStep::middle:
            sum (std::integral_constant<SumStep, SumStep::middle>{});
            break;
        case SumStep::last:
            sum (std::integral_constant<SumStep, SumStep::last>{});
            break;
    }
}
} // namespace

int32_t Voice::ampEnvelopeSoundingFrames() const noexcept
{
    const auto& envelope = envelopes[0];
    if (envelope.stage == Envelope::idle || envelope.loop || envelope.adMode)
        return 1;

    // With its gate on the envelope goes from delay through attack, hold and
    // decay into sustain and stays there: only a release, which comes from
    // outside the voice, lets it stop.
    if (envelope.gate)
        return envelope.stage == Envelope::release ? 1 : runCapacity;

    // A release steps one position a frame and stops the voice with the step
    // that reaches its length; this frame's step is done, so the voice sounds
    // at least as many further frames as the release has positions left.
    if (envelope.stage != Envelope::release)
        return 1;
    const int64_t positionsLeft = static_cast<int64_t> (envelope.stageLength) - envelope.stagePosition -
                                  static_cast<int64_t> (envelope.skippedSamples);
    return static_cast<int32_t> (std::clamp<int64_t> (positionsLeft, 1, runCapacity));
}

int32_t Voice::ampEnvelopeSoundingFramesAfter (int32_t limit) const noexcept
{
    // With its gate on (no loop, no AD contour) only a release from outside
    // the voice lets ENV 1 stop. A release renders a frame for each position
    // it has left: the frame that reaches its length renders, and then the
    // voice is idle. A frame output of a steady run sees ENV 1 after the run's
    // steps, which leaves fewer positions: the bound only gets shorter.
    const auto& envelope = envelopes[0];
    if (limit <= 0 || envelope.stage == Envelope::idle || envelope.loop || envelope.adMode)
        return 0;
    if (envelope.gate)
        return envelope.stage == Envelope::release ? 0 : limit;
    if (envelope.stage != Envelope::release)
        return 0;
    const int64_t positionsLeft = static_cast<int64_t> (envelope.stageLength) - envelope.stagePosition -
                                  static_cast<int64_t> (envelope.skippedSamples);
    return static_cast<int32_t> (std::clamp<int64_t> (positionsLeft, 0, limit));
}

bool Voice::sourceRunUnitsQualify() const noexcept
{
    const auto& plan = sourceRender;
    // The FM operators' blocks take an index offset of 0: they render like
    // their samples while the FM lanes stay at +0 through the run.
    const bool fmOffsetsStayZero = fmLanesAtRest() && !fmLanesReadSources();
    const float sculptWeightSum = ramps.sculptWeights[0].current + ramps.sculptWeights[1].current +
                                  ramps.sculptWeights[2].current + ramps.sculptWeights[3].current;
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto i = static_cast<size_t> (s);
        const int units = plan.plainLoopUnits[i];
        const auto& sourceUnits = unitsOf (*this, s);
        if (units > 0 && hasSpectralFrames[i])
        {
            // Spectral frames: only spectral playback on every unit, its
            // mid and side unshaped (the sculpt shapes the two sides of such
            // a source apart), renders like its frames.
            const bool sculpted = frame.sources[i].blend > 0.0f && sculptWeightSum > 0.0f;
            if (sculpted)
                return false;
            for (int u = 0; u < units; ++u)
                if (!rendersSpectralBlocksWithSide (sourceUnits[static_cast<size_t> (u)]))
                    return false;
        }
        for (int u = 0; u < units; ++u)
        {
            // A wavetable unit without sample data, sample data played
            // through the sample player (its side signal in a lane of its
            // own) and the modelled engines without a side signal render
            // their blocks like their samples.
            const auto& unit = sourceUnits[static_cast<size_t> (u)];
            if (!unit.rendersBlocksWithoutSide() && !rendersWithSide (unit) &&
                !(fmOffsetsStayZero && unit.rendersFmOperators()))
                return false;
        }
    }

    // A's offset plus its FM term (+-0 without FM) is the offset itself unless the offset is -0.
    for (int u = 0; u < plan.plainLoopUnits[sourceA]; ++u)
        if (isNegativeZero (plan.phaseOffsets[sourceA][static_cast<size_t> (u)]))
            return false;
    return true;
}

bool Voice::controlUpdatesLeaveSourcesAlone() const noexcept
{
    // Inside the horizon nothing outside the voice writes what the repeat
    // verdict reads, and the repeat path leaves it as it is: every update
    // ahead repeats when the next one does.
    const auto key = controlUpdateKey();
    if (!controlUpdateRepeats (key))
        return false;

    // The repeat path moves the pitch when the glide or the bend moved since
    // the last update (the stored key holds both), and the pans (the unison
    // layout) unless the ramps had settled by then (the run starts only with
    // them settled now). Nothing else it does reaches the sources.
    const auto& memo = control.repeatMemo;
    if (!(key == memo.key) || !memo.rampsSettled)
        return false;

    // Each update samples the drift again, which every wavetable position
    // reads: it is +0 at each one only without motion (a standing ramp at or
    // below 0, or NaN) and +0 now.
    return !dnaMotionRamp.isSmoothing() && !(dnaMotionRamp.current > 0.0f) &&
           std::bit_cast<uint32_t> (control.driftValue) == 0u;
}

bool Voice::cutoffRouteUpdatesLeaveSourcesAlone() const noexcept
{
    // Live routes that write only the cutoffs (no parameter route: an update
    // replaces nothing in the block, and none did at the last one) hand each
    // update offsets that are +0 outside the cutoffs. With the block, the
    // note, the played pitch and the bend as the last update saw them, the
    // ramps settled then and now, no drift, and that update's offsets of the
    // same kind, what the updates ahead give the sources repeats the last
    // one: only the filters move. The pitch and the layout then stand ready.
    if (!routesLive() || control.hadRoutes || control.previousRouteOutput.count != 0 || control.noteStartPending ||
        !pitchCacheReady || !unisonLayoutReady || !voiceRoutesReadOnlyAtControlUpdates (*this))
        return false;
    // The last update moved the block's generation once, with the routes'
    // application (it replaced nothing, so it restored nothing); any other
    // writer since moved it further.
    const auto& memo = control.repeatMemo;
    auto key = controlUpdateKey();
    --key.parameterGeneration;
    if (!(key == memo.key) || !memo.rampsSettled || dnaMotionRamp.isSmoothing() || dnaMotionRamp.current > 0.0f ||
        std::bit_cast<uint32_t> (control.driftValue) != 0u)
        return false;

    // The last update's live block must be what such an update writes: a
    // route that wrote elsewhere then (now resting at 0) moved the sources.
    std::array<float, offsetEntryCount> expected{};
    const auto& block = params.synth;
    const float tuning = std::clamp (
        std::isfinite (block.pitchReference.masterTuningSemitones) ? block.pitchReference.masterTuningSemitones : 0.0f,
        -masterTuningLimit,
        masterTuningLimit);
    if (tuning != 0.0f)
        expected[static_cast<size_t> (SourceOffsetEntries::allPitch)] += tuning;
    for (size_t k = 0; k < sourceCount; ++k)
        expected[static_cast<size_t> (SourceOffsetEntries::pitch[k])] +=
            octaveContourSemitones (block.contours.discreteOctaveBase[k], block.contours.octaveContour[k]);
    for (size_t k = 0; k < expected.size(); ++k)
        if (k != filter1CutoffEntry && k != filter2CutoffEntry &&
            std::bit_cast<uint32_t> (control.liveOffsets[k]) != std::bit_cast<uint32_t> (expected[k]))
            return false;
    return true;
}

namespace
{

/** True when a unit steps its phase by exactly its phase increment in every
    frame it renders (the wavetable roads without sample data, table mode or
    drift), wrapping as OscillatorUnit::advancePhase wraps. */
bool unitPhaseStepsPlainly (const OscillatorUnit& unit) noexcept
{
    const auto& head = unit.settings.head;
    return head.engineId == 0 && head.sourceKind == 0 && !head.tableMode && unit.sampleData() == nullptr &&
           unit.drift == 0.0f && unit.driftTarget == 0.0f;
}

/** True when `steps` further steps of `increment` provably keep a phase
    below `limit` (at most 1): the bound of unitPhaseStaysBelowOne. */
bool phaseStaysBelow (double phase, double increment, int32_t steps, double limit) noexcept
{
    constexpr double margin = 0x1p-48;
    return increment >= 0.0 && increment < 1.0 && phase >= 0.0 &&
           phase < limit - static_cast<double> (steps) * (increment + margin);
}

/** True when a grain trigger of ENV 2..4 reads the sources' cycle counts. */
bool grainTriggersSet (const ContourBlock& contours) noexcept
{
    return std::any_of (
        contours.grainTrigger.begin(), contours.grainTrigger.end(), [] (int32_t source) { return source != 0; });
}

int32_t firstUnitCycleRunFrames (const Voice& voice, int32_t frames) noexcept
{
    // The envelope triggers count each source's first-unit cycles from the
    // phase each frame finds (the phase before its render), and a grain
    // trigger restarts its envelope where the count changes. From a run's
    // first frame on the units stand at its end, so a wrap inside the run
    // would be counted early, and a frame that wraps and then climbs past
    // the phase it wrapped from would hide it. While a grain trigger reads
    // the counts, a run therefore holds no wrap but in its first frame
    // (which the next frame sees, as frame by frame) and then stays below
    // the phase before it. (Without one, nothing reads the counts: a grain
    // trigger set later takes its first count as its reference.)
    for (int s = 0; s < Voice::sourceCount && frames > 1; ++s)
    {
        if (voice.sourceRender.plainLoopUnits[static_cast<size_t> (s)] <= 0)
            continue; // not rendered: the phase stands
        const auto& unit = unitsOf (voice, s)[0];
        if (!unitPhaseStepsPlainly (unit))
            return 1;
        const double before = unit.phase;
        const double increment = unit.phaseIncrement;
        double first = before + increment;
        const bool wraps = first >= 1.0;
        if (wraps)
            first -= std::floor (first);
        const double limit = wraps ? before : 1.0;
        const double guess = (limit - first) / (increment + 0x1p-48) - 1.0;
        int32_t later = guess >= static_cast<double> (frames - 1) ? frames - 1
                        : guess >= 1.0                            ? static_cast<int32_t> (guess)
                                                                  : 0;
        while (later > 0 && !phaseStaysBelow (first, increment, later, limit))
            --later;
        frames = 1 + later;
    }
    return frames;
}

} // namespace

int32_t Voice::sourceRunFrames() const noexcept
{
    // The horizon counts output samples from the current one; of the current
    // sample it counts the frames the frame loop says are left (else only this one).
    int32_t frames = std::min ({ horizonFrames(), runCapacity, ampEnvelopeSoundingFrames() });
    if (frames > controlCountdown && !controlUpdatesLeaveSourcesAlone() && !cutoffRouteUpdatesLeaveSourcesAlone())
        frames = controlCountdown;
    if (frames < 2)
        return 1;

    // Inputs that move from frame to frame between control updates (the
    // voice's own scene evaluation retargets the ramps in any frame).
    if (params.synth.filterRouting.syncMode == hardSyncMode || frame.fmAmount != 0.0f || control.phaseOffsetsMoving ||
        ramps.countdown > 0 || glideFramesLeft > 0 ||
        ((routesLive() || !frameOffsetsCleared) && !voiceRoutesReadOnlyAtControlUpdates (*this)) ||
        sourceValueCache.inputsMoved || !sourceValueCache.valid || sceneGraphState.live)
        return 1;

    if (!sourceRunUnitsQualify())
        return 1;
    return grainTriggersSet (params.synth.contours) ? firstUnitCycleRunFrames (*this, frames) : frames;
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
    const float ringScale =
        frame.ringAmount * 0.5f * (run.ringMembershipDiffers ? 1.0f : run.frameUnisonWeights[sourceA]);

    // One unit's shaped output per source over the run's frames, and the
    // side signal of a unit that has one (summed at once, so one lane serves).
    std::array<RunLane, sourceCount> mids;
    RunLane side;
    std::array<bool, sourceCount> summed{};
    auto mirrored = pansMirrored (*this);

    // A source whose units carry a side signal pans both sides apart: its
    // right lane never copies the left.
    std::array<bool, sourceCount> sided{};
    for (int s = 0; s < sourceCount; ++s)
        for (int u = 0; u < run.plainLoopUnits[static_cast<size_t> (s)]; ++u)
            if (rendersWithSide (unitsOf (*this, s)[static_cast<size_t> (u)]))
                sided[static_cast<size_t> (s)] = true;
    for (size_t i = 0; i < sourceCount; ++i)
        mirrored[i] = mirrored[i] && !sided[i];
    uint32_t wraps = 0;

    // With one unit a source (no unison), the units' finishes wait for the
    // last unit and go over the frames in one pass.
    const bool singleUnits = total == 1;
    std::array<OnlyUnitFinish, sourceCount> finishes{};
    size_t finishCount = 0;
    bool finishesMirrored = true;

    // The units u of the sources, where they rest on one phase chain, read
    // their tables in one pass: a bit per source so rendered, whose
    // renderBlock the loop below then leaves out.
    const auto renderUnitsInStep = [&] (size_t ui)
    {
        std::array<OscillatorUnit::RunInStep, sourceCount> inStep;
        int count = 0;
        uint32_t sources = 0;
        for (const int s : unisonLoopOrder)
        {
            const auto i = static_cast<size_t> (s);
            if (static_cast<int> (ui) >= run.plainLoopUnits[i])
                continue;
            // A unit on another engine than the wavetable, or one playing
            // sample data, never rests on the plain road: it renders on its
            // own below, and the others still read their tables in one pass.
            if (!mayRestOnPlainRoad (unitsOf (*this, s)[ui]))
                continue;
            inStep[static_cast<size_t> (count++)] = { &unitsOf (*this, s)[ui],
                                                      mids[i].data(),
                                                      frame.sources[i].position,
                                                      static_cast<double> (run.phaseOffsets[i][ui]) + 0.0,
                                                      synth.sourceCore.warpMode[i] };
            sources |= 1u << s;
        }
        return OscillatorUnit::renderRestingRunsInStep (inStep.data(), count, frames) ? sources : 0u;
    };

    for (int u = 0; u < total; ++u)
    {
        const auto ui = static_cast<size_t> (u);
        const uint32_t renderedInStep = renderUnitsInStep (ui);
        for (const int s : unisonLoopOrder)
        {
            const auto i = static_cast<size_t> (s);
            auto& mid = mids[i];
            const int units = run.plainLoopUnits[i];
            if (u >= units)
            {
                if (ringOn && s <= sourceB)
                    clearFrames (mid, n); // the ring reads 0 for a unit that does not render
                continue;
            }

            const auto& values = frame.sources[i];
            auto& unit = unitsOf (*this, s)[ui];
            const bool withSide = rendersWithSide (unit);
            if (withSide)
                unit.renderBlockWithSide (mid.data(),
                                          side.data(),
                                          frames,
                                          values.position,
                                          static_cast<double> (run.phaseOffsets[i][ui]) + 0.0,
                                          synth.sourceCore.warpMode[i],
                                          values.warpAmount,
                                          0,
                                          0.0f);
            else if ((renderedInStep & (1u << s)) == 0)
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

            // As in the plain loop: a pair the finish scales by 0 is not summed and ends as +0.
            const float scale = values.gain * run.frameUnisonWeights[i];
            if (scale != 0.0f)
            {
                const float panLeft = unisonPanGainTables[2 * i][ui];
                const float panRight = unisonPanGainTables[2 * i + 1][ui];
                if (withSide)
                    atStep (sumStep (u, units),
                            [&] (auto step) {
                                sumUnitPairWithSide<decltype (step)::value> (
                                    run.runSourceLanes[i], mid, side, n, panLeft, panRight, scale, wideLaneSums);
                            });
                else if (singleUnits)
                {
                    finishes[finishCount++] = { &run.runSourceLanes[i], &mid, panLeft, panRight, scale };
                    finishesMirrored = finishesMirrored && mirrored[i];
                }
                else
                    atStep (sumStep (u, units),
                            [&] (auto step) {
                                sumUnitPair<decltype (step)::value> (
                                    run.runSourceLanes[i], mid, n, panLeft, panRight, scale, mirrored[i]);
                            });
                summed[i] = true;
            }
            run.previousOutputs[i][ui] = flushFloat (mid[n - 1]);
        }
        if (finishesMirrored)
            finishOnlyUnits<true> (finishes, finishCount, n, wideLaneSums);
        else
            finishOnlyUnits<false> (finishes, finishCount, n, wideLaneSums);

        if (ringOn)
        {
            const bool membershipDiffers = run.ringMembershipDiffers;
            const float wA = membershipDiffers ? run.frameUnisonWeights[sourceA] : 1.0f;
            const float wB = membershipDiffers ? run.frameUnisonWeights[sourceB] : 1.0f;
            const float gainLeft = wA * unisonPanGainTables[0][ui] + wB * unisonPanGainTables[2][ui];
            const float gainRight = wA * unisonPanGainTables[1][ui] + wB * unisonPanGainTables[3][ui];
            atStep (sumStep (u, total),
                    [&] (auto step)
                    {
                        sumUnitRing<decltype (step)::value> (
                            run.runRingLanes, mids[sourceA], mids[sourceB], n, gainLeft, gainRight, ringScale);
                    });
        }
    }
    run.syncWrapMask = wraps; // the last frame's wraps, as the frame path leaves them
    clearStaleTaps();

    // The finish, done with each pair's last unit: what no unit summed is +0.
    for (size_t i = 0; i < sourceCount; ++i)
        if (!summed[i])
            for (auto& lane : run.runSourceLanes[i])
                clearFrames (lane, n);
    if (!ringOn)
        for (auto& lane : run.runRingLanes)
            clearFrames (lane, n);
    frameState.decimation.modelEngineAudible = sourceValueCache.modelEngineHeard;

    run.runFramesLeft = frames;
    run.runNextFrame = 0;
    takeSourceRunFrame();
}

} // namespace velmor
