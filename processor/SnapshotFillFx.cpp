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

} // namespace

void fillFxRack (FxRackConfiguration& rack, const ParameterValueCache& values, const SnapshotFillContext& context) noexcept
{
    const auto& g = values.global;
    rack.parallelMix = percent (g.fxRackParallelMix);
    rack.sendDb = value (g.fxSendDb);
    rack.returnDb = value (g.fxReturnDb);
    rack.dryDb = value (g.fxDryDb);
    rack.levelMatch = on (g.fxLevelMatch);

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
