/*
 * Builds the parameters of one effect type in one slot from the type's catalogue entry and a small
 * block description. The description chooses how the mode is stored and where the control rows
 * come from, and limits how many modes and controls appear. Each block goes into the context as
 * mode, controls, clock and division, then optional detail rows, all sharing one id start and one
 * name start. The two plural functions repeat this over slots counted from 1.
 */
#include "parameters/catalogue/FxTypeSlotBlocks.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "parameters/DivisionChoices.h"

#include <algorithm>

namespace velmor::catalogue
{

namespace
{

const juce::StringArray& clockChoices()
{
    static const juce::StringArray choices{ "Free", "Host Sync" };
    return choices;
}

// Takes the lesser of the limit and the type's own count. With a limit of 8, a type with ten modes
// offers its first eight, and a type with three offers three.
juce::StringArray modeChoices (const FxTypeInfo& info, int limit)
{
    juce::StringArray modes;

    for (int i = 0; i < std::min (limit, info.modeCount); ++i)
        modes.add (info.modeNames[static_cast<size_t> (i)]);

    return modes;
}

juce::NormalisableRange<float> positionRange()
{
    return linearRange (0.0f, 1.0f, kSlotPositionStep);
}

juce::NormalisableRange<float> catalogueRange (const FxControlSpec& spec)
{
    // The control's curve field is passed as the step of the range, so it acts here as a snapping
    // interval and not as a skew.
    return linearRange (spec.minimum, spec.maximum, spec.curve);
}

void addModeRow (AdderContext& context,
                 const FxTypeSlotNames& names,
                 const FxTypeSlotBlock& block,
                 const FxTypeInfo& info)
{
    const auto id = names.idStart + "Mode";
    const auto name = names.nameStart + "Mode";

    switch (block.modeRow)
    {
        case SlotModeRow::choice:
            addChoiceParameter (context, id, name, modeChoices (info, block.modeLimit), 0);
            return;

        case SlotModeRow::alwaysZero:
            addFloatParameter (context, id, name, zeroRange(), 0.0f);
            return;

        case SlotModeRow::wholeNumberFloat:
        {
            // The sentinel is compared exactly, which works because it is a copied constant and
            // never calculated. A type with six modes gives a maximum of 5; one with a single mode
            // gives 1 rather than an empty range.
            const auto maximum = block.modeMaximum == kModeMaximumFromCatalogue
                                     ? static_cast<float> (std::max (1, info.modeCount - 1))
                                     : block.modeMaximum;
            addFloatParameter (context, id, name, linearRange (0.0f, maximum, 1.0f), 0.0f);
            return;
        }
    }
}

void addCatalogueControlRows (AdderContext& context,
                              const FxTypeSlotNames& names,
                              const FxTypeSlotBlock& block,
                              const FxTypeInfo& info)
{
    // Capping by the type's count keeps the loop inside the catalogue's filled rows when the limit
    // is larger.
    const int count = std::min (block.controlLimit, info.controlCount);

    for (int i = 0; i < count; ++i)
    {
        const auto& spec = info.controls[static_cast<size_t> (i)];
        auto range = block.controlRows == SlotControlRows::cataloguePositions ? positionRange() : catalogueRange (spec);

        // Must run after the range is chosen, since it overwrites the step from either source. An
        // interval of 0 turns snapping off for P1 alone.
        if (i == 0 && block.continuousFirstControl)
            range.interval = 0.0f;

        addFloatParameter (
            context, names.idStart + "P" + juce::String (i + 1), names.nameStart + spec.name, range, spec.defaultValue);
    }
}

// Unlike cataloguePositions, the default is converted into a position. A linear control from 0 to
// 200 with a default of 50 would start at 0.25.
void addSubModelControlRows (AdderContext& context, const FxTypeSlotNames& names, const FxTypeSlotBlock& block)
{
    const auto subModel = describeEngineSetFx (block.fxTypeId, 0);
    const int count = std::min (block.controlLimit, subModel.count);

    for (int i = 0; i < count; ++i)
    {
        const auto& spec = subModel.rows[static_cast<size_t> (i)];
        addFloatParameter (context,
                           names.idStart + "P" + juce::String (i + 1),
                           names.nameStart + spec.name,
                           positionRange(),
                           spec.convertTo0to1 (spec.defaultValue));
    }
}

void addClockRows (AdderContext& context, const FxTypeSlotNames& names)
{
    addChoiceParameter (context, names.idStart + "Sync", names.nameStart + "Clock", clockChoices(), 0);
    addChoiceParameter (context,
                        names.idStart + "Division",
                        names.nameStart + "Division",
                        fxSyncDivisionChoices(),
                        kFxTypeDivisionDefaultIndex);
}

// Adds as many rows as the type's table reports, so an empty table adds none. Ids and names both
// count from 1.
void addDetailRows (AdderContext& context, const FxTypeSlotNames& names, int fxTypeId)
{
    const auto& details = getFxTypeControlTable (fxTypeId);

    for (int i = 0; i < details.count; ++i)
    {
        const auto number = juce::String (i + 1);
        const auto& spec = details.rows[static_cast<size_t> (i)];
        addFloatParameter (context,
                           names.idStart + "D" + number,
                           names.nameStart + "Detail " + number,
                           catalogueRange (spec),
                           spec.defaultValue);
    }
}

} // namespace

FxTypeSlotNames fxTypeSlotNames (int slot, const FxTypeInfo& info)
{
    // The name start ends in a space so that callers can append a label directly; the id start has
    // none.
    return { "fxSlot" + juce::String (slot) + info.key,
             "FX Slot " + juce::String (slot) + " " + info.displayName + " " };
}

void addFxTypeSlotBlock (AdderContext& context, int slot, const FxTypeSlotBlock& block)
{
    const auto& info = getFxTypeInfo (block.fxTypeId);
    const auto names = fxTypeSlotNames (slot, info);

    addModeRow (context, names, block, info);

    // Both paths number their rows P1, P2 and so on under the same id start, so exactly one of
    // them may run per block.
    if (block.controlRows == SlotControlRows::firstSubModelPositions)
        addSubModelControlRows (context, names, block);
    else
        addCatalogueControlRows (context, names, block, info);

    addClockRows (context, names);

    if (block.detailRows)
        addDetailRows (context, names, block.fxTypeId);
}

void addFxTypeSlotBlocks (AdderContext& context, int slotCount, const FxTypeSlotBlock& block)
{
    for (int slot = 1; slot <= slotCount; ++slot)
        addFxTypeSlotBlock (context, slot, block);
}

// The slot loop is outside, so slot 1 receives all its blocks before slot 2 gets any. Calling the
// single-block overload once per type would group the parameters by type instead.
void addFxTypeSlotBlocks (AdderContext& context, int slotCount, std::span<const FxTypeSlotBlock> blocks)
{
    for (int slot = 1; slot <= slotCount; ++slot)
        for (const auto& block : blocks)
            addFxTypeSlotBlock (context, slot, block);
}

} // namespace velmor::catalogue
