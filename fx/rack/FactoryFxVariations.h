#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** A named variation of an engine-set effect (types 34..56): two control
    values written on top of the defaults of the variation's mode. The
    controls index the rows of the type's engine-set descriptor for that mode,
    counted from 0; the values are in the controls' own units. */
struct FactoryFxVariation
{
    const char* name = "";
    int32_t controlA = 0;
    float valueA = 0.0f;
    int32_t controlB = 0;
    float valueB = 0.0f;
};

/** The variation of an FX type and variation index. Types 34, 35 and 56 have
    one row per mode (the index clamped to their rows); type 36 with exactly 1
    and type 47 with exactly 13 have a row of their own; every other type
    reads the single row of type 36 + (type - 36) clamped to 0..19, whatever
    the index. Meant for types 34..56. Any thread. */
FactoryFxVariation getFactoryFxVariation (int fxType, int variation) noexcept;

/** One of the three characters of a branded effect (types 11..13): its menu
    name, the four values in the order of the type's suffixes, and the mix. */
struct BrandedFxCharacter
{
    const char* name;
    std::array<float, 4> values;
    float mixPercent;
};

/** The four parameter suffixes of a branded type 11..13 and its characters. */
struct BrandedFxCharacters
{
    std::array<const char*, 4> suffixes;
    std::array<BrandedFxCharacter, 3> characters;
};

/** The characters of type 11, 12 or 13 (clamped to that range). Any thread. */
const BrandedFxCharacters& getBrandedFxCharacters (int fxType) noexcept;

/** One slot of a factory rack: the slot index, the type and its variation (mode). */
struct FactoryRackSlot
{
    int slot;
    int type;
    int variation;
};

/** A factory rack: its menu name, the slots it fills in slot order, the
    branch of every slot (0 A, 1 B, 2 POST) and the routing mode. */
struct FactoryFxRack
{
    static constexpr int maxSlots = 5;

    const char* name;
    std::array<FactoryRackSlot, maxSlots> slots;
    int slotCount;
    std::array<int, 16> branches;
    int routingMode;
};

inline constexpr int factoryFxRackCount = 3;

/** Rack 0 "Ambient Send", 1 "Drive + POST Master"; any other number gives
    rack 2 "Parallel Texture". Any thread. */
const FactoryFxRack& getFactoryFxRack (int rack) noexcept;

/** The rack-level values every factory rack sets, in the order they are written. */
struct FactoryRackLevel
{
    const char* id;
    float value;
};

inline constexpr std::array<FactoryRackLevel, 5> factoryRackLevels{ { { "fxRackMode", 1.0f },
                                                                      { "fxRackParallelMix", 50.0f },
                                                                      { "fxSendDb", 0.0f },
                                                                      { "fxReturnDb", -12.0f },
                                                                      { "fxDryDb", 0.0f } } };

} // namespace velmor
