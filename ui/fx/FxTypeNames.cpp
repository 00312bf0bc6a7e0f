/*
 * Turns effect type and variant numbers into names, families, colours and menu items, and turns
 * chosen item ids back into numbers. The family name is the hub: colours are derived from it, and
 * both menus loop over the family list and keep the entries whose family matches. Names come from
 * the fixed table, from literals or from the catalogue, depending on the type's range. Item ids
 * pack type and variant into one integer, so the builders and the decoder must keep the same
 * formula. The slot readers are separate from this and take their values from the parameter tree.
 */
#include "ui/fx/FxTypeNames.h"

#include "fx/rack/FactoryFxVariations.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "processor/FxSlotIds.h"

#include <array>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int ensembleType = 23, echoType = 15, convolutionType = 32;
constexpr int firstCatalogueType = 14, firstEngineSet = 34, secondEngineSet = 35, lastType = 56;
constexpr int firstFixedNameType = 36, lastFixedNameType = 55;
// The menus start here, so types 1 to 10 have families and names but are not offered.
constexpr int firstMenuType = 11;
constexpr float switchOn = 0.5f;

struct FixedName
{
    const char* name;
    const char* family;
};

// Types 36..55 have names and families of their own, not the catalogue's.
constexpr std::array<FixedName, 20> fixedNames{ {
    { "Stereo Spread", "Stereo" },
    { "Modulated Chorus", "Modulation" },
    { "Waveshaper Drive", "Distortion" },
    { "Feedback Phaser", "Modulation" },
    { "Three-Band Dynamics", "Dynamics" },
    { "Resonant Tap Filter", "Filter" },
    { "Two-Stage Phaser", "Modulation" },
    { "Peak Compressor", "Dynamics" },
    { "Pitch Echo", "Delay" },
    { "Stereo Echo", "Delay" },
    { "Frequency Shifter", "Pitch" },
    { "Ladder and State Filters", "Filter" },
    { "Dual-Band Equalizer", "EQ" },
    { "Ring Modulator", "Modulation" },
    { "Moving Formant Filter", "Filter" },
    { "24 dB Morph Filter", "Filter" },
    { "Resonant Shelf EQ", "EQ" },
    { "Stereo Ensemble", "Modulation" },
    { "Resonant Peak Filter", "Filter" },
    { "State Variable Filter", "Filter" },
} };

// Indexed by the variant of type 34, so the order must follow that type's modes.
constexpr std::array<const char*, 7> firstEngineSetFamilies{ "Distortion", "Delay",  "EQ",      "Filter",
                                                             "Modulation", "Stereo", "Dynamics" };
// Indexed by the variant of type 35 in the same way; a family may appear more than once.
constexpr std::array<const char*, 9> secondEngineSetFamilies{ "Distortion", "EQ",         "Reverb",
                                                              "Dynamics",   "Dynamics",   "Filter",
                                                              "Dynamics",   "Distortion", "Modulation" };

constexpr std::array<const char*, 10> factoryImpulseNames{ "Close Booth",   "Small Studio",  "Live Room",
                                                           "Stone Chamber", "Scoring Stage", "Bright Plate",
                                                           "Dark Plate",    "Spring Tank",   "Concert Hall",
                                                           "Reverse Bloom" };
// The row is type - 11 and the column is the item's variant.
constexpr std::array<std::array<const char*, 3>, 3> brandedCharacterNames{ {
    { "Soft Body", "Coupled Resonance", "Biting Twist" },
    { "Soft Alloy", "Brushed Metal", "Steel Attack" },
    { "Tape Warmth", "Thick Body", "Pressure Drive" },
} };

// Guards each use of fixedNames, whose index is type - 36: type 36 reads entry 0 and type 55 entry
// 19. Changing the range means changing the table's length with it.
bool hasFixedName (int type) noexcept
{
    return type >= firstFixedNameType && type <= lastFixedNameType;
}
bool isCatalogue (int type) noexcept
{
    return type >= firstCatalogueType && type <= lastType;
}

// Gives 0 outside 14..56, so loops over the modes simply do not run for those types.
int modeCountOf (int type) noexcept
{
    return isCatalogue (type) ? getFxTypeInfo (type).modeCount : 0;
}

// Asks the catalogue without checking the type, so callers pass only types 14..56. The mode is
// clamped to the listed ones, and a null name becomes an empty string.
juce::String modeName (int type, int mode)
{
    const auto& info = getFxTypeInfo (type);
    const int m = juce::jlimit (0, juce::jmax (0, info.modeCount - 1), mode);
    return info.modeNames[(size_t) m] != nullptr ? juce::String (info.modeNames[(size_t) m]) : juce::String();
}

/** The family the catalogue gives a type that has no fixed one. */
const char* catalogueFamily (int type) noexcept
{
    switch (type)
    {
        case 14:
        case 32:
            return "Reverb";
        case 15:
        case 31:
            return "Delay";
        case 16:
        case 30:
            return "Pitch";
        case 17:
            return "Stereo";
        case 18:
        case 23:
        case 24:
        case 25:
            return "Modulation";
        case 19:
            return "Distortion";
        case 20:
            return "Lo-Fi";
        case 21:
            return "Granular";
        case 22:
        case 56:
            return "Spectral";
        case 33:
            return "Filter";
        // Reached only when no variant was given. This name is not in fxFamilies, so a menu that
        // asked with -1 would place these two types nowhere.
        case 34:
        case 35:
            return "Engine Sets";
        default:
            break;
    }
    return nullptr;
}

/** The name a type's own submenu or item carries in the menus. */
juce::String menuTypeName (int type)
{
    if (type == 12)
        return "Kettrix";
    if (type == 13)
        return "Duskel";
    if (hasFixedName (type))
        return fixedNames[(size_t) (type - firstFixedNameType)].name;
    return getFxTypeName (type);
}

// The flag lets callers tell a missing parameter from one whose value is 0, since both return
// 0.0f.
float rawValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, bool& present)
{
    const auto* raw = tree.getRawParameterValue (id);
    present = raw != nullptr;
    return present ? raw->load() : 0.0f;
}

// Drops the fraction, so 2.9 gives 2. Converting NaN or infinity to int is undefined in C++, hence
// the check.
int truncated (float value) noexcept
{
    return std::isfinite (value) ? (int) value : 0;
}

// Type 34 with variant 2 gives 1000 + 32 x 34 + 2 = 2090. The variant must stay below 32, or the
// id would decode as the next type.
int itemIdFor (int type, int variant) noexcept
{
    return fxmenu::variantBase + fxmenu::variantsPerType * type + variant;
}
} // namespace

const juce::StringArray& fxFamilies()
{
    static const juce::StringArray families{ "Reverb",     "Delay", "Dynamics", "EQ",    "Filter",   "Modulation",
                                             "Distortion", "Pitch", "Stereo",   "Lo-Fi", "Granular", "Spectral" };
    return families;
}

// The order of the tests matters: types 34 and 35 are named after their mode when a variant is
// given, and after the catalogue's type name when it is negative.
juce::String fxTypeDisplayName (int type, int variant)
{
    if (type == ensembleType)
        return variant == fxmenu::stackUnisonVariant ? juce::String ("Stack Unison")
                                                     : juce::String (getFxTypeName (type));
    if ((type == firstEngineSet || type == secondEngineSet) && variant >= 0)
        return modeName (type, variant);
    if (type == 12)
        return "Kettrix";
    if (type == 13)
        return "Duskel";
    if (hasFixedName (type))
        return fixedNames[(size_t) (type - firstFixedNameType)].name;
    return getFxTypeName (type);
}

// The variant matters only for types 23, 34 and 35. Elsewhere the family follows from the type
// alone, and a type that no table knows ends as "FX".
juce::String fxFamilyName (int type, int variant)
{
    if (hasFixedName (type))
        return fixedNames[(size_t) (type - firstFixedNameType)].family;
    if (type == ensembleType && variant == fxmenu::stackUnisonVariant)
        return "Pitch";
    // A variant past the table takes the last entry, so a high mode number cannot read beyond the
    // array.
    if (variant >= 0 && type == firstEngineSet)
        return firstEngineSetFamilies[(size_t) juce::jmin (variant, 6)];
    if (variant >= 0 && type == secondEngineSet)
        return secondEngineSetFamilies[(size_t) juce::jmin (variant, 8)];
    switch (type)
    {
        case 1:
        case 12:
        case 13:
            return "Distortion";
        case 2:
        case 3:
        case 6:
        case 7:
        case 11:
            return "Modulation";
        case 4:
            return "Delay";
        case 5:
            return "Reverb";
        case 8:
        case 26:
            return "EQ";
        case 9:
        case 10:
        case 27:
        case 28:
        case 29:
            return "Dynamics";
        default:
            break;
    }
    if (const auto* family = catalogueFamily (type))
        return family;
    return "FX";
}

// Compares family names as text, so a family renamed elsewhere must be renamed here too.
// Modulation, "Engine Sets" and "FX" match no test and share index 0.
int fxFamilyColourIndex (int type, int variant)
{
    const auto family = fxFamilyName (type, variant);
    if (family == "Delay")
        return 4;
    if (family == "Reverb")
        return 9;
    if (family == "Pitch")
        return 3;
    if (family == "Distortion" || family == "Lo-Fi")
        return 2;
    if (family == "Stereo")
        return 8;
    if (family == "EQ" || family == "Filter")
        return 5;
    if (family == "Dynamics")
        return 6;
    if (family == "Granular" || family == "Spectral")
        return 7;
    return 0;
}

int readFxSlotVariant (juce::AudioProcessorValueTreeState& tree, int slot, int type)
{
    bool present = false;
    if (type == ensembleType)
    {
        // Type 23 reports only its switch here and not its Mode; with the switch off or missing
        // the result is -1.
        const float on = rawValue (tree, fxSlotId (slot, "StackUnisonV218"), present);
        return present && on >= switchOn ? fxmenu::stackUnisonVariant : -1;
    }
    if (type >= firstEngineSet && type <= lastType)
    {
        const float mode = rawValue (tree, fxSlotTypeId (slot, type, "Mode"), present);
        return present ? truncated (mode) : 0;
    }
    return -1;
}

int readFxSlotMode (juce::AudioProcessorValueTreeState& tree, int slot, int type)
{
    if (type < firstCatalogueType)
        return -1;
    bool present = false;
    if (type == ensembleType)
    {
        const float on = rawValue (tree, fxSlotId (slot, "StackUnisonV218"), present);
        // The switch replaces the Mode value; when it is off, control falls through to the Mode
        // parameter below.
        if (present && on >= switchOn)
            return fxmenu::stackUnisonVariant;
    }
    if (type == echoType)
    {
        const float engine = rawValue (tree, fxSlotId (slot, "EchoVariant"), present);
        // Engine 1 gives 8 and engine 2 gives 9. Values below 1 fall through to the ordinary mode.
        if (present && engine >= 1.0f)
            return truncated (engine) + 7;
    }
    const float mode = rawValue (tree, fxSlotTypeId (slot, type, "Mode"), present);
    return present ? truncated (mode) : -1;
}

juce::PopupMenu buildFxTypeMenu (const juce::String& title, int currentType, int currentVariant)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (title);
    for (const auto& family : fxFamilies())
    {
        juce::PopupMenu familyMenu;
        int items = 0;
        if (family == "Pitch")
        {
            // Added by hand because its family differs from that of the rest of type 23. The id
            // 1742 equals 1000 + 32 x 23 + 6, so the decoder needs no separate constant for it.
            familyMenu.addItem (fxmenu::stackUnisonItem,
                                "Stack Unison",
                                true,
                                currentType == ensembleType && currentVariant == fxmenu::stackUnisonVariant);
            ++items;
        }
        for (int type = firstMenuType; type <= lastType; ++type)
        {
            // These types appear as one item without modes and use the type number itself as the
            // id, which the decoder recognises before it unpacks anything.
            if (type <= 13 || type == convolutionType)
            {
                if (fxFamilyName (type, -1) == family)
                {
                    familyMenu.addItem (type, menuTypeName (type), true, currentType == type);
                    ++items;
                }
                continue;
            }
            const int modes = modeCountOf (type);
            juce::PopupMenu typeMenu;
            int typeItems = 0;
            for (int j = 0; j < modes; ++j)
            {
                // The family is tested for each mode, not once per type, because the modes of
                // types 34 and 35 are spread over several families.
                if (fxFamilyName (type, j) != family)
                    continue;
                const int id = itemIdFor (type, j);
                const bool ticked = currentType == type && currentVariant == j;
                // Modes of the engine sets stand directly in the family menu under their own
                // names. A type with a single mode gets one item with the type's name, and the
                // others collect their modes in a submenu.
                if (type == firstEngineSet || type == secondEngineSet)
                    familyMenu.addItem (id, fxTypeDisplayName (type, j), true, ticked), ++items;
                else if (modes == 1)
                    familyMenu.addItem (id, fxTypeDisplayName (type, -1), true, ticked), ++items;
                else
                    typeMenu.addItem (id, modeName (type, j), true, ticked), ++typeItems;
            }
            if (typeItems > 0)
            {
                familyMenu.addSubMenu (menuTypeName (type), typeMenu, true);
                ++items;
            }
        }
        // A family without entries is left out instead of opening an empty submenu.
        if (items > 0)
            menu.addSubMenu (family, familyMenu, true);
    }
    return menu;
}

juce::PopupMenu buildFxPresetItems (int type, int variant)
{
    juce::PopupMenu items;
    // The impulses replace the type's modes here, and the variant argument is ignored for this
    // type and for 11 to 13.
    if (type == convolutionType)
    {
        for (int i = 0; i < (int) factoryImpulseNames.size(); ++i)
            items.addItem (itemIdFor (convolutionType, i), factoryImpulseNames[(size_t) i]);
        return items;
    }
    if (type >= firstMenuType && type <= 13)
    {
        for (int i = 0; i < 3; ++i)
            items.addItem (itemIdFor (type, i), brandedCharacterNames[(size_t) (type - firstMenuType)][(size_t) i]);
        return items;
    }
    if (!isCatalogue (type))
        return items;
    const int modes = modeCountOf (type);
    for (int i = 0; i < modes; ++i)
    {
        // A negative variant lists all modes; otherwise just the matching one passes, and a
        // variant beyond the mode count gives an empty menu.
        if (variant >= 0 && i != variant)
            continue;
        const auto name = modeName (type, i);
        items.addItem (itemIdFor (type, i), name);
        // The second item has the same packing on a higher base, so both ids stay distinct: type
        // 34, mode 2 has 2090 and 12090. The largest plain id, for type 56, is below 3000.
        if (type >= firstEngineSet)
            items.addItem (fxmenu::variationBase + fxmenu::variantsPerType * type + i,
                           name + " / " + juce::String (getFactoryFxVariation (type, i).name));
    }
    return items;
}

juce::PopupMenu buildFxPresetMenu()
{
    juce::PopupMenu menu;
    for (const auto& family : fxFamilies())
    {
        juce::PopupMenu familyMenu;
        int items = 0;
        for (int type = firstMenuType; type <= lastType; ++type)
        {
            // Each mode of these two types gets its own submenu under its own family; the
            // remaining types are placed whole.
            if (type == firstEngineSet || type == secondEngineSet)
            {
                for (int j = 0; j < modeCountOf (type); ++j)
                    if (fxFamilyName (type, j) == family)
                        familyMenu.addSubMenu (modeName (type, j), buildFxPresetItems (type, j), true), ++items;
            }
            else if (fxFamilyName (type, -1) == family)
            {
                familyMenu.addSubMenu (menuTypeName (type), buildFxPresetItems (type, -1), true);
                ++items;
            }
        }
        if (items > 0)
            menu.addSubMenu (family, familyMenu, true);
    }
    return menu;
}

// Reverses itemIdFor: 2090 - 1000 is 1090, which divides by 32 into type 34 with remainder 2. An
// id that names nothing selectable returns type 0, as does the 0 a dismissed menu gives.
FxMenuChoice decodeFxMenuItemId (int itemId)
{
    if (itemId == 11 || itemId == 12 || itemId == 13 || itemId == convolutionType)
        return { itemId, -1 };
    // Must come before the division, because smaller ids would give negative remainders or a wrong
    // type.
    if (itemId < fxmenu::variantBase)
        return {};
    const int type = (itemId - fxmenu::variantBase) / fxmenu::variantsPerType;
    const int variant = (itemId - fxmenu::variantBase) % fxmenu::variantsPerType;
    // Accepted before the mode count is consulted, because this variant is a switch of its own and
    // need not be among the catalogue's modes.
    if (type == ensembleType && variant == fxmenu::stackUnisonVariant)
        return { type, variant };
    // Also turns away the variation ids: from 11000 up the division gives type 312 or more.
    if (!isCatalogue (type))
        return {};
    if (variant < modeCountOf (type))
        return { type, variant };
    return {};
}
} // namespace velmor::ui
