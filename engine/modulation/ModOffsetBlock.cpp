/*
 * Turns FX destination ids into positions in the offset block and reports the clamp of any slot.
 * An id goes through decodeModDestination, which splits it into kind, rack slot and control;
 * fxModTargetSlot then adds the group base from the header and picks scale and limit. The limit it
 * returns agrees with modOffsetSlotLimit for the same slot, and the two must be changed together.
 */
#include "engine/modulation/ModOffsetBlock.h"

#include <cstddef>

namespace velmor
{

namespace
{
constexpr int fxGroupSize = 16;
constexpr int fxSlots = 16;

/** Scales (and clamps) of the four controls of the branded kinds 1..3. */
constexpr std::array<std::array<float, 4>, 3> brandedControlScales{ {
    { 1, 4, 1, 1 }, // Quorrel: Twist, Body, Bite, Coupling
    { 1, 4, 1, 1 }, // Kettrix: Metal, Tone, Attack, Raw
    { 1, 1, 1, 4 }, // Duskel: Heat, Body, Pressure, Tone
} };

/** Clamp of every synth slot, derived from the destination table. */
constexpr std::array<float, ModOffsetBlock::synthSlotCount> synthSlotLimits = []
{
    // Slots that no named destination uses keep 0, meaning no clamp; in the present table these
    // are the LFO rate positions 72..79.
    std::array<float, ModOffsetBlock::synthSlotCount> limits{};
    for (const auto& entry : modOffsetTables::namedDestinationSlots)
        limits[static_cast<size_t> (entry.slot)] = entry.limit;
    return limits;
}();

bool inRange (int32_t value, int32_t first, int32_t last) noexcept
{
    return value >= first && value <= last;
}
} // namespace

float modOffsetSlotLimit (int32_t slot) noexcept
{
    if (inRange (slot, 0, ModOffsetBlock::synthSlotCount - 1))
        return synthSlotLimits[static_cast<size_t> (slot)];
    if (inRange (slot, ModOffsetBlock::fxInputSlot, ModOffsetBlock::fxOutputSlot - 1))
        return 24.0f;
    if (inRange (slot, ModOffsetBlock::fxOutputSlot, ModOffsetBlock::fxSquaredOutputSlot - 1))
        return 12.0f;
    if (inRange (slot, ModOffsetBlock::fxMixSlot, ModOffsetBlock::fxBrandedSlot - 1))
        return 1.0f;
    if (inRange (slot, ModOffsetBlock::fxBrandedSlot, ModOffsetBlock::fxParameterSlot - 1))
    {
        // The branded range is 12 groups of 16 slots, four groups per kind: slot 181 gives 17 / 16
        // = group 1, so row 0, column 1 and a limit of 4.
        const int group = (slot - ModOffsetBlock::fxBrandedSlot) / fxGroupSize;
        return brandedControlScales[static_cast<size_t> (group / 4)][static_cast<size_t> (group % 4)];
    }
    // The squared-output group, the generic parameters and slots outside the block all end here
    // and report no clamp.
    return 0.0f;
}

bool modOffsetSlotZeroesNaN (int32_t slot) noexcept
{
    return inRange (slot, 64, 71) || inRange (slot, 80, 83);
}

FxModTarget decodeModDestination (int32_t id) noexcept
{
    // Kinds 0..3 have two id ranges each, the first for rack slots 0..7 and the second for 8..15,
    // hence the + 8 below. Id 30 leaves 5 after subtracting 25, which gives kind 1, rack slot 1,
    // control 1.
    if (inRange (id, 1, 24))
        return { 0, (id - 1) / 3, (id - 1) % 3 };
    if (inRange (id, 25, 120))
        return { (id - 25) / 32 + 1, ((id - 25) % 32) / 4, (id - 25) % 4 };
    if (inRange (id, 121, 144))
        return { 0, (id - 121) / 3 + 8, (id - 121) % 3 };
    if (inRange (id, 145, 240))
        return { (id - 145) / 32 + 1, ((id - 145) % 32) / 4 + 8, (id - 145) % 4 };
    if (inRange (id, 241, 496))
        return { 4, (id - 241) / 16, (id - 241) % 16 };
    return {};
}

ModDestinationSlot fxModTargetSlot (const FxModTarget& target, bool squaredOutput) noexcept
{
    // Also rejects a default target, whose slotIndex is -1.
    if (!inRange (target.slotIndex, 0, fxSlots - 1))
        return {};

    const int s = target.slotIndex;
    switch (target.kind)
    {
        case 0:
            if (target.controlIndex == 0)
                return { ModOffsetBlock::fxInputSlot + s, 24.0f, 24.0f };
            if (target.controlIndex == 1)
                return squaredOutput ? ModDestinationSlot{ ModOffsetBlock::fxSquaredOutputSlot + s, 1.0f, 0.0f }
                                     : ModDestinationSlot{ ModOffsetBlock::fxOutputSlot + s, 12.0f, 12.0f };
            if (target.controlIndex == 2)
                return { ModOffsetBlock::fxMixSlot + s, 1.0f, 1.0f };
            return {};

        case 1:
        case 2:
        case 3:
        {
            if (!inRange (target.controlIndex, 0, 3))
                return {};
            const float scale =
                brandedControlScales[static_cast<size_t> (target.kind - 1)][static_cast<size_t> (target.controlIndex)];
            // Rack slots lie side by side inside a control's group: kind 1, control 1, rack slot 1
            // gives 164 + 16 + 1 = 181.
            const int slot =
                ModOffsetBlock::fxBrandedSlot + fxGroupSize * (4 * (target.kind - 1) + target.controlIndex) + s;
            return { slot, scale, scale };
        }

        case 4:
            if (!inRange (target.controlIndex, 0, 15))
                return {};
            return { ModOffsetBlock::fxParameterSlot + fxGroupSize * s + target.controlIndex, 1.0f, 0.0f };

        default:
            return {};
    }
}

} // namespace velmor
