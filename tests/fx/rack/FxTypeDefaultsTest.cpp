/*
 * Pins down the default settings of the effect types on three levels: the table of records, the
 * rack, slot config and slot engine that start from it, and the variant defaults worked out from a
 * type and a variant number. Some expected values are read from the catalogue and control tables
 * and others are literal numbers, so an edited catalogue default moves the first kind along and
 * breaks the second. A type reaches its record through an index that skips type 32, and the same
 * index addresses the settings inside a slot. Variant results are separate values, and the table
 * has to stay unchanged after they are made.
 */
#include "fx/rack/FxTypeDefaults.h"
#include "fx/algorithms/FxSlotEngine.h"
#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxRack.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmor
{
namespace
{

// Entries past controlCount stay 0, so the unused end of a record is checked too. Vector equality
// also compares sizes, which ties controlValues to exactly 16 entries.
std::vector<float> catalogueControlDefaults (int type)
{
    const auto& info = getFxTypeInfo (type);
    std::vector<float> values (16, 0.0f);
    for (int j = 0; j < info.controlCount; ++j)
        values[(size_t) j] = info.controls[(size_t) j].defaultValue;
    return values;
}

// Same scheme for the detail controls, but with 24 entries: a type with 5 rows is expected to hold
// its 5 defaults followed by 19 zeros.
std::vector<float> detailDefaults (int type)
{
    const auto& table = getFxTypeControlTable (type);
    std::vector<float> values (24, 0.0f);
    for (int k = 0; k < table.count; ++k)
        values[(size_t) k] = table.rows[(size_t) k].defaultValue;
    return values;
}

template <size_t N>
std::vector<float> asVector (const std::array<float, N>& a)
{
    // Array iterators do not convert to float, so these braces select the iterator-range
    // constructor and not a list of two elements.
    return { a.begin(), a.end() };
}

TEST (FxTypeDefaultTable, HoldsOneRecordPerTypeWithItsCatalogueDefaults)
{
    const auto& table = getFxTypeDefaultTable();
    ASSERT_EQ (table.size(), 42u);

    // Types 14 to 56 are 43 numbers; without 32 they give the 42 records.
    int expectedType = 14;
    for (int i = 0; i < 42; ++i, ++expectedType)
    {
        // Up to type 31 the index is type - 14. At i = 18 the walk passes over 32 and checks 33,
        // and from there the index is type - 15, ending with 56 at 41.
        if (expectedType == 32)
            ++expectedType;
        SCOPED_TRACE ("record " + std::to_string (i) + " type " + std::to_string (expectedType));
        EXPECT_EQ (fxTypeDefaultIndex (expectedType), i);
        // Compares addresses, not contents: the lookup has to return the table's own record and
        // not a copy of it.
        EXPECT_EQ (getFxTypeDefaults (expectedType), &table[(size_t) i]);
        EXPECT_EQ (asVector (table[(size_t) i].controlValues), catalogueControlDefaults (expectedType));
        EXPECT_EQ (asVector (table[(size_t) i].detailValues), detailDefaults (expectedType));
        EXPECT_EQ (table[(size_t) i].mode, 0);
        EXPECT_FALSE (table[(size_t) i].highQuality);
        EXPECT_TRUE (table[(size_t) i].shimmerTails);
    }
    // The loop increments once more after checking type 56, so 57 shows that the walk covered the
    // entire range.
    EXPECT_EQ (expectedType, 57);
}

TEST (FxTypeDefaultTable, RecordSeventeenIsTapFieldAndEighteenIsToneFilter)
{
    // The neighbours of the gap: 31 - 14 = 17 and 33 - 15 = 18. Losing the skip would shift the
    // records from 18 on by one.
    EXPECT_EQ (fxTypeDefaultIndex (31), 17);
    EXPECT_EQ (fxTypeDefaultIndex (33), 18);
    EXPECT_FLOAT_EQ (getFxTypeDefaultTable()[18].controlValues[0], 3200.0f); // Tone Filter CUTOFF
}

TEST (FxTypeDefaultTable, TypesWithoutARecord)
{
    // 13 and 57 lie just outside the range and 32 is the gap within it. The lookup answers these
    // with -1 and a null pointer, so a caller has to check before dereferencing.
    for (int type : { -1, 0, 5, 13, 32, 57, 1000 })
    {
        SCOPED_TRACE (type);
        EXPECT_EQ (fxTypeDefaultIndex (type), -1);
        EXPECT_EQ (getFxTypeDefaults (type), nullptr);
    }
}

TEST (FxTypeDefaultTable, SpaceReverbRecordHoldsItsControlDefaults)
{
    const std::vector<float> expected{ 3, 60, 7500, 70, 90, 12, 0, 80, 50, 12, 50, 0, 0.2f, -45, 10, 400 };
    EXPECT_EQ (asVector (getFxTypeDefaults (14)->controlValues), expected);
}

TEST (FxTypeDefaultTable, EngineSetRecordsHoldTheirFirstPositions)
{
    for (int type = 34; type <= 56; ++type)
    {
        SCOPED_TRACE (type);
        const auto& c = getFxTypeDefaults (type)->controlValues;
        // Types 35 and 53 have their own starting positions; the other types in this range share
        // 0.3 for the first control.
        if (type == 35)
        {
            EXPECT_FLOAT_EQ (c[0], 1.0f / 3.0f);
            EXPECT_FLOAT_EQ (c[1], 0.375f);
            EXPECT_FLOAT_EQ (c[2], 1.0f);
            EXPECT_FLOAT_EQ (c[3], 0.5f);
        }
        else if (type == 53)
        {
            EXPECT_FLOAT_EQ (c[0], 3.0f / 7.0f);
            for (size_t j = 1; j <= 4; ++j)
                EXPECT_FLOAT_EQ (c[j], 0.5f);
        }
        else
        {
            EXPECT_FLOAT_EQ (c[0], 0.3f);
        }
    }
}

TEST (FxTypeDefaultTable, NewRackStartsEverySlotFromTheTable)
{
    const auto rack = std::make_unique<FxRack> (0);
    const auto& table = getFxTypeDefaultTable();
    // The settings of a slot are parallel to the table, so settings[i] belongs to the type whose
    // index is i. Reordering one without the other would hand a type the values of its neighbour.
    for (const auto& slot : rack->config.slots)
        for (size_t i = 0; i < table.size(); ++i)
        {
            EXPECT_EQ (asVector (slot.settings[i].controlValues), asVector (table[i].controlValues));
            EXPECT_EQ (asVector (slot.settings[i].detailValues), asVector (table[i].detailValues));
        }
}

TEST (FxTypeDefaultTable, ApplyCopiesEveryRecordIntoASlot)
{
    auto config = std::make_unique<FxSlotConfig>();
    // Spoils the record of type 14, which has index 0. The 3.0 expected below then shows that
    // applying the table overwrites existing values and does not just fill untouched ones.
    config->settings[0].controlValues[0] = 99.0f;
    applyFxTypeDefaultTable (*config);
    // These three lookups go by type number, which covers both sides of the gap: 14 is at index 0,
    // 33 at 18 and 35 at 20.
    EXPECT_FLOAT_EQ (config->settingsFor (14)->controlValues[0], 3.0f);
    EXPECT_FLOAT_EQ (config->settingsFor (33)->controlValues[0], 3200.0f);
    EXPECT_FLOAT_EQ (config->settingsFor (35)->controlValues[1], 0.375f);
}

TEST (FxTypeDefaultTable, SlotEngineStartsFromSpaceReverbDefaults)
{
    const auto engine = std::make_unique<FxSlotEngine>();
    const auto* defaults = getFxTypeDefaults (14);
    EXPECT_EQ (engine->getType(), 14);
    // The engine calls its control values mainValues, but they must equal the record's
    // controlValues entry by entry.
    EXPECT_EQ (asVector (engine->getSettings().mainValues), asVector (defaults->controlValues));
    EXPECT_EQ (asVector (engine->getSettings().detailValues), asVector (defaults->detailValues));
}

// ---- variant defaults --------------------------------------------------------------

enum class Field
{
    p,
    d
};

// One expected control value. The number counts from 1, so P (1, ...) means controlValues[0] and D
// (24, ...) would be the last detail value.
struct Value
{
    Field field;
    int number;
    float value;
};

// One call and its expected result. The variant is the number passed in and mode is what must come
// back, so the two differ where the input is limited: variant 40 of type 14 gives mode 11, and -1
// of type 15 gives mode 0. Only controls listed in values are compared, so a case need not spell
// out all 40.
struct VariantCase
{
    const char* label;
    int type;
    int variant;
    int mode;
    int echoVariant;
    float mix;
    float output;
    std::vector<Value> values;
};

class FxVariantDefaults : public ::testing::TestWithParam<VariantCase>
{
};

TEST_P (FxVariantDefaults, GivesTheModeValues)
{
    const auto& c = GetParam();
    const auto v = getFxTypeVariantDefaults (c.type, c.variant);
    EXPECT_EQ (v.settings.mode, c.mode);
    EXPECT_EQ (v.settings.echoVariant, c.echoVariant);
    EXPECT_FLOAT_EQ (v.mixPercent, c.mix);
    EXPECT_FLOAT_EQ (v.outputDb, c.output);
    EXPECT_TRUE (v.settings.highQuality);
    for (const auto& value : c.values)
    {
        // Turns the 1-based number into an index; a number of 0 would wrap around to a huge
        // size_t.
        const float actual = value.field == Field::p ? v.settings.controlValues[(size_t) value.number - 1]
                                                     : v.settings.detailValues[(size_t) value.number - 1];
        // Exact comparison, unlike the mix and output checks above. This is why some cases carry
        // literals such as 0.32999998f, which is a different float from 0.33f.
        EXPECT_EQ (actual, value.value) << (value.field == Field::p ? "P" : "D") << value.number;
    }
}

Value P (int n, float v)
{
    return { Field::p, n, v };
}
Value D (int n, float v)
{
    return { Field::d, n, v };
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Cases, FxVariantDefaults,
    ::testing::Values (
        // Space Reverb: the common line, a mode's own line, and controls that no line names keep the catalogue default.
        VariantCase { "SpaceRoom", 14, 0, 0, 0, 38, 5, { P (1, 1.7f), P (2, 40), P (3, 10500), P (7, 0), P (8, 80), P (10, 12), D (1, 1), D (5, 34), D (16, 1.55f) } },
        VariantCase { "SpaceShimmer", 14, 6, 6, 0, 48, 0, { P (1, 8), P (2, 75), P (3, 9000), P (4, 85), P (6, 0), P (9, 0), P (11, 60), D (5, 24) } },
        VariantCase { "SpaceCosmic", 14, 5, 5, 0, 48, 4, { P (1, 8.5f), D (1, 1.35f), D (2, 1.1f), D (6, 0.5f) } },
        VariantCase { "SpaceDistorted", 14, 11, 11, 0, 44, 4, { P (3, 6800), D (21, 8) } },
        VariantCase { "SpaceAboveLastMode", 14, 40, 11, 0, 44, 4, { P (1, 3.5f) } },
        // Character Delay: clamping and the two echo variants.
        VariantCase { "DelayBelowFirstMode", 15, -1, 0, 0, 42, 0, { P (1, 380), D (1, 0.15f), D (5, 3), D (6, 25) } },
        VariantCase { "DelayBBD", 15, 1, 1, 0, 46, 1, { P (1, 310), P (3, 6500), D (3, 4800) } },
        VariantCase { "DelayCleanEcho", 15, 8, 8, 1, 42, 0, { P (1, 365), P (2, 43), P (3, 16000), P (4, 0), P (5, 20), D (3, 18000) } },
        VariantCase { "DelayAboveLastMode", 15, 12, 9, 2, 52, 4, { P (1, 680), P (4, 78), P (7, 7), D (8, 35) } },
        VariantCase { "PitchDoubler", 16, 5, 5, 0, 70, 1, { P (1, 7), P (3, 16), D (15, 12000), D (20, 60) } },
        VariantCase { "StereoMidSide", 17, 4, 4, 0, 100, 0, { P (1, 160), P (3, -25) } },
        VariantCase { "MotionRotary", 18, 4, 4, 0, 100, 1, { P (1, 2.2f), P (3, 900), P (6, 100), P (7, 36) } },
        VariantCase { "LoFiVhs", 20, 4, 4, 0, 76, 0, { P (1, 8), P (6, 6500), P (7, 38) } },
        VariantCase { "GranularTimeStretch", 21, 4, 4, 0, 76, 0, { P (1, 240), P (5, 0.55f) } },
        VariantCase { "ChorusTri", 23, 1, 1, 0, 72, 2.5f, { P (1, 0.61f), P (3, 22.4f), D (11, -1) } },
        VariantCase { "ChorusDimensionI", 23, 2, 2, 0, 68, 2.5f, { P (1, 0.22f), P (3, 13) } },
        VariantCase { "ChorusDimensionII", 23, 3, 3, 0, 68, 2.5f, { P (1, 0.32999998f), P (3, 14) } },
        VariantCase { "ChorusDimensionIII", 23, 4, 4, 0, 68, 2.5f, { P (1, 0.44f), P (3, 15) } },
        VariantCase { "ChorusDimensionIV", 23, 5, 5, 0, 68, 2.5f, { P (1, 0.54999995f), P (3, 16) } },
        VariantCase { "FlangerNegative", 25, 2, 2, 0, 100, 1.5f, { P (1, 0.16f), P (4, -48), D (1, 9000) } },
        VariantCase { "DynamicsGate", 27, 0, 0, 0, 100, 0, { P (1, -30), P (3, 2.5f), P (4, 100) } },
        VariantCase { "CompressorRms", 28, 1, 1, 0, 100, 0, { P (1, -28), P (7, 80) } },
        VariantCase { "LimiterAnyMode", 29, 0, 0, 0, 100, -14, { P (1, -18), P (2, -1), P (3, 95) } },
        VariantCase { "TapFieldGrid", 31, 1, 1, 0, 64, 7, { P (1, 960), P (7, 16), P (8, 0) } },
        VariantCase { "ToneFilterComb", 33, 5, 5, 0, 100, 0, { P (1, 850), P (2, 28) } },
        VariantCase { "ToneFilterLp24", 33, 1, 1, 0, 100, 0, { P (1, 2400), P (2, 12) } },
        // The convolution reverb has no controls: only the record defaults.
        VariantCase { "Convolution", 32, 3, 0, 0, 100, 0, { P (1, 0), P (16, 0), D (1, 0) } }),
    [] (const auto& info) { return std::string (info.param.label); });
// clang-format on

TEST (FxVariantDefaults, PhaserStageModesStepTheRate)
{
    // The first control falls by 0.03 per mode: mode 4 gives 0.25 - 4 * 0.03 = 0.13. The second
    // control and the output level stay the same.
    const float expected[]{ 0.25f, 0.22f, 0.19f, 0.16f, 0.13f };
    for (int mode = 0; mode < 5; ++mode)
    {
        SCOPED_TRACE (mode);
        const auto v = getFxTypeVariantDefaults (24, mode);
        EXPECT_FLOAT_EQ (v.settings.controlValues[0], expected[mode]);
        EXPECT_FLOAT_EQ (v.settings.controlValues[1], 90.0f);
        EXPECT_FLOAT_EQ (v.outputDb, 1.5f);
    }
}

TEST (FxVariantDefaults, FuzzDriveIsTheSameInEveryMode)
{
    const auto first = getFxTypeVariantDefaults (19, 0);
    EXPECT_FLOAT_EQ (first.mixPercent, 62.0f);
    EXPECT_FLOAT_EQ (first.outputDb, -6.0f);
    // Mode 0 is the reference, so the comparison starts at 1. The mode number must still be stored
    // even though the control values do not depend on it.
    for (int mode = 1; mode < getFxTypeInfo (19).modeCount; ++mode)
    {
        const auto v = getFxTypeVariantDefaults (19, mode);
        EXPECT_EQ (v.settings.mode, mode);
        EXPECT_EQ (asVector (v.settings.controlValues), asVector (first.settings.controlValues));
        EXPECT_FLOAT_EQ (v.mixPercent, 62.0f);
        EXPECT_FLOAT_EQ (v.outputDb, -6.0f);
    }
}

TEST (FxVariantDefaults, EngineSetTypesTakeTheirModePositions)
{
    for (int type = 34; type <= 56; ++type)
        for (int mode = 0; mode < getFxTypeInfo (type).modeCount; ++mode)
        {
            SCOPED_TRACE (std::to_string (type) + " mode " + std::to_string (mode));
            const auto v = getFxTypeVariantDefaults (type, mode);
            // One flat list holds both groups: entries 0 to 15 are the controls and 16 to 31 the
            // first 16 detail values, so positions[18] belongs to detailValues[2].
            const auto positions = computeEngineSetFxDefaults (type, mode);
            EXPECT_EQ (v.settings.mode, mode);
            for (size_t i = 0; i < 16; ++i)
            {
                EXPECT_EQ (v.settings.controlValues[i], positions[i]);
                EXPECT_EQ (v.settings.detailValues[i], positions[16 + i]);
            }
            EXPECT_FLOAT_EQ (v.mixPercent, 100.0f);
            EXPECT_FLOAT_EQ (v.outputDb, 0.0f);
            EXPECT_TRUE (v.settings.highQuality);
        }
}

TEST (FxVariantDefaults, EveryVariantIsHighQualityUnlikeADefaultRecord)
{
    // A default-constructed record and a default-constructed result both start with the flag off,
    // so the true values below must be set by getFxTypeVariantDefaults itself.
    EXPECT_FALSE (FxSlotSettings{}.highQuality);
    EXPECT_FALSE (FxTypeVariantDefaults{}.settings.highQuality);
    // The range includes types without a record, such as 0, 32 and 60, and variants below and
    // above the valid modes. The function has to return a usable result for these as well.
    for (int type = 0; type <= 60; ++type)
        for (int variant : { -5, 0, 3, 20 })
            EXPECT_TRUE (getFxTypeVariantDefaults (type, variant).settings.highQuality) << type << "/" << variant;
}

TEST (FxVariantDefaults, VariantsDoNotChangeTheTable)
{
    // Copies the number, since a reference would follow any change. Variant 6 of this type sets
    // the first control to 8 while the record holds 3, so writing through to the table would show.
    const float before = getFxTypeDefaults (14)->controlValues[0];
    (void) getFxTypeVariantDefaults (14, 6);
    EXPECT_EQ (getFxTypeDefaults (14)->controlValues[0], before);
    EXPECT_EQ (getFxTypeDefaults (14)->mode, 0);
}

} // namespace
} // namespace velmor

namespace
{

TEST (FxSlotSettingsRecord, TheBandsStartAsThreeEqualBandsAndTheSharedValues)
{
    const velmor::FxSlotSettings record;
    // Three groups of five (-36, -6, 1, 1.5, 0) fill entries 0 to 14, and the ten shared values
    // start with 100 at entry 15. The line breaks do not follow the groups: the third one begins
    // on the first line and ends on the second.
    const std::array<float, 25> expected{ -36,  -6, 1,   1.5f, 0,    -36, -6, 1, 1.5f, 0, -36, -6, 1,
                                          1.5f, 0,  100, 150,  2500, 2,   45, 0, 0,    1, 1,   20 };
    EXPECT_EQ (record.bandsValues, expected);
}

} // namespace
