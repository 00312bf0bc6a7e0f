#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/NoteSeeds.h"
#include "engine/voice/VelocityTransfer.h"
#include "engine/voice/Voice.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int maxNote = 127;
constexpr int maxChannel = 16;
constexpr int noteCycleLength = 8;
constexpr double maxGlideSeconds = 5.0;
constexpr int liveOffsetRecordSize = 100; // the destination-offset part of the live block
constexpr float nebulaSilence = 1.0e-6f;
constexpr double nebulaFadeSeconds = 0.015; // every note fades its cloud in over 15 ms
constexpr int waveCircuitGroupControl = 27; // P28: the seed group of a wave-circuit source
constexpr int lumenSourceKind = 2;
constexpr int filterModelKeptOnRetrigger = 6;
constexpr int firstModulationEnvelope = 4; // ENV 5
constexpr int firstTriggeredEnvelope = 1;  // ENV 2
constexpr int noteLfoCount = 4;            // LFOs 1..4 always follow a note
constexpr uint32_t stereoNoiseMix = 0x53c8d1a7u;
constexpr uint32_t noteStartRandomMultiplier = 0x7a143595u;
constexpr uint32_t noteStartRandomOffset = 0x9e3779b9u;
constexpr double twoToMinus23 = 1.0 / 8388608.0;

/** The per-source wave-circuit or Lumen group test of the seeds, the pitch and the restart. */
bool runsWaveCircuit (const SynthParameterBlock& synth, int source) noexcept
{
    const auto s = static_cast<size_t> (source);
    return synth.sources[s].waveCircuit || synth.voiceExtras.synthesisCore[s] == lumenSourceKind;
}

/** Seed group of a source: its index, or 4 + the wave-circuit group when one is set. */
int seedGroup (const SynthParameterBlock& synth, int source) noexcept
{
    if (!runsWaveCircuit (synth, source))
        return source;

    const float control = synth.sources[static_cast<size_t> (source)].waveCircuitValues[waveCircuitGroupControl];
    const float r = std::isfinite (control) ? std::round (control) : 0.0f;
    return r > 0.0f ? static_cast<int> (r) + 4 : source;
}
} // namespace

//==============================================================================
void Voice::startNote (int newNote,
                       float newVelocity,
                       int newChannel,
                       uint64_t noteOnStamp,
                       double glideFromPitch,
                       float glideSeconds,
                       bool fixedVelocityOn,
                       const float* sharedRandomPair) noexcept
{
    const auto& synth = params.synth;
    const bool envelopesSet = envelopesSetForNoteStart;
    envelopesSetForNoteStart = false;

    // 1. The first control-rate update of the note classifies every route again.
    control.previousRouteOutput.count = -1;
    control.noteStartPending = true;
    control.heldUnisonValid = false;
    noteStarted = true;

    // 2. A retrigger of a sounding voice fades from its last output.
    const bool wasSounding = isActive();
    noteStartState.startedWhileActive = wasSounding;
    if (!wasSounding)
        clearOutputStateForIdleStart();

    // 3. to 6. Noise generators, note identity and velocity.
    resetNoteGenerators();
    storeNoteIdentity (newNote, newVelocity, newChannel, noteOnStamp, fixedVelocityOn);

    // 7. to 11. Excitation stages, unit notes and seeds, clouds, wave-circuit filters.
    restartExcitationStages();
    setUnitNotes (false);
    seedUnits();
    restartNebulaClouds();
    for (auto& state : waveCircuitFilterStates)
        state.fill (0);
    restartNebulaAmount();

    // 12. Key, per-note expression and glide.
    keyHeld = true;
    sustained = false;
    expressionInputs[2] = 0.0f; // poly pressure
    releaseVelocity = 0.0f;
    noteState.memberPressure = 0.0f;
    startGlide (glideFromPitch, glideSeconds);

    // 13. Note random values and noise seeds.
    drawNoteRandoms (noteStartRandomMultiplier, noteStartRandomOffset, sharedRandomPair);

    // 14. A fresh live offset block; with a snapshot start every smoothed value jumps.
    std::fill_n (control.liveOffsets.begin(), liveOffsetRecordSize, 0.0f);
    if (synth.noteHandling.voiceSnapshotStart)
    {
        outputPrimed = false;
        updateRampTargets();
    }

    // 15. to 18. Envelope set-up (kept when the application just before this
    //     start made the same one), LFO modulation, unison randoms, shift-seeded LFOs.
    if (!envelopesSet)
        configureEnvelopes();
    clearRestartedLfoModulation (wasSounding, true);
    drawUnisonRandoms();
    const bool shiftSeeded = std::any_of (synth.lfoBlock.lfos.begin(),
                                          synth.lfoBlock.lfos.end(),
                                          [] (const LfoSettings& lfo) { return lfo.shiftSeed != 0; });
    if (shiftSeeded)
        configureModulators();

    // 19. to 21. Modulators and the modulation envelopes.
    retriggerLfos();
    restartMsegs();
    startModulationEnvelopes();
    clearEnvelopeTriggers();
    // With early expression on, the note-start values of the routes shape the
    // envelopes of this note here (applyNoteStartEnvelopeModulation of the
    // envelope set-up), before ENV 2..4 and ENV 1 open.
    startTriggeredEnvelopes (true);

    // 22. The first frame of the note runs a full control-rate update.
    std::fill_n (control.liveOffsets.begin(), liveOffsetRecordSize, 0.0f);
    controlCountdown = 0;

    // 23. Layout, pitch and start phases.
    updateUnisonLayout();
    updatePitch();
    restartOscillators();

    // 24. and 25. Filters: the new note's configuration in full. It is built
    //     through the cache so that the cache holds the inputs it was built
    //     from; the first control update of the note, which nearly always finds
    //     the same inputs, then keeps it instead of building it again. Nothing
    //     between here and that update writes a configuration input the keys
    //     leave out: a parameter application configures in full again, routes
    //     reach the filters through the keyed offsets, and only the voice's own
    //     scene evaluation, which runs before the control update, writes the
    //     filter fields of the block, so a voice that evaluates its scene keeps
    //     the configuration uncached as before.
    resetFiltersForNoteStart (wasSounding);
    if (sceneGraphState.live)
    {
        updateFilters (false);
    }
    else
    {
        outputState.filterCache.mainValid = false;
        outputState.filterCache.extraValid = false;
        updateFilters (true);
    }

    // 26. The amplitude envelope: from here on the voice sounds.
    envelopes[0].noteOn (envelopeRestartsFromZero (0));

    // 27. and 28. Unit parameters and partial layouts.
    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
        {
            unit.startNote (true);
            unit.noteHeld = true;
        }
    selectZoneSequences();
    preparePartialLayouts();
}

void Voice::release() noexcept
{
    expressionInputs[2] = 0.0f; // poly pressure
    keyHeld = false;
    sustained = false;

    envelopes[0].noteOff();

    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
            unit.releaseNote();
    startZoneReleases();

    for (int e = firstTriggeredEnvelope; e < envelopeCount; ++e)
        envelopes[static_cast<size_t> (e)].noteOff();

    catchUpMsegsAsRoutesRead (*this);
    for (int k = 0; k < msegCount; ++k)
        msegs.setReleased (k, true);
}

//==============================================================================
void Voice::resetNoteGenerators() noexcept
{
    // Model generator, sample read and generated noise of the noise source.
    noiseModel = {};
    noteState.clearNoiseRead();
    noiseState = {};
    noiseCounters.played = 0;
    noiseCounters.step = 0;
    renderCoefficients.character.prepare (renderCoefficients.character.sampleRate);
    noiseToneFilter.states = {};
    for (auto& filter : renderCoefficients.toneFilters)
        filter.state = {};

    // Hold noise starts from the persistent voice generator.
    randomSeedMixed = voiceSeed ^ seedMix;
}

void Voice::drawUnisonRandoms() noexcept
{
    const auto& synth = params.synth;
    int count = 8;

    if (synth.audioGraph.independentUnison)
    {
        int largest = 1;
        for (int s = 0; s < sourceCount; ++s)
            largest = std::max (largest, synth.sourceCore.unisonVoices[static_cast<size_t> (s)]);
        count = std::clamp (largest, 8, unitsPerSource);
    }

    for (size_t i = 0; i < static_cast<size_t> (count); ++i)
    {
        voiceSeed = noteseeds::nextLcg (voiceSeed);
        unisonRandoms[0][i] = noteseeds::lcgBipolar (voiceSeed);
        voiceSeed = noteseeds::nextLcg (voiceSeed);
        unisonRandoms[1][i] = noteseeds::lcgBipolar (voiceSeed);
    }

    unisonLayoutReady = false;
    pitchCacheReady = false;
}

void Voice::preparePartialLayouts() noexcept
{
    // The partial layouts of wavetable sources whose tables carry partial data
    // are computed here once the units hold a partial-layout workspace; until
    // then no unit needs one and there is nothing to install.
}

//==============================================================================
float Voice::shapeVelocity (float rawVelocity) const noexcept
{
    const int index = std::clamp (params.synth.randomStreams.velocityInputTransfer, 0, 16);
    return applyVelocityTransfer (rawVelocity, index, params.synth.transferCurves);
}

void Voice::storeNoteIdentity (
    int newNote, float newVelocity, int newChannel, uint64_t noteOnStamp, bool fixedVelocityOn) noexcept
{
    note = std::clamp (newNote, 0, maxNote);
    channel = std::clamp (newChannel, 1, maxChannel);
    velocity = shapeVelocity (newVelocity);
    amplitudeVelocity = fixedVelocityOn ? velocity : 1.0f;
    noteStamp = noteOnStamp;
    noteCycleIndex = noteOnStamp == 0 ? 0 : static_cast<int32_t> ((noteOnStamp - 1) & (noteCycleLength - 1));
}

void Voice::clearOutputStateForIdleStart() noexcept
{
    noteStartState.lastOutput = {};
    noteStartState.declickOffset = {};
    audioGraphOutput.fill (0.0f);
    audioGraphDeclick = {};

    // A source that plays spectral frames starts at full level.
    if (anySpectralFrames)
        for (size_t s = 0; s < hasSpectralFrames.size(); ++s)
            if (hasSpectralFrames[s])
            {
                auto& ramp = ramps.sourceLevels[s];
                ramp.current = ramp.target;
                ramp.step = 0.0f;
                ramp.stepsLeft = 0;
            }

    // The voice is idle, so the layer weights jump to their new values.
    updateLayerRouteWeights();
}

void Voice::restartExcitationStages() noexcept
{
    for (size_t e = 0; e < excitationStages.size(); ++e)
    {
        noteSeeds.excitationNoiseSeeds[e] = noteseeds::excitationSeed (static_cast<int> (e), note, channel, noteStamp);
        excitationStages[e].restart (noteSeeds.excitationNoiseSeeds[e]);
    }
}

void Voice::setUnitNotes (bool legatoStart) noexcept
{
    for (int s = 0; s < sourceCount; ++s)
        for (auto& unit : sourceUnits (s))
            unit.setNoteAndVelocity (velocity, legatoStart, note);
}

void Voice::seedUnits() noexcept
{
    for (int s = 0; s < sourceCount; ++s)
    {
        const int group = seedGroup (params.synth, s);
        auto& units = sourceUnits (s);
        for (int u = 0; u < unitsPerSource; ++u)
            units[static_cast<size_t> (u)].setSeed (noteseeds::unitSeed (group, u, note, channel, noteStamp));
    }
}

void Voice::restartNebulaClouds() noexcept
{
    for (size_t k = 0; k < nebulaStates.size(); ++k)
    {
        auto& cloud = nebulaStates[k];
        cloud.initialised = false; // the first render of the note re-seeds every grain
        cloud.cachedBaseHz = -1.0;
        cloud.generatorState = noteseeds::nebulaSeed (static_cast<int> (k), note, noteStamp);
    }
}

void Voice::restartNebulaAmount() noexcept
{
    // The cloud amount fades in from 0 at every note.
    auto& ramp = nebulaAmountRamp;
    ramp.current = 0.0f;
    ramp.target = 0.0f;
    ramp.step = 0.0f;
    ramp.stepsLeft = 0;

    const float amount = params.synth.voiceExtras.nebula.amount;
    const float target = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
    if (std::abs (target) < nebulaSilence)
        return;

    ramp.target = target;
    if (nebulaFadeSeconds > 0.0)
    {
        const int steps = std::max (1, static_cast<int> (nebulaFadeSeconds * ramp.sampleRate));
        ramp.stepsLeft = steps;
        ramp.step = target / static_cast<float> (steps);
    }
    else
    {
        ramp.current = target;
    }
}

void Voice::startGlide (double fromPitch, float seconds) noexcept
{
    auto& current = glidePitch[0];
    auto& target = glidePitch[1];

    // A non-finite start pitch starts no glide.
    const bool glides = fromPitch >= 0.0 && std::isfinite (fromPitch);
    target = static_cast<double> (note);
    current = glides ? fromPitch : target;

    const double glideTime =
        glides && std::isfinite (seconds) ? std::clamp (static_cast<double> (seconds), 0.0, maxGlideSeconds) : 0.0;

    if (glideTime > 0.0)
    {
        const int frames = std::max (1, static_cast<int> (glideTime * renderRate));
        glideStep = (target - current) / static_cast<double> (frames);
        glideFramesLeft = frames;
    }
    else
    {
        current = target;
        glideStep = 0.0;
        glideFramesLeft = 0;
    }
}

void Voice::drawNoteRandoms (uint32_t noteMultiplier, uint32_t offset, const float* sharedRandomPair) noexcept
{
    const auto& streams = params.synth.randomStreams;
    const uint32_t low = noteseeds::stampLow (noteStamp);
    auto& randoms = noteState.randomValues;

    voiceSeed = noteseeds::nextLcg ((low - static_cast<uint32_t> (note) * noteMultiplier + offset) ^ voiceSeed);
    randoms[0] = noteseeds::lcgBipolar (voiceSeed) * 0.5f;

    const uint32_t h = noteseeds::lowbias32 ((low * noteseeds::golden) ^ std::bit_cast<uint32_t> (randoms[0]));
    randoms[2] = static_cast<float> (static_cast<double> (h >> 8) * twoToMinus23 - 1.0);
    noteSeeds.noiseReadSeed = h != 0 ? h : 1u;
    const uint32_t stereo = h ^ stereoNoiseMix;
    noteSeeds.stereoNoiseSeed = stereo != 0 ? stereo : 1u;

    const double startValue = noteState.noiseStartPosition;
    noteState.noiseStartPosition =
        streams.noisePhaseStream && std::isfinite (startValue) ? std::clamp (startValue, -1.0, 1.0) : -1.0;

    randoms[1] = 2.0f * randoms[0];

    if (streams.vectorNoteRandom && sharedRandomPair != nullptr)
    {
        const auto unit = [] (float v) { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; };
        randoms[1] = 2.0f * unit (sharedRandomPair[0]) - 1.0f;
        randoms[2] = 2.0f * unit (sharedRandomPair[1]) - 1.0f;
    }
}

void Voice::clearRestartedLfoModulation (bool wasSounding, bool restartModulators) noexcept
{
    for (size_t k = 0; k < static_cast<size_t> (noteLfoCount); ++k)
    {
        auto& lfo = lfos[k];
        if (wasSounding && !(restartModulators && lfo.retriggerMode == Lfo::noteRetrigger))
            continue;

        lfo.clearModulation(); // rate offset with a new increment, phase offset after a shape capture
        lfo.amountModulation = 0.0f;
    }
}

void Voice::retriggerLfos() noexcept
{
    const auto& enabled = params.synth.lfoBlock.lfo5to8Enabled;

    for (size_t k = 0; k < lfos.size(); ++k)
        if (k < static_cast<size_t> (noteLfoCount) || enabled[k - noteLfoCount])
            lfos[k].noteOn (true);
}

void Voice::restartMsegs() noexcept
{
    catchUpMsegsAsRoutesRead (*this);
    for (int k = 0; k < msegCount; ++k)
    {
        msegs.setReleased (k, false);
        if (msegs[k].settings.retriggerMode == static_cast<int32_t> (MsegRetrigger::note))
            msegs.resetPosition (k);
    }
}

void Voice::startModulationEnvelopes() noexcept
{
    for (int k = 0; k < static_cast<int> (envelopeFollowers.size()); ++k)
    {
        const int e = firstModulationEnvelope + k;
        envelopes[static_cast<size_t> (e)].noteOn (envelopeRestartsFromZero (e));
        envelopeFollowers[static_cast<size_t> (k)].running = 0.0f;
    }
}

void Voice::resetFiltersForNoteStart (bool wasSounding) noexcept
{
    const auto& filterPair = params.synth.filterPair;
    const auto& routing = params.synth.filterRouting;

    if (!(wasSounding && filterPair.filter1.model == filterModelKeptOnRetrigger))
    {
        mainFilters[0].reset();
        mainFilters[1].reset();
    }

    const bool feedsExtraFilters = routing.filter34Input || filter34InUse[0] || filter34InUse[1];
    if (feedsExtraFilters)
        for (auto& filter : extraFilters->channels)
            filter.reset();

    if (!(wasSounding && filterPair.filter2.model == filterModelKeptOnRetrigger))
    {
        mainFilters[2].reset();
        mainFilters[3].reset();
    }

    if (!wasSounding)
    {
        // Filter-output fade and the sample render's oversampling state.
        routingChangeOver.stepsLeft = 0;
        routingChangeOver.seen = false;
        for (auto& filter : outputAntiAlias)
            filter.clearState();
        for (auto& filter : sendAntiAlias)
            filter.clearState();
        frameState.decimation.decimators = {};
        frameState.decimation.clearPathState();
    }
}

bool Voice::envelopeRestartsFromZero (int envelopeIndex) const noexcept
{
    // The Retrigger switch of an envelope makes its note-on start from 0.
    const auto& synth = params.synth;
    if (envelopeIndex == 0)
        return !synth.noteHandling.ampEnvelope.tail.noRetrigger;
    return !synth.envelopeBlock.envelope (envelopeIndex + 1).tail.noRetrigger;
}

} // namespace velmor
