#include "engine/SynthEngine.h"

#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/ParameterModTargets.h"
#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace velmor
{

namespace
{

static_assert (FxRack::modulationSize == ModOffsetBlock::slotCount);

/** Samples between two parameter-route ticks; each tick evaluates that many. */
constexpr int routeTickSamples = 32;
constexpr int sceneLaneInterval = 32; ///< samples between evaluations of the custom scene lanes

// Offset-block slots of the named engine LFO destinations (LFO 1..4 each).
constexpr int lfoRateSlot = 60;
constexpr int lfoPhaseSlot = 64;
constexpr int lfoAmountSlot = 68;
constexpr int engineLfoDestinationCount = 4;
constexpr float maximumRateOffsetOctaves = 4.0f;

constexpr float silentMasterDb = -100.0f;
constexpr float maximumMasterGain = 4.0f;
constexpr size_t vectorMotionPrefixLength = 12; ///< "vectorMotion"

/** Modulated motion smoothing and rotation reach the motion player at most
    once per max(32 samples, 10 ms); the other motion settings every tick. */
constexpr double motionHoldSeconds = 0.01;

// The named destinations that move the scene graph.
constexpr int vectorXDestination = 27;
constexpr int vectorYDestination = 28;
constexpr int vectorMorphDestination = 29;
/** The scene graph route evaluates at most once per this time (at least every sample). */
constexpr double sceneGraphIntervalSeconds = 0.001;

/** The Stack Unison effect type, the one whose stage values a route re-applies. */
constexpr int32_t stackUnisonFxType = 23;

static_assert (offsetof (VectorMotionSettings, flipX) == offsetof (VectorMotionSettings, rotation) + sizeof (float));

/** The linear gain of a master level in dB: silence at -100 dB and below, at most 4. */
float gainOfMasterLevel (float levelDb) noexcept
{
    if (std::isnan (levelDb) || levelDb <= silentMasterDb)
        return 0.0f;
    return std::clamp (std::pow (10.0f, levelDb / 20.0f), 0.0f, maximumMasterGain);
}

float clampedOffset (float value, float limit) noexcept
{
    return std::isfinite (value) ? std::clamp (value, -limit, limit) : 0.0f;
}

/** The macro (0..7) a destination id names, or -1. */
int macroOfDestination (std::string_view id) noexcept
{
    constexpr std::string_view prefix = "macro";
    if (id.size() != prefix.size() + 1 || !id.starts_with (prefix))
        return -1;
    const int digit = id.back() - '1';
    return digit >= 0 && digit < SynthEngine::macroCount ? digit : -1;
}

} // namespace

//==============================================================================
uint32_t SynthEngine::classOfDestination (int row) noexcept
{
    const auto& target = parameterModTargets()[static_cast<size_t> (row)];
    const std::string_view id = target.parameterId();
    uint32_t classes = 0;

    if (target.scope >= static_cast<int32_t> (ModTargetScope::lfo1))
        classes |= RouteClass::modulators;
    if (id.size() >= vectorMotionPrefixLength && id.starts_with ("vectorMotion"))
        classes |= RouteClass::vectorMotion;
    if (id == "vectorMotionSmooth" || id == "vectorMotionRotate")
        classes |= RouteClass::motionSmoothing;
    if (id.starts_with ("finish"))
        classes |= RouteClass::finish;
    if (id.starts_with ("macro"))
        classes |= RouteClass::macros;
    if (id == "masterGain")
        classes |= RouteClass::masterGain;
    if (id == "glideMs")
        classes |= RouteClass::glide;
    if (id.starts_with ("arp") || id.starts_with ("seq") || id.starts_with ("chord") || id == "performanceTempoBpm")
        classes |= RouteClass::arpeggiator;
    if (id.starts_with ("fxSlot"))
        classes |= RouteClass::fxSlots;
    return classes;
}

void SynthEngine::resetControlRateModulation() noexcept
{
    routeTickCountdown = 0;
    pendingRouteClasses = 0;
    routeOffsets = ParameterModOffsets{};
    globalOffsets = ModOffsetBlock{};
    macroModulationOffsets.fill (0.0f);
    motionHoldCountdown = 0;
    heldMotionValues.fill (0.0f);
    postSendRouteOffset = 0.0f;
    sceneEvaluationActive = false;
    sceneEvaluationCountdown = 0;
    sceneCache.invalidate();
}

void SynthEngine::applyAudioGraphScene (float vectorX, float vectorY) noexcept
{
    const auto& scene = currentSnapshot.synth.scene;
    const bool withRoutes = routes.holdsAnyRoute();
    const auto offset = [&] (size_t slot) { return withRoutes ? globalOffsets.values[slot] : 0.0f; };
    const float dx = offset (namedOffsetSlot<vectorXDestination>);
    const float dy = offset (namedOffsetSlot<vectorYDestination>);
    const float dd = offset (namedOffsetSlot<vectorMorphDestination>);

    const bool routesMove = scene.sceneMode != 0 && (dx != 0.0f || dy != 0.0f || dd != 0.0f);
    const bool motionMoves = (vectorX != 0.0f || vectorY != 0.0f) && vectorMotionMovesScene (scene);
    const bool active = routesMove || motionMoves;

    // Once inactive, one last evaluation returns the scene to its unmoved state.
    if (!active && !sceneEvaluationActive)
        return;

    if (--sceneEvaluationCountdown > 0)
        return;
    sceneEvaluationCountdown = std::max (1, static_cast<int32_t> (std::floor (sampleRate * sceneGraphIntervalSeconds)));

    // The cache holds the last inputs: unchanged inputs change nothing.
    const std::array<float, SceneEvaluationCache::keyCount> inputs { dx, dy, dd, vectorX, vectorY };
    if (sceneCache.valid && sceneCache.keys == inputs)
        return;

    const auto& evaluated = sceneCache.evaluate (sceneState, dx, dy, dd, vectorX, vectorY);
    const bool fxMoved = sceneFxDiffers (currentSnapshot.fxRack, evaluated);
    currentSnapshot.setSceneState (evaluated);
    currentSnapshot.setSceneFxValues (evaluated);
    if (fxMoved)
        activeFxRack->updateSlotMixTargets (currentSnapshot.fxRack);

    sceneEvaluationActive = active;
}

void SynthEngine::runControlRateModulation (const EngineModulatorValues& values,
                                            int sampleIndex,
                                            int numSamples,
                                            bool publishing) noexcept
{
    const bool withRoutes = routes.holdsAnyRoute();

    // The custom scene lanes are re-evaluated every lane interval and hold between.
    if (sceneState.setup.customLanesActive && sampleIndex % sceneLaneInterval == 0)
    {
        const bool moving = sceneState.motionEnabled;
        sceneState.evaluateTargets (moving ? values.vectorX : 0.0f, moving ? values.vectorY : 0.0f, sceneLanes);
    }

    // A. The global source record: every sample while routes exist, else only
    //    for the display at the last sample of a published block.
    if (withRoutes || (publishing && sampleIndex == numSamples - 1))
        fillGlobalSources (values);

    // The active rack reads its FX destinations from its own copy of the block;
    // without routes it was cleared at block start.
    if (withRoutes)
    {
        routes.evaluate (globalSources, globalOffsets);
        std::copy (globalOffsets.values.begin(), globalOffsets.values.end(), activeFxRack->modulation.begin());
    }

    // B. The scene graph route; without a scene, motion or a pending last
    //    evaluation nothing can move the scene.
    const auto& scene = currentSnapshot.synth.scene;
    if (sceneEvaluationActive || scene.sceneMode != 0 || scene.vectorMotionEnabled)
        applyAudioGraphScene (values.vectorX, values.vectorY);

    // C. The LFO offsets: every sample with routes; otherwise once a block, all zero.
    if (withRoutes || sampleIndex == 0)
        applyLfoOffsets (withRoutes);

    // D. The parameter-route tick.
    if (withRoutes || pendingRouteClasses != 0)
    {
        --routeTickCountdown;
        if (routeTickCountdown <= 0)
        {
            runParameterRouteTick();
            routeTickCountdown = routeTickSamples;
        }
    }
}

void SynthEngine::fillGlobalSources (const EngineModulatorValues& values) noexcept
{
    auto& sources = globalSources;
    sources = ModSources{};
    sources.noteAlternate2 = 1.0f;

    sources.lfo1 = values.lfos[0];
    sources.lfo2 = values.lfos[1];
    sources.lfo3 = values.lfos[2];
    sources.lfo4 = values.lfos[3];
    for (size_t k = 0; k < sources.lfo5to8.size(); ++k)
        sources.lfo5to8[k] = values.lfos[k + 4];
    sources.lfo1LorenzZ = lfos[0].chaos ? lfos[0].lorenzZOutput : 0.0f;
    sources.lfo2LorenzZ = lfos[1].chaos ? lfos[1].lorenzZOutput : 0.0f;

    sources.mseg1 = values.msegs[0];
    sources.mseg2 = values.msegs[1];
    sources.mseg3 = values.msegs[2];
    sources.mseg4 = values.msegs[3];
    sources.modWheel = channels.latestModWheel;

    // With the audio graph or a route into an FX slot, the per-note sources
    // follow the newest sounding note.
    if (currentSnapshot.synth.audioGraph.audioGraphEnabled || routesTargetFxSlots)
        if (const auto* newest = newestVoiceBelowLimit())
            fillNewestVoiceSources (*newest);

    for (size_t k = 0; k < sources.macros.size(); ++k)
        sources.macros[k] = std::clamp (macroMidiValues[k] + macroModulationOffsets[k], 0.0f, 1.0f);

    sources.vectorMotionX = std::clamp (2.0f * values.vectorX, -1.0f, 1.0f);
    sources.vectorMotionY = std::clamp (2.0f * values.vectorY, -1.0f, 1.0f);
    if (sceneState.setup.customLanesActive)
        sources.customXy = sceneLanes;
}

const Voice* SynthEngine::newestVoiceBelowLimit() const noexcept
{
    const int voiceLimit = std::clamp (currentSnapshot.synth.filterPair.voiceLimit, 0, maxVoices);
    const Voice* newest = nullptr;
    for (int i = 0; i < voiceLimit; ++i)
        if (const auto& voice = voicePool[i];
            voice.isActive() && (newest == nullptr || voice.noteStamp > newest->noteStamp))
            newest = &voice;
    return newest;
}

void SynthEngine::fillNewestVoiceSources (const Voice& voice) noexcept
{
    const auto& from = voice.control.sources;
    auto& to = globalSources;

    to.env1 = from.env1;
    to.env2 = from.env2;
    to.env3 = from.env3;
    to.env4 = from.env4;
    to.env5to8 = from.env5to8;
    to.velocity = from.velocity;
    to.keyTrack = from.keyTrack;
    to.noteRandom2 = from.noteRandom2;
    to.noteAlternate1 = from.noteAlternate1;
    to.noteAlternate2 = from.noteAlternate2;
    to.keyPosition = from.keyPosition;
    to.invertedSourceMask = from.invertedSourceMask;

    if (routesTargetFxSlots)
    {
        to.aftertouch = from.aftertouch;
        to.channelPressure = from.channelPressure;
        to.polyPressure = from.polyPressure;
        to.mpePressure = from.mpePressure;
        to.mpeTimbre = from.mpeTimbre;
        to.midiCc = from.midiCc;
        to.releaseVelocity = from.releaseVelocity;
        to.gate = from.gate;
        to.pitchBend = from.pitchBend;
        to.noteRandom = from.noteRandom;

        if (!msegIsGlobal (0))
            to.mseg1 = from.mseg1;
        if (!msegIsGlobal (1))
            to.mseg2 = from.mseg2;
        if (!msegIsGlobal (2))
            to.mseg3 = from.mseg3;
        if (!msegIsGlobal (3))
            to.mseg4 = from.mseg4;
    }

    // A per-voice LFO has no engine value worth reading: the newest note's stands in.
    if (!lfoIsGlobal (0))
    {
        to.lfo1 = from.lfo1;
        to.lfo1LorenzZ = from.lfo1LorenzZ;
    }
    if (!lfoIsGlobal (1))
    {
        to.lfo2 = from.lfo2;
        to.lfo2LorenzZ = from.lfo2LorenzZ;
    }
    if (!lfoIsGlobal (2))
        to.lfo3 = from.lfo3;
    if (!lfoIsGlobal (3))
        to.lfo4 = from.lfo4;
    for (int k = 4; k < lfoCount; ++k)
        if (!lfoIsGlobal (k))
            to.lfo5to8[static_cast<size_t> (k - 4)] = from.lfo5to8[static_cast<size_t> (k - 4)];
}

void SynthEngine::applyLfoOffsets (bool withRoutes) noexcept
{
    const auto& block = currentSnapshot.synth.lfoBlock;
    const auto& slots = globalOffsets.values;

    for (int k = 0; k < lfoCount; ++k)
    {
        const auto index = static_cast<size_t> (k);
        if (k >= 4 && !lfo5to8Enabled (k))
            continue;

        // A negative base means the sound has no rate position for this LFO.
        const float base = block.ratePosition[index];
        if (base >= 0.0f)
        {
            const float offset =
                withRoutes ? slots[static_cast<size_t> (ModOffsetBlock::firstLfoRatePositionSlot + k)] : 0.0f;
            lfos[index].setRate (std::clamp (base + clampedOffset (offset, 1.0f), 0.0f, 1.0f),
                                 block.rateLaw[index],
                                 block.syncGrid[index]);
        }
    }

    for (int k = 0; k < engineLfoDestinationCount; ++k)
    {
        auto& lfo = lfos[static_cast<size_t> (k)];
        const auto slot = [&] (int first) { return withRoutes ? slots[static_cast<size_t> (first + k)] : 0.0f; };

        lfo.setRateModulation (clampedOffset (slot (lfoRateSlot), maximumRateOffsetOctaves));
        lfo.setPhaseModulation (clampedOffset (slot (lfoPhaseSlot), 1.0f));
        lfo.setAmountModulation (clampedOffset (slot (lfoAmountSlot), 1.0f));
    }
}

void SynthEngine::runParameterRouteTick() noexcept
{
    routeOffsets.count = 0;
    if (routes.holdsAnyRoute())
        routes.evaluateParameterRoutes (globalSources, routeTickSamples, routeOffsets);

    const uint32_t tickClasses = classifyRouteOffsets();
    postSendRouteOffset = routeOffsetOfRow (postSendTargetRow);

    // The snapshot carries the modulated values only while the actions run.
    ModulationUndoLog undo;
    applyModulationToLayerParameters (undo, currentSnapshot, routeOffsets);
    runRouteTickActions (tickClasses | pendingRouteClasses, tickClasses, undo);
    applyPendingSlotCopies (undo);

    pendingRouteClasses = tickClasses;
}

uint32_t SynthEngine::classifyRouteOffsets() const noexcept
{
    uint32_t classes = 0;

    for (int i = 0; i < routeOffsets.count; ++i)
    {
        const int row = routeOffsets.entries[static_cast<size_t> (i)].row;
        if (row >= 0 && row < parameterModTargetCount)
            classes |= classOfDestination (row);
    }
    return classes;
}

void SynthEngine::runRouteTickActions (uint32_t classes, uint32_t tickClasses, ModulationUndoLog& undo) noexcept
{
    if ((classes & RouteClass::modulators) != 0)
        configureLfos();

    if ((classes & RouteClass::vectorMotion) != 0)
        refreshVectorMotion (tickClasses, undo);

    if ((classes & RouteClass::finish) != 0)
        finishStage.configure (currentSnapshot.synth.finish);

    if ((classes & RouteClass::macros) != 0)
    {
        macroModulationOffsets.fill (0.0f);
        const auto& targets = parameterModTargets();
        for (int i = 0; i < routeOffsets.count; ++i)
        {
            const auto& entry = routeOffsets.entries[static_cast<size_t> (i)];
            const int macro = macroOfDestination (targets[static_cast<size_t> (entry.row)].parameterId());
            if (macro >= 0)
                macroModulationOffsets[static_cast<size_t> (macro)] = entry.offset;
        }
        // The voices read the macros with their offsets at note start; the
        // sounding ones take the new offsets now.
        refreshAllExpression();
    }

    if ((classes & RouteClass::masterGain) != 0)
    {
        // The snapshot's master level carries the route offset during the tick.
        const float gain = gainOfMasterLevel (currentSnapshot.synth.filterPair.masterGain);
        outputGain = gain;
        if (jumpRampsOnNextBlock)
        {
            outputStage.jumpGain (gain);
            jumpRampsOnNextBlock = false;
        }
        else
            outputStage.rampGainTo (gain);
    }

    if ((classes & RouteClass::glide) != 0)
        glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;

    if ((classes & RouteClass::arpeggiator) != 0)
        arpSequencer.configure (currentSnapshot.synth.arpSequencer);

    if ((classes & RouteClass::fxSlots) != 0)
        applyFxSlotStageRoutes();
}

void SynthEngine::refreshVectorMotion (uint32_t tickClasses, ModulationUndoLog& undo) noexcept
{
    auto& motion = currentSnapshot.synth.vectorMotion;
    motionHoldCountdown -= routeTickSamples;

    if ((tickClasses & RouteClass::motionSmoothing) != 0 && motionHoldCountdown > 0)
    {
        // Within the hold the player keeps the smoothing and rotation it was
        // last given; the undo log puts the modulated values back afterwards.
        recordModulatedValue (undo, &motion.smooth, heldMotionValues[0]);
        recordModulatedValue (undo, &motion.rotation, heldMotionValues[1]);
    }
    else
    {
        heldMotionValues[0] = motion.smooth;
        heldMotionValues[1] = motion.rotation;
        std::memcpy (&heldMotionValues[2], &motion.flipX, sizeof (float));
        motionHoldCountdown =
            std::max (routeTickSamples, static_cast<int32_t> (std::floor (sampleRate * motionHoldSeconds)));
    }

    vectorMotion.update (motion);
}

void SynthEngine::applyFxSlotStageRoutes() noexcept
{
    // Only the Stack Unison stage takes its values from a route while it plays;
    // every other slot parameter reaches its slot through the FX modulation block.
    for (size_t i = 0; i < currentSnapshot.fxRack.slots.size(); ++i)
    {
        const auto& slot = currentSnapshot.fxRack.slots[i];
        if (slot.type != stackUnisonFxType)
            continue;
        const auto* settings = slot.settingsFor (stackUnisonFxType);
        if (settings != nullptr && settings->stageEnabled)
            activeFxRack->slots[i].engine.applyStackUnisonControls (settings->stageValues);
    }
}

float SynthEngine::routeOffsetOfRow (int row) const noexcept
{
    for (int i = 0; i < routeOffsets.count; ++i)
        if (const auto& entry = routeOffsets.entries[static_cast<size_t> (i)]; entry.row == row)
            return std::isfinite (entry.offset) ? entry.offset : 0.0f;
    return 0.0f;
}

float SynthEngine::modulatedMasterGain (float levelDb) const noexcept
{
    const auto& target = parameterModTargets()[static_cast<size_t> (masterGainTargetRow)];
    return gainOfMasterLevel (mapModulatedValue (levelDb, routeOffsetOfRow (masterGainTargetRow), target));
}

} // namespace velmor
