#pragma once

#include "fx/rack/FxControlRecord.h"

#include <array>

namespace velmor
{

/** FX type ids: 0 is an empty slot, 1..10 the built-in effects of older states,
    11..13 the branded effects (no catalogue entry) and 14..56 the catalogue types. */
inline constexpr int kEmptyFxTypeId = 0;
inline constexpr int kLastBuiltInFxTypeId = 13;
inline constexpr int kFirstCatalogueFxTypeId = 14;
inline constexpr int kLastFxTypeId = 56;
inline constexpr int kCatalogueFxTypeCount = kLastFxTypeId - kFirstCatalogueFxTypeId + 1;

/** The engine-set types, whose P and D parameters hold 0..1 positions. */
inline constexpr int kFirstEngineSetFxTypeId = 34;

inline constexpr int kMaxFxModes = 16;
inline constexpr int kMaxFxMainControls = 16;
inline constexpr int kMaxFxDetailControls = 24;

/** Default index of a type's "Division" parameter. */
inline constexpr int kFxTypeDivisionDefaultIndex = 6;

/** The static description of one catalogue effect type.

    `key` is the infix of the type's parameter ids ("fxSlot" N key "Mode",
    "P" n, "D" n, "Sync", "Division"). Mode names from `modeCount` on are null;
    main controls from `controlCount` on are placeholder rows. */
struct FxTypeInfo
{
    const char* key = "";
    const char* displayName = "";
    const char* category = "";
    const char* description = "";
    std::array<const char*, kMaxFxModes> modeNames{};
    int modeCount = 0;
    std::array<FxControlSpec, kMaxFxMainControls> controls{};
    int controlCount = 0;
    bool tempoSyncable = false;
};

/** The detail controls (D1..D24) of a type; rows from `count` on are empty rows
    (no name or unit, range 0..1, default 0, step 0.001). */
struct FxControlTable
{
    std::array<FxControlSpec, kMaxFxDetailControls> rows{};
    int count = 0;
};

/** The catalogue entry of a type id clamped to 14..56: ids below 14 give the
    "Space Reverb" entry, ids above 56 the "Vocoder" entry. Callers that may hold
    0..13 test the range themselves.

    Any thread. Built once on first use (a concurrent first caller waits); after
    that a range test and an index, safe for the audio thread. */
const FxTypeInfo& getFxTypeInfo (int typeId) noexcept;

/** The detail table of a type: the own tables of 14, 15, 16, 23, 24, 25 and 53,
    the generic table for 34..41, the empty table for every other value.
    Any thread; same lifetime rules as getFxTypeInfo. */
const FxControlTable& getFxTypeControlTable (int typeId) noexcept;

/** The generic detail table of types 34..41: "CONTROL 1" .. "CONTROL 16" over
    0..1 with default 0 and step 0.000001, then 8 empty rows; `count` 16.
    Built once on first use. */
const FxControlTable& initGenericFxControlTable() noexcept;

/** The 16 generic main rows "CONTROL 1" .. "CONTROL 16" (0..1, step 0.000001).
    Row 1 defaults to 0.3 and the others to 0; with `spectrumSetDefaults` rows 1..4
    default to 1/3, 0.375, 1 and 0.5 instead. */
std::array<FxControlSpec, kMaxFxMainControls> makeGenericFxControls (bool spectrumSetDefaults) noexcept;

/** The display name of any type id: 0..13 from the built-in list, 14..56 the
    catalogue's display name, anything else "Empty". */
const char* getFxTypeName (int typeId) noexcept;

/** expm1(2.15 x) / expm1(2.15) for x clamped to 0..1, computed in double.
    A value that is not a number gives 0. Real-time safe. */
float exponentialTaper215 (float x) noexcept;

} // namespace velmor
