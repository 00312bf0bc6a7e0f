#include "parameters/catalogue/FxTypeSlotBlocks.h"
#include "parameters/catalogue/ParameterCatalogue.h"

namespace velmor::catalogue
{

namespace
{

constexpr int kFirstGenerationSlotCount = 8;

/** The types whose controls this generation gives every slot. */
constexpr int kFirstTypeId = 14;
constexpr int kLastTypeId = 29;

/** The Character Delay's last two modes are stored as the slot's echo variant,
    so its mode parameter offers only the first eight. */
constexpr int kEchoTypeId = 15;
constexpr int kEchoModeParameterCount = 8;

/** The Space Reverb's controls 10 to 16 were added by a later generation. */
constexpr int kSpaceTypeId = 14;
constexpr int kSpaceFirstGenerationControlCount = 9;

int modesUsed (int typeId)
{
    return typeId == kEchoTypeId ? kEchoModeParameterCount : kMaxFxModes;
}

int controlsUsed (int typeId)
{
    return typeId == kSpaceTypeId ? kSpaceFirstGenerationControlCount : kMaxFxMainControls;
}

/** Mode, main controls, clock and division of one type in one slot. Every type
    gets the clock and division rows, tempo-related controls or not. */
void addTypeControls (AdderContext& context, int slot, int typeId)
{
    addFxTypeSlotBlock (
        context, slot, { .fxTypeId = typeId, .modeLimit = modesUsed (typeId), .controlLimit = controlsUsed (typeId) });
}

} // namespace

void addFxTypeControlParameters (AdderContext& context)
{
    for (int slot = 1; slot <= kFirstGenerationSlotCount; ++slot)
        for (int typeId = kFirstTypeId; typeId <= kLastTypeId; ++typeId)
            addTypeControls (context, slot, typeId);

    // Every slot-1 parameter recorded so far is copied for slots 9 to 16.
    replicateFxSlotOneParameters (context);
}

} // namespace velmor::catalogue
