#include "engine/modulation/ModOffsetBlock.h"

#include <cstddef>

namespace velmor
{

namespace
{
constexpr int namedDestinationCount = 92;
constexpr int fxGroupSize = 16;
constexpr int fxSlots = 16;

/** Slot, scale and clamp of each named destination 1..92, in id order. */
constexpr std::array<ModDestinationSlot, namedDestinationCount> namedDestinationSlots{ {
    { 0, 1, 1 },    { 1, 1, 1 },    { 4, 60, 96 },  { 5, 1, 1 },    { 6, 24, 48 },  { 7, 24, 48 },  // 1..6
    { 10, 1, 1 },   { 11, 1, 1 },   { 14, 1, 1 },   { 15, 1, 1 },   { 18, 60, 96 }, { 19, 1, 1 },   // 7..12
    { 20, 1, 1 },   { 21, 1, 1 },   { 22, 1, 1 },   { 23, 1, 1 },   { 2, 1, 1 },    { 3, 1, 1 },    // 13..18
    { 8, 24, 48 },  { 9, 24, 48 },  { 12, 1, 1 },   { 13, 1, 1 },   { 16, 1, 1 },   { 17, 1, 1 },   // 19..24
    { 24, 1, 1 },   { 25, 1, 1 },   { 26, 1, 1 },   { 27, 1, 1 },   { 28, 1, 1 },   { 29, 1, 1 },   // 25..30
    { 30, 24, 48 }, { 31, 1, 1 },   { 32, 1, 1 },   { 33, 1, 1 },   { 34, 1, 1 },   { 35, 60, 96 }, // 31..36
    { 36, 1, 1 },   { 37, 24, 24 }, { 38, 1, 1 },   { 39, 2, 2 },   { 40, 24, 24 }, { 41, 1, 1 },   // 37..42
    { 42, 2, 2 },   { 43, 1, 1 },   { 44, 1, 1 },   { 45, 24, 24 }, { 46, 24, 24 }, { 47, 50, 50 }, // 43..48
    { 48, 1, 1 },   { 49, 1, 1 },   { 50, 50, 50 }, { 51, 1, 1 },   { 52, 1, 1 },   { 53, 1, 1 },   // 49..54
    { 54, 1, 1 },   { 55, 1, 1 },   { 56, 12, 12 }, { 57, 12, 12 }, { 58, 12, 12 }, { 59, 12, 12 }, // 55..60
    { 60, 4, 4 },   { 61, 4, 4 },   { 62, 4, 4 },   { 63, 4, 4 },   { 84, 4, 4 },   { 85, 4, 4 },   // 61..66
    { 86, 4, 4 },   { 87, 4, 4 },   { 88, 4, 4 },   { 89, 4, 4 },   { 90, 4, 4 },   { 91, 4, 4 },   // 67..72
    { 92, 4, 4 },   { 93, 4, 4 },   { 94, 4, 4 },   { 95, 4, 4 },   { 96, 1, 1 },   { 97, 24, 24 }, // 73..78
    { 98, 1, 1 },   { 99, 24, 24 }, { 64, 1, 1 },   { 65, 1, 1 },   { 66, 1, 1 },   { 67, 1, 1 },   // 79..84
    { 68, 1, 1 },   { 69, 1, 1 },   { 70, 1, 1 },   { 71, 1, 1 },   { 80, 1, 1 },   { 81, 1, 1 },   // 85..90
    { 82, 1, 1 },   { 83, 1, 1 },                                                                   // 91..92
} };

/** Scales (and clamps) of the four controls of the branded kinds 1..3. */
constexpr std::array<std::array<float, 4>, 3> brandedControlScales{ {
    { 1, 4, 1, 1 }, // Quorrel: Twist, Body, Bite, Coupling
    { 1, 4, 1, 1 }, // Kettrix: Metal, Tone, Attack, Raw
    { 1, 1, 1, 4 }, // Duskel: Heat, Body, Pressure, Tone
} };

/** Clamp of every synth slot, derived from the destination table. */
constexpr std::array<float, ModOffsetBlock::synthSlotCount> synthSlotLimits = []
{
    std::array<float, ModOffsetBlock::synthSlotCount> limits{};
    for (const auto& entry : namedDestinationSlots)
        limits[static_cast<size_t> (entry.slot)] = entry.limit;
    return limits;
}();

bool inRange (int32_t value, int32_t first, int32_t last) noexcept
{
    return value >= first && value <= last;
}
} // namespace

ModDestinationSlot modDestinationSlot (int32_t destination) noexcept
{
    if (!inRange (destination, 1, namedDestinationCount))
        return {};
    return namedDestinationSlots[static_cast<size_t> (destination - 1)];
}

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
        const int group = (slot - ModOffsetBlock::fxBrandedSlot) / fxGroupSize;
        return brandedControlScales[static_cast<size_t> (group / 4)][static_cast<size_t> (group % 4)];
    }
    return 0.0f;
}

bool modOffsetSlotZeroesNaN (int32_t slot) noexcept
{
    return inRange (slot, 64, 71) || inRange (slot, 80, 83);
}

FxModTarget decodeModDestination (int32_t id) noexcept
{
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
