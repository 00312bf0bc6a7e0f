#pragma once

#include <array>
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

ModDestinationSlot modDestinationSlot (int32_t destination) noexcept;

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
