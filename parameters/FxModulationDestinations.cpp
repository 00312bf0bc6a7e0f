#include "parameters/FxModulationDestinations.h"

#include <array>
#include <string>

namespace velmor
{

namespace
{

/** Slots 1 to 8 and 9 to 16 each form a group of 120 fixed destinations:
    the three level controls of each slot, then four controls of each of the
    three branded circuits, slot by slot within each block. */
static constexpr int kFxSlotCount = 16;
static constexpr int kFxParametersPerSlot = 16;
static constexpr int kSlotsPerGroup = 8;
static constexpr int kGroupSize = 120;
static constexpr int kNumFixedFxDestinations = 2 * kGroupSize;

struct FixedControlBlock
{
    int offsetInGroup;  // first destination of the block, relative to 1 + 120 g
    std::array<std::string_view, 4> controls;
    int controlCount;
};

constexpr std::array<FixedControlBlock, 4> fixedControlBlocks { {
    { 0, { "Input", "Output", "Mix", "" }, 3 },
    { 24, { "Quorrel Twist", "Quorrel Body", "Quorrel Bite", "Quorrel Coupling" }, 4 },
    { 56, { "Kettrix Metal", "Kettrix Tone", "Kettrix Attack", "Kettrix Raw" }, 4 },
    { 88, { "Duskel Heat", "Duskel Body", "Duskel Pressure", "Duskel Tone" }, 4 },
} };

std::string slotPrefix (int slotNumber)
{
    return "FX Slot " + std::to_string (slotNumber) + " ";
}

/** Names of destinations 1..240 at index id - 1. */
std::array<std::string, kNumFixedFxDestinations> makeFixedNames()
{
    std::array<std::string, kNumFixedFxDestinations> names;

    for (int group = 0; group < 2; ++group)
        for (int place = 1; place <= kSlotsPerGroup; ++place)
            for (const auto& block : fixedControlBlocks)
                for (int control = 0; control < block.controlCount; ++control)
                {
                    const int id = 1 + kGroupSize * group + block.offsetInGroup
                                   + block.controlCount * (place - 1) + control;
                    names[static_cast<size_t> (id - 1)] = slotPrefix (kSlotsPerGroup * group + place)
                                                          + std::string (block.controls[static_cast<size_t> (control)]);
                }

    return names;
}

const std::array<std::string, kNumFixedFxDestinations>& fixedNames()
{
    static const auto names = makeFixedNames();
    return names;
}

/** The fixed names are built while the program starts; the generic parameter
    names wait for their first caller. */
[[maybe_unused]] const auto& fixedNamesBuiltAtStartUp = fixedNames();

static constexpr int kNumGenericFxDestinations = kFxSlotCount * kFxParametersPerSlot;

/** "FX Slot i Parameter j" at index 16 (i - 1) + (j - 1). */
const std::array<std::string, kNumGenericFxDestinations>& genericParameterNames()
{
    static const auto names = []
    {
        std::array<std::string, kNumGenericFxDestinations> result;

        for (int slot = 1; slot <= kFxSlotCount; ++slot)
            for (int parameter = 1; parameter <= kFxParametersPerSlot; ++parameter)
                result[static_cast<size_t> (kFxParametersPerSlot * (slot - 1) + (parameter - 1))] =
                    slotPrefix (slot) + "Parameter " + std::to_string (parameter);

        return result;
    }();

    return names;
}

} // namespace

std::string_view fxModDestinationName (int fxDestinationId) noexcept
{
    if (fxDestinationId >= 1 && fxDestinationId < kFirstFxParameterDestination)
        return fixedNames()[static_cast<size_t> (fxDestinationId - 1)];

    if (fxDestinationId >= kFirstFxParameterDestination && fxDestinationId < kNumFxModDestinations)
        return genericParameterNames()[static_cast<size_t> (fxDestinationId - kFirstFxParameterDestination)];

    return "None";
}

bool isFxModDestinationAvailable (int fxDestinationId, bool routeIsPerNote) noexcept
{
    const bool isKnownTarget = fxDestinationId >= 1 && fxDestinationId < kNumFxModDestinations;
    return isKnownTarget && ! routeIsPerNote;
}

} // namespace velmor
