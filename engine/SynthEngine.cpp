#include "engine/SynthEngine.h"

#include "engine/modulation/SceneEvaluation.h"
#include "engine/sources/BuiltInWaveSets.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorSpectralState.h"
#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>

namespace velmor
{

namespace
{

constexpr double tempoMinBpm = 20.0;
constexpr double tempoMaxBpm = 400.0;
constexpr double defaultTempoBpm = 120.0;
constexpr double standbyTailSeconds = 30.0;

} // namespace

//==============================================================================
SynthEngine::SynthEngine()
    : SynthEngine (VoicePool::Build::inPlace)
{
}

SynthEngine::SynthEngine (VoicePool::Build voiceBuild)
    : voicePool (voiceBuild)
    , activeFxRack (std::make_unique<FxRack> (0))
    , standbyFxRack (std::make_unique<FxRack> (1))
    , publishedActiveFxRack (activeFxRack.get())
{
    reseedGenerators();
    outputStage.prepare (sampleRate);
    scope.prepare (sampleRate);

    if (voiceBuild == VoicePool::Build::inPlace)
        finishVoicePool();
}

void SynthEngine::finishVoicePool()
{
    if (voicesBound)
        return;

    voicePool.finishBuilding();
    voicesBound = true;

    // Build the built-in bank and the wave sets here, off the audio thread. A
    // processor's start-up work makes the wave sets beside its first
    // construction, which by this point has built its parameter tree.
    getFactoryCoreTables();
    computeBuiltInWaveFundamentals();

    for (int voice = 0; voice < maxVoices; ++voice)
    {
        auto& v = voicePool[voice];
        v.bindSpectralSlots (&spectralStates.slot (voice * Voice::spectralSlotCount));
        // A unit whose spectral, grain, partial or sample player slot is still empty when it needs it asks for its
        // state here.
        for (int s = 0; s < Voice::sourceCount; ++s)
            for (int u = 0; u < Voice::unitsPerSource; ++u)
            {
                auto& unit = v.sourceUnits (s)[static_cast<size_t> (u)];
                const int index = SpectralStateSlots::slotIndex (s, voice, u);
                unit.spectralRequest = { &spectralStates.want (index), &spectralStates.anyWant() };
                unit.grainSlot = &grainStates.slot (index);
                unit.grainRequest = { &grainStates.want (index), &grainStates.anyWant() };
                unit.partialSlot = &partialArrays.slot (index);
                unit.partialRequest = { &partialArrays.want (index), &partialArrays.anyWant() };
                unit.samplePlayerSlot = &samplePlayers.slot (index);
                unit.samplePlayerRequest = { &samplePlayers.want (index), &samplePlayers.anyWant() };
            }
        // The sub oscillator may play source D's sample: it keeps a state of
        // its own, made here rather than on the audio thread.
        (void) v.subUnit.samplePlayerForRender();
        v.sourceTableCache = sourceTableCache.data();
        v.laneScene = &sceneState;
    }
}

SynthEngine::~SynthEngine()
{
    standbyFxRack.reset();
    activeFxRack.reset();
}

//==============================================================================
void SynthEngine::reseed (MersenneTwister64& generator, int skip) noexcept
{
    generator.seed (randomSeed);
    generator.discard (static_cast<unsigned long long> (std::max (0, skip)));
}

void SynthEngine::reseedGenerators() noexcept
{
    reseed (noteRandom, noteRandomSkip);
    reseedPhaseStreams();
}

void SynthEngine::clearSourceTableCaches() noexcept
{
    for (auto& cache : sourceTableCache)
        cache.clear();
}

void SynthEngine::clearControllerState() noexcept
{
    const float wheelStart = std::clamp (currentSnapshot.synth.pitchReference.vectorWheelStart, 0.0f, 1.0f);

    channels = {};
    channels.modWheel.fill (wheelStart);
    channels.latestModWheel = wheelStart;
    macroMidiValues = currentSnapshot.synth.noteHandling.macros;
}

void SynthEngine::resetMasterGain() noexcept
{
    outputStage.jumpGain (std::clamp (outputGain, 0.0f, 4.0f));
    jumpRampsOnNextBlock = true;
}

//==============================================================================
void SynthEngine::reseedPhaseStreams() noexcept
{
    resetNoteRandomGenerators (phaseStreams);
}

void SynthEngine::resetReleasedNotes() noexcept
{
    releasedNotes.makeDefault();
    trackedNoteCount = 0;
}

void SynthEngine::resetVoiceAllocation() noexcept
{
    // Note allocation keeps no state beyond the note-on counter and the voice
    // table yet; its round-robin and stealing state are cleared here with it.
    voiceNoteOnCounter = 0;
}

void SynthEngine::clearMonoState() noexcept
{
    monoPressCounter = 0;
    clearMonoNoteStack();
}

//==============================================================================
void SynthEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    // 1. and 2. Rate and the scratch vectors, the only allocation of the engine.
    sampleRate = std::max (1.0, std::isnan (newSampleRate) ? 44100.0 : newSampleRate);
    maxBlockSize = std::clamp (newMaxBlockSize, 0, maxBlockSizeLimit);

    const auto size = static_cast<size_t> (maxBlockSize);
    scratchLeft.resize (size, 0.0f);
    scratchRight.resize (size, 0.0f);
    scratchFrames.resize (size, std::array<float, sendCount>{});

    // 3. The built-in bank for every source.
    sourceBanks.fill (getFactoryCoreTables());
    bankHasSpectra.fill (0);

    // 4. Voices at the new rate, then their parameters.
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        voice.noteCycleIndex = i % 8;
        voice.prepare (sampleRate, sourceBanks);
        voice.applyParameters (currentSnapshot);
    }

    // 5. and 6. Arpeggiator and vector motion.
    arpSequencer.sampleRate = sampleRate;
    arpSequencer.clearNotes();
    arpSequencer.configure (currentSnapshot.synth.arpSequencer);
    vectorMotion.prepare (sampleRate, currentSnapshot.synth.vectorMotion);

    // 7. to 9. Engine modulators and the global route set.
    for (auto& lfo : lfos)
        lfo.prepare (sampleRate);
    msegs.setSampleRate (std::isfinite (sampleRate) ? std::clamp (sampleRate, 1.0, 768000.0) : Mseg::defaultSampleRate);
    routes.prepare (sampleRate);

    // 10. Modulator set-up and route preparation from the snapshot.
    configureLfos();
    compileGlobalRoutes();

    // 11. to 13. FX racks and the finish stage.
    activeFxRack->prepare (sampleRate);
    finishStage.prepare (sampleRate);
    finishStage.reset();
    finishStage.configure (currentSnapshot.synth.finish);
    standbyFxRack->prepare (sampleRate);
    activeFxRack->configure (currentSnapshot.fxRack);

    outputStage.prepare (sampleRate);
    scope.prepare (sampleRate);

    // 14.
    reset();

    // The delay lines the voices' filters want for this sound, here off the audio thread.
    voicePool.serviceMemory();
}

void SynthEngine::configureIdleVoices (const EngineParameterSnapshot& snapshot)
{
    // The voices take the sound as a note start will apply it: with the scene
    // evaluated as the block's snapshot application does. A scene that moves
    // the vector position (a layered custom scene plays the home scene's
    // position) would otherwise leave the idle voices' ramps at the raw pad
    // position, and the first note would glide from there to the position it
    // keeps.
    auto evaluated = std::make_unique<EngineParameterSnapshot> (snapshot);
    const auto scene = SceneState::fromSnapshot (snapshot);
    evaluated->setSceneState (scene);
    evaluated->setSceneFxValues (scene);
    evaluateSceneIntoSnapshot (*evaluated, scene, vectorMotionX, vectorMotionY);

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (!voice.isActive())
            voice.applyParameters (*evaluated);
    }
}

void SynthEngine::wantFxMemoryFor (const EngineParameterSnapshot& snapshot) noexcept
{
    activeFxRack->wantMemoryFor (snapshot.fxRack);
}

void SynthEngine::reset() noexcept
{
    // 1. and 2. The next snapshot counts as a change; the random streams start again.
    appliedOnce = false;
    reseedGenerators();

    // 3. The released-note memory and its hold.
    releasedNotes.setLengthFromSeconds (currentSnapshot.synth.randomStreams.referenceRandomReleaseSeconds, sampleRate);
    resetReleasedNotes();

    // 4. and 5. Clock, keys, source caches and the scene route state.
    sampleClock = 0;
    for (auto& channel : heldKeys)
        channel.fill (0);
    clearSourceTableCaches();
    sceneEvaluationActive = false;
    sceneEvaluationCountdown = 0;

    // 6. and 7. Voices and the standby rack.
    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].reset();
    standbyTailSamples = 0;
    standbyFxRack->reset();

    // 8. Output and de-click state.
    outputStage.clearOutput();
    fxResetPending = false;
    renderedSinceReset = false;

    // 9. to 11. Arpeggiator, vector motion, modulators and routes.
    arpSequencer.clearNotes();
    vectorMotion.reset();
    vectorMotionX = vectorMotionY = vectorMotionThird = 0.0f;
    vectorMotionFlag = 0;
    for (auto& lfo : lfos)
        lfo.reset();
    previousPlaying = false;
    for (int k = 0; k < msegCount; ++k)
        msegs.resetPosition (k);
    routes.clearEvaluation();
    resetControlRateModulation();
    macroModulationOffsets.fill (0.0f);

    // 12. and 13. Master gain and glide.
    resetMasterGain();
    glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;

    // 14. Active rack and finish stage.
    activeFxRack->reset();
    finishStage.reset();
    finishLevelDb = 0.0f;

    // 15. and 16. Voice allocation, budget and the mono state.
    resetVoiceAllocation();
    voiceBudget = maxVoices;
    renderLoadPerVoice = 0.0;
    clearMonoState();

    // 17. MIDI controller state and macros.
    clearControllerState();

    // 18. and 19. Scope, peak hold and the display.
    scope.clear();
    peakHold = 0.0f;
    previousPublishEnabled = false;

    if (displayPublishEnabled.load (std::memory_order_relaxed))
        displayPublisher.publish (EngineDisplaySnapshot{});
}

void SynthEngine::softReset (bool resetVectorMotion) noexcept
{
    // 1. to 3. Random streams, note tracker, clock, keys and source caches.
    reseedGenerators();
    releasedNotes.setLengthFromSeconds (currentSnapshot.synth.randomStreams.referenceRandomReleaseSeconds, sampleRate);
    resetReleasedNotes();
    sampleClock = 0;
    for (auto& channel : heldKeys)
        channel.fill (0);
    clearSourceTableCaches();

    // 4. Every voice starts again from its initial random state.
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        voice.voiceSeed = Voice::initialSeed;
        voice.reset();
        voice.sustained = false;
        voice.applyParameters (currentSnapshot);
    }

    // 5. and 6. Allocation, mono state and the arpeggiator.
    resetVoiceAllocation();
    clearMonoState();
    arpSequencer.randomState = ArpSequencer::randomSeed;
    arpSequencer.clearNotes();

    // 7. and 8. Scene route state, modulators, routes and glide.
    sceneEvaluationActive = false;
    sceneEvaluationCountdown = 0;
    for (auto& lfo : lfos)
        lfo.reset();
    for (int k = 0; k < msegCount; ++k)
        msegs.resetPosition (k);
    routes.clearEvaluation();
    resetControlRateModulation();
    glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;
    macroModulationOffsets.fill (0.0f);

    // 9. Voices refresh their macro inputs at their next note.

    // 10. and 11. Finish stage and vector motion.
    finishStage.reset();
    finishLevelDb = 0.0f;
    if (resetVectorMotion)
        vectorMotion.reset();

    // 12. Both racks; the slot engines' trigger times and hold flags start again from 0 with the reset.
    activeFxRack->reset();
    standbyFxRack->reset();
    standbyTailSamples = 0;
    outputStage.declickRequested = true;

    // 13. The last output becomes silence, so the requested de-click fades
    //     the new sound in from 0 instead of from the old sound.
    outputStage.clearOutput();
    renderedSinceReset = false;
    jumpRampsOnNextBlock = true;
}

void SynthEngine::resetFxTails() noexcept
{
    activeFxRack->reset();
    standbyFxRack->reset();
    standbyTailSamples = 0;
    outputStage.declickRequested = true;
}

void SynthEngine::restartLfosForHandOver() noexcept
{
    const auto restartIfHandOver = [] (Lfo& lfo)
    {
        // First-note LFOs wait at their start phase again for the next note.
        if (lfo.retriggerMode == Lfo::firstNote)
        {
            lfo.heldAtStart = true;
            lfo.phase = lfo.startPhase;
            lfo.lorenzZOutput = 0.0f;
        }
    };

    for (auto& lfo : lfos)
        restartIfHandOver (lfo);

    for (int i = 0; i < maxVoices; ++i)
        for (auto& lfo : voicePool[i].lfos)
            restartIfHandOver (lfo);
}

void SynthEngine::handOverFxRack (bool preserveTails, float tailGain) noexcept
{
    restartLfosForHandOver();
    clearSourceTableCaches();

    // Before any sound was rendered there is no tail to keep and nothing to fade.
    if (!renderedSinceReset)
        return;

    outputStage.declickRequested = true;
    fxResetPending = true;

    // Without a slot that can ring on, the standby rack stops (also when tails are kept).
    if (!preserveTails || !currentSnapshot.fxRack.hasSoundingSlot())
    {
        standbyTailSamples = 0;
        return;
    }

    standbyTailGain = std::isnan (tailGain) ? 0.0f : std::clamp (tailGain, 0.0f, 1.0f);
    std::swap (activeFxRack, standbyFxRack);
    publishedActiveFxRack.store (activeFxRack.get(), std::memory_order_release);

    // The rack that played keeps the old configuration; effects that would
    // sustain forever (frozen or held) let go in the rack's own copy, so that
    // the tail dies away.
    standbyFxRack->configure (currentSnapshot.fxRack);
    standbyFxRack->releaseHeldControls();
    standbyTailSamples = static_cast<int64_t> (std::floor (sampleRate * standbyTailSeconds));
}

void SynthEngine::cancelDeclick() noexcept
{
    outputStage.declickRequested = false;
    outputStage.declickGain = 0.0f;
}

void SynthEngine::restartVoicesForBankChange() noexcept
{
    ++bankGeneration;

    bool anyReset = false;
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        if (voice.isActive())
        {
            voice.reset();
            anyReset = true;
        }
    }

    if (anyReset)
    {
        outputStage.declickRequested = renderedSinceReset;
        resetVoiceAllocation();
    }
}

//==============================================================================
void SynthEngine::syncToHostTransport (double tempoBpm, double ppqPosition, bool playing) noexcept
{
    const bool transportStarted = playing && !previousPlaying;
    previousPlaying = playing;

    if (std::isfinite (tempoBpm))
        freeTempoBpm = std::clamp (tempoBpm, tempoMinBpm, tempoMaxBpm);
    distributeTempo (tempoBpm);
    arpSequencer.followHostTransport (ppqPosition, playing);

    if (transportStarted)
        restartTransportModulators();
}

void SynthEngine::beginHostTransportBlock() noexcept
{
    arpSequencer.leaveHostTransport();
    previousPlaying = false;
}

void SynthEngine::setFreeTempo (double tempoBpm) noexcept
{
    const double clamped = std::isfinite (tempoBpm) ? std::clamp (tempoBpm, tempoMinBpm, tempoMaxBpm) : defaultTempoBpm;
    freeTempoBpm = clamped;
    currentSnapshot.synth.arpSequencer.tempoBpm = static_cast<float> (clamped);
    distributeTempo (tempoBpm);
}

/** The one tempo of the block for the arpeggiator's clock, the motion player,
    the engine LFOs and MSEGs and every voice. A tempo that is not finite gives
    the clock and the motion player 120 BPM and leaves the modulators alone. */
void SynthEngine::distributeTempo (double tempoBpm) noexcept
{
    const bool finite = std::isfinite (tempoBpm);
    const double clamped = finite ? std::clamp (tempoBpm, tempoMinBpm, tempoMaxBpm) : defaultTempoBpm;

    arpSequencer.setTempo (clamped);
    vectorMotion.setTempo (clamped);

    if (finite)
    {
        for (auto& lfo : lfos)
            lfo.setTempo (clamped);
        setMsegTempo (clamped);
    }

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].setTempo (tempoBpm);
}

/** A host transport start restarts the engine's and every voice's LFOs and
    MSEGs that follow the transport; no other modulator moves. */
void SynthEngine::restartTransportModulators() noexcept
{
    for (auto& lfo : lfos)
        if (lfo.retriggerMode == Lfo::transportRetrigger)
            lfo.restart();

    for (int k = 0; k < msegCount; ++k)
        if (msegs[k].settings.retriggerMode == static_cast<int32_t> (MsegRetrigger::transport))
            msegs.resetPosition (k);

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].restartTransportModulators();
}

void SynthEngine::setMsegTempo (double tempoBpm) noexcept
{
    msegs.setTempo (tempoBpm);
}

void SynthEngine::setOutputGain (float linearGain) noexcept
{
    const float setGain = std::isnan (linearGain) ? 0.0f : std::clamp (linearGain, 0.0f, 4.0f);
    const float levelDb = setGain > 0.0f ? 20.0f * std::log10 (setGain) : -100.0f;
    currentSnapshot.synth.filterPair.masterGain = levelDb;

    // While a route moves the master level, the level set here is the base
    // the last tick's offset moves; once the route is gone the set level holds.
    const float gain = (pendingRouteClasses & RouteClass::masterGain) != 0 ? modulatedMasterGain (levelDb) : setGain;
    outputGain = gain;

    if (jumpRampsOnNextBlock)
    {
        outputStage.jumpGain (gain);
        jumpRampsOnNextBlock = false;
        return;
    }

    outputStage.rampGainTo (gain);
}

//==============================================================================
void SynthEngine::setSourceBanks (const WavetableBank* a,
                                  const WavetableBank* b,
                                  const WavetableBank* c,
                                  const WavetableBank* d) noexcept
{
    const auto* core = getFactoryCoreTables();
    const std::array<const WavetableBank*, 4> banks{
        a != nullptr ? a : core, b != nullptr ? b : core, c != nullptr ? c : core, d != nullptr ? d : core
    };

    if (banks == sourceBanks)
        return;

    bool restartNeeded = false;
    for (size_t source = 0; source < banks.size(); ++source)
    {
        if (banks[source] == sourceBanks[source])
            continue;

        sourceTableCache[source].clear();
        const uint8_t hasSpectra = banks[source]->hasSpectralFrames() ? 1 : 0;
        const bool wavetableSourceOn = currentSnapshot.synth.sourceSwitches.sourceEnabled[source] &&
                                       currentSnapshot.synth.sources[source].model == 0;
        restartNeeded = restartNeeded || ((bankHasSpectra[source] != 0 || hasSpectra != 0) && wavetableSourceOn);
        bankHasSpectra[source] = hasSpectra;
    }

    if (restartNeeded)
        restartVoicesForBankChange();

    sourceBanks = banks;
    ++bankGeneration;

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].installBanks (sourceBanks);
}

void SynthEngine::setSourceBanks (const std::array<WavetableBankPtr, 4>& banks) noexcept
{
    setSourceBanks (banks[0].get(), banks[1].get(), banks[2].get(), banks[3].get());
}

const WavetableBank* SynthEngine::getSourceBank (int source) const noexcept
{
    return source >= 0 && source < 4 ? sourceBanks[static_cast<size_t> (source)] : nullptr;
}

//==============================================================================
int SynthEngine::countActiveVoices() const noexcept
{
    int count = 0;
    for (int i = 0; i < maxVoices; ++i)
        if (voicePool[i].isActive())
            ++count;
    return count;
}

void SynthEngine::adaptVoiceBudget (double loadRatio, int activeVoices) noexcept
{
    if (activeVoices <= 0)
    {
        voiceBudget = maxVoices;
        renderLoadPerVoice = 0.0;
        return;
    }

    if (activeVoices < 4 || !std::isfinite (loadRatio) || loadRatio <= 0.0)
        return;

    double costPerVoice = std::min (loadRatio, 1.5) / activeVoices;
    if (renderLoadPerVoice != 0.0)
        costPerVoice = renderLoadPerVoice + (costPerVoice - renderLoadPerVoice) * 0.08;

    renderLoadPerVoice = costPerVoice;
    voiceBudget = static_cast<int32_t> (std::clamp (0.64 / costPerVoice, 8.0, 64.0));
}

void SynthEngine::adaptControlInterval (double loadRatio, int activeVoices) noexcept
{
    if (activeVoices <= 0)
    {
        controlIntervalSamples = 64;
        smoothedControlLoad = 0.0;
        return;
    }

    if (activeVoices < 4 || !std::isfinite (loadRatio) || loadRatio <= 0.0)
        return;

    const double perVoiceLoad = std::min (loadRatio, 1.5) / activeVoices;
    smoothedControlLoad += (perVoiceLoad - smoothedControlLoad) * 0.08;
    const double interval = smoothedControlLoad > 0.0 ? 0.64 / smoothedControlLoad : 64.0;
    controlIntervalSamples = static_cast<int32_t> (std::clamp (interval, 8.0, 64.0));
}

//==============================================================================
int SynthEngine::getFxLatencySamples() const noexcept
{
    return activeFxRack->reportedLatency;
}

bool SynthEngine::isKeyHeld (int channel, int note) const noexcept
{
    if (channel < 1 || channel > midiChannels || note < 0 || note >= midiNotes)
        return false;
    return heldKeys[static_cast<size_t> (channel - 1)][static_cast<size_t> (note)] != 0;
}

float SynthEngine::getMacroValue (int macro) const noexcept
{
    return macro >= 0 && macro < macroCount ? macroMidiValues[static_cast<size_t> (macro)] : 0.0f;
}

float SynthEngine::getChannelBend (int channel) const noexcept
{
    return channel >= 1 && channel <= midiChannels ? channels.bend[static_cast<size_t> (channel - 1)] : 0.0f;
}

bool SynthEngine::isSustainOn (int channel) const noexcept
{
    return channel >= 1 && channel <= midiChannels && channels.sustainOn[static_cast<size_t> (channel - 1)];
}

EngineDisplaySnapshot SynthEngine::readDisplaySnapshot() const noexcept
{
    if (!displayPublishEnabled.load (std::memory_order_relaxed))
        return {};

    return displayPublisher.read();
}

} // namespace velmor
