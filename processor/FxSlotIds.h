#pragma once

#include "fx/rack/FxTypeCatalogue.h"

#include <juce_core/juce_core.h>

namespace velmor
{

/** "fxSlot" + slot number 1..16 + suffix, for slot index 0..15. */
inline juce::String fxSlotId (int slot, const juce::String& suffix)
{
    return "fxSlot" + juce::String (slot + 1) + suffix;
}

/** "fxSlot" + N + the catalogue key of `type` + suffix ("fxSlot2SpaceP10"). */
inline juce::String fxSlotTypeId (int slot, int type, const juce::String& suffix)
{
    return "fxSlot" + juce::String (slot + 1) + getFxTypeInfo (type).key + suffix;
}

/** The effective type 0..56 of a "TypeCode" value: rounded half away from
    zero and limited to 255, a code 12..57 names type code - 1; everything
    else (legacy codes 2..11, 58 and above, not a number) is Empty. */
int fxTypeFromCode (float code) noexcept;

/** The selectable types: Empty (0) and 11..56. */
constexpr bool isSelectableFxType (int type) noexcept
{
    return type == 0 || (type >= 11 && type <= 56);
}

} // namespace velmor
