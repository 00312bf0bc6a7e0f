#include "engine/voice/Voice.h"

#include "engine/sources/FactoryCoreTables.h"
#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/ExcitationControls.h"
#include "engine/voice/VoiceBiquad.h"
#include "engine/voice/VoiceParameterLimits.h"
#include "engine/voice/VoiceSourceSettings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace velmor
{

namespace
{

constexpr double quarterPi = 0.7853981633974483;
constexpr int filter34RoutingSplit = 3;
constexpr int filterRoutingSplit = 3;
constexpr int layerRouteBoth = 2;
constexpr int warpTypeLivePhase = 1;
constexpr int synthesisCoreVector = 1;

bool banksDiffer (const FmOperatorBankSettings& a, const FmOperatorBankSettings& b) noexcept
{
    // Exact comparison, field by field: a NaN on either side counts as different.
    if (a.algorithm != b.algorithm || a.modulationSource != b.modulationSource || a.index != b.index ||
        a.feedback != b.feedback || a.modulationDepth != b.modulationDepth)
        return true;

    for (size_t op = 0; op < a.operators.size(); ++op)
    {
        const auto& x = a.operators[op];
        const auto& y = b.operators[op];
        if (x.ratio != y.ratio || x.level != y.level || x.attack != y.attack || x.decay != y.decay ||
            x.sustain != y.sustain || x.release != y.release)
            return true;
    }

    return false;
}

const FmOperatorBankSettings& effectiveFmBank (const SynthParameterBlock& block, size_t source) noexcept
{
    return block.voiceExtras.ownFmBank[source] ? block.sourceSwitches.sourceFmBanks[source]
                                               : block.sourceSwitches.sharedFmBank;
}

/** Which of filters 3 and 4 receive signal under a snapshot. */
std::array<bool, 2> filters34Fed (const SynthParameterBlock& block) noexcept
{
    const auto& routing = block.filterRouting;

    if (routing.filter34Input)
        return { true, true };

    if (!block.voiceExtras.filters34InUse)
        return { false, false };

    if (routing.filter34Routing == 1 || routing.filter34Routing == 2)
        return { true, true };

    std::array<bool, 2> fed{};
    for (const int route : routing.sourceFilter34Routes)
    {
        fed[0] = fed[0] || route == 1 || route == 3;
        fed[1] = fed[1] || route == 2 || (route == 3 && routing.filter34Routing != filter34RoutingSplit);
    }
    return fed;
}

std::array<float, 3> layerWeights (int route, int filterRouting) noexcept
{
    if (route == layerRouteBoth && filterRouting == filterRoutingSplit)
        route = 0;

    switch (route)
    {
        case 0:
            return { 1.0f, 0.0f, 0.0f };
        case 1:
            return { 0.0f, 1.0f, 0.0f };
        case 3:
            return { 0.0f, 0.0f, 1.0f };
        default:
            return { 0.5f, 0.5f, 0.0f };
    }
}

} // namespace

//==============================================================================
void Voice::applyParameters (const EngineParameterSnapshot& snapshot) noexcept
{
    const auto& next = snapshot.synth;
    const bool active = isActive();
    envelopesSetForNoteStart = false; // only applyParametersForNoteStart vouches for its set-up

    // 0. Routes that waited for the control update take their counted frames
    //    under the routes and MSEG scopes they were counted with.
    settleWaitingRoutes (*this);

    // 1. Remember what decides the later re-preparations; invalidate the render caches.
    const int previousQualityMode = params.synth.filterRouting.qualityMode;
    const int previousNoiseType = params.synth.subNoise.noiseType;
    const bool previousSubSource = params.synth.subNoise.subSource;
    renderTableKey = -1;
    renderRebuildPending = true;
    unisonLayoutReady = false;
    pitchCacheReady = false;

    // 2. FM bank changes of a sounding voice.
    std::array<bool, sourceCount> fmChanged{};
    if (active)
    {
        for (size_t s = 0; s < fmChanged.size(); ++s)
        {
            const bool ownOld = params.synth.voiceExtras.ownFmBank[s];
            const bool ownNew = next.voiceExtras.ownFmBank[s];
            if (!ownOld && !ownNew)
                continue;

            fmChanged[s] = banksDiffer (effectiveFmBank (params.synth, s), effectiveFmBank (next, s)) ||
                           (ownOld != ownNew && fmSmoothedPerSource[s] != fmSmoothedShared);
        }
    }

    // 3. Scene hold: the voice's own scene state is extracted from params here
    //    (and written back in step 23) once the scene state is built.

    // 4. Vector corners.
    if (std::memcmp (params.synth.voiceExtras.vectorCorners.data(),
                     next.voiceExtras.vectorCorners.data(),
                     sizeof (next.voiceExtras.vectorCorners)) != 0)
        vectorCornerCacheValid = false;

    // 5. Filter 3/4 input.
    const auto& oldRouting = params.synth.filterRouting;
    if (next.filterRouting.filter34Input == oldRouting.filter34Input)
    {
        if (!next.filterRouting.filter34Input &&
            next.filterRouting.sourceFilter34Routes != oldRouting.sourceFilter34Routes)
            for (auto& filter : extraFilters->channels)
                filter.reset();
    }
    else
    {
        if (active && routingChangeOver.seen)
        {
            routingChangeOver.startPair = routingChangeOver.lastPair;
            routingChangeOver.stepsLeft = routingChangeOver.lengthFrames;
        }
        for (auto& filter : extraFilters->channels)
            filter.reset();
    }

    // 6. Filter 3/4 use: a filter that is no longer fed starts from silence when it is fed again.
    const auto previousInUse = filter34InUse;
    filter34InUse = filters34Fed (next);
    for (size_t k = 0; k < filter34InUse.size(); ++k)
    {
        if (previousInUse[k] && !filter34InUse[k])
        {
            extraFilter (static_cast<int> (2 * k)).reset();
            extraFilter (static_cast<int> (2 * k + 1)).reset();
        }
    }

    // 7. The synth block (the FX rack configuration stays with the engine).
    SynthParameterBlock::copyBytes (params.synth, next);
    params.markWritten();

    // 8. Transfer shapes for the route set, sanitised there (params keep them as they are).
    // The sanitised shapes are a function of these bytes alone, and nothing
    // else writes them: shapes that repeat bit for bit keep what they gave.
    if (!routeShapeSourceValid ||
        std::memcmp (routeShapeSource.data(), params.synth.transferCurves.data(), sizeof (routeShapeSource)) != 0)
    {
        copyShapeTables (routes, params.synth.transferCurves);
        routeShapeSource = params.synth.transferCurves;
        routeShapeSourceValid = true;
    }

    sourceGraph.dirty = true;

    // The level law of the sources and the noise.
    sourceSettings.squareRootLevelLaw = params.synth.pitchReference.sourceLevelLaw;

    // The unison laws of the sources.
    const auto& extras = params.synth.voiceExtras;
    sourceSettings.ownUnisonMask = extras.ownUnisonMask;
    sourceSettings.vectorStack = extras.vectorStack;
    sourceSettings.vectorStackLevel = extras.vectorStackLevel;
    sourceSettings.vectorStackBlend = extras.vectorStackBlend;
    sourceSettings.vectorStackDetune = extras.vectorStackDetune;
    sourceSettings.spectrumChordStack = extras.spectrumChordStack;

    // 9. Excitation stages.
    for (size_t k = 0; k < excitationStages.size(); ++k)
        configureExcitationStage (excitationStages[k], params.synth.voiceExtras.excitation[k]);

    // 10. and 11. Spectral availability and the cross-modulation order.
    refreshSpectralSources();
    updateCrossModulationOrder();

    // 12. Sub unit bank.
    if (params.synth.subNoise.subSource != previousSubSource)
        subUnit.prepare (renderRate, params.synth.subNoise.subSource ? banks[3] : getFactoryCoreTables(), 0.0);

    // 13. Velocity amounts of ENV 1..4.
    envelopeVelocityAmounts = { params.synth.noteHandling.ampEnvelope.velocityAmount,
                                params.synth.envelopeBlock.envelope (2).velocity,
                                params.synth.envelopeBlock.envelope (3).velocity,
                                params.synth.envelopeBlock.envelope (4).velocity };

    // 14. Layer routes and the vector corner layout.
    auto& routing = params.synth.filterRouting;
    routing.subFilterRoute = std::clamp (routing.subFilterRoute, 0, 3);
    routing.noiseFilterRoute = std::clamp (routing.noiseFilterRoute, 0, 3);
    vectorCornersDefault = params.synth.voiceExtras.vectorCorners == VoiceExtrasBlock{}.vectorCorners;

    // 15. NEBULA amount and cloud settings.
    auto& nebula = params.synth.voiceExtras.nebula;
    const float nebulaAmount = std::isnan (nebula.amount) ? nebula.amount : std::clamp (nebula.amount, 0.0f, 1.0f);
    nebulaAmountRamp.setTargetValue (nebulaAmount);
    for (auto& cloud : nebulaStates)
    {
        cloud.copySettings (nebula);
        cloud.amount = nebulaAmount;
    }

    // 16. Zeved EZA motion.
    const float motion = params.synth.scene.soundDnaMotion;
    dnaMotionRamp.setTargetValue (std::isnan (motion) ? motion : std::clamp (motion, 0.0f, 1.0f));

    // 17. Noise: tone filter design and a restart of the generator when its type changed.
    auto& subNoise = params.synth.subNoise;
    subNoise.noiseType = std::clamp (subNoise.noiseType, 0, 14);
    designNoiseToneFilter();
    if (subNoise.noiseType != previousNoiseType)
        resetNoiseGenerator();

    // 18. Every other voice limit.
    clampToVoiceLimits (params.synth);

    // 19. Quality mode.
    if (params.synth.filterRouting.qualityMode != previousQualityMode)
        setQualityMode (params.synth.filterRouting.qualityMode);

    // 20. Sub and noise layer weights.
    updateLayerRouteWeights();

    // 21. A sounding voice that keeps its modulation snapshot evaluates its
    //     parameter routes into params here (and drains the queued slot copies
    //     in step 28) once the route set evaluates.

    // 22. Source units; a changed FM state restarts the units' FM operators at their next frame.
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto source = static_cast<size_t> (s);
        if (fmChanged[source])
            fmRestartPending[source] = true;

        const auto settings = makeSourceModelSettings (params.synth.sources[source], tempoBpm);
        auto& units = sourceUnits (s);
        applySourceModelSettings (units.data(),
                                  unitsPerSource,
                                  settings,
                                  effectiveFmBank (params.synth, source),
                                  &sourceSettingsMemos[static_cast<size_t> (source)]);
        applyZoneEnvelopeOverride (s, params.synth.sources[source]);
    }

    // 23. A held scene is written back into params here with the scene state.

    // 24. Ramp targets, envelopes, LFOs and MSEGs.
    updateRampTargets();
    configureEnvelopes();
    configureModulators();

    // 25. and 26. Routes and LFO use; with them, whether the voice moves its scene.
    compileRoutes();
    refreshLfoUsage();
    refreshSceneModulation();

    // 27. Unison layout, pitch and filters.
    updateUnisonLayout();
    if (active)
        updatePitch();
    updateFilters (false);
}

//==============================================================================
void Voice::updateLayerRouteWeights() noexcept
{
    const auto& routing = params.synth.filterRouting;
    const int subRoute = std::clamp (routing.subFilterRoute, 0, 3);
    const int noiseRoute = std::clamp (routing.noiseFilterRoute, 0, 3);
    const bool bothInRouteTwo = subRoute == layerRouteBoth && noiseRoute == layerRouteBoth;
    const bool smoothing = isActive() && (!bothInRouteTwo || routeRampsActive);
    const int filterRouting = params.synth.filterPair.routing;

    const auto sub = layerWeights (subRoute, filterRouting);
    const auto noise = layerWeights (noiseRoute, filterRouting);
    const std::array<float, 6> weights{ sub[0], sub[1], sub[2], noise[0], noise[1], noise[2] };

    bool moved = false;
    for (size_t k = 0; k < weights.size(); ++k)
    {
        auto& ramp = routeRamps[k];
        const float before = ramp.current;

        if (smoothing)
            ramp.setTargetValue (weights[k]);
        else
            ramp.setCurrentAndTargetValue (weights[k]);

        moved = moved || weights[k] != before;
    }

    routeRampsActive = !bothInRouteTwo || (smoothing && moved);
}

void Voice::updateCrossModulationOrder() noexcept
{
    const auto& extras = params.synth.voiceExtras;
    const auto& enabled = params.synth.sourceSwitches.sourceEnabled;

    crossModulationActive = false;
    bool crossWarpSet = false;
    for (size_t s = 0; s < sourceCount; ++s)
    {
        crossModulationActive =
            crossModulationActive || extras.warpSlotTypes[s][0] != 0 || extras.warpSlotTypes[s][1] != 0;
        crossWarpSet = crossWarpSet || extras.crossWarp1Source[s] != 0 || extras.crossWarp2Source[s] != 0;
    }
    crossModulationSlotsActive = crossModulationActive || crossWarpSet;

    std::array<uint32_t, sourceCount> masks{};
    if (crossModulationActive)
    {
        for (size_t s = 0; s < sourceCount; ++s)
        {
            if (!enabled[s] || extras.synthesisCore[s] != synthesisCoreVector ||
                !params.synth.sources[s].vectorLivePhaseTap)
                continue;

            for (size_t k = 0; k < 2; ++k)
            {
                const int tap = extras.warpSlotTaps[s][k];
                if (extras.warpSlotTypes[s][k] == warpTypeLivePhase && tap >= 1 && tap <= 4 &&
                    enabled[static_cast<size_t> (tap - 1)])
                    masks[s] |= 1u << (tap - 1);
            }
        }

        // Transitive closure (Warshall), then every dependency on a cycle is cut.
        auto closure = masks;
        for (size_t k = 0; k < sourceCount; ++k)
            for (size_t i = 0; i < sourceCount; ++i)
                if (i != k && (closure[i] >> k & 1u) != 0)
                    closure[i] |= closure[k];

        for (size_t s = 0; s < sourceCount; ++s)
            for (size_t t = 0; t < sourceCount; ++t)
                if ((closure[t] >> s & 1u) != 0)
                    masks[s] &= ~(1u << t);
    }

    // Topological order: the lowest pending source whose dependencies have all run.
    std::array<int32_t, sourceCount> order{ 0, 1, 2, 3 };
    uint32_t pending = 0xFu;
    for (size_t position = 0; position < sourceCount; ++position)
    {
        for (uint32_t s = 0; s < sourceCount; ++s)
        {
            if ((pending >> s & 1u) != 0 && (masks[s] & pending) == 0)
            {
                order[position] = static_cast<int32_t> (s);
                pending &= ~(1u << s);
                break;
            }
        }
    }

    sourceOrder = order;
    sourceDependencyMasks = masks;
}

void Voice::configureExcitationStage (ExcitationStage& stage, const ExcitationSettings& settings) noexcept
{
    using C = ExcitationStage::Control;
    static_assert (excitationControls.size() == ExcitationStage::controlCount);

    stage.enabled = settings.enabled;
    for (size_t k = 0; k < stage.controls.size(); ++k)
    {
        const float value = settings.controls[k];
        const auto& spec = excitationControls[k];
        stage.controls[k] = !std::isfinite (value) ? spec.defaultValue : std::clamp (value, spec.minimum, spec.maximum);
    }

    const auto control = [&stage] (int index) { return stage.controls[static_cast<size_t> (index)]; };

    if (control (C::tone) != stage.cachedTone || control (C::toneQ) != stage.cachedToneQ ||
        control (C::toneMode) != stage.cachedToneMode)
    {
        stage.cachedTone = control (C::tone);
        stage.cachedToneQ = control (C::toneQ);
        stage.cachedToneMode = control (C::toneMode);
        const int toneMode = static_cast<int> (std::lround (stage.cachedToneMode));
        const auto response = toneMode == 1   ? ToneResponse::lowPass
                              : toneMode == 2 ? ToneResponse::highPass
                                              : ToneResponse::bandPass;
        designToneBiquad (
            stage.toneFilter.coefficients, stage.sampleRate, response, stage.cachedTone, stage.cachedToneQ);
        stage.lastNoiseFilterPitch = 1.0e9;
        stage.refreshCounter = 0;
    }

    // The output gain, the pan pair and the decay factors are read only by a
    // stage that renders (render gives silence while the stage is off). Every
    // change of `enabled` comes through here, and so does every rate change,
    // so a stage that is switched on takes them from its controls at that
    // moment. Left alone while off, they spare every note start and parameter
    // application their pow, expm1, sincos and exp calls for stages that are
    // off, as they are in most sounds.
    if (!stage.enabled)
        return;

    const float level = control (C::level);
    stage.levelGain = level <= 1.0e-6f
                          ? 0.0f
                          : static_cast<float> (std::pow (10.0,
                                                          0.05 * ((control (C::trim) - 70.0) +
                                                                  (control (C::levelRange) + 70.0) *
                                                                      std::expm1 (-2.0 * level) / std::expm1 (-2.0))));

    const double angle = (control (C::pan) * 0.01 + 1.0) * quarterPi;
    stage.panLeft = static_cast<float> (std::cos (angle));
    stage.panRight = static_cast<float> (std::sin (angle));
    stage.updateDecayFactors();
}

void Voice::applySourceTempo() noexcept
{
    for (int s = 0; s < sourceCount; ++s)
    {
        const auto source = static_cast<size_t> (s);
        applySourceModelSettings (sourceUnits (s).data(),
                                  unitsPerSource,
                                  makeSourceModelSettings (params.synth.sources[source], tempoBpm),
                                  effectiveFmBank (params.synth, source),
                                  &sourceSettingsMemos[source]);
    }
}

} // namespace velmor
