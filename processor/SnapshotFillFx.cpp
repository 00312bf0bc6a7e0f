#include "processor/SnapshotFillParts.h"

namespace velmor::snapshotfill
{

namespace
{

/** The type-specific controls of the slot's current type, read with relaxed
    loads and only for that type: the main controls first, then the detail rows,
    as far as the slot's catalogue values reach. */
void fillTypeValues (FxSlotConfig& slot, const ParameterValueCache::FxSlot& p) noexcept
{
    const int table = ParameterValueCache::fxTableOfType (slot.type);
    if (table < 0)
        return;

    const auto& entry = p.typeTables[(size_t) table];
    size_t next = 0;

    for (int k = 0; k < entry.controlCount && next < slot.catalogueValues.size(); ++k)
        slot.catalogueValues[next++] = readValue (entry.controls[(size_t) k]);

    for (int k = 0; k < entry.detailCount && next < slot.catalogueValues.size(); ++k)
        slot.catalogueValues[next++] = readValue (entry.details[(size_t) k]);
}

void fillLegacyChain (LegacyFxChain& chain, const ParameterValueCache::LegacyChain& c, double tempoBpm) noexcept
{
    chain.distortionEnabled = on (c.distEnabled);
    chain.distortionMode = choice (c.distMode, 0, 3);
    chain.distortionDriveDb = value (c.distDriveDb);
    chain.distortionMix = percent (c.distMix);
    chain.distortionOutputDb = value (c.distOutputDb);
    chain.chorusEnabled = on (c.chorusEnabled);
    chain.chorusRateHz = value (c.chorusRateHz);
    chain.chorusDepthMs = value (c.chorusDepthMs);
    chain.chorusDelayMs = value (c.chorusDelayMs);
    chain.chorusFeedback = scaledClamped (c.chorusFeedback, 0.01f, -0.8f, 0.8f);
    chain.chorusMix = percent (c.chorusMix);
    chain.phaserEnabled = on (c.phaserEnabled);
    chain.phaserRateHz = value (c.phaserRateHz);
    chain.phaserDepth = percent (c.phaserDepth);
    chain.phaserFeedback = scaledClamped (c.phaserFeedback, 0.01f, -0.9f, 0.9f);
    chain.phaserMix = percent (c.phaserMix);
    chain.delayEnabled = on (c.delayEnabled);
    chain.delayTimeLeftMs = value (c.delayTimeLeftMs);
    chain.delayTimeRightMs = value (c.delayTimeRightMs);
    chain.delayFeedback = scaledClamped (c.delayFeedback, 0.01f, 0.0f, 0.94f);
    chain.delayCrossFeedback = scaledClamped (c.delayCrossFeedback, 0.01f, 0.0f, 0.9f);
    chain.delayLowpassHz = value (c.delayLowpassHz);
    chain.delayMix = percent (c.delayMix);
    chain.delayTempoBpm = tempoBpm;
    chain.reverbEnabled = on (c.reverbEnabled);
    chain.reverbSize = percent (c.reverbSize);
    chain.reverbDamping = percent (c.reverbDamping);
    chain.reverbWidth = percent (c.reverbWidth);
    chain.reverbPreDelayMs = value (c.reverbPreDelayMs);
    chain.reverbMix = percent (c.reverbMix);
    chain.reverbTempoBpm = tempoBpm;
}

void fillGraphOutputs (FxRackConfiguration& rack, const ParameterValueCache::AudioGraph& a) noexcept
{
    rack.mainParallel = on (a.mainParallel);
    rack.aux1After = on (a.aux1After);
    rack.aux2After = on (a.aux2After);
    rack.aux1Pass = on (a.aux1Pass);
    rack.aux2Pass = on (a.aux2Pass);
    rack.postSend = value (a.postSend) * 0.01f;
    rack.postSendLaw = on (a.postSendLaw);
    rack.cascade = on (a.cascade);
    for (size_t r = 0; r < rack.returnLevels.size(); ++r)
        rack.returnLevels[r] = clamped (a.returnLevels[r], 0.0f, 8.0f);
    rack.splitEnabled = on (a.splitEnabled);
    rack.splitFrequencyHz = clamped (a.splitFrequency, 20.0f, 20000.0f);
}

} // namespace

void fillFxRack (FxRackConfiguration& rack,
                 const ParameterValueCache& values,
                 const SnapshotFillContext& context) noexcept
{
    const auto& g = values.global;
    rack.parallelMix = percent (g.fxRackParallelMix);
    rack.sendDb = value (g.fxSendDb);
    rack.returnDb = value (g.fxReturnDb);
    rack.dryDb = value (g.fxDryDb);
    rack.levelMatch = on (g.fxLevelMatch);
    fillLegacyChain (rack.legacy, values.legacyChain, context.tempoBpm);
    fillGraphOutputs (rack, values.audioGraph);

    for (size_t n = 0; n < FxRackConfiguration::slotCount; ++n)
    {
        const auto& p = values.fxSlots[n];
        auto& slot = rack.slots[n];

        slot.type = fxSlotTypeFromCode (value (p.typeCode));
        slot.index = static_cast<int32_t> (n);
        slot.enabled = on (p.enabled);
        slot.inputDb = clamped (p.inputDb, -24.0f, 24.0f);
        slot.outputDb = clamped (p.outputDb, -24.0f, 12.0f);
        slot.mix = percent (p.mix);
        slot.mixLaw = choice (p.mixLaw, 0, 3);
        slot.legacyEffect = slot.type >= 1 && slot.type <= 10;
        rack.slotBranch[n] = std::clamp (context.fxSlotBranches[n], 0, 2);
        fillTypeValues (slot, p);
    }
}

} // namespace velmor::snapshotfill
