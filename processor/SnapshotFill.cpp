#include "processor/ModRouteDestinations.h"
#include "processor/SnapshotFillParts.h"
#include "processor/VelmoraAudioProcessor.h"

#include "engine/snapshot/SynthBlockParts.h"

namespace velmor
{

int fxSlotTypeFromCode (float typeCode) noexcept
{
    if (!std::isfinite (typeCode))
        return 0;

    const int code = static_cast<int> (std::lround (typeCode));
    if (code <= 0)
        return 0;

    const int type = code - 1;
    return (code == 1 || (type >= 11 && type <= 56)) ? type : 0;
}

int effectiveVoiceLimit (float choiceIndex, int polyphonyOverride) noexcept
{
    if (polyphonyOverride > 0)
        return polyphonyOverride;

    static constexpr int limits[] = { 4, 8, 16, 32, 64 };
    const int index = std::isfinite (choiceIndex) ? static_cast<int> (choiceIndex) : 0;
    return limits[std::clamp (index, 0, 4)];
}

int effectiveQualityMode (float qualityParameter, bool offline, int renderOverride, int engineOverride) noexcept
{
    if (offline && renderOverride >= 0)
        return renderOverride;
    if (engineOverride >= 0)
        return engineOverride;
    return snapshotconv::choiceValue (qualityParameter, 0, 2);
}

void fillEngineSnapshot (EngineParameterSnapshot& snapshot,
                         const ParameterValueCache& values,
                         const SnapshotFillContext& context,
                         SnapshotBatchCache& batchCache) noexcept
{
    fillSynthBlock (snapshot.synth, values, context, batchCache);
    fillFxRackConfiguration (snapshot.fxRack, values, context);
}

void fillFxRackConfiguration (FxRackConfiguration& rack,
                              const ParameterValueCache& values,
                              const SnapshotFillContext& context) noexcept
{
    snapshotfill::fillFxRack (rack, values, context);
}

void refillFxRackConfiguration (FxRackConfiguration& rack,
                                const FxRackConfiguration& defaults,
                                const ParameterValueCache& values,
                                const SnapshotFillContext& context,
                                uint32_t slots) noexcept
{
    static constexpr uint32_t everySlot = FxRackConfiguration::everySlot;
    if ((slots & everySlot) == everySlot)
    {
        rack = defaults;
        fillFxRackConfiguration (rack, values, context);
        return;
    }

    // The rest of the rack is small and filled whole; a slot whose inputs
    // stayed keeps what the last fill left, which is what a full fill would
    // write again. A slot filled afresh starts from the default.
    snapshotfill::fillFxRackOutsideSlots (rack, values, context);
    for (size_t n = 0; n < rack.slots.size(); ++n)
    {
        if ((slots & (1u << n)) == 0)
            continue;
        rack.slots[n] = defaults.slots[n];
        snapshotfill::fillFxSlot (rack, n, values, context);
    }
}

namespace
{

void fillSynthBlockParts (SynthParameterBlock& synth,
                          const ParameterValueCache& values,
                          const SnapshotFillContext& context,
                          SnapshotBatchCache& batchCache,
                          bool modulationBlocks) noexcept
{
    // The batch generation is read once before the protected groups and again
    // after them: odd, or changed in between, means a batch is (or was) open,
    // and the protected groups of the last closed batch are used instead.
    const uint64_t generation = context.batchGeneration != nullptr ? context.batchGeneration->load() : 0;

    snapshotfill::fillSources (synth, values);
    snapshotfill::fillExtras (synth, values);
    snapshotfill::fillFilters (synth, values);
    if (modulationBlocks)
        snapshotfill::fillModulationBlocks (synth, values, context);
    snapshotfill::fillModulationOutsideBlocks (synth, values);
    snapshotfill::fillPerformance (synth, values, context);

    const bool batchOpen =
        (generation & 1u) != 0 || (context.batchGeneration != nullptr && context.batchGeneration->load() != generation);

    if (batchOpen)
    {
        synth.sourceSwitches.sourceFmBanks = batchCache.sourceFmBanks;
        synth.scene = batchCache.scene;
    }
    else
    {
        batchCache.sourceFmBanks = synth.sourceSwitches.sourceFmBanks;
        batchCache.scene = synth.scene;
    }

    snapshotfill::fillSceneLaneRoutes (synth, values);

    if (context.auditionMotion && context.auditionSpanSeconds > 0.0f)
        snapshotfill::applyAuditionMotion (synth, context);
}

} // namespace

void fillSynthBlock (SynthParameterBlock& synth,
                     const ParameterValueCache& values,
                     const SnapshotFillContext& context,
                     SnapshotBatchCache& batchCache) noexcept
{
    fillSynthBlockParts (synth, values, context, batchCache, true);
}

void refillSynthBlock (SynthParameterBlock& synth,
                       const SynthParameterBlock& defaults,
                       const ParameterValueCache& values,
                       const SnapshotFillContext& context,
                       SnapshotBatchCache& batchCache,
                       bool modulationMoved) noexcept
{
    if (modulationMoved)
    {
        SynthParameterBlock::copyBytes (synth, defaults);
        fillSynthBlock (synth, values, context, batchCache);
        return;
    }

    // Only fillModulationBlocks writes the kept members, and every field it
    // writes is a plain function of inputs that did not move; a field it
    // never writes keeps the default from the last whole fill. The scene
    // lanes' routes, outside the kept part, are written whole with the scene.
    SynthBlockParts::copy (synth, defaults, SynthBlockParts::all & ~SynthBlockParts::modulationBlocks);
    fillSynthBlockParts (synth, values, context, batchCache, false);
}

} // namespace velmor

//==============================================================================
void VelmoraAudioProcessor::fillEngineSnapshot (velmor::EngineParameterSnapshot& snapshot, double tempo, bool offline)
{
    const auto& g = valueCache->global;
    auto& state = *blockState;

    velmor::SnapshotFillContext context;
    context.tempoBpm = tempo;
    context.qualityMode = velmor::effectiveQualityMode (
        velmor::readValue (g.qualityMode), offline, renderQualityOverride.load(), engineQualityOverride.load());
    context.voiceLimit = velmor::effectiveVoiceLimit (velmor::readValue (g.voiceLimit), polyphonyOverride.load());
    context.macroValues = state.midi.macroLiveValues;
    context.fxRoutingMode = fxRoutingMode.load();
    for (size_t slot = 0; slot < context.fxSlotBranches.size(); ++slot)
    {
        context.fxSlotBranches[slot] = fxSlotBranches[slot].load();
        context.fxRackOrder[slot] = fxRackOrder[slot].load();
        context.fxHoldWords[slot] = fxSlotHoldValues[slot].load();
    }
    context.batchGeneration = &editGeneration;
    context.vectorMotion = readVectorMotionInputs();
    context.sceneTargets = &sceneTargets;
    context.pushedSceneTargets = &pushedSceneTargets;
    for (size_t route = 0; route < context.routeRanges.size(); ++route)
    {
        auto& range = context.routeRanges[route];
        range.enabled = modulationRouteMirror.enabled[route].load();
        range.minimum = modulationRouteMirror.range[route][0].load();
        range.maximum = modulationRouteMirror.range[route][1].load();
    }

    // Unchanged inputs fill the same part again: the one in place stays. A
    // newly published slot impulse is a change of the rack's inputs; the
    // count is read before the impulses are, so one published meanwhile
    // fills the rack again next block.
    using Tracker = velmor::SnapshotFillTracker;
    Tracker::Changes changes{ true, true, Tracker::allSlots, true };
    if (blockChangeTracking.load (std::memory_order_relaxed))
        changes = state.fillTracker.inputsChanged (context);
    const uint64_t publications = impulseState.publications.load (std::memory_order_acquire);
    if (publications != state.seenImpulsePublications)
    {
        state.seenImpulsePublications = publications;
        changes.rack = true;
    }

    // A partial synth refill builds on the last fill of this snapshot too.
    if (changes.synth)
    {
        velmor::refillSynthBlock (
            snapshot.synth, defaultSnapshot->synth, *valueCache, context, state.batchCache, changes.modulation);
        ++state.synthContentKey;
        // What the engine has to take afresh at the next apply.
        using Parts = velmor::SynthBlockParts;
        state.synthPartsSinceApply |= changes.modulation ? Parts::all : Parts::all & ~Parts::modulationBlocks;
    }

    // A partial rack refill builds on the last fill of this snapshot (both
    // callers pass the block snapshot; another one would need forget() first).
    if (changes.rack)
    {
        auto& rack = snapshot.fxRack;
        velmor::refillFxRackConfiguration (rack, defaultSnapshot->fxRack, *valueCache, context, changes.slots);
        std::array<const void*, Tracker::slotCount> impulsesBefore{};
        for (size_t n = 0; n < impulsesBefore.size(); ++n)
            impulsesBefore[n] = rack.slots[n].impulse.get();
        installSlotImpulses (rack);
        ++state.rackContentKey;
        state.rackSlotsSinceApply |= changes.slots;
        // A slot whose impulse changed moved too (a publication, or one
        // published after the count was read and installed already).
        for (size_t n = 0; n < impulsesBefore.size(); ++n)
            if (rack.slots[n].impulse.get() != impulsesBefore[n])
                state.rackSlotsSinceApply |= 1u << n;
    }
}

int VelmoraAudioProcessor::modRouteSynthDestination (int route) const noexcept
{
    if (route < 0 || route >= velmor::ParameterValueCache::routeCount)
        return 0;

    return velmor::modRouteSynthDestination (valueCache->routes[(size_t) route]);
}

int VelmoraAudioProcessor::modRouteFxDestination (int route) const noexcept
{
    const int index = std::clamp (route, 0, velmor::ParameterValueCache::routeCount - 1);
    return velmor::modRouteFxDestination (valueCache->routes[(size_t) index]);
}
