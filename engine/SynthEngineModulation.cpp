#include "engine/SynthEngine.h"

#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/ParameterModTargets.h"
#include "fx/rack/FxRack.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

    for (size_t k = 0; k < sources.macros.size(); ++k)
        sources.macros[k] = std::clamp (macroMidiValues[k] + macroModulationOffsets[k], 0.0f, 1.0f);

    sources.vectorMotionX = std::clamp (2.0f * values.vectorX, -1.0f, 1.0f);
    sources.vectorMotionY = std::clamp (2.0f * values.vectorY, -1.0f, 1.0f);
    if (sceneState.setup.customLanesActive)
        sources.customXy = sceneLanes;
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

    // The snapshot carries the modulated values only while the actions run.
    ModulationUndoLog undo;
    applyModulationToLayerParameters (undo, currentSnapshot, routeOffsets);
    runRouteTickActions (tickClasses | pendingRouteClasses);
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

void SynthEngine::runRouteTickActions (uint32_t classes) noexcept
{
    if ((classes & RouteClass::modulators) != 0)
        configureLfos();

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
    }

    if ((classes & RouteClass::masterGain) != 0)
    {
        const float levelDb = currentSnapshot.synth.filterPair.masterGain;
        const float gain = levelDb <= silentMasterDb || std::isnan (levelDb)
                               ? 0.0f
                               : std::clamp (std::pow (10.0f, levelDb / 20.0f), 0.0f, maximumMasterGain);
        outputGain = gain;
        outputStage.rampGainTo (gain);
    }

    if ((classes & RouteClass::glide) != 0)
        glideSeconds = currentSnapshot.synth.noteHandling.glideSeconds;

    if ((classes & RouteClass::arpeggiator) != 0)
        arpSequencer.configure (currentSnapshot.synth.arpSequencer);

    if ((classes & RouteClass::vectorMotion) != 0)
        vectorMotion.update (currentSnapshot.synth.vectorMotion);
}

} // namespace velmor
