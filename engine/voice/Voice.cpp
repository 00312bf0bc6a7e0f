#include "engine/voice/Voice.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/voice/ControlReadRoutes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor
{

namespace
{

constexpr int rateDestinationFirst = 1803; // LFO 1 Rate Position
constexpr int rateDestinationLast = 1810;  // LFO 8 Rate Position
constexpr int rateDestinationBase = 1802;
constexpr int audioGraphDirectDestination = 2;
constexpr int scopePerVoice = 1;
constexpr uint32_t unitResetSeed = 0x4F524741u;
constexpr int maxFmModulationSource = 16;
constexpr std::array<int, 4> lfoSourceIds{ 1, 2, 28, 29 };

/** Whether Voice::filterRoutes changes the route: a rate-position
    destination, or a rate target on an LFO that is not the voice's. */
bool filterRewrites (const ModulationRouteRecord& route, const std::array<LfoSettings, Voice::lfoCount>& lfos) noexcept
{
    if (route.destination >= rateDestinationFirst && route.destination <= rateDestinationLast)
        return true;
    return route.rateTarget >= 1 && route.rateTarget <= Voice::lfoCount &&
           lfos[static_cast<size_t> (route.rateTarget - 1)].scope != scopePerVoice;
}

bool nonZeroOrNaN (float value) noexcept
{
    return value != 0.0f; // NaN compares unequal, so it counts as non-zero
}

bool fmBankReadsLfo (const FmOperatorBankSettings& bank, int lfoNumber) noexcept
{
    const float depth = std::clamp (bank.modulationDepth, -1.0f, 1.0f);
    return std::clamp (bank.modulationSource, 0, maxFmModulationSource) == lfoNumber && std::isfinite (depth) &&
           depth != 0.0f;
}

} // namespace

//==============================================================================
Voice::Voice()
    : extraFilters (std::make_unique<ExtraFilters>())
{
    modSourceValues.one = 1.0f;
    modulatorOutputs.one = 1.0f;
}

Voice::UnitArray& Voice::sourceUnits (int source) noexcept
{
    return source == 0 ? sourceUnitsA : sourceUnitsBtoD[static_cast<size_t> (source - 1)];
}

const Voice::UnitArray& Voice::sourceUnits (int source) const noexcept
{
    return source == 0 ? sourceUnitsA : sourceUnitsBtoD[static_cast<size_t> (source - 1)];
}

void Voice::bindSpectralSlots (SpectralSlot* firstSlot) noexcept
{
    spectralSlots = firstSlot;

    for (int s = 0; s < sourceCount; ++s)
        for (int u = 0; u < unitsPerSource; ++u)
            sourceUnits (s)[static_cast<size_t> (u)].spectralSlot =
                firstSlot != nullptr ? firstSlot + s * unitsPerSource + u : nullptr;
}

//==============================================================================
void Voice::prepare (double newSampleRate, const std::array<const WavetableBank*, sourceCount>& sourceBanks)
{
    // NaN fails the comparison and so also gives 1 Hz.
    sampleRate = newSampleRate > 1.0 && std::isfinite (newSampleRate) ? newSampleRate : 1.0;

    const auto* core = getFactoryCoreTables();
    for (size_t s = 0; s < banks.size(); ++s)
        banks[s] = sourceBanks[s] != nullptr ? sourceBanks[s] : core;

    envelopesSetForNoteStart = false;
    refreshSpectralSources();
    setQualityMode (params.synth.filterRouting.qualityMode);
    configureEnvelopes();
    configureModulators();
    compileRoutes();
    refreshLfoUsage();
    updateUnisonLayout();
    updateFilters (false);
}

void Voice::installBanks (const std::array<const WavetableBank*, sourceCount>& sourceBanks) noexcept
{
    const auto* core = getFactoryCoreTables();

    for (size_t s = 0; s < banks.size(); ++s)
    {
        const auto* bank = sourceBanks[s] != nullptr ? sourceBanks[s] : core;
        if (bank != banks[s])
            waveCircuitFilterStates[s].fill (0);
        banks[s] = bank;
    }

    envelopesSetForNoteStart = false; // the spectral sources shape the amplitude envelope
    refreshSpectralSources();

    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
            unit.prepare (renderRate, banks[static_cast<size_t> (s)], sampleRate);
    subUnit.prepare (renderRate, params.synth.subNoise.subSource ? banks[3] : core, 0.0);

    if (isActive())
    {
        updatePitch();
        restartOscillators();
    }
}

void Voice::reset() noexcept
{
    envelopesSetForNoteStart = false;

    // 1. Tables, scene hold, FM smoothers and route ramps.
    unitTables[0].fill (0.0f);
    sceneGraphState = {};
    fmSmoothedShared = 0.0f;
    fmSmoothedPerSource.fill (0.0f);
    routeRampsActive = false;

    // 2. Note state, seed and clamped offsets of the 64 source units.
    for (int s = 0; s < sourceCount; ++s)
    {
        for (auto& unit : sourceUnits (s))
        {
            unit.noteHeld = false;
            unit.resetPlaybackStates();
            unit.zonePhaseOffset = 0.0;
            unit.setSeed (unitResetSeed);
            applyUnitModOffsets (unit);
        }
    }

    // 3. Caches, de-click state and the noise generator.
    unisonLayoutReady = false;
    pitchCacheReady = false;
    audioGraphDeclick = {};
    audioGraphOutput.fill (0.0f);
    noteStartState.lastOutput = {};
    noteStartState.declickOffset = {};
    noteStartState.startedWhileActive = false;
    resetNoiseGenerator();

    // 4. Nebula clouds and wave-circuit filters.
    for (auto& cloud : nebulaStates)
    {
        cloud.tag = NebulaCloudState::tagValue;
        cloud.initialised = false;
        cloud.cachedBaseHz = -1.0;
    }
    for (auto& state : waveCircuitFilterStates)
        state.fill (0);
    frameState.controlCountdown = 0;
    controlCountdown = 0;

    // 5. Display record.
    displayState = EngineDisplaySnapshot{};
    displayStateValid = false;

    // 6. Oscillator phases.
    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
            unit.resetAtPhase (0.0);
    subUnit.resetAtPhase (0.0);
    resetSourceRender();

    // 7. Filters 3 and 4, then filters 1 and 2.
    for (auto& filter : extraFilters->channels)
        filter.reset();
    for (auto& filter : mainFilters)
        filter.reset();

    // 8. Output stage, envelopes and followers.
    frameState.decimation.clearPathState();
    routingChangeOver = {};
    outputPrimed = false;
    for (auto& envelope : envelopes)
        envelope.reset();
    for (auto& follower : envelopeFollowers)
        follower.running = 0.0f;
    frameRecords = {};

    // 9. Modulators.
    for (auto& lfo : lfos)
        lfo.reset();
    for (int k = 0; k < msegCount; ++k)
    {
        msegs.resetPosition (k);
        msegs.setReleased (k, false);
    }
    msegUnreadFrames = 0;

    // 10. Route evaluation.
    routes.clearEvaluation();
    routesResting = false;
    heldRoutesResting = false;

    // 11. Note identity.
    keyHeld = false;
    sustained = false;
    note = -1;
    channel = 1;
    velocity = 0.0f;
    amplitudeVelocity = 1.0f;
    noteStamp = 0;
    expressionInputs.fill (0.0f);
    releaseVelocity = 0.0f;
    noteState.pitchBendSemitones = 0.0f;
    noteState.memberPressure = 0.0f;
    noteState.macros.fill (0.0f);
    noteState.randomValues.fill (0.0f);
    glidePitch = { 69.0, 69.0 };
    glideStep = 0.0;
    glideFramesLeft = 0;
    noteStarted = false;

    // 12. Working tables.
    for (auto& table : unitTables)
        table.fill (0.0f);
    renderScratch.fill (0.0f);
    modSourceValues = {};
    modSourceValues.one = 1.0f;
    modulationContext = {};
    audioGraphState.fill (0.0f);
    renderRebuildPending = true;
}

void Voice::resetNoiseGenerator() noexcept
{
    noiseModel = {};
    noteState.clearNoiseRead();
    noiseState = {};
    noiseCounters.played = 0;
    noiseCounters.step = 0;
    randomSeedMixed = voiceSeed ^ seedMix;
}

//==============================================================================
Voice::RouteList& Voice::filterRoutes (RouteList& routeCopy) const noexcept
{
    const auto& synth = params.synth;
    const auto& lfoSettings = synth.lfoBlock.lfos;

    for (auto& route : routeCopy)
    {
        const int destination = route.destination;

        // A rate-position destination becomes a rate route of its LFO.
        if (destination >= rateDestinationFirst && destination <= rateDestinationLast)
        {
            route.destination = 0;
            route.rateTarget = destination - rateDestinationBase;
        }

        // The rate of a global LFO is not the voice's to move.
        if (route.rateTarget >= 1 && route.rateTarget <= lfoCount &&
            lfoSettings[static_cast<size_t> (route.rateTarget - 1)].scope != scopePerVoice)
            route.rateTarget = 0;

        // Destinations 93..2026 that exist only globally or belong to a global
        // LFO or MSEG, and routes from per-note sources to the vector pad while
        // a scene evaluates it, are disabled here by
        // the parameter model's destination group and source scope tables once
        // those reach the engine.
    }

    return routeCopy;
}

void Voice::compileRoutes() noexcept
{
    // Most sounds hold no route that filterRoutes rewrites: those compile the
    // block's own routes as they stand, without a copy to filter.
    const auto& stored = params.synth.routes;
    const auto& lfoSettings = params.synth.lfoBlock.lfos;
    bool rewrites = false;
    bool routesUnisonCount = false;
    for (const auto& route : stored)
    {
        rewrites = rewrites || filterRewrites (route, lfoSettings);
        // The filter moves only rate-position destinations, never this one.
        routesUnisonCount =
            routesUnisonCount || (route.enabled && route.source != 0 && route.destination == unisonVoicesDestination);
    }

    // The frames counted while the routes waited take their steps as those
    // routes read them. (Frames counted while no route waited were taken at
    // once by the MSEG set-up before this.)
    if (rewrites)
    {
        RouteList routeCopy = stored;
        const auto& filtered = filterRoutes (routeCopy);
        settleWaitingRoutes (*this);
        wakeRestingRoutes();
        routes.compile (filtered);
    }
    else
    {
        settleWaitingRoutes (*this);
        wakeRestingRoutes();
        routes.compile (stored);
    }

    if (!routesUnisonCount)
        unisonCountRouted = false;
}

void Voice::refreshSpectralSources() noexcept
{
    sourceValueCache.markInputsMoved(); // parameters or banks changed: the source values check every input
    for (size_t s = 0; s < banks.size(); ++s)
    {
        const auto* bank = banks[s];
        const bool wavetableModel = params.synth.sources[s].model == 0;
        const SpectralFrameData* frames = nullptr;

        // Spectral frames are usable once they exist: a bank holds them immutable and complete.
        if (bank != nullptr && wavetableModel && bank->hasSpectralFrames())
            frames = bank->sampleData->spectralData.get();

        spectralFrames[s] = frames;
        hasSpectralFrames[s] = frames != nullptr;
    }

    anySpectralFrames = std::any_of (hasSpectralFrames.begin(), hasSpectralFrames.end(), [] (bool b) { return b; });

    bool anyNodeActive = false;
    for (const auto& node : params.synth.voiceExtras.audioGraphNodes)
        anyNodeActive = anyNodeActive || (node.reachesDestination && node.destination >= audioGraphDirectDestination) ||
                        nonZeroOrNaN (node.sends[0]) || nonZeroOrNaN (node.sends[1]);

    audioGraphActive = anySpectralFrames && params.synth.audioGraph.audioGraphEnabled && anyNodeActive;

    if (!audioGraphActive)
    {
        audioGraphDeclick = {};
        audioGraphOutput.fill (0.0f);
    }
}

void Voice::refreshLfoUsage() noexcept
{
    const auto& switches = params.synth.sourceSwitches;
    const auto& ownBank = params.synth.voiceExtras.ownFmBank;

    for (size_t k = 0; k < lfoInUse.size(); ++k)
    {
        const int lfoNumber = static_cast<int> (k) + 1;
        bool used = routes.usesSource (lfoSourceIds[k]) || fmBankReadsLfo (switches.sharedFmBank, lfoNumber);

        for (size_t s = 0; s < ownBank.size(); ++s)
            used = used || (ownBank[s] && fmBankReadsLfo (switches.sourceFmBanks[s], lfoNumber));

        // A cycle trigger of ENV 2..4 reads only the LFO's phase, which an
        // LFO stepped unread keeps (the trigger steps the counted samples first).
        lfoInUse[k] = used;
    }
}

} // namespace velmor
