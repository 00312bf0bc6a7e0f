#include "parameters/catalogue/ParameterCatalogue.h"

#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/DivisionChoices.h"

#include <algorithm>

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

int modesUsed (int typeId, const FxTypeInfo& info)
{
    return typeId == kEchoTypeId ? std::min (info.modeCount, kEchoModeParameterCount) : info.modeCount;
}

int controlsUsed (int typeId, const FxTypeInfo& info)
{
    return typeId == kSpaceTypeId ? std::min (info.controlCount, kSpaceFirstGenerationControlCount) : info.controlCount;
}

juce::StringArray modeChoices (const FxTypeInfo& info, int count)
{
    juce::StringArray choices;

    for (int mode = 0; mode < count; ++mode)
        choices.add (info.modeNames[static_cast<size_t> (mode)]);

    return choices;
}

/** Mode, main controls, clock and division of one type in one slot. Every type
    gets the clock and division rows, tempo-related controls or not. */
void addTypeControls (AdderContext& context, int slot, int typeId)
{
    static const juce::StringArray clockChoices{ "Free", "Host Sync" };

    const auto& info = getFxTypeInfo (typeId);
    const auto idPrefix = "fxSlot" + juce::String (slot) + info.key;
    const auto namePrefix = "FX Slot " + juce::String (slot) + " " + info.displayName + " ";

    addChoiceParameter (
        context, idPrefix + "Mode", namePrefix + "Mode", modeChoices (info, modesUsed (typeId, info)), 0);

    for (int control = 0; control < controlsUsed (typeId, info); ++control)
    {
        const auto& spec = info.controls[static_cast<size_t> (control)];
        addFloatParameter (context,
                           idPrefix + "P" + juce::String (control + 1),
                           namePrefix + spec.name,
                           linearRange (spec.minimum, spec.maximum, spec.curve),
                           spec.defaultValue);
    }

    addChoiceParameter (context, idPrefix + "Sync", namePrefix + "Clock", clockChoices, 0);
    addChoiceParameter (
        context, idPrefix + "Division", namePrefix + "Division", fxSyncDivisionChoices(), kFxTypeDivisionDefaultIndex);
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
