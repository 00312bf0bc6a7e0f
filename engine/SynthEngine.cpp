#include "engine/SynthEngine.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/OscillatorSpectralState.h"
#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace velmor
{

namespace
{

constexpr double tempoMinBpm = 20.0;
constexpr double tempoMaxBpm = 400.0;
constexpr double defaultTempoBpm = 120.0;
constexpr double maxReleaseHoldSeconds = 120.0;

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

} // namespace

//==============================================================================
SynthEngine::SynthEngine()
    : spectralSlots (std::make_unique<SpectralSlot[]> (spectralSlotCount)),
      activeFxRack (std::make_unique<FxRack> (0)),
      standbyFxRack (std::make_unique<FxRack> (1))
{
    reseedGenerators();

    for (int slot = 0; slot < spectralSlotCount; ++slot)
        spectralSlots[static_cast<size_t> (slot)].store (nullptr, std::memory_order_relaxed);

    // Build the built-in bank here, off the audio thread.
    getFactoryCoreTables();

    for (int voice = 0; voice < maxVoices; ++voice)
    {
        auto& v = voicePool[voice];
        v.bindSpectralSlots (&spectralSlots[static_cast<size_t> (voice * Voice::spectralSlotCount)]);
        v.sourceTableCache = sourceTableCache.data();
    }

    outputStage.prepare (sampleRate);
    scope.prepare (sampleRate);
}

SynthEngine::~SynthEngine()
{
    standbyFxRack.reset();
    activeFxRack.reset();

    for (int slot = 0; slot < spectralSlotCount; ++slot)
        delete spectralSlots[static_cast<size_t> (slot)].exchange (nullptr, std::memory_order_acq_rel);
}

//==============================================================================
void SynthEngine::reseed (std::mt19937_64& generator, int skip) noexcept
{
    generator.seed (randomSeed);
    generator.discard (static_cast<unsigned long long> (std::max (0, skip)));
}

void SynthEngine::reseedGenerators() noexcept
{
    reseed (noteRandom, noteRandomSkip);
    reseed (phaseStreamFirst, phaseStreamFirstSkip);
    reseed (phaseStreamExtra, phaseStreamExtraSkip);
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
void SynthEngine::prepare (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = std::max (1.0, std::isnan (newSampleRate) ? 44100.0 : newSampleRate);
    maxBlockSize = std::clamp (newMaxBlockSize, 0, maxBlockSizeLimit);

    const auto size = static_cast<size_t> (maxBlockSize);
    scratchLeft.resize (size, 0.0f);
    scratchRight.resize (size, 0.0f);
    scratchFrames.resize (size, std::array<float, sendCount> {});

    sourceBanks.fill (getFactoryCoreTables());
    bankHasSpectra.fill (0);

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        voice.noteCycleIndex = i % 8;
        voice.prepare (sampleRate, sourceBanks);
        voice.applyParameters (currentSnapshot);
    }

    arpSequencer.sampleRate = sampleRate;
    arpSequencer.clearNotes();
    arpSequencer.configure (currentSnapshot.synth.arpSequencer);

    vectorMotion.sampleRate = sampleRate;
    vectorMotion.reset();

    for (auto& lfo : lfos)
        lfo.prepare (sampleRate);

    for (auto& mseg : msegs)
        mseg.sampleRate = std::clamp (sampleRate, 1.0, 768000.0);

    routes.prepare (sampleRate);

    activeFxRack->prepare (sampleRate);
    finishStage.prepare (sampleRate);
    finishStage.reset();
    finishStage.configure (currentSnapshot.synth.finish);
    standbyFxRack->prepare (sampleRate);
    activeFxRack->configure (currentSnapshot.fxRack);

    outputStage.prepare (sampleRate);
    scope.prepare (sampleRate);

    reset();
}

void SynthEngine::reset() noexcept
{
    appliedOnce = false;
    reseedGenerators();

    const float holdSeconds = finiteOrZero (currentSnapshot.synth.randomStreams.referenceRandomReleaseSeconds);
    releaseHoldSamples = std::llround (std::clamp (sampleRate, 8000.0, 384000.0)
                                       * std::clamp (static_cast<double> (holdSeconds), 0.0, maxReleaseHoldSeconds));
    noteTracker.clear();
    trackedNoteCount = 0;

    sampleClock = 0;
    for (auto& channel : heldKeys)
        channel.fill (0);
    clearSourceTableCaches();

    sceneEvaluationActive = false;
    sceneEvaluationCountdown = 0;

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].reset();

    standbyTailSamples = 0;
    standbyFxRack->reset();

    outputStage.clearOutput();
    fxResetPending = false;
    renderedSinceReset = false;

    arpSequencer.clearNotes();
    vectorMotion.reset();
    vectorMotionX = vectorMotionY = vectorMotionThird = 0.0f;
    vectorMotionFlag = 0;

    for (auto& lfo : lfos)
        lfo.reset();
    previousPlaying = false;
    for (auto& mseg : msegs)
        mseg.resetPosition();

    routes.clearEvaluation();
    macroModulationOffsets.fill (0.0f);

    resetMasterGain();
    glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;

    activeFxRack->reset();
    finishStage.reset();
    finishLevelDb = 0.0f;

    voiceNoteOnCounter = 0;
    voiceBudget = maxVoices;
    renderLoadPerVoice = 0.0;

    clearControllerState();

    scope.clear();
    peakHold = 0.0f;
    previousPublishEnabled = false;

    if (displayPublishEnabled.load (std::memory_order_relaxed))
        displayPublisher.publish (EngineDisplaySnapshot {});
}

void SynthEngine::softReset (bool resetVectorMotion) noexcept
{
    reseedGenerators();
    trackedNoteCount = 0;
    noteTracker.clear();

    sampleClock = 0;
    for (auto& channel : heldKeys)
        channel.fill (0);
    clearSourceTableCaches();

    for (int i = 0; i < maxVoices; ++i)
    {
        auto& voice = voicePool[i];
        voice.reset();
        voice.applyParameters (currentSnapshot);
    }

    voiceNoteOnCounter = 0;
    arpSequencer.randomState = ArpSequencer::randomSeed;
    arpSequencer.clearNotes();

    sceneEvaluationActive = false;
    sceneEvaluationCountdown = 0;
    for (auto& lfo : lfos)
        lfo.reset();
    for (auto& mseg : msegs)
        mseg.resetPosition();

    routes.clearEvaluation();
    glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;
    macroModulationOffsets.fill (0.0f);

    finishStage.reset();
    finishLevelDb = 0.0f;

    if (resetVectorMotion)
        vectorMotion.reset();

    activeFxRack->reset();
    standbyFxRack->reset();
    standbyTailSamples = 0;

    // The last output becomes silence, so the requested de-click fades the
    // new sound in from 0 instead of from the old sound.
    outputStage.clearOutput();
    outputStage.declickRequested = true;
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

void SynthEngine::handOverFxRack (bool preserveTails, float tailGain) noexcept
{
    for (auto& lfo : lfos)
    {
        // First-note LFOs wait at their start phase again for the next note.
        if (lfo.retriggerMode == Lfo::firstNote)
        {
            lfo.heldAtStart = true;
            lfo.phase = lfo.startPhase;
            lfo.lorenzZOutput = 0.0f;
        }
    }

    clearSourceTableCaches();

    if (! renderedSinceReset)
        return;

    outputStage.declickRequested = true;
    fxResetPending = true;

    if (! preserveTails)
    {
        standbyTailSamples = 0;
        return;
    }

    if (! currentSnapshot.fxRack.hasSoundingSlot())
        return;

    standbyTailGain = std::isnan (tailGain) ? 0.0f : std::clamp (tailGain, 0.0f, 1.0f);
    std::swap (activeFxRack, standbyFxRack);
    // The standby rack keeps the old configuration that it was playing.
    standbyFxRack->configure (currentSnapshot.fxRack);
    standbyFxRack->releaseHeldControls();
    standbyTailSamples = static_cast<int64_t> (std::floor (sampleRate * 30.0));
}

void SynthEngine::cancelDeclick() noexcept
{
    outputStage.declickRequested = false;
    outputStage.declickGain = 0.0f;
}

//==============================================================================
void SynthEngine::syncToHostTransport (double tempoBpm, double ppqPosition, bool playing) noexcept
{
    const bool transportStarted = playing && ! previousPlaying;
    previousPlaying = playing;

    if (std::isfinite (tempoBpm))
        freeTempoBpm = std::clamp (tempoBpm, tempoMinBpm, tempoMaxBpm);

    arpSequencer.tempoBpm = freeTempoBpm;
    arpSequencer.beatsPerSample = freeTempoBpm / (std::max (arpSequencer.sampleRate, 1.0) * 60.0);
    vectorMotion.tempoBpm = std::isfinite (tempoBpm) ? freeTempoBpm : defaultTempoBpm;

    for (auto& lfo : lfos)
    {
        if (std::isfinite (tempoBpm))
            lfo.setTempo (freeTempoBpm);
    }

    for (auto& mseg : msegs)
        if (std::isfinite (tempoBpm))
            mseg.tempoBpm = freeTempoBpm;

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].setTempo (tempoBpm);

    arpSequencer.beatPosition = ppqPosition;
    arpSequencer.synced = true;
    arpSequencer.playing = playing;

    if (transportStarted)
    {
        for (auto& lfo : lfos)
            if (lfo.retriggerMode == Lfo::transportRetrigger)
                lfo.restart();

        for (auto& mseg : msegs)
        {
            mseg.running = false;
            if (mseg.triggerSetting == 2)
                mseg.position = 0.0;
        }
    }
}

void SynthEngine::beginHostTransportBlock() noexcept
{
    arpSequencer.synced = false;
    arpSequencer.playing = false;
    previousPlaying = false;
}

void SynthEngine::setFreeTempo (double tempoBpm) noexcept
{
    const double clamped = std::isfinite (tempoBpm) ? std::clamp (tempoBpm, tempoMinBpm, tempoMaxBpm) : defaultTempoBpm;
    freeTempoBpm = clamped;
    currentSnapshot.synth.arpSequencer.tempoBpm = static_cast<float> (clamped);
    arpSequencer.tempoBpm = clamped;
    arpSequencer.beatsPerSample = clamped / (std::max (arpSequencer.sampleRate, 1.0) * 60.0);
    vectorMotion.tempoBpm = clamped;

    for (auto& lfo : lfos)
    {
        lfo.setTempo (clamped);
    }

    for (auto& mseg : msegs)
        mseg.tempoBpm = clamped;

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].setTempo (tempoBpm);
}

void SynthEngine::setOutputGain (float linearGain) noexcept
{
    const float gain = std::isnan (linearGain) ? 0.0f : std::clamp (linearGain, 0.0f, 4.0f);
    outputGain = gain;
    currentSnapshot.synth.filterPair.masterGain = gain > 0.0f ? 20.0f * std::log10 (gain) : -100.0f;

    if (jumpRampsOnNextBlock)
    {
        outputStage.jumpGain (gain);
        jumpRampsOnNextBlock = false;
        return;
    }

    outputStage.rampGainTo (gain);
}

//==============================================================================
void SynthEngine::setSourceBanks (const WavetableBank* a, const WavetableBank* b, const WavetableBank* c,
                                  const WavetableBank* d) noexcept
{
    const auto* core = getFactoryCoreTables();
    const std::array<const WavetableBank*, 4> banks { a != nullptr ? a : core, b != nullptr ? b : core,
                                                      c != nullptr ? c : core, d != nullptr ? d : core };

    if (banks == sourceBanks)
        return;

    for (size_t source = 0; source < banks.size(); ++source)
    {
        if (banks[source] == sourceBanks[source])
            continue;

        sourceTableCache[source].clear();
        bankHasSpectra[source] = banks[source]->hasSpectralFrames() ? 1 : 0;
    }

    sourceBanks = banks;
    ++bankGeneration;

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].prepare (sampleRate, sourceBanks);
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
void SynthEngine::applyParameterSnapshot (const EngineParameterSnapshot& snapshot) noexcept
{
    const bool synthChanged = ! appliedOnce || ! SynthParameterBlock::sameBytes (appliedSynthBlock, snapshot.synth);

    currentSnapshot = snapshot;

    if (fxResetPending)
    {
        activeFxRack->reset();
        fxResetPending = false;
    }
    activeFxRack->configure (currentSnapshot.fxRack);

    if (! synthChanged)
        return;

    SynthParameterBlock::copyBytes (appliedSynthBlock, snapshot.synth);
    appliedOnce = true;

    const auto& streams = currentSnapshot.synth.randomStreams;
    noteRandomSkip = std::clamp (streams.noteRandomStart, 0, 4096);
    noteRandomStride = std::max (1, streams.noteRandomStride);
    phaseStreamFirstSkip = std::clamp (streams.osc1PhaseFirst, 0, 4096);
    phaseStreamExtraSkip = std::clamp (streams.osc1PhaseExtra, 0, 4096);
    phaseStreamStride = std::max (1, streams.osc1PhaseStride);

    glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;
    arpSequencer.configure (currentSnapshot.synth.arpSequencer);
    finishStage.configure (currentSnapshot.synth.finish);

    for (int i = 0; i < maxVoices; ++i)
        voicePool[i].applyParameters (currentSnapshot);

    // The scene, vector motion, LFO, MSEG and route set-up from the new
    // snapshot runs here as the modulation subsystems arrive.
}

void SynthEngine::clearPendingSnapshot() noexcept
{
    // Snapshot application keeps no marks across blocks yet; a sound-change
    // block clears them here once the scene and route set-up keep any.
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

    if (activeVoices < 4 || ! std::isfinite (loadRatio) || loadRatio <= 0.0)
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

    if (activeVoices < 4 || ! std::isfinite (loadRatio) || loadRatio <= 0.0)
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
    if (! displayPublishEnabled.load (std::memory_order_relaxed))
        return {};

    return displayPublisher.read();
}

} // namespace velmor
