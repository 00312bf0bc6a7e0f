#include "engine/voice/Voice.h"
#include "engine/voice/VoiceControlLaws.h"
#include "engine/voice/VoiceModClass.h"
#include "engine/voice/VoiceSourceSettings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;

// Drift of the motion control: 0.08 Hz at motion 0 up to 0.5 Hz at motion 1.
constexpr double driftBaseHz = 0.08;
constexpr double driftMotionHz = 0.42;
constexpr float driftDepth = 0.28f;

// Slots of the destination-offset record (the live offset block's entries 0..99).
constexpr auto sourcePitchSlots = SourceOffsetEntries::pitch;
constexpr auto globalPitchSlot = static_cast<size_t> (SourceOffsetEntries::allPitch);
constexpr size_t firstCharacterSlot = 52; ///< OSC 1..4 Character
constexpr size_t firstDriftSlot = 56;     ///< OSC 1..4 Drift
constexpr size_t firstLfoRateSlot = 60;   ///< LFO 1..4 Rate, octaves
constexpr size_t firstLfoPhaseSlot = 64;  ///< LFO 1..4 Phase, cycles
constexpr size_t firstLfoDepthSlot = 68;  ///< LFO 1..4 Amount
constexpr size_t firstLfoRatePositionSlot = 72;
constexpr size_t firstEnvelopeTimingSlot = 84;
constexpr size_t filter1CutoffSlot = namedOffsetSlot<3>;
constexpr size_t filter2CutoffSlot = namedOffsetSlot<11>;

constexpr float masterTuningLimitSemitones = 128.0f;
constexpr float lfoRateOffsetLimitOctaves = 4.0f;

constexpr float unisonCountSpan = 7.0f; ///< the row's offset range: 1..8 voices

// Rows of the destinations the phase offsets read: "randomPhase" (101),
// "unisonPhaseSpread" (102), "phaseDegrees" (94) and "osc2PhaseDegrees" ..
// "osc4PhaseDegrees" (96, 98, 100).
constexpr int rowOfDestination (int destination) noexcept
{
    return destination - ModulationRouteSet::firstParameterDestination;
}
constexpr int randomPhaseRow = rowOfDestination (101);
constexpr int phaseSpreadRow = rowOfDestination (102);
constexpr std::array<int, 4> sourcePhaseRows{
    rowOfDestination (94), rowOfDestination (96), rowOfDestination (98), rowOfDestination (100)
};

constexpr int unisonRowIndex = rowOfDestination (Voice::unisonVoicesDestination);

constexpr float minimumOutputGainDb = -12.0f;
constexpr float maximumOutputGainDb = 18.0f;

constexpr float nebulaMinimumSizeMs = 15.0f;
constexpr float nebulaMaximumSizeMs = 250.0f;

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

/** The offset of one row in a route output, 0 when no route targets it. */
float routeOffset (const ParameterModOffsets& output, int row) noexcept
{
    for (int i = 0; i < output.count; ++i)
        if (output.entries[static_cast<size_t> (i)].row == row)
            return output.entries[static_cast<size_t> (i)].offset;
    return 0.0f;
}

enum class RouteChange
{
    none,
    values,
    destinations
};

RouteChange compareRouteOutputs (const ParameterModOffsets& now, const ParameterModOffsets& before) noexcept
{
    if (now.count != before.count)
        return RouteChange::destinations;

    const auto bytes = static_cast<size_t> (now.count) * sizeof (ParameterModOffsets::Entry);
    if (std::memcmp (now.entries.data(), before.entries.data(), bytes) == 0)
        return RouteChange::none;

    for (int i = 0; i < now.count; ++i)
        if (now.entries[static_cast<size_t> (i)].row != before.entries[static_cast<size_t> (i)].row)
            return RouteChange::destinations;

    return RouteChange::values;
}

const FmOperatorBankSettings& sourceFmBank (const SynthParameterBlock& block, size_t source) noexcept
{
    return block.voiceExtras.ownFmBank[source] ? block.sourceSwitches.sourceFmBanks[source]
                                               : block.sourceSwitches.sharedFmBank;
}

} // namespace

//==============================================================================
void Voice::renderFrame (float& left, float& right) noexcept
{
    // 1. An idle voice has no note and adds nothing.
    if (envelopes[0].stage == Envelope::idle)
    {
        note = -1;
        return;
    }

    // 2. Smoothed values; with every ramp arrived (the usual state) a step changes nothing.
    if (ramps.outputGain.isSmoothing() || ramps.countdown > 0)
        advanceRamps();
    // The cloud amount steps before the sources render: their capture for
    // the cloud and the blend after them read this frame's value.
    nebulaAmountRamp.getNextValue();

    // 3. Glide, with the pitch recomputed at the control rate and on arrival.
    stepGlide();

    // 4. and 5. Motion ramp and drift phase.
    // The step follows only the motion and the rate: equal bits give it again exactly.
    const float motion = dnaMotionRamp.getNextValue();
    if (std::bit_cast<uint32_t> (motion) != std::bit_cast<uint32_t> (control.driftStepMotion) ||
        std::bit_cast<uint64_t> (renderRate) != std::bit_cast<uint64_t> (control.driftStepRate)) [[unlikely]]
    {
        control.driftStepMotion = motion;
        control.driftStepRate = renderRate;
        control.driftStep = (driftBaseHz + driftMotionHz * static_cast<double> (motion)) / renderRate;
    }
    control.driftPhase += control.driftStep;
    if (control.driftPhase >= 1.0)
        control.driftPhase -= 1.0;

    // 6. Per-voice modulators into this frame's destination offsets. A frame
    //    inside an unread run only counts (advanceModulationSources' own test,
    //    taken here so that the run's frames make no call). Then the scene at
    //    the voice's own position, for a voice whose routes or motion can move
    //    it (a voice without either pays this one test).
    if (unreadRunFramesLeft > 0 && !frame.lastFrame)
    {
        if (controlCountdown <= 1 && routesLive()) [[unlikely]]
            takeUpdateFrameOfUnreadRun();
        else if (--unreadRunFramesLeft == 0)
            endUnreadRun();
    }
    else
    {
        advanceModulationSourcesOutsideRun();
    }
    if (sceneGraphState.live) [[unlikely]]
        applySceneModulation();

    // 7. Control rate. An update inside an unread run took the routes'
    //    offsets into the live block; the run's frames keep frame.offsets at
    //    +0, as the frame after an evaluating one clears them.
    if (--controlCountdown < 1)
    {
        runControlUpdate();
        if (unreadRunFramesLeft > 0 && !frameOffsetsCleared)
        {
            frame.offsets.fill (0.0f);
            frameOffsetsCleared = true;
        }
    }

    // 8. Source values (they stand within a source run: updateSourceValues'
    //    own test), the display record and the amplitude envelope.
    if (sourceRender.runFramesLeft <= 0)
        updateSourceValues();
    if (frame.lastFrame)
        fillDisplayRecord();
    if (!ampEnvelopeHeld)
        stepAmpEnvelope();

    // 9. and 10. Sources, then sub, noise, filters and output stage.
    renderSources();
    renderFrameOutput (left, right);
}

// Not inlined: the frames that hold ENV 1 then save one register fewer.
[[gnu::noinline]] void Voice::stepAmpEnvelope() noexcept
{
    frame.ampEnvelopeLevel = envelopes[0].nextSample();
}

void Voice::stepGlide() noexcept
{
    // A glide that has arrived (the usual state) has nothing to step.
    if (glideFramesLeft > 0 && advanceGlide (glidePitch, glideStep, glideFramesLeft, controlBlock))
        updatePitch();
}

//==============================================================================
void Voice::runControlUpdate() noexcept
{
    // The block, the offsets and the note repeat the last complete run: what
    // it derived stands, only the steps whose inputs moved run again.
    const auto key = controlUpdateKey();
    if (controlUpdateRepeats (key))
    {
        followMovedControlInputs (key);
        control.repeatMemo.generationAtEnd = params.generation;
        return;
    }

    bool envelopeRefreshed = false;

    if (routesLive() || control.hadRoutes)
        envelopeRefreshed = updateParameterRoutes();

    applyLiveOffsets (envelopeRefreshed);

    // 16. The parameter block returns to its unmodulated state; everything
    //     derived above keeps the modulated values.
    if (control.overrides.floatCount > 0 || control.overrides.intCount > 0 || control.overrides.msegCount > 0)
    {
        applyPendingSlotCopies (control.overrides);
        params.markWritten();
    }

    rememberControlUpdate (key);
    control.repeatMemo.generationAtEnd = params.generation;
}

ControlUpdateMemo::Key Voice::controlUpdateKey() const noexcept
{
    ControlUpdateMemo::Key key;
    key.glidePitch = glidePitch[0];
    key.parameterGeneration = params.generation;
    key.noteCycleIndex = noteCycleIndex;
    key.oversamplingFactor = oversamplingFactor;
    key.pitchBendSemitones = noteState.pitchBendSemitones;
    return key;
}

ControlUpdateMemo::RampValues Voice::controlRampValues() const noexcept
{
    const auto& r = ramps;
    ControlUpdateMemo::RampValues values;
    for (size_t s = 0; s < sourceCount; ++s)
        values[s] = r.sourcePans[s].current;
    for (size_t k = 0; k < 2; ++k)
    {
        values[4 + k] = r.cutoffs[k].current;
        values[6 + k] = r.resonances[k].current;
        values[8 + k] = r.cutoffSpreads[k].current;
        values[10 + k] = r.stereoFades[k].current;
        values[12 + k] = r.extraCutoffs[k].current;
        values[14 + k] = r.extraResonances[k].current;
        values[16 + k] = r.extraDrives[k].current;
        values[18 + k] = r.extraMixes[k].current;
    }
    return values;
}

bool Voice::controlUpdateRepeats (const ControlUpdateMemo::Key& key) const noexcept
{
    // A note start, a route or a frame offset makes the update run in full;
    // so does a layout or pitch the voice marked for recomputing (reset, note start).
    const auto& memo = control.repeatMemo;
    const auto& last = memo.key;
    return memo.valid && frameOffsetsCleared && !control.noteStartPending && !routesLive() &&
           !control.hadRoutes && pitchCacheReady && unisonLayoutReady &&
           key.parameterGeneration == last.parameterGeneration && key.noteCycleIndex == last.noteCycleIndex &&
           key.oversamplingFactor == last.oversamplingFactor;
}

void Voice::followMovedControlInputs (const ControlUpdateMemo::Key& key) noexcept
{
    // Live offsets, envelope set-up, LFO modulation and the units' character
    // and drift read only the block and the offsets: they stand. The unit
    // plan follows the layout and the source values, which mark it themselves.
    sampleDrift();
    controlCountdown = controlBlock;

    auto& memo = control.repeatMemo;
    const auto bytesDiffer = [] (const void* a, const void* b, size_t bytes) { return std::memcmp (a, b, bytes) != 0; };
    const bool pitchMoved = bytesDiffer (&key.glidePitch, &memo.key.glidePitch, sizeof (double)) ||
                            bytesDiffer (&key.pitchBendSemitones, &memo.key.pitchBendSemitones, sizeof (float));
    memo.key = key;

    // The smoothed values move only in frames that found the ramps' countdown
    // running; only the update that set it going (a parameter application, a
    // note start, a route) starts one, and that update runs in full.
    bool pansMoved = false;
    bool filterValuesMoved = false;
    const bool settled = ramps.countdown < 1;
    if (!(settled && memo.rampsSettled))
    {
        constexpr size_t pans = ControlUpdateMemo::panValueCount;
        const auto values = controlRampValues();
        pansMoved = bytesDiffer (values.data(), memo.rampValues.data(), pans * sizeof (float));
        filterValuesMoved =
            bytesDiffer (values.data() + pans, memo.rampValues.data() + pans, (values.size() - pans) * sizeof (float));
        memo.rampValues = values;
    }
    memo.rampsSettled = settled;

    // 11., 13. and 14. in their order.
    if (pansMoved)
        updateUnisonLayout();
    if (pitchMoved)
        updatePitch();
    if (pitchMoved || filterValuesMoved)
        updateFilters (true);
}

void Voice::rememberControlUpdate (const ControlUpdateMemo::Key& key) noexcept
{
    auto& memo = control.repeatMemo;
    memo.key = key;
    memo.rampValues = controlRampValues();
    memo.rampsSettled = ramps.countdown < 1;
    memo.valid = frameOffsetsCleared && !routesLive() && !control.hadRoutes &&
                 control.overrides.floatCount == 0 && control.overrides.intCount == 0 &&
                 control.overrides.msegCount == 0;
}

void Voice::sampleDrift() noexcept
{
    // 10. Drift, sampled once per control interval.
    const float motion = dnaMotionRamp.current;
    control.driftValue =
        motion > 0.0f ? static_cast<float> (std::sin (twoPi * control.driftPhase)) * motion * driftDepth : 0.0f;
}

bool Voice::updateParameterRoutes() noexcept
{
    auto& output = control.routeOutput;

    // 1. Route evaluation over one control interval.
    routes.evaluateParameterRoutes (control.sources, controlBlock, output);
    // The routes may move source parameters and ramp targets. With no entry
    // now and none at the last update (routes on named destinations only; a
    // note start leaves the last count at -1) they write nothing and refresh
    // no class: the block stays as the source values' key last saw it.
    if (output.count != 0 || control.previousRouteOutput.count != 0)
        sourceValueCache.markInputsMoved();

    // 2. The unison count follows its routes only at note start.
    holdUnisonCount();

    // 3. Modulated values into the block, remembering what they replaced.
    applyModulationToLayerParameters (control.overrides, params.synth, output);
    params.markWritten();
    // Without parameter routes that write changed no route: routes resting
    // beside moving ones still read what they did.
    if (heldRoutesResting && routes.parameterRouteCount == 0 && routeRestMemo.parameterGeneration + 1 == params.generation)
        routeRestMemo.parameterGeneration = params.generation;

    // 4. What changed since the previous update.
    const auto change = compareRouteOutputs (output, control.previousRouteOutput);
    if (change != RouteChange::none)
    {
        control.previousRouteOutput = output;
        sourceGraph.dirty = true;
        unisonLayoutReady = false;
        pitchCacheReady = false;
        filterConfigValid = false;
    }

    // 5. and 6. Classes: a class that lost its last route refreshes once more.
    const uint32_t newMask = change == RouteChange::destinations ? classifyRouteOutput (output) : control.classMask;
    const uint32_t alwaysMoving =
        voiceModClassBit (VoiceModClass::dnaLevels) | voiceModClassBit (VoiceModClass::phaseOffsets);
    const uint32_t refresh = change != RouteChange::none ? (newMask | control.classMask) : (newMask & alwaysMoving);
    control.classMask = newMask;

    // 7.
    refreshModClasses (refresh);

    // 8.
    control.hadRoutes = output.count > 0;
    return hasVoiceModClass (refresh, VoiceModClass::ampEnvelope);
}

void Voice::holdUnisonCount() noexcept
{
    const auto& table = parameterModTargets();
    const int base = params.synth.sourceCore.unisonVoices[0];

    for (int i = 0; i < control.routeOutput.count; ++i)
    {
        auto& entry = control.routeOutput.entries[static_cast<size_t> (i)];
        if (entry.row != unisonRowIndex)
            continue;

        if (control.noteStartPending)
        {
            const float mapped = mapModulatedValue (
                static_cast<float> (base), entry.offset, table[static_cast<size_t> (unisonRowIndex)]);
            control.heldUnisonCount = static_cast<int32_t> (std::lround (mapped));
            control.heldUnisonValid = true;
        }

        entry.offset =
            control.heldUnisonValid ? static_cast<float> (control.heldUnisonCount - base) / unisonCountSpan : 0.0f;
    }
}

void Voice::refreshModClasses (uint32_t classes) noexcept
{
    auto& block = params.synth;

    // 1. and 2. Levels through the scene (the sound character is not
    //    evaluated at the voice here, so only the ramp targets follow), else
    //    the output gain alone.
    if (hasVoiceModClass (classes, VoiceModClass::dnaLevels))
        updateRampTargets();
    else if (hasVoiceModClass (classes, VoiceModClass::outputGain) && std::isfinite (block.filterPair.ampOutputDb))
        ramps.outputGain.setTargetValue (std::pow (
            10.0f, 0.05f * std::clamp (block.filterPair.ampOutputDb, minimumOutputGainDb, maximumOutputGainDb)));

    // 3.
    if (hasVoiceModClass (classes, VoiceModClass::voiceModulators))
        configureModulators();

    // 4.
    if (hasVoiceModClass (classes, VoiceModClass::ampEnvelope))
        envelopeVelocityAmounts = { block.noteHandling.ampEnvelope.velocityAmount,
                                    block.envelopeBlock.envelope (2).velocity,
                                    block.envelopeBlock.envelope (3).velocity,
                                    block.envelopeBlock.envelope (4).velocity };

    // 5.
    if (hasVoiceModClass (classes, VoiceModClass::nebulaCloud))
        retargetNebulaClouds();

    // 6.
    if (hasVoiceModClass (classes, VoiceModClass::dnaMotion) && std::isfinite (block.scene.soundDnaMotion))
        dnaMotionRamp.setTargetValue (std::clamp (block.scene.soundDnaMotion, 0.0f, 1.0f));

    // 7.
    if (hasVoiceModClass (classes, VoiceModClass::excitationStages))
        for (size_t k = 0; k < excitationStages.size(); ++k)
            configureExcitationStage (excitationStages[k], block.voiceExtras.excitation[k]);

    // 8.
    if (hasVoiceModClass (classes, VoiceModClass::sourceModel))
        for (int s = 0; s < sourceCount; ++s)
        {
            const auto source = static_cast<size_t> (s);
            const auto settings = makeSourceModelSettings (block.sources[source], tempoBpm);
            applySourceModelSettings (sourceUnits (s).data(),
                                      unitsPerSource,
                                      settings,
                                      sourceFmBank (block, source),
                                      &sourceSettingsMemos[source]);
            applyZoneEnvelopeOverride (s, block.sources[source]);
        }

    // 9.
    if (hasVoiceModClass (classes, VoiceModClass::phaseOffsets))
        refreshPhaseOffsetTargets();
}

void Voice::retargetNebulaClouds() noexcept
{
    const auto& nebula = params.synth.voiceExtras.nebula;
    nebulaAmountRamp.setTargetValue (std::clamp (finiteOrZero (nebula.amount), 0.0f, 1.0f));
    for (auto& cloud : nebulaStates)
    {
        cloud.amount = nebula.amount;
        cloud.grainLengthMs = std::clamp (nebula.sizeMs, nebulaMinimumSizeMs, nebulaMaximumSizeMs);
        cloud.spread = std::clamp (nebula.spread, 0.0f, 1.0f);
        cloud.travel = std::clamp (nebula.travel, 0.0f, 1.0f);
    }
}

void Voice::refreshPhaseOffsetTargets() noexcept
{
    const auto& output = control.routeOutput;
    const float randomPhase = routeOffset (output, randomPhaseRow);
    const float spread = routeOffset (output, phaseSpreadRow);
    const int voices = std::clamp (params.synth.sourceCore.unisonVoices[0], 1, unitsPerSource);
    const float spacing = static_cast<float> (std::max (voices - 1, 1));

    bool anyOffset = false;
    for (size_t s = 0; s < sourceCount; ++s)
    {
        const float sourcePhase = routeOffset (output, sourcePhaseRows[s]);
        for (size_t u = 0; u < unitsPerSource; ++u)
        {
            const float target = randomPhase * unisonRandoms[0][u] * 0.5f + sourcePhase +
                                 spread * (static_cast<float> (u) / spacing - 0.5f);
            sourceRender.phaseOffsetTargets[s][u] = target;
            anyOffset = anyOffset || target != 0.0f;
        }
    }

    control.phaseOffsetsMoving = control.phaseOffsetsMoving || anyOffset;
}

//==============================================================================
namespace
{

using LiveOffsets = std::array<float, VoiceControlState::liveOffsetCount>;

/** True when the update in progress reads the block, the note and the pans
    as the last complete update read them, its routes having written only
    the live block. `key` is the voice's key now, after the routes' application. */
bool updateReadsAsTheLastOne (const Voice& voice, ControlUpdateMemo::Key key) noexcept
{
    // Routes that wrote nothing into the block at this update or the last,
    // and changed nothing the layout and the pitch follow (a change marks
    // both for recomputing); no note start since.
    const auto& control = voice.control;
    if (!voice.routesLive() || control.hadRoutes || control.previousRouteOutput.count != 0 ||
        control.overrides.floatCount > 0 || control.overrides.intCount > 0 || control.overrides.msegCount > 0 ||
        control.noteStartPending || !voice.pitchCacheReady || !voice.unisonLayoutReady)
        return false;

    // The routes' application moved the block's generation once at the last
    // update and once at this one, and nothing else wrote the block since the
    // last one ended. The played pitch, the bend, the note's tuning and the
    // rate stand.
    const auto& memo = control.repeatMemo;
    if (voice.params.generation != memo.generationAtEnd + 1u)
        return false;
    key.parameterGeneration -= 2;
    if (!(key == memo.key))
        return false;

    // The pans, which the unison layout reads.
    for (size_t s = 0; s < Voice::sourceCount; ++s)
        if (std::bit_cast<uint32_t> (voice.ramps.sourcePans[s].current) != std::bit_cast<uint32_t> (memo.rampValues[s]))
            return false;
    return true;
}

/** True when two live blocks hold the same bits but for the filter 1 and 2 cutoffs. */
bool agreeOutsideTheCutoffs (const LiveOffsets& a, const LiveOffsets& b) noexcept
{
    static_assert (filter1CutoffSlot < filter2CutoffSlot && filter2CutoffSlot < VoiceControlState::liveOffsetCount);
    const auto agree = [&a, &b] (size_t from, size_t to)
    { return std::memcmp (a.data() + from, b.data() + from, (to - from) * sizeof (float)) == 0; };
    return agree (0, filter1CutoffSlot) && agree (filter1CutoffSlot + 1, filter2CutoffSlot) &&
           agree (filter2CutoffSlot + 1, a.size());
}

} // namespace

void Voice::applyLiveOffsets (bool envelopeRefreshed) noexcept
{
    const auto& block = params.synth;
    auto& live = control.liveOffsets;

    // An update that reads what the last one read, and whose live block moved
    // only the cutoffs, gives the LFO offsets, the unison layout and the pitch
    // that update derived: they stand.
    const bool mayStand = updateReadsAsTheLastOne (*this, controlUpdateKey());
    LiveOffsets lastLive;
    if (mayStand)
        lastLive = live;

    // 1. Envelope timing offsets that moved mark the envelopes for set-up.
    bool envelopeTimingChanged = false;
    for (size_t i = 0; i < control.envelopeTimingOffsets.size(); ++i)
    {
        const float value = frame.offsets[firstEnvelopeTimingSlot + i];
        if (value != control.envelopeTimingOffsets[i])
        {
            control.envelopeTimingOffsets[i] = value;
            envelopeTimingChanged = true;
        }
    }

    // 2. The frame's offsets become the live block.
    std::copy (frame.offsets.begin(), frame.offsets.end(), live.begin());

    // 3. Master tuning.
    const float tuning = std::clamp (finiteOrZero (block.pitchReference.masterTuningSemitones),
                                     -masterTuningLimitSemitones,
                                     masterTuningLimitSemitones);
    live[VoiceControlState::masterTuningEntry] = tuning;
    if (tuning != 0.0f)
        live[globalPitchSlot] += tuning;

    // 4. Noise set-up. The noise tone filters follow the block with the noise source.
    if (block.subNoise.directSampleClock)
        control.noiseSampleClockRatio = noiseSampleClockRatio (block.subNoise.samplePitchPosition);

    // 5. Octave contour per source.
    for (size_t s = 0; s < sourceCount; ++s)
        live[sourcePitchSlots[s]] +=
            octaveContourSemitones (block.contours.discreteOctaveBase[s], block.contours.octaveContour[s]);

    const bool onlyCutoffsMoved = mayStand && agreeOutsideTheCutoffs (live, lastLive);

    // 6.
    if (envelopeTimingChanged || envelopeRefreshed)
        configureEnvelopes();

    // 7. to 9. LFO rate, rate position, phase and depth offsets.
    if (!onlyCutoffsMoved)
        applyLfoOffsets();

    // 10.
    sampleDrift();

    // 11. A layout that stands has the source render take its unit counts
    //     and weights again all the same, as one found unchanged does.
    if (onlyCutoffsMoved)
        sourceValueCache.planStale = true;
    else
        updateUnisonLayout();

    // 12. The audio-rate character and drift offsets of every sounding unison unit.
    const int totalUnison = std::clamp (unisonLayout.totalCount, 1, unitsPerSource);
    for (int s = 0; s < sourceCount; ++s)
    {
        auto& units = sourceUnits (s);
        for (int u = 0; u < totalUnison; ++u)
        {
            auto& unit = units[static_cast<size_t> (u)];
            unit.characterModulation = live[firstCharacterSlot + static_cast<size_t> (s)];
            unit.driftModulation = live[firstDriftSlot + static_cast<size_t> (s)];
            applyUnitModOffsets (unit);
        }
    }

    // 13. Pitch; a note whose unison count was held restarts its oscillators.
    //     The grain clouds' reference pitches are taken even from a pitch
    //     that stands.
    if (!onlyCutoffsMoved || block.voiceExtras.nebula.amount > 0.0f || nebulaAmountRamp.current > 0.0f)
        updatePitch();
    if (control.noteStartPending && control.heldUnisonValid)
        restartOscillators();
    control.noteStartPending = false;

    // 14. and 15.
    updateFilters (true);
    controlCountdown = controlBlock;
}

void Voice::applyLfoOffsets() noexcept
{
    const auto& live = control.liveOffsets;
    const auto& block = params.synth.lfoBlock;

    // 7. Rate offsets of LFO 1..4 in octaves.
    for (size_t k = 0; k < 4; ++k)
    {
        const float octaves = std::clamp (
            finiteOrZero (live[firstLfoRateSlot + k]), -lfoRateOffsetLimitOctaves, lfoRateOffsetLimitOctaves);
        lfos[k].setRateModulation (octaves);
    }

    // 8. Rate positions of LFO 1..8 with their routed rate values.
    for (size_t k = 0; k < lfos.size(); ++k)
        if (block.ratePosition[k] >= 0.0f)
            lfos[k].setRate (std::clamp (block.ratePosition[k] + live[firstLfoRatePositionSlot + k], 0.0f, 1.0f),
                             block.rateLaw[k],
                             block.syncGrid[k]);

    // 9. Phase offsets (captured first, so the change does not jump) and depth offsets.
    for (size_t k = 0; k < 4; ++k)
    {
        lfos[k].setPhaseModulation (std::clamp (finiteOrZero (live[firstLfoPhaseSlot + k]), -1.0f, 1.0f));
        lfos[k].setAmountModulation (std::clamp (finiteOrZero (live[firstLfoDepthSlot + k]), -1.0f, 1.0f));
    }
}

} // namespace velmor
