#include "engine/SynthEngine.h"

#include "engine/modulation/GlobalRouteFilter.h"
#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/SceneEvaluation.h"
#include "engine/snapshot/SynthBlockParts.h"

#include "engine/voice/VoiceLimit.h"
#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace velmor
{

namespace
{

constexpr int maxStreamSkip = 4096;
constexpr int firstCatalogueTypeWithVariant = 14;
constexpr int typeWithoutVariant = 32;
constexpr int mpeInputModeFirst = 2;

/** The released-note memory is in use: a hold above 0, poly play and a reference sequence on. */
bool noteTrackingWanted (const SynthParameterBlock& synth) noexcept
{
    return synth.randomStreams.referenceRandomReleaseSeconds > 0.0f && synth.noteHandling.voiceMode == 0 &&
           synth.randomStreams.anyReferenceSequence();
}

/** The scene blocks of two snapshots hold the same bytes (their gaps are defined). */
bool sameSceneBlock (const SceneBlock& a, const SceneBlock& b) noexcept
{
    static_assert (std::is_trivially_copyable_v<SceneBlock>);
    return std::memcmp (static_cast<const void*> (&a), static_cast<const void*> (&b), sizeof (SceneBlock)) == 0;
}

} // namespace

//==============================================================================
void SynthEngine::applyParameterSnapshot (const EngineParameterSnapshot& next) noexcept
{
    applyParameterSnapshot (next, 0, 0);
}

void SynthEngine::applyParameterSnapshot (const EngineParameterSnapshot& next,
                                          uint64_t synthKey,
                                          uint64_t rackKey,
                                          uint32_t rackSlotsMoved,
                                          uint32_t synthPartsMoved) noexcept
{
    // A part with the same content as at the last apply: the synth block
    // matches appliedSynthBlock, the rack configuration currentSnapshot.fxRack
    // (nothing else writes the rack part; the synth block's other writers are
    // undone below). A pending FX reset applies both afresh.
    const bool sameSynth = synthKey != 0 && synthKey == appliedSynthKey && !fxResetPending;
    const bool sameRack = rackKey != 0 && rackKey == appliedRackKey && !fxResetPending;
    // A new rack key after a keyed apply: only the slots named as moved
    // differ from the configuration in place (but for the scene's values,
    // which step 12 writes afresh, as for an unchanged rack).
    const uint64_t previousRackKey = appliedRackKey != 0 && !fxResetPending ? appliedRackKey : 0;
    const uint32_t rackSlotsToCopy =
        rackKey != 0 && previousRackKey != 0 ? rackSlotsMoved : FxRackConfiguration::everySlot;
    // Likewise a new synth key after a keyed apply: the parts not named as
    // moved hold the same bytes in the new block as in appliedSynthBlock and
    // in the block in force (the engine writes none of them).
    const uint32_t synthPartsToCopy = synthKey != 0 && appliedSynthKey != 0 && appliedOnce && !fxResetPending
                                          ? synthPartsMoved
                                          : SynthBlockParts::all;
    appliedSynthKey = synthKey;
    appliedRackKey = rackKey;

    // 1. A model change on a source whose bank carries spectral frames restarts the voices.
    if (restartsForSpectralModelChange (next))
    {
        restartVoicesForBankChange();
        clearMonoState();
    }

    // 2. Change detection.
    const bool sceneChanged = !appliedOnce || !sameSceneBlock (appliedSynthBlock.scene, next.synth.scene);
    const bool synthChanged = sceneChanged || !appliedOnce || fxResetPending ||
                              (!sameSynth && !SynthBlockParts::same (appliedSynthBlock, next.synth, synthPartsToCopy));
    if (synthChanged)
        SynthBlockParts::copy (appliedSynthBlock, next.synth, synthPartsToCopy);
    appliedOnce = true;

    // 3. A held scene keeps the state still in force (the scene graph reads it in step 12).
    if (sceneHold && !sceneChanged)
        sceneStateWork = SceneState::fromSnapshot (currentSnapshot);
    else
        sceneStateWork.reset();

    // 4. The note handling in force so far.
    const auto& handling = currentSnapshot.synth.noteHandling;
    const int oldVoiceMode = handling.voiceMode;
    const int oldInputMode = handling.midiInputMode;
    const int oldInputChannel = handling.midiInputChannel;
    const int oldMemberChannels = handling.mpeMemberChannels;
    const int oldVoiceLimit = std::clamp (currentSnapshot.synth.filterPair.voiceLimit, 1, maxVoices);
    const float oldWheelStart = currentSnapshot.synth.pitchReference.vectorWheelStart;

    // 5. Structural changes fade the output, once sound has been rendered.
    if (structuralChange (next) && renderedSinceReset)
        outputStage.declickRequested = true;

    // 6. Random streams and the note tracker.
    updateRandomStreams (next);

    // 7. Copy: the synth block byte for byte, the rack with shared impulse
    //    responses. A part with the same content is in place already (the
    //    synth block but for the sub-blocks the engine writes after an apply).
    if (sameSynth)
        restoreEngineWrittenBlocks (next.synth);
    else
        SynthBlockParts::copy (currentSnapshot.synth, next.synth, synthPartsToCopy);
    if (!sameRack)
        copyFxRackConfiguration (currentSnapshot.fxRack, next.fxRack, rackSlotsToCopy);

    // 8. Vector wheel start, broadcast to the 16 lanes.
    const float wheelStart = currentSnapshot.synth.pitchReference.vectorWheelStart;
    if (wheelStart != oldWheelStart && wheelStart >= 0.0f)
        vectorWheelLanes.fill (std::min (wheelStart, 1.0f));

    // 9. Finish stage; before the first block its ramps start at their targets.
    glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;
    finishStage.configure (currentSnapshot.synth.finish);
    if (!renderedSinceReset)
        finishStage.reset();

    // 10. Voice limit.
    const int newVoiceLimit = std::clamp (currentSnapshot.synth.filterPair.voiceLimit, 1, maxVoices);
    currentSnapshot.synth.filterPair.voiceLimit = newVoiceLimit;
    enforceVoiceLimit (voicePool, newVoiceLimit, oldVoiceLimit);

    // 11. Scene state: the scene part of the new snapshot, before any scene
    //     moved it. A new input invalidates the evaluation cache.
    sceneState = SceneState::fromSnapshot (next);
    if (synthChanged || !sameRack)
        sceneCache.invalidate();
    if (sceneChanged)
    {
        sceneEvaluationActive = false;
        sceneEvaluationCountdown = 0;
    }

    // 12. Sound character, layered sub-scenes and the selected bank. A held
    //     scene without change writes the working scene state back instead.
    bool sceneMovedFx = false;
    if (!sceneHold || sceneChanged)
        sceneMovedFx = applyScene();
    else
    {
        currentSnapshot.setSceneState (sceneStateWork);
        currentSnapshot.setSceneFxValues (sceneStateWork);
    }

    // 13. Note handling limits.
    applyNoteHandlingLimits (oldVoiceMode, oldInputMode, oldInputChannel, oldMemberChannels);

    // 14. Voices.
    applyToVoices (synthChanged);

    // 15. Modulation and set-up. The set-up reads the snapshot with the last
    //     parameter-route offsets applied, so that a new sound keeps its
    //     modulation; the snapshot is restored before the routes compile.
    {
        ModulationUndoLog undo;
        applyModulationToLayerParameters (undo, currentSnapshot, routeOffsets);
        arpSequencer.configure (currentSnapshot.synth.arpSequencer);
        vectorMotion.update (currentSnapshot.synth.vectorMotion);
        configureLfos();
        if ((pendingRouteClasses & RouteClass::finish) != 0)
            finishStage.configure (currentSnapshot.synth.finish);
        glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;
        applyPendingSlotCopies (undo);
    }
    // The same routes again compile to what the route set holds already.
    if (!sameSynth)
        compileGlobalRoutes();

    // 16. LFO restarts before the first block and after an FX reset.
    if (!renderedSinceReset || fxResetPending)
        restartLfosBeforeFirstBlock();

    // 17. The active rack takes the new configuration, modulated like the set-up above.
    {
        ModulationUndoLog undo;
        applyModulationToLayerParameters (undo, currentSnapshot, routeOffsets);
        // FX values that the scene moved are not part of the rack key's content.
        activeFxRack->configure (currentSnapshot.fxRack, sceneMovedFx ? 0 : rackKey, previousRackKey, rackSlotsToCopy);
        applyPendingSlotCopies (undo);
    }

    // 18. A pending FX reset (after a hand-over) starts the rack and the finish stage from silence.
    if (fxResetPending)
    {
        activeFxRack->reset();
        finishStage.reset();
        fxResetPending = false;
    }

    // 19. Before the first block the rack's mix and gain ramps start at their
    //     targets; the rack sets them when it configures its ramps.
}

void SynthEngine::restoreEngineWrittenBlocks (const SynthParameterBlock& applied) noexcept
{
    // Every write to the synth block in force outside the copy of step 7:
    // the voice limit (step 10), the sound character (step 12), the note
    // handling limits (step 13), the free tempo and the output gain. Route
    // modulation writes are undone where they are made.
    const auto restore = [] (auto& destination, const auto& source)
    {
        static_assert (std::is_trivially_copyable_v<std::remove_reference_t<decltype (destination)>>);
        std::memcpy (static_cast<void*> (&destination), static_cast<const void*> (&source), sizeof (destination));
    };

    auto& synth = currentSnapshot.synth;
    restore (synth.filterPair, applied.filterPair);
    restore (synth.sourceCore, applied.sourceCore);
    restore (synth.subNoise, applied.subNoise);
    restore (synth.filterRouting, applied.filterRouting);
    restore (synth.noteHandling, applied.noteHandling);
    restore (synth.arpSequencer, applied.arpSequencer);
}

void SynthEngine::clearPendingSnapshot() noexcept
{
    // Snapshot application keeps no marks across blocks yet; a sound-change
    // block clears them here once the scene and route set-up keep any.
}

//==============================================================================
bool SynthEngine::restartsForSpectralModelChange (const EngineParameterSnapshot& next) const noexcept
{
    const auto& current = currentSnapshot.synth;

    for (size_t s = 0; s < 4; ++s)
    {
        const int oldModel = current.sources[s].model;
        const int newModel = next.synth.sources[s].model;
        const bool wavetableNow = next.synth.sourceSwitches.sourceEnabled[s] && newModel == 0;
        const bool wavetableBefore = current.sourceSwitches.sourceEnabled[s] && oldModel == 0;

        if (bankHasSpectra[s] != 0 && oldModel != newModel && (wavetableNow || wavetableBefore))
            return true;
    }

    return false;
}

bool SynthEngine::structuralChange (const EngineParameterSnapshot& next) const noexcept
{
    const auto& a = currentSnapshot.synth;
    const auto& b = next.synth;

    if (a.filterRouting.qualityMode != b.filterRouting.qualityMode ||
        a.filterPair.voiceLimit != b.filterPair.voiceLimit || a.arpSequencer.arpEnabled != b.arpSequencer.arpEnabled ||
        a.arpSequencer.chordEnabled != b.arpSequencer.chordEnabled ||
        a.arpSequencer.seqEnabled != b.arpSequencer.seqEnabled)
        return true;

    // The rack's routing mode joins this test when the rack configuration carries it.
    for (size_t slot = 0; slot < FxRackConfiguration::slotCount; ++slot)
    {
        const auto& x = currentSnapshot.fxRack.slots[slot];
        const auto& y = next.fxRack.slots[slot];
        const bool variantMatters = y.type >= firstCatalogueTypeWithVariant && y.type != typeWithoutVariant;

        // The first catalogue value of a catalogue type is its model variant.
        if (x.type != y.type || x.processor != y.processor || x.position != y.position ||
            (variantMatters && x.catalogueValues[0] != y.catalogueValues[0]))
            return true;
    }

    return false;
}

void SynthEngine::updateRandomStreams (const EngineParameterSnapshot& next) noexcept
{
    const auto& oldStreams = currentSnapshot.synth.randomStreams;
    const auto& streams = next.synth.randomStreams;
    const int noteOffDraws = limitLaneCount (next);

    // 1. Release hold and whether notes are remembered at all.
    const bool holdChanged = releasedNotes.setLengthFromSeconds (streams.referenceRandomReleaseSeconds, sampleRate);
    if (holdChanged || noteTrackingWanted (currentSnapshot.synth) != noteTrackingWanted (next.synth))
    {
        resetReleasedNotes();
        sampleClock = 0;
        for (auto& keys : heldKeys)
            keys.fill (0);
        reseed (noteRandom, noteRandomSkip);
        reseedPhaseStreams();
    }

    // 2. Note-random skip and stride.
    const int skip = std::clamp (streams.noteRandomStart, 0, maxStreamSkip);
    const int stride = std::clamp (streams.noteRandomStride - noteOffDraws, 2, maxStreamSkip);
    if (skip != noteRandomSkip || stride != noteRandomStride)
    {
        noteRandomSkip = skip;
        noteRandomStride = stride;
        reseed (noteRandom, noteRandomSkip);
    }

    // 3. Phase-stream skips and stride.
    const int firstSkip = std::clamp (streams.osc1PhaseFirst, 0, maxStreamSkip);
    const int extraSkip = std::clamp (streams.osc1PhaseExtra, 0, maxStreamSkip);
    const int phaseStride = std::clamp (streams.osc1PhaseStride - noteOffDraws, 1, maxStreamSkip);
    if (firstSkip != phaseStreams.startOffsetA || extraSkip != phaseStreams.startOffsetB ||
        phaseStride != phaseStreams.stepPerNote)
    {
        phaseStreams.startOffsetA = firstSkip;
        phaseStreams.startOffsetB = extraSkip;
        phaseStreams.stepPerNote = phaseStride;
        reseedPhaseStreams();
    }

    // 4. to 7. Switches that restart the tracking or the streams.
    if (streams.noteOffRandomDraws != oldStreams.noteOffRandomDraws)
    {
        trackedNoteCount = 0;
        for (auto& keys : heldKeys)
            keys.fill (0);
    }

    if (streams.voiceInitRandomDraws != oldStreams.voiceInitRandomDraws)
    {
        trackedNoteCount = 0;
        reseed (noteRandom, noteRandomSkip);
        reseedPhaseStreams();
    }

    if (streams.osc1PhaseStream != oldStreams.osc1PhaseStream || streams.oscPhaseStream != oldStreams.oscPhaseStream)
        reseedPhaseStreams();

    if (streams.vectorNoteRandom != oldStreams.vectorNoteRandom)
        reseed (noteRandom, noteRandomSkip);
}

bool SynthEngine::applyScene() noexcept
{
    // The snapshot copy may still hold values that an earlier scene moved
    // (a part with the same content is not copied again): every scene field
    // starts from the new snapshot's own value, so scenes never compound.
    currentSnapshot.setSceneState (sceneState);
    currentSnapshot.setSceneFxValues (sceneState);
    evaluateSceneIntoSnapshot (currentSnapshot, sceneState, vectorMotionX, vectorMotionY);

    return sceneFxDiffers (currentSnapshot.fxRack, sceneState);
}

bool SynthEngine::sceneFxDiffers (const FxRackConfiguration& rack, const SceneState& state) noexcept
{
    if (!(rack.legacy.distortionDriveDb == state.fxDrive) || !(rack.legacy.delayMix == state.fxDelayMix)
        || !(rack.legacy.reverbMix == state.fxReverbMix) || !(rack.legacy.chorusMix == state.fxChorusMix))
        return true;
    for (size_t k = 0; k < FxRackConfiguration::slotCount; ++k)
        if (!(rack.slots[k].mix == state.fxSlots[k].mix)
            || !(rack.slots[k].legacy.distortionDriveDb == state.fxSlots[k].driveDb))
            return true;
    return false;
}

void SynthEngine::applyNoteHandlingLimits (int oldVoiceMode,
                                           int oldInputMode,
                                           int oldInputChannel,
                                           int oldMemberChannels) noexcept
{
    auto& handling = currentSnapshot.synth.noteHandling;
    handling.pitchBendRange = std::clamp (handling.pitchBendRange, 1.0f, 96.0f);
    handling.mpeMemberBendRange = std::clamp (handling.mpeMemberBendRange, 0.0f, 96.0f);
    handling.mpeMasterBendRange = std::clamp (handling.mpeMasterBendRange, 0.0f, 24.0f);
    handling.midiInputMode = std::clamp (handling.midiInputMode, 0, 3);
    handling.midiInputChannel = std::clamp (handling.midiInputChannel, 1, midiChannels);
    handling.mpeMemberChannels = std::clamp (handling.mpeMemberChannels, 1, 15);
    for (auto& macro : handling.macros)
        macro = std::clamp (macro, 0.0f, 1.0f);
    macroMidiValues = handling.macros;

    if (handling.voiceMode != oldVoiceMode || handling.midiInputMode != oldInputMode ||
        handling.midiInputChannel != oldInputChannel || handling.mpeMemberChannels != oldMemberChannels)
    {
        for (int i = 0; i < maxVoices; ++i)
            voicePool[i].reset();
        clearMonoState();
    }
}

void SynthEngine::applyToVoices (bool synthChanged) noexcept
{
    const auto& handling = currentSnapshot.synth.noteHandling;
    const bool mpe = handling.midiInputMode >= mpeInputModeFirst;

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (!voice.isActive())
            continue;

        if (synthChanged)
            voice.applyParameters (currentSnapshot);

        const float channelBend = channels.bend[static_cast<size_t> (std::clamp (voice.channel, 1, midiChannels) - 1)];
        const float bend =
            mpe ? handling.mpeMemberBendRange * channelBend + handling.mpeMasterBendRange * channels.zoneBend
                : handling.pitchBendRange * channelBend;
        voice.noteState.pitchBendSemitones = std::clamp (bend, -96.0f, 96.0f);
        voice.updatePitch();
    }
}

void SynthEngine::restartLfosBeforeFirstBlock() noexcept
{
    const auto& block = currentSnapshot.synth.lfoBlock;

    for (int k = 0; k < lfoCount; ++k)
    {
        const auto& settings = block.lfos[static_cast<size_t> (k)];
        const bool enabled = k < 4 || lfo5to8Enabled (k);
        const bool restarts = settings.shiftBitCount > 0 || (settings.shapeCircuit && settings.triggerMode == 0);

        if (enabled && restarts)
            lfos[static_cast<size_t> (k)].reset();
    }
}

//==============================================================================
void SynthEngine::configureLfos() noexcept
{
    const auto& block = currentSnapshot.synth.lfoBlock;

    for (int k = 0; k < lfoCount; ++k)
    {
        auto& lfo = lfos[static_cast<size_t> (k)];
        const auto& settings = block.lfos[static_cast<size_t> (k)];

        if (k < 4)
        {
            configureLfo (lfo, settings);
            continue;
        }

        if (!lfo5to8Enabled (k))
            continue;

        configureLfo (lfo, settings);

        // LFO 5..8 reach 100 Hz where LFO 1..4 stop at 40 Hz.
        lfo.setRateExtended (settings.rateHz, false);
    }

    applyLfoRatePositionsAndLevels();

    for (int k = 0; k < msegCount; ++k)
        msegs.applySettings (k, currentSnapshot.synth.msegs[static_cast<size_t> (k)]);
}

void SynthEngine::applyLfoRatePositionsAndLevels() noexcept
{
    const auto& block = currentSnapshot.synth.lfoBlock;

    for (size_t k = 0; k < static_cast<size_t> (lfoCount); ++k)
    {
        auto& lfo = lfos[k];

        if (block.ratePosition[k] >= 0.0f)
            lfo.setRate (block.ratePosition[k], block.rateLaw[k], block.syncGrid[k]);

        // A level of 2 (or not a number) means the sound sets none.
        const float level = block.lfoLevels[k];
        if (level <= 1.0f)
            lfo.setAmountBipolar (std::clamp (level, -1.0f, 1.0f), ! lfo.running);
    }
}

void SynthEngine::configureLfo (Lfo& lfo, const LfoSettings& settings) noexcept
{
    // The LFO compares every value with its own and touches only what changed;
    // before the first block the amount jumps, afterwards it ramps.
    lfo.configure (settings, static_cast<uint32_t> (std::max (settings.shiftSeed, 0)), !renderedSinceReset);
}

void SynthEngine::compileGlobalRoutes() noexcept
{
    // Rate-position destinations become rate routes of their LFO; routes that
    // need a per-note source or reach a per-voice destination are left to the
    // voices; the rest are compiled with the shared transfer shapes.
    const auto& synth = currentSnapshot.synth;

    GlobalRouteContext context;
    for (size_t k = 0; k < context.lfoScopes.size(); ++k)
        context.lfoScopes[k] = synth.lfoBlock.lfos[k].scope;
    for (size_t k = 0; k < context.msegScopes.size(); ++k)
        context.msegScopes[k] = synth.msegs[k].scope;
    context.audioGraphEnabled = synth.audioGraph.audioGraphEnabled;

    ModulationRouteSet::Routes work;
    std::copy (synth.routes.begin(), synth.routes.end(), work.begin());
    routesTargetFxSlots = filterGlobalRoutes (work, context);

    copyShapeTables (routes, synth.transferCurves);
    routes.compile (work);
}

} // namespace velmor
