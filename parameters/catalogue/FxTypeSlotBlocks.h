#pragma once

#include "parameters/ParameterLayoutBuilder.h"

#include "fx/rack/FxTypeCatalogue.h"

#include <span>

namespace velmor::catalogue
{

/** How a block's "Mode" row is stored. */
enum class SlotModeRow
{
    /** A choice over the type's mode names. */
    choice,
    /** A whole-number float over 0..modeMaximum. */
    wholeNumberFloat,
    /** A float whose range conversions all give 0: the parameter always holds 0. */
    alwaysZero
};

/** Where a block's "P" rows come from. */
enum class SlotControlRows
{
    /** The type's catalogue controls, each over its own range: the control's
        `curve` value is the step of the parameter. */
    catalogueRanges,
    /** The type's catalogue controls as 0..1 positions in fine steps, with the
        control's default taken as it stands. */
    cataloguePositions,
    /** The controls of the type's first engine-set sub-model as 0..1 positions in
        fine steps, each defaulting to the position of that control's default. */
    firstSubModelPositions
};

/** A whole-number Mode's maximum read from the catalogue: modeCount - 1, and 1
    for a type with a single mode so that the range is not empty. */
inline constexpr float kModeMaximumFromCatalogue = -1.0f;

/** The fine step of 0..1 position rows: positions must survive snapping. */
inline constexpr float kSlotPositionStep = 0.000001f;

/** One effect type's slot block: "Mode", "P" rows named by the controls, then
    "Sync" (named "Clock") and "Division", then "D" rows named "Detail n" from the
    type's detail table. The fields say where a family's blocks differ. */
struct FxTypeSlotBlock
{
    int fxTypeId;
    SlotModeRow modeRow = SlotModeRow::choice;
    /** A choice Mode offers at most this many of the type's modes. */
    int modeLimit = kMaxFxModes;
    /** The whole-number Mode's maximum, or kModeMaximumFromCatalogue. */
    float modeMaximum = kModeMaximumFromCatalogue;
    SlotControlRows controlRows = SlotControlRows::catalogueRanges;
    /** P rows run up to the lesser of this and the type's control count. */
    int controlLimit = kMaxFxMainControls;
    /** P1 is continuous (step 0) instead of taking the catalogue's step. */
    bool continuousFirstControl = false;
    bool detailRows = false;
};

/** The id and name starts of one type in one slot: "fxSlot" N key and
    "FX Slot " N " " displayName " ". */
struct FxTypeSlotNames
{
    juce::String idStart;
    juce::String nameStart;
};

FxTypeSlotNames fxTypeSlotNames (int slot, const FxTypeInfo& info);

/** One type's block in one slot. */
void addFxTypeSlotBlock (AdderContext& context, int slot, const FxTypeSlotBlock& block);

/** Slot 1's block of the type, then slot 2's, and so on up to `slotCount`. */
void addFxTypeSlotBlocks (AdderContext& context, int slotCount, const FxTypeSlotBlock& block);

/** For each slot in turn, one block per type in the order given. */
void addFxTypeSlotBlocks (AdderContext& context, int slotCount, std::span<const FxTypeSlotBlock> blocks);

} // namespace velmor::catalogue
