#include "engine/SynthEngine.h"

#include "engine/EngineChannelTables.h"
#include "engine/VoiceEventReach.h"
#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace velmor
{

namespace
{

constexpr int lfoSourceIds[SynthEngine::lfoCount] = { 1, 2, 28, 29, 34, 35, 36, 37 };
constexpr int msegSourceIds[SynthEngine::msegCount] = { 16, 17, 42, 43 };
constexpr int lfoChaosZSourceIds[2] = { 47, 48 };
constexpr int scopePerVoice = 1;
constexpr int voiceModePoly = 0;
constexpr int perVoiceLfoFlagCount = 4;
constexpr float vectorContextLimit = 2.0f;
constexpr float finishLevelFloor = 1.0e-6f;

constexpr int reachChannelLimit = 32;

/** Whether a sounding voice's render reads the inputs that expression,
    controller and macro events write: through a route (resting or not: a
    moved input wakes it), or taken broadly, through an FM lane with a
    modulation source or an envelope trigger. */
bool voiceReadsEventHeldInputs (const Voice& voice) noexcept
{
    if (voice.routes.holdsAnyRoute())
        return true;

    const auto& synth = voice.params.synth;
    const auto& contours = synth.contours;
    for (size_t k = 0; k < contours.triggerSource.size(); ++k)
        if (contours.triggerSource[k] != 0 || contours.grainTrigger[k] != 0)
            return true;

    const auto& switches = synth.sourceSwitches;
    bool fmLaneSource = switches.sharedFmBank.modulationSource != 0;
    for (const auto& bank : switches.sourceFmBanks)
        fmLaneSource = fmLaneSource || bank.modulationSource != 0;
    return fmLaneSource;
}

/** What the sounding voices read of the state events write, taken when a
    run of voice samples starts; with the display record published every
    event counts. */
VoiceEventReach voiceEventReach (const VoicePool& pool,
                                 const ModulationRouteSet& engineRoutes,
                                 int modulationController,
                                 bool publishing) noexcept
{
    VoiceEventReach reach;
    reach.everyEvent = publishing;
    reach.globalSources = engineRoutes.usedSourceMask;
    reach.modulationController = modulationController;

    for (int i = 0; i < VoicePool::voiceCount; ++i)
    {
        const auto& voice = pool[i];
        if (!voice.isActive())
            continue;

        // A channel the masks cannot hold makes every event count.
        if (voice.channel < 0 || voice.channel >= reachChannelLimit)
        {
            reach.everyEvent = true;
            continue;
        }
        const uint32_t bit = 1u << voice.channel;
        reach.soundingChannels |= bit;
        if (voiceReadsEventHeldInputs (voice))
        {
            reach.readingChannels |= bit;
            reach.anyReading = true;
        }
    }
    return reach;
}

} // namespace

//==============================================================================
bool SynthEngine::isPolyphonic() const noexcept
{
    return currentSnapshot.synth.noteHandling.voiceMode == voiceModePoly;
}

bool SynthEngine::lfoIsGlobal (int lfo) const noexcept
{
    return currentSnapshot.synth.lfoBlock.lfos[static_cast<size_t> (lfo)].scope != scopePerVoice;
}

bool SynthEngine::msegIsGlobal (int mseg) const noexcept
{
    return currentSnapshot.synth.msegs[static_cast<size_t> (mseg)].scope != scopePerVoice;
}

bool SynthEngine::lfo5to8Enabled (int lfo) const noexcept
{
    return lfo >= 4 && currentSnapshot.synth.lfoBlock.lfo5to8Enabled[static_cast<size_t> (lfo - 4)];
}

SynthEngine::BlockPlan SynthEngine::planBlock (int numSamples, int numEvents) const noexcept
{
    BlockPlan plan;
    const auto& synth = currentSnapshot.synth;

    bool modulatorsPerVoice = true;
    for (int lfo = 0; lfo < 4; ++lfo)
        modulatorsPerVoice = modulatorsPerVoice && !lfoIsGlobal (lfo);
    for (int mseg = 0; mseg < msegCount; ++mseg)
        modulatorsPerVoice = modulatorsPerVoice && !msegIsGlobal (mseg);
    for (int lfo = 4; lfo < lfoCount; ++lfo)
        modulatorsPerVoice = modulatorsPerVoice && (!lfo5to8Enabled (lfo) || !lfoIsGlobal (lfo));

    // Events alone do not keep the voices off their runs: the block is split
    // at the offsets of those that reach a sounding voice. Every other condition holds for the whole block, since
    // no event handler changes the voice mode, the modulator scopes, the
    // routes, the scene, the vector motion or the arpeggiator.
    plan.wholeBlock =
        (numEvents == 0 || voiceRunsBetweenEvents) && scratchLeft.size() >= static_cast<size_t> (numSamples) &&
        scratchRight.size() >= static_cast<size_t> (numSamples) && isPolyphonic() && !synth.scene.vectorMotionEnabled &&
        !synth.vectorMotion.enabled && modulatorsPerVoice && !sceneEvaluationActive && !routes.holdsAnyRoute() &&
        !arpSequencer.isActive();

    plan.publishModulation = (synth.audioGraph.audioGraphEnabled || routesTargetFxSlots) && routes.holdsAnyRoute();

    for (int lfo = 0; lfo < perVoiceLfoFlagCount; ++lfo)
        if (!lfoIsGlobal (lfo) && routes.usesSource (lfoSourceIds[lfo]))
            plan.perVoiceLfoFlags |= 1u << lfo;

    return plan;
}

//==============================================================================
void SynthEngine::renderBlock (
    float* left, float* right, int numSamples, const EngineEvent* events, int numEvents) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    const auto samples = static_cast<size_t> (numSamples);
    std::fill (left, left + samples, 0.0f);
    if (right != nullptr)
        std::fill (right, right + samples, 0.0f);

    activeFxRack->clearMeters();

    const bool publishing = displayPublishEnabled.load (std::memory_order_relaxed);
    if (publishing && !previousPublishEnabled)
    {
        scope.clear();
        peakHold = 0.0f;
    }
    previousPublishEnabled = publishing;

    const auto plan = planBlock (numSamples, numEvents);
    if (plan.wholeBlock && numEvents > 0)
        ++splitBlockCount;

    EngineEventBuffer buffer;
    EngineEventCursor cursor (events, numEvents);

    if (!routes.holdsAnyRoute())
        activeFxRack->clearModulation();

    const auto& streams = currentSnapshot.synth.randomStreams;
    const bool sampleClockRuns = streams.referenceRandomReleaseSeconds > 0.0f && isPolyphonic() &&
                                 (streams.vectorNoteRandom || streams.osc1PhaseStream || streams.oscPhaseStream[0] ||
                                  streams.oscPhaseStream[1] || streams.oscPhaseStream[2] || streams.noisePhaseStream);
    const bool limitOutput = currentSnapshot.synth.filterPair.vectorOutputLimit;
    const bool audioGraphOn = currentSnapshot.synth.audioGraph.audioGraphEnabled;
    float blockPeak = 0.0f;
    const uint32_t modulatorRunMask = engineModulatorRunMask();
    int voiceRunEnd = 0; ///< the first sample the voices have not rendered yet

    for (int s = 0; s < numSamples; ++s)
    {
        if (sampleClockRuns)
            ++sampleClock;

        // With no event due and the arpeggiator idle (its tick emits nothing),
        // there is nothing to deliver: the buffer is empty between samples.
        if (cursor.hasDueEvent (s) || arpSequencer.isActive())
            consumeEvents (cursor, buffer, s);

        // The voices render up to the next due event that reaches them at
        // once. Nothing the engine does per sample until then reaches them,
        // the events on the way change nothing they read, and the events at
        // this sample have just seen them as the per-sample path leaves them.
        if (plan.wholeBlock && s == voiceRunEnd)
        {
            const auto reach =
                voiceEventReach (voicePool, routes, currentSnapshot.synth.envelopeBlock.modMidiCcNumber, publishing);
            voiceRunEnd = nextVoiceEventSample (cursor, s, numSamples, reach);
            renderVoicesRun (s, voiceRunEnd - s, publishing && voiceRunEnd == numSamples);
        }

        const auto motion = vectorMotion.advance();
        vectorMotionX = motion.x;
        vectorMotionY = motion.y;
        vectorMotionThird = motion.phase;
        vectorMotionFlag = motion.finished ? 1 : 0;

        EngineModulatorValues modulators;
        modulators.vectorX = motion.x;
        modulators.vectorY = motion.y;
        advanceEngineModulators (modulators, modulatorRunMask);

        float sampleLeft = 0.0f;
        float sampleRight = 0.0f;
        std::array<float, sendCount> sends{};

        if (plan.wholeBlock)
        {
            sampleLeft = scratchLeft[static_cast<size_t> (s)];
            sampleRight = scratchRight[static_cast<size_t> (s)];
            if (audioGraphOn)
                sends = scratchFrames[static_cast<size_t> (s)];
        }
        else
        {
            renderVoicesSample (modulators, plan, publishing && s == numSamples - 1, sampleLeft, sampleRight, sends);
        }

        runControlRateModulation (modulators, s, numSamples, publishing);
        runFxStage (sampleLeft, sampleRight, sends);
        runFinishStage (sampleLeft, sampleRight);
        outputStage.processSample (sampleLeft, sampleRight, limitOutput);

        if (publishing)
        {
            blockPeak = std::max ({ blockPeak, std::abs (sampleLeft), std::abs (sampleRight) });
            scope.push (sampleLeft, sampleRight);
        }

        left[s] = sampleLeft;
        if (right != nullptr)
            right[s] = sampleRight;
    }

    activeFxRack->decayMeters (numSamples);
    finishLevelDb = 20.0f * std::log10 (std::max (finishStage.automaticLevelGain, finishLevelFloor));
    renderedSinceReset = true;
    jumpRampsOnNextBlock = false;

    if (publishing)
        publishDisplaySnapshot (numSamples, blockPeak);
}

void SynthEngine::consumeEvents (EngineEventCursor& cursor, EngineEventBuffer& buffer, int sampleIndex) noexcept
{
    const auto deliverBuffered = [this, &buffer]
    {
        for (int i = 0; i < buffer.count; ++i)
            handleEvent (buffer.events[static_cast<size_t> (i)]);
        buffer.clear();
    };

    // Expression and controller events only set a value: the arpeggiator
    // passes them on unchanged and the note tracker ignores them, so a dense
    // controller stream goes straight to the expression handling. The pedal
    // and the notes go through the arpeggiator.
    const auto setsAValueOnly = [] (int32_t type)
    {
        return type >= static_cast<int32_t> (EngineEventType::modWheel) &&
               type <= static_cast<int32_t> (EngineEventType::zonePitchBend) &&
               type != static_cast<int32_t> (EngineEventType::sustain);
    };

    // A plain controller, the bulk of such a stream, is set here as
    // handleExpressionEvent sets it, without the call.
    // Channels, numbers and values in range, as MIDI makes them, skip the clamps.
    const auto setControllerValue = [this] (const EngineEvent& event)
    {
        const auto channelIndex = static_cast<uint32_t> (event.channel - 1);
        const auto number = static_cast<uint32_t> (event.controller);
        const float value = event.value;
        auto& channelValues = channels.controllerValues[channelIndex < static_cast<uint32_t> (midiChannels)
                                                            ? channelIndex
                                                            : channeltables::channelSlot (event.channel)];
        channelValues[number < static_cast<uint32_t> (midiNotes) ? number : channeltables::noteSlot (event.controller)] =
            value >= 0.0f && value <= 1.0f ? value : channeltables::unitValue (value);
        if (event.controller == currentSnapshot.synth.envelopeBlock.modMidiCcNumber)
            refreshChannelExpression (event.channel);
    };

    // The leading run of events that only set a value goes first, in a loop
    // of its own with the cursor's place in a local: nothing is buffered
    // ahead of them, and they buffer nothing.
    if (buffer.count == 0)
    {
        const EngineEvent* const events = cursor.events;
        int position = cursor.position;
        for (; position < cursor.count && events[position].sampleOffset <= sampleIndex; ++position)
        {
            const auto& event = events[position];
            if (event.type == static_cast<int32_t> (EngineEventType::controller))
                setControllerValue (event);
            else if (setsAValueOnly (event.type))
                handleExpressionEvent (event);
            else
                break;
        }
        cursor.position = position;

        // Nothing else due and the arpeggiator idle: nothing is left to deliver.
        if (!cursor.hasDueEvent (sampleIndex) && !arpSequencer.isActive())
            return;
    }

    cursor.consumeDue (sampleIndex,
                       [&] (const EngineEvent& event)
                       {
                           if (buffer.count == 0 && event.type == static_cast<int32_t> (EngineEventType::controller))
                           {
                               setControllerValue (event);
                               return;
                           }
                           if (buffer.count == 0 && setsAValueOnly (event.type))
                           {
                               handleExpressionEvent (event);
                               return;
                           }
                           arpSequencer.handleEvent (event, buffer);
                           deliverBuffered();
                       });

    // An idle arpeggiator's tick emits nothing.
    if (arpSequencer.isActive())
        arpSequencer.tick (buffer);
    deliverBuffered();
}

void SynthEngine::advanceEngineModulators (EngineModulatorValues& values) noexcept
{
    advanceEngineModulators (values, engineModulatorRunMask());
}

uint32_t SynthEngine::engineModulatorRunMask() const noexcept
{
    constexpr int firstMsegBit = lfoCount;
    const bool audioGraphOn = currentSnapshot.synth.audioGraph.audioGraphEnabled;
    uint32_t mask = 0;

    for (int k = 0; k < 4; ++k)
    {
        bool runs = lfoIsGlobal (k) || routes.usesSource (lfoSourceIds[k]);
        if (k < 2)
            runs = runs || routes.usesSource (lfoChaosZSourceIds[k]);

        if (runs)
            mask |= 1u << k;
    }

    for (int k = 0; k < msegCount; ++k)
        if (msegIsGlobal (k) || routes.usesSource (msegSourceIds[k]))
            mask |= 1u << (firstMsegBit + k);

    for (int k = 4; k < lfoCount; ++k)
    {
        const bool perVoiceForRoutes = !lfoIsGlobal (k) && !audioGraphOn && routes.usesSource (lfoSourceIds[k]);

        if (lfo5to8Enabled (k) && (lfoIsGlobal (k) || perVoiceForRoutes))
            mask |= 1u << k;
    }

    return mask;
}

void SynthEngine::advanceEngineModulators (EngineModulatorValues& values, uint32_t runMask) noexcept
{
    constexpr int firstMsegBit = lfoCount;
    if (runMask == 0)
        return;

    for (int k = 0; k < 4; ++k)
        if ((runMask & (1u << k)) != 0)
            values.lfos[static_cast<size_t> (k)] = lfos[static_cast<size_t> (k)].nextValue();

    const uint32_t msegMask = (runMask >> firstMsegBit) & MsegLanes::allLanes;
    if (msegMask != 0)
        msegs.nextValuesOf (values.msegs.data(), msegMask);

    for (int k = 4; k < lfoCount; ++k)
        if ((runMask & (1u << k)) != 0)
            values.lfos[static_cast<size_t> (k)] = lfos[static_cast<size_t> (k)].nextValue();
}

void SynthEngine::renderVoicesRun (int firstSample, int numSamples, bool publishingLast) noexcept
{
    const auto first = static_cast<std::ptrdiff_t> (firstSample);
    const auto samples = static_cast<size_t> (numSamples);
    const bool audioGraphOn = currentSnapshot.synth.audioGraph.audioGraphEnabled;

    std::fill_n (scratchLeft.begin() + first, samples, 0.0f);
    std::fill_n (scratchRight.begin() + first, samples, 0.0f);
    if (audioGraphOn)
        std::fill_n (scratchFrames.begin() + first, samples, std::array<float, sendCount>{});

    // On this path no engine modulator runs and the motion pad stands still,
    // so the per-sample path would hand each voice the context of all-zero
    // values at every sample of the run.
    const EngineModulatorValues restingValues;
    const int voiceLimit = std::clamp (currentSnapshot.synth.filterPair.voiceLimit, 0, maxVoices);

    for (int i = 0; i < voiceLimit; ++i)
    {
        auto& voice = voicePool[i];
        if (!voice.isActive())
            continue;

        applyVoiceModulationContext (voice, restingValues);

        // The voice renders its whole run, each sample with the horizon of the
        // samples left; its last stretch may wait to be decimated with the
        // next voice's (added in pool order all the same).
        voice.decimationPairing = &decimationPairing;
        voice.renderSampleRun (scratchLeft.data() + first,
                               scratchRight.data() + first,
                               numSamples,
                               publishingLast,
                               audioGraphOn ? scratchFrames.data() + first : nullptr);
        voice.decimationPairing = nullptr;
    }
    decimationPairing.finishWaiting();
}

void SynthEngine::renderVoicesSample (const EngineModulatorValues& values,
                                      const BlockPlan& plan,
                                      bool lastSample,
                                      float& left,
                                      float& right,
                                      std::array<float, sendCount>& sends) noexcept
{
    const bool audioGraphOn = currentSnapshot.synth.audioGraph.audioGraphEnabled;

    if (!isPolyphonic())
    {
        for (int i = 0; i < maxVoices; ++i)
            if (voicePool[i].isActive())
                applyVoiceModulationContext (voicePool[i], values);

        auto& voice = voicePool[0];
        voice.renderSample (left, right, lastSample, plan.publishModulation, plan.perVoiceLfoFlags);
        if (audioGraphOn)
            sends = voice.audioGraphState;
        return;
    }

    const int voiceLimit = std::clamp (currentSnapshot.synth.filterPair.voiceLimit, 0, maxVoices);

    for (int i = 0; i < voiceLimit; ++i)
    {
        auto& voice = voicePool[i];
        if (!voice.isActive())
            continue;

        applyVoiceModulationContext (voice, values);
        voice.renderSample (left, right, lastSample, plan.publishModulation, plan.perVoiceLfoFlags);

        if (audioGraphOn)
            for (size_t send = 0; send < static_cast<size_t> (sendCount); ++send)
                sends[send] += voice.audioGraphState[send];
    }
}

void SynthEngine::applyVoiceModulationContext (Voice& voice, const EngineModulatorValues& values) noexcept
{
    auto& context = voice.modulationContext;
    context.vectorX = std::clamp (values.vectorX, -vectorContextLimit, vectorContextLimit);
    context.vectorY = std::clamp (values.vectorY, -vectorContextLimit, vectorContextLimit);

    for (size_t k = 0; k < 4; ++k)
    {
        context.lfo1to4[k] = values.lfos[k];
        context.lfo5to8[k] = values.lfos[k + 4];
    }

    context.mseg1and2 = { values.msegs[0], values.msegs[1] };
    context.mseg3and4 = { values.msegs[2], values.msegs[3] };
    context.chaosZ = { lfos[0].lorenzZOutput, lfos[1].lorenzZOutput };

    // The cycle triggers of a voice whose LFO or MSEG is the engine's read its phase.
    for (size_t k = 0; k < context.lfoPhases.size(); ++k)
        context.lfoPhases[k] = static_cast<float> (lfos[k].phase);
    context.msegPositions = { static_cast<float> (msegs.position (0)), static_cast<float> (msegs.position (1)) };
}

void SynthEngine::runFxStage (float& left, float& right, const std::array<float, sendCount>& sends) noexcept
{
    // The active rack processes the voices: through the bus graph with the
    // send sums (pair 1 feeds bus 1, pair 2 bus 2, pair 0 the direct input)
    // when the audio graph is on, through the bus graph with silent sends when
    // only the rack's own configuration asks for it, else through the classic
    // topology. The standby rack rings out the previous sound's effects with
    // silent input, fading out over the last 0.2 s of its tail.
    const bool audioGraphOn = currentSnapshot.synth.audioGraph.audioGraphEnabled;
    const auto runRack = [] (FxRack& rack, float& l, float& r, const std::array<float, sendCount>* rackSends)
    {
        if (rackSends != nullptr)
        {
            const auto& s = *rackSends;
            rack.processSample (l, r, s[2], s[3], s[4], s[5], s[0], s[1]);
        }
        else if (rack.config.audioGraphEnabled)
            rack.processSample (l, r, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        else
            rack.processClassic (l, r);
    };

    // With the audio graph the post input's level is the configured one moved by its route.
    if (audioGraphOn)
    {
        const float postSend = currentSnapshot.fxRack.postSend + postSendRouteOffset;
        activeFxRack->config.postSend = std::isfinite (postSend) ? std::clamp (postSend, 0.0f, 1.0f) : 0.0f;
    }
    runRack (*activeFxRack, left, right, audioGraphOn ? &sends : nullptr);

    if (standbyTailSamples > 0)
    {
        float tailLeft = 0.0f;
        float tailRight = 0.0f;
        runRack (*standbyFxRack, tailLeft, tailRight, nullptr);
        const float fade =
            std::min (1.0f, static_cast<float> (standbyTailSamples) / static_cast<float> (0.2 * sampleRate));
        const float gain = fade * standbyTailGain;
        left += tailLeft * gain;
        right += tailRight * gain;
        --standbyTailSamples;
    }
}

void SynthEngine::runFinishStage (float& left, float& right) noexcept
{
    // Off and faded out, the stage leaves the sample as it is.
    if (finishStage.isRunning())
        finishStage.processSample (left, right);
}

} // namespace velmor
