#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** The offsets that block evaluation of a route set produces: 100 synth slots
    (the named destinations 1..92 and the eight LFO rate positions), then 512
    FX slots (engine set only). Each slot accumulates route value x scale and
    is clamped to its range after all routes. */
struct ModOffsetBlock
{
    static constexpr int synthSlotCount = 100;
    static constexpr int fxSlotCount = 512;
    static constexpr int slotCount = synthSlotCount + fxSlotCount;

    // Synth slots read by name in the engine and the voices.
    static constexpr int filter1CutoffSlot = 4;
    static constexpr int firstLfoRatePositionSlot = 72; ///< 72..79, LFO 1..8
    static constexpr int lfoRatePositionSlotCount = 8;

    // FX groups: 16 slots each, one per rack slot.
    static constexpr int fxInputSlot = 100;
    static constexpr int fxOutputSlot = 116;
    static constexpr int fxSquaredOutputSlot = 132;
    static constexpr int fxMixSlot = 148;
    static constexpr int fxBrandedSlot = 164;   ///< kinds 1..3: 164 + 64 (kind - 1) + 16 control
    static constexpr int fxParameterSlot = 356; ///< kind 4: 356 + 16 slot + parameter

    std::array<float, slotCount> values{};
};

/** The offsets of per-voice evaluation: the synth section alone. */
using VoiceModOffsets = std::array<float, ModOffsetBlock::synthSlotCount>;

/** Where a named synth destination (1..92) lands in the offset block. */
struct ModDestinationSlot
{
    int32_t slot = -1; ///< -1 for ids outside 1..92
    float scale = 0.0f;
    float limit = 0.0f; ///< the slot is clamped to -limit..limit; 0 means no clamp
};

namespace modOffsetTables
{
inline constexpr int namedDestinationCount = 92;

/** Slot, scale and clamp of each named destination 1..92, in id order. */
inline constexpr std::array<ModDestinationSlot, namedDestinationCount> namedDestinationSlots{ {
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

} // namespace modOffsetTables

/** Constant-evaluated for a constant id, so named reads cost one array access. */
constexpr ModDestinationSlot modDestinationSlot (int32_t destination) noexcept
{
    if (destination < 1 || destination > modOffsetTables::namedDestinationCount)
        return {};
    return modOffsetTables::namedDestinationSlots[static_cast<size_t> (destination - 1)];
}

/** The offset-block slot of a named destination known at compile time. */
template <int destination>
inline constexpr size_t namedOffsetSlot = []
{
    constexpr int slot = modDestinationSlot (destination).slot;
    static_assert (slot >= 0, "not a named synth destination");
    return static_cast<size_t> (slot);
}();

/** The clamp of a synth or FX slot (0: none), and whether a non-number there
    becomes 0 before the clamp. */
float modOffsetSlotLimit (int32_t slot) noexcept;
bool modOffsetSlotZeroesNaN (int32_t slot) noexcept;

/** A decoded FX destination: kind 0 input/output/mix, 1..3 the branded
    effect controls, 4 the 16 generic parameters; kind -1 is none. */
struct FxModTarget
{
    int32_t kind = -1;
    int32_t slotIndex = -1;
    int32_t controlIndex = -1;
};

/** Decodes an FX destination id 1..496; any other id gives kind -1. */
FxModTarget decodeModDestination (int32_t fxDestination) noexcept;

/** The offset-block slot and scale of a decoded FX target (slot -1 for none).
    squaredOutput sends an Output control unscaled to the squared-output group. */
ModDestinationSlot fxModTargetSlot (const FxModTarget& target, bool squaredOutput) noexcept;

} // namespace velmor
