#include "engine/modulation/ModOffsetBlock.h"
#include "engine/sources/FloatFlush.h"
#include "engine/voice/NebulaCloudRun.h"
#include "engine/voice/SubUnheardRunFrame.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceDeclickStep.h"
#include "engine/voice/VoiceMainInputs.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmor
{

namespace
{

using mainInputs::addLayerInputs;
using mainInputs::anyRouteRampMoving;
using mainInputs::cascadeExtraFilters;
using mainInputs::MainInputs;
using mainInputs::mixSourcePairs;
using mainInputs::Pair;
using mainInputs::routeBoth;
using mainInputs::splitRouting;
using mainInputs::stepRouteRamps;

constexpr float subScale = 0.70710677f;
constexpr float followerFloor = 1.0e-20f;
constexpr float nodeLimit = 128.0f;
constexpr double declickSeconds = 0.001;

// Headroom of the voice by the number of sounding extra sources C and D.
constexpr float headroomNone = 0.16f;
constexpr float headroomOne = 0.135f;
constexpr float headroomTwo = 0.12f;
constexpr float extraSourceSilent = 0.001f;
constexpr float extraSourceFull = 0.01f;
constexpr int silentCountingEngine = 5;

// Post-unison pan law: unity in the middle, 1.6557 on the open side at the edges.
constexpr float panCurve = 0.17214829f;
constexpr float panSlope = 0.8278517f;

// Named modulation destinations read here.
constexpr std::array<size_t, 4> sourcePanSlots{
    namedOffsetSlot<7>, namedOffsetSlot<8>, namedOffsetSlot<21>, namedOffsetSlot<22>
};
constexpr size_t ampLevelSlot = namedOffsetSlot<33>;
constexpr size_t subLevelSlot = namedOffsetSlot<34>;
constexpr int voiceAmpPositionDestination = 1572;

// Route values.
constexpr int excitationRouteControl = 17;
constexpr int sourceSignals = 4;
constexpr int subSignal = 4;
constexpr int noiseSignal = 5;

/** 0 below 0.001, 1 above 0.01, a smooth step between: how much a source counts as sounding. */
float soundingWeight (float level) noexcept
{
    if (!(level > extraSourceSilent))
        return 0.0f;
    if (level >= extraSourceFull)
        return 1.0f;
    const float t = (level - extraSourceSilent) / (extraSourceFull - extraSourceSilent);
    return t * t * (3.0f - 2.0f * t);
}

float headroomFor (float soundingSources) noexcept
{
    if (soundingSources <= 0.0f)
        return headroomNone;
    if (soundingSources <= 1.0f)
        return headroomNone + (headroomOne - headroomNone) * soundingSources;
    if (soundingSources < 2.0f)
        return headroomOne + (headroomTwo - headroomOne) * (soundingSources - 1.0f);
    return headroomTwo;
}

/** Sources A..D by their main routes, then the sub and noise by theirs (or
    by their route ramps while a route change fades), then the ring pair.
    A signal taken out by filters 3 and 4 (takenOut, null for none) is skipped. */
void mixMainInputs (Voice& voice,
                    MainInputs& inputs,
                    const std::array<bool, 6>* takenOut,
                    const Pair& subPair,
                    const Pair& noise,
                    bool split) noexcept
{
    const auto& routing = voice.params.synth.filterRouting;
    const auto& pairs = voice.frame.sourcePairs;
    const auto& ring = voice.frame.ringPair;

    if (takenOut == nullptr)
    {
        for (size_t s = 0; s < static_cast<size_t> (Voice::sourceCount); ++s)
            inputs.add (pairs[s], routing.sourceFilterRoute[s], split);
    }
    else
    {
        for (size_t s = 0; s < static_cast<size_t> (Voice::sourceCount); ++s)
            if (!(*takenOut)[s])
                inputs.add (pairs[s], routing.sourceFilterRoute[s], split);
    }

    const bool subTaken = takenOut != nullptr && (*takenOut)[subSignal];
    const bool noiseTaken = takenOut != nullptr && (*takenOut)[noiseSignal];
    addLayerInputs (voice, inputs, subTaken ? Pair{} : subPair, noiseTaken ? Pair{} : noise, ring, split);
}

/** The main filter inputs of the plain path while the sub and the noise are
    both exactly +0: the sources, then the ring pair, with the route ramps
    stepped as mixMainInputs steps them. The skipped sub and noise terms are
    +0 or -0 (a ramp gain is finite: it moves between the layer weights 0,
    0.5 and 1), and adding a zero leaves an input as it is, because an input
    starts at +0 and a sum is -0 only when both of its terms are -0, so an
    input is never -0. */
[[gnu::always_inline]] inline void mixWithSilentLayers (Voice& voice, MainInputs& inputs, bool split) noexcept
{
    const auto& routing = voice.params.synth.filterRouting;
    const auto& ring = voice.frame.ringPair;
    mixSourcePairs (inputs, voice.frame.sourcePairs, routing.sourceFilterRoute, split);

    // A ring pair of two +0 adds nothing either (its sum with the +0 layers is +0).
    const bool ringSilent = std::bit_cast<uint64_t> (ring) == 0u;
    const bool bothRoutes = routing.subFilterRoute == routeBoth && routing.noiseFilterRoute == routeBoth;
    if (bothRoutes && !voice.routeRampsActive)
    {
        // The sum sub + noise + ring with both layers +0.
        if (!ringSilent)
            inputs.add ({ 0.0f + ring[0], 0.0f + ring[1] }, routeBoth, split);
        return;
    }

    bool moving = false;
    if (anyRouteRampMoving (voice.routeRamps))
    {
        std::array<float, 6> gains;
        moving = stepRouteRamps (voice.routeRamps, gains);
    }
    if (!ringSilent)
        inputs.add (ring, routeBoth, split);
    if (!moving && bothRoutes)
        voice.routeRampsActive = false;
}

using declick::finiteOrZero;
using declick::flushSmall;
using declick::offsetFloor;

using OutputLevelKey = std::array<uint32_t, VoiceOutputState::OutputLevelCache::keyWords>;

/** Bit for bit equal, without a library call (the held note's path saves no registers). */
bool sameBits (const OutputLevelKey& a, const OutputLevelKey& b) noexcept
{
    uint32_t difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= a[i] ^ b[i];
    return difference == 0;
}

} // namespace

//==============================================================================
float Voice::renderSubSample() noexcept
{
    // The block has no square-root level switch: the level is the smoothed sub
    // level and the offset scales it. At level 0 with no tap reading it the
    // sub is not heard (the flushed product is +0 for every sample): its unit
    // only advances.
    bool unheard = false;
    return renderPlainSubSample (unheard);
}

bool Voice::heldNoiseTapRuns() const noexcept
{
    const auto& subNoise = params.synth.subNoise;
    return subNoise.vectorWhiteTap && subNoise.noiseType == 0;
}

bool Voice::noiseRendersNothing() const noexcept
{
    // With its level settled at 0 each noise channel is a signed zero, which
    // adds nothing to a filter input; under the square-root law an enabled
    // source's level offset may still open it. The held tap generator still
    // runs while the tap may read it.
    const bool offsetMayOpen = sourceSettings.squareRootLevelLaw && params.synth.sourceSwitches.noiseEnabled;
    return ramps.noiseLevel.current == 0.0f && ramps.noiseLevel.stepsLeft == 0 && !offsetMayOpen &&
           !crossModulationActive && !heldNoiseTapRuns();
}

float Voice::renderHeardSubSample (float level) noexcept
{
    const auto& subNoise = params.synth.subNoise;
    const float shape = (!subNoise.subSource && subNoise.subWaveform == 1) ? 1.0f : 0.0f;
    const float t = subUnit.renderSample (shape, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
    const float multiplier = std::clamp (1.0f + finiteOrZero (frame.offsets[subLevelSlot]), 0.0f, 2.0f);
    if (crossModulationActive)
        sourceRender.tapSignals[0] = t;
    return flushFloat (t * level * multiplier * subScale);
}

VoiceOutputState::PostUnisonPanGains Voice::postUnisonPanGains() const noexcept
{
    VoiceOutputState::PostUnisonPanGains pan;

    // The pan follows the unison stack only while the sources run their own unison.
    if (!params.synth.audioGraph.independentUnison)
        return pan;

    const auto& reference = params.synth.pitchReference;
    const uint32_t unisonMask = 15u;

    for (size_t s = 0; s < static_cast<size_t> (sourceCount); ++s)
    {
        if (!reference.postUnisonPan[s] || (unisonMask & (1u << s)) == 0)
            continue;

        const float value =
            std::clamp (finiteOrZero (ramps.sourcePans[s].current + frame.offsets[sourcePanSlots[s]]), -1.0f, 1.0f);
        if (value == 0.0f)
            continue;

        const float c = 1.0f - panCurve * value * value;
        pan.panned[s] = true;
        pan.gains[s] = { std::max (0.0f, c - panSlope * value), std::max (0.0f, c + panSlope * value) };
    }
    return pan;
}

void Voice::applyPostUnisonPan() noexcept
{
    if (!params.synth.audioGraph.independentUnison)
        return;

    const auto pan = postUnisonPanGains();
    for (size_t s = 0; s < static_cast<size_t> (sourceCount); ++s)
    {
        if (!pan.panned[s])
            continue;
        auto& pair = frame.sourcePairs[s];
        pair[0] *= pan.gains[s][0];
        pair[1] *= pan.gains[s][1];
    }
}

void Voice::updateFollowers() noexcept
{
    const auto& settings = params.synth.contours.followers;
    for (size_t i = 0; i < envelopeFollowers.size(); ++i)
    {
        if (!settings[i].enabled)
            continue;

        const auto node = static_cast<size_t> (std::clamp (settings[i].input, 0, VoiceNodeOutputs::nodeCount - 1));
        const auto& pair = outputState.nodes.pairs[node];
        const float l = std::clamp (finiteOrZero (pair[0]), -nodeLimit, nodeLimit);
        const float r = std::clamp (finiteOrZero (pair[1]), -nodeLimit, nodeLimit);

        auto& follower = envelopeFollowers[i];
        float e = std::sqrt (l * l + r * r) * follower.outputGain;
        e = e < follower.floor ? 0.0f : std::min (e, 1.0f);
        const float coefficient = e > follower.running ? follower.attackCoefficient : follower.releaseCoefficient;
        const float v = (follower.running - e) * coefficient + e;
        follower.running = v < followerFloor ? 0.0f : v;
    }
}

float Voice::outputLevelFactor() const noexcept
{
    if (params.synth.audioGraph.audioGraphEnabled)
        return 1.0f;

    // A source at or below the silent level weighs +0 and adds nothing.
    float sounding = 0.0f;
    for (size_t s = 2; s < static_cast<size_t> (sourceCount); ++s)
        if (frame.sources[s].level > extraSourceSilent && sourceUnitsBtoD[s - 1][0].engineId() != silentCountingEngine)
            sounding += soundingWeight (frame.sources[s].level);

    const float g = headroomFor (sounding);
    return (headroomNone - g) * frame.vectorAmount + g;
}

float Voice::declickDecay() noexcept
{
    // The decay is read only by the de-click, so it follows the render rate only there.
    if (outputState.declickRate != renderRate)
    {
        outputState.declickRate = renderRate;
        outputState.declickDecay = static_cast<float> (std::exp (-1.0 / (declickSeconds * std::max (renderRate, 1.0))));
    }
    return outputState.declickDecay;
}

VoiceOutputState::OutputLevelTerms Voice::outputLevelTerms() const noexcept
{
    return { frame.ampEnvelopeAmount,
             std::clamp (1.0f + finiteOrZero (frame.offsets[ampLevelSlot]), 0.0f, 2.0f),
             outputLevelFactor() };
}

std::array<float, 2> Voice::declickVoiceOutput (std::array<float, 2> out) noexcept
{
    const float decay = declickDecay();

    auto& start = noteStartState;
    auto& sendDeclick = audioGraphDeclick;
    // Every de-click offset and stored output is kept finite: a non-finite one becomes 0.
    if (start.startedWhileActive)
    {
        start.declickOffset = { finiteOrZero (start.lastOutput[0] - out[0]),
                                finiteOrZero (start.lastOutput[1] - out[1]) };
        if (sendDeclick.active)
            for (size_t i = 0; i < frame.sends.size(); ++i)
                sendDeclick.values[i] = finiteOrZero (audioGraphOutput[i] - frame.sends[i]);
        start.startedWhileActive = false;
    }

    if (sendDeclick.active)
    {
        if (std::any_of (sendDeclick.values.begin(), sendDeclick.values.end(), [] (float v) { return v != 0.0f; }))
        {
            for (size_t i = 0; i < frame.sends.size(); ++i)
            {
                const float offset = finiteOrZero (sendDeclick.values[i]);
                frame.sends[i] += offset;
                sendDeclick.values[i] = flushSmall (offset * decay, offsetFloor);
            }
        }
        for (size_t i = 0; i < frame.sends.size(); ++i)
            audioGraphOutput[i] = finiteOrZero (frame.sends[i]);
    }

    // Without a de-click offset (its usual state) the sum with 0 leaves the output as it is.
    return declick::addDecayingOffset (out, start.declickOffset, start.lastOutput, decay);
}

OutputLevelKey Voice::outputLevelKey() const noexcept
{
    return { std::bit_cast<uint32_t> (envelopes[0].level),
             std::bit_cast<uint32_t> (frame.ampEnvelopeAmount),
             std::bit_cast<uint32_t> (frame.offsets[ampLevelSlot]),
             std::bit_cast<uint32_t> (frame.sources[2].level),
             std::bit_cast<uint32_t> (frame.sources[3].level),
             std::bit_cast<uint32_t> (frame.vectorAmount),
             static_cast<uint32_t> (sourceUnitsBtoD[1][0].engineId()),
             static_cast<uint32_t> (sourceUnitsBtoD[2][0].engineId()) };
}

bool Voice::voiceOutputSettled() const noexcept
{
    // A NaN voice amp counts as not set, as in the full path.
    const auto& start = noteStartState;
    const auto& cache = outputState.outputLevel;
    return cache.valid && !envelopes[0].isIdle() && !params.synth.audioGraph.audioGraphEnabled &&
           !(params.synth.filterPair.vectorVoiceAmp >= 0.0f) && !start.startedWhileActive &&
           !audioGraphDeclick.active && std::bit_cast<uint64_t> (start.declickOffset) == 0u && !frameOutputFullPath &&
           sameBits (cache.key, outputLevelKey());
}

void Voice::addVoiceOutput (Pair filtered, float& left, float& right) noexcept
{
    // The held note: the level of the last frame, the output gain, the flush.
    // Everything else goes to the full path (a tail call, so that this path
    // saves no registers).
    if (!voiceOutputSettled())
    {
        addVoiceOutputInFull (filtered, left, right);
        return;
    }

    const float k = outputState.outputLevel.level;
    const float outputGain = ramps.outputGain.current;
    Pair out{ k * filtered[0], k * filtered[1] };
    if (outputGain != 1.0f)
        out = { out[0] * outputGain, out[1] * outputGain };

    out = { flushFloat (out[0]), flushFloat (out[1]) };
    noteStartState.lastOutput = out;
    left += out[0];
    right += out[1];
}

[[gnu::noinline]] void Voice::addVoiceOutputInFull (Pair filtered, float& left, float& right) noexcept
{
    const auto& amp = envelopes[0];
    if (amp.isIdle() && amp.level <= 0.0f)
    {
        frame.sends.fill (0.0f);
        note = -1;
        return;
    }

    const bool graphOn = params.synth.audioGraph.audioGraphEnabled;

    const auto terms = outputLevelTerms();
    float k = amp.level * terms.amount * terms.offsetScale * terms.headroom;
    const float voiceAmp = params.synth.filterPair.vectorVoiceAmp;
    if (voiceAmp >= 0.0f)
        k *= 2.0f * std::clamp (voiceAmp + liveDestinationValue (voiceAmpPositionDestination), 0.0f, 2.0f);

    // Without the graph and the voice amp the level depends on the key alone.
    auto& cache = outputState.outputLevel;
    cache.valid = !graphOn && !(voiceAmp >= 0.0f);
    if (cache.valid)
    {
        cache.key = outputLevelKey();
        cache.level = k;
    }

    const float outputGain = ramps.outputGain.current;
    if (graphOn)
        for (auto& send : frame.sends)
            send *= k * outputGain;

    Pair out{ k * filtered[0], k * filtered[1] };
    if (outputGain != 1.0f)
        out = { out[0] * outputGain, out[1] * outputGain };

    // Without a restart, a send de-click or a de-click offset (the usual state)
    // the sum with 0 leaves the output as it is.
    auto& start = noteStartState;
    const auto& offsets = start.declickOffset;
    if (!start.startedWhileActive && !audioGraphDeclick.active && offsets[0] == 0.0f && offsets[1] == 0.0f)
    {
        out = { flushFloat (out[0]), flushFloat (out[1]) };
        start.lastOutput = out;
    }
    else
    {
        out = declickVoiceOutput (out);
    }

    left += out[0];
    right += out[1];
}

//==============================================================================
void Voice::blendNebulaClouds (float cloudAmount) noexcept
{
    for (int s = 0; s < sourceCount; ++s)
    {
        const float gain = frame.sources[static_cast<size_t> (s)].gain;
        Pair cloud{};
        if (!(gain > cloudSourceGainFloor) || !renderNebulaCloud (s, cloud))
            continue;
        auto& pair = frame.sourcePairs[static_cast<size_t> (s)];
        for (size_t side = 0; side < 2; ++side)
            pair[side] = (cloud[side] * gain - pair[side]) * cloudAmount + pair[side];
    }
}

void Voice::renderFrameOutput (float& left, float& right) noexcept
{
    // 1. Grain clouds cross-fade over the sources they replace.
    const float cloudAmount = nebulaAmountRamp.current;
    if (cloudAmount > 0.0f)
        blendNebulaClouds (cloudAmount);

    // 2. and 3. Sub and noise. A noise source with its level at 0 and
    // no tap to feed is skipped (noiseRendersNothing).
    bool subUnheard = takeUnheardSubFrame (*this);
    const float sub = subUnheard ? 0.0f : renderPlainSubSample (subUnheard);
    renderFrameOutputAfterSub (sub, subUnheard, left, right);
}

// Inlined into renderFrameOutput: the per-frame path keeps its straight line.
[[gnu::always_inline]] void
Voice::renderFrameOutputAfterSub (float sub, bool subUnheard, float& left, float& right) noexcept
{
    const auto& synth = params.synth;
    // The skip holds in the full path too: the generator of a silent noise source rests in both.
    const bool noiseSkipped = noiseRendersNothing();
    const Pair noise = noiseSkipped ? Pair{} : renderNoisePair();

    // The plain path (the usual one): no excitation stage, no follower, no
    // source graph and filters 3 and 4 not fed by the sources. It takes the
    // same steps as the staged path below, without the ones that would do nothing.
    const auto& followers = synth.contours.followers;
    static_assert (std::tuple_size_v<decltype (ContourBlock::followers)> == 4);
    const bool anyFollower =
        followers[0].enabled || followers[1].enabled || followers[2].enabled || followers[3].enabled;
    if (excitationStages[0].enabled || excitationStages[1].enabled || anyFollower ||
        synth.audioGraph.audioGraphEnabled || extraFiltersFedBySources())
    {
        renderStagedFrameOutput (sub, noise, left, right);
        return;
    }

    // 5. Post-unison pan; 6. nothing to capture.
    applyPostUnisonPan();
    outputState.nodes.capture = false;

    // 8. and 9. Main filter inputs and the filters.
    const bool split = synth.filterPair.routing == splitRouting;
    MainInputs inputs;
    if (subUnheard && noiseSkipped && !frameOutputFullPath)
        mixWithSilentLayers (*this, inputs, split);
    else
        mixMainInputs (*this, inputs, nullptr, { sub, sub }, noise, split);
    Pair filtered = processMainFilters (inputs.filter1, inputs.filter2, inputs.direct);

    // 10. Filters 3 and 4 cascaded after them; 12. the output stage.
    if (extraFiltersCascaded())
        filtered = cascadeExtraFilters (*this, filtered);
    addVoiceOutput (filtered, left, right);
}

void Voice::renderStagedFrameOutput (float sub, std::array<float, 2> noise, float& left, float& right) noexcept
{
    const auto& synth = params.synth;
    auto& pairs = frame.sourcePairs;

    // 4. The excitation stages.
    const Pair subPair{ sub, sub };
    std::array<Pair, 2> excitation{};
    std::array<bool, 2> excitationRendered{};
    for (int stage = 0; stage < 2; ++stage)
        if (excitationStages[static_cast<size_t> (stage)].enabled)
        {
            excitation[static_cast<size_t> (stage)] = renderExcitationStage (stage);
            excitationRendered[static_cast<size_t> (stage)] = true;
        }

    // 5. Post-unison pan.
    applyPostUnisonPan();

    // 6. Node capture for the followers.
    auto& nodes = outputState.nodes;
    const auto& followers = synth.contours.followers;
    nodes.capture = followers[0].enabled || followers[1].enabled || followers[2].enabled || followers[3].enabled;
    if (nodes.capture)
    {
        Pair sum{ sub + noise[0], sub + noise[1] };
        for (size_t s = 0; s < static_cast<size_t> (sourceCount); ++s)
        {
            nodes.pairs[s] = pairs[s];
            sum[0] += pairs[s][0];
            sum[1] += pairs[s][1];
        }
        nodes.pairs[subSignal] = subPair;
        nodes.pairs[noiseSignal] = noise;
        nodes.pairs[VoiceNodeOutputs::sumNode] = sum;
    }

    // 7. Filters 3 and 4 fed by the sources' own routes.
    std::array<bool, 6> takenOut{};
    Pair extraOutput{};
    const bool fedBySources = extraFiltersFedBySources();
    if (fedBySources)
    {
        const std::array<const Pair*, 6> signals{ &pairs[0], &pairs[1], &pairs[2], &pairs[3], &subPair, &noise };
        const auto& routing = synth.filterRouting;
        const bool extraSplit = routing.filter34Routing == splitRouting;
        mainInputs::ExtraInputs extraInputs{};
        for (size_t i = 0; i < signals.size(); ++i)
        {
            const int route = mainInputs::extraRouteOf (routing, i);
            if (route == 0)
                continue;
            mainInputs::addExtraInput (extraInputs, *signals[i], route, extraSplit);
            takenOut[i] = true;
        }
        extraOutput = processExtraFilters (extraInputs);
    }

    // 8. Main filter inputs.
    const bool split = synth.filterPair.routing == splitRouting;
    MainInputs inputs;
    mixMainInputs (*this, inputs, &takenOut, subPair, noise, split);

    // 9. Filters, or the source graph in their place.
    Pair filtered{};
    if (synth.audioGraph.audioGraphEnabled)
    {
        filtered = processSourceGraph (noise, sub, excitation);
    }
    else
    {
        // A stage that is off left its pair at 0, and a zero adds nothing.
        for (size_t stage = 0; stage < excitation.size(); ++stage)
        {
            if (!excitationRendered[stage])
                continue;
            const auto route = static_cast<int> (excitationStages[stage].controls[excitationRouteControl]);
            inputs.add (excitation[stage], route, split);
        }
        filtered = processMainFilters (inputs.filter1, inputs.filter2, inputs.direct);
    }

    // 10. Filters 3 and 4 after filters 1 and 2, or beside them.
    if (extraFiltersCascaded())
    {
        filtered = cascadeExtraFilters (*this, filtered);
    }
    else if (fedBySources)
    {
        filtered[0] += extraOutput[0];
        filtered[1] += extraOutput[1];
    }

    // 11. Followers, then 12. the output stage.
    if (nodes.capture)
        updateFollowers();
    addVoiceOutput (filtered, left, right);
}

} // namespace velmor
