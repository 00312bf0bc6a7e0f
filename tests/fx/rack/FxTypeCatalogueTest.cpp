/*
 * Pins the effect type tables and the maths between control values and 0..1 positions. The lookups
 * answer bad ids differently: getFxTypeInfo() clamps to the first or last catalogue entry, while
 * getFxTypeName() answers "Empty" and getFxTypeControlTable() returns an empty table. Most rows
 * are checked through expectRow() against literals, or through isEmptyRow() where a table has no
 * control, so a change to a table needs the same change here. Cases number their controls from 1,
 * like the P and D labels, while the arrays start at 0.
 */
#include "fx/rack/FxCircuitControls.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace
{

using velmor::FxControlSpec;
using velmor::getFxTypeControlTable;
using velmor::getFxTypeInfo;

// Recognises the placeholder that fills unused rows: no text, range 0..1, default 0, curve 0.001.
// The floats are compared exactly. Name and unit must be empty strings and not null, because
// std::string cannot be built from a null pointer.
bool isEmptyRow (const FxControlSpec& row)
{
    return std::string (row.name).empty() && std::string (row.unit).empty() && row.minimum == 0.0f
           && row.maximum == 1.0f && row.defaultValue == 0.0f && row.curve == 0.001f;
}

/** "CONTROL n", built by appending so that the text outlives the row that points at it. */
std::string genericControlName (int row)
{
    std::string name ("CONTROL ");
    name.append (std::to_string (row + 1));
    return name;
}

// Compares the texts by content and not by address, and the floats to within a few units in the
// last place. The checks do not stop at the first mismatch, so one run shows every field of a row
// that differs; the label tells which row it was.
void expectRow (const FxControlSpec& row, const FxControlSpec& expected, const std::string& label)
{
    EXPECT_STREQ (row.name, expected.name) << label;
    EXPECT_STREQ (row.unit, expected.unit) << label;
    EXPECT_FLOAT_EQ (row.minimum, expected.minimum) << label;
    EXPECT_FLOAT_EQ (row.maximum, expected.maximum) << label;
    EXPECT_FLOAT_EQ (row.defaultValue, expected.defaultValue) << label;
    EXPECT_FLOAT_EQ (row.curve, expected.curve) << label;
}

TEST (FxTypeCatalogue, OutOfRangeIdsClampToTheFirstAndLastEntries)
{
    // The catalogue runs from 14 to 56, so 13 and 57 are the nearest ids outside it. The extreme
    // int values matter because an index computed before the clamp, such as typeId - 14, would
    // overflow for the smallest int.
    struct Case
    {
        int typeId;
        const char* displayName;
    };

    for (const auto& c : { Case { 13, "Space Reverb" },
                           Case { -5, "Space Reverb" },
                           Case { std::numeric_limits<int>::min(), "Space Reverb" },
                           Case { 14, "Space Reverb" },
                           Case { 56, "Vocoder" },
                           Case { 57, "Vocoder" },
                           Case { std::numeric_limits<int>::max(), "Vocoder" } })
        EXPECT_STREQ (getFxTypeInfo (c.typeId).displayName, c.displayName) << c.typeId;
}

TEST (FxTypeCatalogue, TypeNamesCoverBuiltInCatalogueAndInvalidIds)
{
    // Names also exist for ids 0 to 13, which getFxTypeInfo() would clamp: 13 is "DUSKEL" here but
    // "Space Reverb" there. Ids outside 0 to 56 give "Empty" and are not clamped.
    struct Case
    {
        int typeId;
        const char* name;
    };

    for (const auto& c : { Case { 0, "Empty" },
                           Case { 1, "Distortion" },
                           Case { 8, "3-Band EQ" },
                           Case { 10, "Limiter" },
                           Case { 11, "Quorrel" },
                           Case { 12, "KETTRIX" },
                           Case { 13, "DUSKEL" },
                           Case { 14, "Space Reverb" },
                           Case { 32, "Convolution Reverb" },
                           Case { 56, "Vocoder" },
                           Case { 57, "Empty" },
                           Case { -1, "Empty" } })
        EXPECT_STREQ (velmor::getFxTypeName (c.typeId), c.name) << c.typeId;
}

TEST (FxTypeCatalogue, SpotEntriesMatchTheirKeysNamesModesAndCounts)
{
    struct Case
    {
        int typeId;
        const char* key;
        const char* displayName;
        const char* category;
        int modeCount;
        const char* lastMode;
        int controlCount;
    };

    const Case cases[] = {
        { 14, "Space", "Space Reverb", "Reverb", 12, "Distorted", 16 },
        { 15, "Echo", "Character Delay", "Delay", 10, "Diffuse Taps", 7 },
        { 17, "Stereo", "Stereo Tools", "Stereo", 6, "Polarity", 7 },
        { 22, "Spectral", "Spectral / Formant", "Spectral", 2, "Formant Shift", 5 },
        { 26, "ParamEQ", "4-Band Parametric EQ", "EQ / Dynamics", 5, "Bypass Band 4", 16 },
        { 29, "LimitV2", "Lookahead Limiter", "EQ / Dynamics", 2, "Inter-sample Peak", 3 },
        { 31, "TapField", "Tap Field", "Delay", 2, "Rhythmic Grid", 14 },
        { 32, "Impulse", "Convolution Reverb", "Reverb", 1, "Impulse Response", 0 },
        { 33, "ToneFilter", "Tone Filter", "Filter", 7, "LP Key", 4 },
        { 35, "SpectrumSet", "Spectrum Effects", "Engine Sets", 9, "Bucket Chorus", 16 },
        { 42, "VectorResonantPhase", "Vector Resonant Phase", "Engine Sets", 1, "Phase Cut", 3 },
        { 46, "VectorShift", "Vector Shift", "Engine Sets", 2, "Clock", 10 },
        { 47, "VectorTone", "Vector Tone", "Engine Sets", 14, "Vocal Bands", 4 },
        { 53, "VectorEnsemble", "Vector Ensemble", "Engine Sets", 1, "Ensemble", 6 },
        { 54, "VectorPeak", "Contour Peak", "Engine Sets", 1, "Peak 12", 4 },
        { 55, "VectorDiscrete", "Contour State", "Engine Sets", 6, "Band 24", 4 },
        { 56, "Vocoder", "Vocoder", "Spectral", 3, "Dirty", 11 },
    };

    for (const auto& c : cases)
    {
        const auto& info = getFxTypeInfo (c.typeId);
        EXPECT_STREQ (info.key, c.key) << c.typeId;
        EXPECT_STREQ (info.displayName, c.displayName) << c.typeId;
        EXPECT_STREQ (info.category, c.category) << c.typeId;
        // Fatal on purpose: modeCount - 1 is the index on the next line, so the count has to be
        // right before the name is read.
        ASSERT_EQ (info.modeCount, c.modeCount) << c.typeId;
        EXPECT_STREQ (info.modeNames[static_cast<size_t> (c.modeCount - 1)], c.lastMode) << c.typeId;
        EXPECT_EQ (info.controlCount, c.controlCount) << c.typeId;
    }

    // A mode from the middle of the list, since the table above pins only the last one.
    EXPECT_STREQ (getFxTypeInfo (15).modeNames[8], "Clean Echo");
    EXPECT_STREQ (getFxTypeInfo (14).description,
                  "Acoustic and creative spaces. Shimmer adds granular pitch, size motion and an input HOLD; other "
                  "modes freeze the late network.");
}

TEST (FxTypeCatalogue, EveryEntryIsWellFormed)
{
    // insert() reports false in its second member for a value already present, so the first
    // duplicate fails with the label of the later type.
    std::set<std::string> keys;
    std::set<std::string> displayNames;

    for (int typeId = velmor::kFirstCatalogueFxTypeId; typeId <= velmor::kLastFxTypeId; ++typeId)
    {
        const auto& info = getFxTypeInfo (typeId);
        const auto label = "type " + std::to_string (typeId);

        EXPECT_TRUE (keys.insert (info.key).second) << label;
        EXPECT_TRUE (displayNames.insert (info.displayName).second) << label;
        EXPECT_FALSE (std::string (info.category).empty()) << label;
        EXPECT_FALSE (std::string (info.description).empty()) << label;

        ASSERT_GE (info.modeCount, 1) << label;
        ASSERT_LE (info.modeCount, 14) << label;
        // Both sides are booleans: a name must be set for every mode below modeCount and null from
        // there on. For type 17, with six modes, entries 0 to 5 are set and entry 6 is null.
        for (int m = 0; m < velmor::kMaxFxModes; ++m)
            EXPECT_EQ (info.modeNames[static_cast<size_t> (m)] != nullptr, m < info.modeCount) << label << " mode " << m;

        ASSERT_GE (info.controlCount, 0) << label;
        ASSERT_LE (info.controlCount, velmor::kMaxFxMainControls) << label;
    }

    // Ids 14 to 56 make 43 entries. An id that clamped onto a neighbour's entry would repeat its
    // key and leave the set too small.
    EXPECT_EQ (keys.size(), static_cast<size_t> (velmor::kCatalogueFxTypeCount));
}

TEST (FxTypeCatalogue, BuiltInTypesFillUnusedMainRowsWithPlaceholders)
{
    // Stops before the engine sets, whose rows past controlCount carry generic names and not
    // placeholders.
    for (int typeId = velmor::kFirstCatalogueFxTypeId; typeId < velmor::kFirstEngineSetFxTypeId; ++typeId)
    {
        const auto& info = getFxTypeInfo (typeId);

        for (int row = 0; row < velmor::kMaxFxMainControls; ++row)
        {
            const auto& spec = info.controls[static_cast<size_t> (row)];
            const auto label = "type " + std::to_string (typeId) + " P" + std::to_string (row + 1);

            // Type 33 has four controls, so P1 to P4 are checked as real rows and P5 onwards as
            // placeholders; type 32 has none, so every row is a placeholder.
            if (row < info.controlCount)
            {
                EXPECT_FALSE (std::string (spec.name).empty()) << label;
                // Strictly less, because an empty range would turn every value into position 0.
                EXPECT_LT (spec.minimum, spec.maximum) << label;
                EXPECT_GE (spec.defaultValue, spec.minimum) << label;
                EXPECT_LE (spec.defaultValue, spec.maximum) << label;
                // Catalogue rows keep a positive number here. A negative curve would select the
                // logarithmic mapping in the conversions tested further down.
                EXPECT_GT (spec.curve, 0.0f) << label;
            }
            else
            {
                EXPECT_TRUE (isEmptyRow (spec)) << label;
            }
        }
    }
}

TEST (FxTypeCatalogue, SpotMainControlsMatchTheirRows)
{
    struct Case
    {
        int typeId;
        int control;
        FxControlSpec expected;
    };

    // The last row asks for the first control of a type that has none and therefore expects the
    // placeholder.
    const Case cases[] = {
        { 14, 1, { "DECAY", " s", 0.1f, 30.0f, 3.0f, 0.001f } },
        { 14, 7, { "FREEZE", "", 0.0f, 1.0f, 0.0f, 1.0f } },
        { 14, 10, { "PITCH", " st", -12.0f, 12.0f, 12.0f, 0.01f } },
        { 14, 12, { "MOD S&H / TRI", " %", -100.0f, 100.0f, 0.0f, 0.1f } },
        { 14, 16, { "GATE RELEASE", " ms", 1.0f, 4000.0f, 400.0f, 0.1f } },
        { 15, 7, { "TAPS", "", 2.0f, 8.0f, 4.0f, 1.0f } },
        { 16, 5, { "ROOT C=0", "", 0.0f, 11.0f, 0.0f, 1.0f } },
        { 17, 6, { "ROTATION", " deg", -180.0f, 180.0f, 0.0f, 0.001f } },
        { 21, 5, { "SPEED", " x", -2.0f, 2.0f, 1.0f, 0.001f } },
        { 26, 16, { "B4 ON", "", 0.0f, 1.0f, 1.0f, 1.0f } },
        { 29, 2, { "CEILING", " dB", -12.0f, 0.0f, -0.3f, 0.001f } },
        { 30, 4, { "ROOT", " MIDI", 24.0f, 96.0f, 48.0f, 1.0f } },
        { 30, 13, { "VOICE 1", " dB", -60.0f, 6.0f, 0.0f, 0.001f } },
        { 31, 14, { "WIDTH", " %", 0.0f, 100.0f, 100.0f, 0.001f } },
        { 33, 1, { "CUTOFF", " Hz", 20.0f, 22000.0f, 3200.0f, 0.01f } },
        { 33, 4, { "KEY TRACK", " %", 0.0f, 100.0f, 100.0f, 0.01f } },
        { 32, 1, { "", "", 0.0f, 1.0f, 0.0f, 0.001f } },
    };

    for (const auto& c : cases)
        expectRow (getFxTypeInfo (c.typeId).controls[static_cast<size_t> (c.control - 1)],
                   c.expected,
                   "type " + std::to_string (c.typeId) + " P" + std::to_string (c.control));
}

TEST (FxTypeCatalogue, OnlyTheListedTypesAreTempoSyncable)
{
    // The check works both ways: a listed type must report true and every other one false, so a
    // type that becomes syncable has to be added to this set.
    const std::set<int> syncable { 15, 18, 21, 23, 24, 25, 30, 31, 44 };

    for (int typeId = velmor::kFirstCatalogueFxTypeId; typeId <= velmor::kLastFxTypeId; ++typeId)
        EXPECT_EQ (getFxTypeInfo (typeId).tempoSyncable, syncable.count (typeId) == 1) << typeId;
}

TEST (FxTypeCatalogue, EngineSetTypesReserveGenericControlsWithTheirDefaults)
{
    struct Case
    {
        int typeId;
        std::array<float, 5> firstDefaults;
    };

    // The values are positions in 0..1, not plain units, because every generic row has that range.
    const Case cases[] = {
        { 34, { 0.3f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { 35, { 0.33333334f, 0.375f, 1.0f, 0.5f, 0.0f } },
        { 41, { 0.3f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { 51, { 0.3f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { 53, { 0.42857143f, 0.5f, 0.5f, 0.5f, 0.5f } },
        { 56, { 0.3f, 0.0f, 0.0f, 0.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        const auto& info = getFxTypeInfo (c.typeId);

        // Every row is checked, even past the type's controlCount: type 53 counts six controls,
        // yet P7 must still be "CONTROL 7".
        for (int row = 0; row < velmor::kMaxFxMainControls; ++row)
        {
            const auto& spec = info.controls[static_cast<size_t> (row)];
            const auto label = "type " + std::to_string (c.typeId) + " P" + std::to_string (row + 1);
            // Only the first five rows can have a default other than zero.
            const float expectedDefault = row < 5 ? c.firstDefaults[static_cast<size_t> (row)] : 0.0f;

            const auto name = genericControlName (row);
            // The expected row holds only a pointer to the name, so the string has to stay alive
            // while the rows are compared.
            expectRow (spec, { name.c_str(), "", 0.0f, 1.0f, expectedDefault, 0.000001f }, label);
        }
    }
}

TEST (FxTypeCatalogue, DetailTablesFollowTheirTypes)
{
    struct Case
    {
        int typeId;
        int count;
        const char* firstName;
    };

    // The zero counts cover both types that have no detail table, such as 17 and 56, and ids
    // outside the catalogue, such as 57 and -3.
    const Case cases[] = {
        { 14, 22, "LOW DECAY" },     { 15, 10, "MOTION DEPTH" }, { 16, 20, "SHIFT B" },
        { 23, 12, "TONE" },          { 24, 8, "STAGE SPREAD" },  { 25, 6, "FEEDBACK TONE" },
        { 34, 16, "CONTROL 1" },     { 40, 16, "CONTROL 1" },    { 41, 16, "CONTROL 1" },
        { 53, 16, "STORED INITIAL PHASES" },
        { 0, 0, "" },                { 13, 0, "" },              { 17, 0, "" },
        { 32, 0, "" },               { 33, 0, "" },              { 42, 0, "" },
        { 52, 0, "" },               { 54, 0, "" },              { 56, 0, "" },
        { 57, 0, "" },               { -3, 0, "" },
    };

    for (const auto& c : cases)
    {
        const auto& table = getFxTypeControlTable (c.typeId);
        const auto label = "type " + std::to_string (c.typeId);

        EXPECT_EQ (table.count, c.count) << label;
        // Row 0 can be read even when the count is 0; its name is then an empty string and not
        // null.
        EXPECT_STREQ (table.rows[0].name, c.firstName) << label;

        // Starts at the count, so a table of 22 rows is checked from D23 on and an empty one from
        // D1.
        for (int row = c.count; row < velmor::kMaxFxDetailControls; ++row)
            EXPECT_TRUE (isEmptyRow (table.rows[static_cast<size_t> (row)])) << label << " D" << row + 1;
    }
}

TEST (FxTypeCatalogue, GenericDetailTableHasSixteenZeroDefaultControls)
{
    const auto& table = velmor::initGenericFxControlTable();
    // Compares addresses: type 37 must refer to this very table. A copy with equal rows would
    // fail.
    EXPECT_EQ (&table, &getFxTypeControlTable (37));
    // Fatal, because the loop below relies on sixteen rows.
    ASSERT_EQ (table.count, 16);

    for (int row = 0; row < 16; ++row)
    {
        const auto name = genericControlName (row);
        expectRow (table.rows[static_cast<size_t> (row)], { name.c_str(), "", 0.0f, 1.0f, 0.0f, 0.000001f }, name);
    }
}

TEST (FxTypeCatalogue, SpotDetailControlsMatchTheirRows)
{
    struct Case
    {
        int typeId;
        int detail;
        FxControlSpec expected;
    };

    // For type 53 the checks sit at both sides of a border: D8 still belongs to the left phases
    // and D9 already to the right ones, with D1 and D16 as single switches around them.
    const Case cases[] = {
        { 14, 10, { "SPRINGS", "", 1.0f, 3.0f, 3.0f, 1.0f } },
        { 14, 16, { "DUAL DECAY", " x", 0.25f, 4.0f, 1.37f, 0.001f } },
        { 14, 22, { "HIGH CUT", " Hz", 20.0f, 20000.0f, 20000.0f, 1.0f } },
        { 15, 9, { "REGEN", " %", 0.0f, 100.0f, 0.0f, 0.01f } },
        { 15, 10, { "RISE", " ms", 100.0f, 6000.0f, 1500.0f, 1.0f } },
        { 16, 20, { "LOW CUT", " Hz", 20.0f, 1000.0f, 20.0f, 1.0f } },
        { 23, 4, { "STEREO PHASE", " deg", 0.0f, 180.0f, 62.28f, 0.01f } },
        { 24, 1, { "STAGE SPREAD", " oct", 0.0f, 3.0f, 0.65f, 0.001f } },
        { 25, 6, { "TZ INVERT", "", 0.0f, 1.0f, 1.0f, 1.0f } },
        { 53, 1, { "STORED INITIAL PHASES", "", 0.0f, 1.0f, 0.0f, 1.0f } },
        { 53, 2, { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f } },
        { 53, 8, { "INITIAL PHASE L", "cycles", 0.0f, 1.0f, 0.0f, 0.0f } },
        { 53, 9, { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f } },
        { 53, 15, { "INITIAL PHASE R", "cycles", 0.0f, 1.0f, 0.0f, 0.0f } },
        { 53, 16, { "REFERENCE DIMENSION", "", 0.0f, 1.0f, 0.0f, 1.0f } },
    };

    for (const auto& c : cases)
        expectRow (getFxTypeControlTable (c.typeId).rows[static_cast<size_t> (c.detail - 1)],
                   c.expected,
                   "type " + std::to_string (c.typeId) + " D" + std::to_string (c.detail));
}

TEST (FxTypeCatalogue, LookupsReturnTheSameEntriesEveryTime)
{
    // Addresses are compared, so a lookup must return a reference to one lasting entry and not
    // build it anew. The clamped id -1 shares the entry of 14, and a type without details shares
    // the empty table of id 0.
    EXPECT_EQ (&getFxTypeInfo (20), &getFxTypeInfo (20));
    EXPECT_EQ (&getFxTypeInfo (-1), &getFxTypeInfo (14));
    EXPECT_EQ (&getFxTypeControlTable (42), &getFxTypeControlTable (0));
}

// One conversion: value is in the control's own units and position is the 0..1 result expected for
// it.
struct ConversionCase
{
    const char* label;
    FxControlSpec spec;
    float value;
    float position;
};

TEST (FxControlSpec, ConvertTo0to1FollowsRangeAndCurve)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();

    // With t as the value's linear place in the range and c the curve, a positive curve gives ln
    // (1 + t (e^c - 1)) / c: for t = 0.5 and c = 1 that is ln (1.85914) = 0.62011. A negative
    // curve is logarithmic, so the centre of 20..20000 is sqrt (20 x 20000) = 632.4555. It needs a
    // minimum above zero, which is why 0..10 falls back to linear and 2.5 gives 0.25. Empty and
    // inverted ranges give 0 and so does NaN, while infinity counts as above the maximum.
    const ConversionCase cases[] = {
        { "empty range", { "", "", 5.0f, 5.0f, 0.0f, 0.0f }, 5.0f, 0.0f },
        { "inverted range", { "", "", 10.0f, 1.0f, 0.0f, 0.0f }, 5.0f, 0.0f },
        { "logarithmic centre", { "", "", 20.0f, 20000.0f, 0.0f, -1.0f }, 632.4555f, 0.5f },
        { "expm1 curve", { "", "", 0.0f, 1.0f, 0.0f, 1.0f }, 0.5f, 0.62011f },
        { "below minimum", { "", "", 20.0f, 20000.0f, 0.0f, -1.0f }, 1.0f, 0.0f },
        { "above maximum", { "", "", 20.0f, 20000.0f, 0.0f, -1.0f }, 50000.0f, 1.0f },
        { "above maximum on a curve", { "", "", 0.0f, 1.0f, 0.0f, 3.0f }, 7.0f, 1.0f },
        { "negative curve at zero minimum is linear", { "", "", 0.0f, 10.0f, 0.0f, -1.0f }, 2.5f, 0.25f },
        { "linear", { "", "", -12.0f, 12.0f, 0.0f, 0.0f }, 6.0f, 0.75f },
        { "a catalogue step read as a curve bends slightly", { "", "", 0.0f, 100.0f, 0.0f, 0.001f }, 50.0f, 0.500125f },
        { "infinite value", { "", "", 0.0f, 4.0f, 0.0f, 0.0f }, infinity, 1.0f },
        { "not a number", { "", "", 0.0f, 4.0f, 0.0f, 0.0f }, nan, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.spec.convertTo0to1 (c.value), c.position, 1.0e-5f) << c.label;
}

TEST (FxControlSpec, ConvertFrom0to1InvertsConvertTo0to1)
{
    // Covers the logarithmic, exponential and linear mappings, a range that crosses zero and a
    // negative curve whose minimum is 0.
    const FxControlSpec specs[] = {
        { "", "", 20.0f, 20000.0f, 0.0f, -1.0f },
        { "", "", 5.0f, 1500.0f, 0.0f, -1.0f },
        { "", "", 0.0f, 1.0f, 0.0f, 1.0f },
        { "", "", -24.0f, 24.0f, 0.0f, 4.0f },
        { "", "", 10.0f, 400.0f, 0.0f, 0.0f },
        { "", "", 0.0f, 100.0f, 0.0f, -2.0f },
    };

    for (const auto& spec : specs)
        for (float position : { 0.0f, 0.125f, 0.5f, 0.8f, 1.0f })
        {
            // For 0..1 with curve 1, position 0.5 gives (e^0.5 - 1) / (e - 1) = 0.37754, and the
            // way back must return 0.5.
            const float value = spec.convertFrom0to1 (position);
            // The bounds have no tolerance: at positions 0 and 1, rounding in the exponential must
            // not carry the value outside the range.
            EXPECT_GE (value, spec.minimum);
            EXPECT_LE (value, spec.maximum);
            EXPECT_NEAR (spec.convertTo0to1 (value), position, 1.0e-4f)
                << spec.minimum << ".." << spec.maximum << " curve " << spec.curve << " at " << position;
        }
}

TEST (FxControlSpec, ConvertFrom0to1ClampsAndIgnoresNonFinitePositions)
{
    const FxControlSpec logarithmic { "", "", 20.0f, 20000.0f, 0.0f, -1.0f };

    EXPECT_NEAR (logarithmic.convertFrom0to1 (0.5f), 632.4555f, 1.0e-2f);
    EXPECT_FLOAT_EQ (logarithmic.convertFrom0to1 (-3.0f), 20.0f);
    EXPECT_FLOAT_EQ (logarithmic.convertFrom0to1 (3.0f), 20000.0f);
    EXPECT_FLOAT_EQ (logarithmic.convertFrom0to1 (std::numeric_limits<float>::quiet_NaN()), 20.0f);
    // An infinite position counts as invalid and gives the minimum, whereas a finite one above 1
    // gives the maximum. convertTo0to1() differs: there an infinite value gives position 1.
    EXPECT_FLOAT_EQ (logarithmic.convertFrom0to1 (std::numeric_limits<float>::infinity()), 20.0f);
}

TEST (FxControlSpec, ExponentialTaperMatchesItsCurveAndClamps)
{
    // The curve is (e^(2.15 x) - 1) / (e^2.15 - 1). At 0.5 that is 1.92999 / 7.58486 = 0.25445.
    // Input outside 0..1 is clamped, and NaN gives 0.
    EXPECT_FLOAT_EQ (velmor::exponentialTaper215 (0.5f), 0.25445339f);
    EXPECT_FLOAT_EQ (velmor::exponentialTaper215 (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (velmor::exponentialTaper215 (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::exponentialTaper215 (-0.5f), 0.0f);
    EXPECT_FLOAT_EQ (velmor::exponentialTaper215 (7.0f), 1.0f);
    EXPECT_FLOAT_EQ (velmor::exponentialTaper215 (std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST (FxCircuitControls, TablesHoldTheirRowsAndKeys)
{
    // Controls and keys are parallel arrays: "PREDELAY" and its key are both first, "RIGHT RATE"
    // and its key both last. Inserting a row in one of them means inserting it at the same place
    // in the other.
    EXPECT_STREQ (velmor::tankControls.front().name, "PREDELAY");
    EXPECT_STREQ (velmor::tankControls.back().name, "RIGHT RATE");
    EXPECT_STREQ (velmor::tankParameterKeys.front(), "TankPredelayV42");
    EXPECT_STREQ (velmor::tankParameterKeys[7], "TankMotionDepthV42");
    EXPECT_STREQ (velmor::tankParameterKeys.back(), "TankRightRateV42");
    EXPECT_STREQ (velmor::bandDynamicsControls.front().name, "LOW BELOW");
    EXPECT_STREQ (velmor::bandDynamicsControls.back().name, "KNEE");
    EXPECT_STREQ (velmor::peakCompressorControls.front().name, "THRESHOLD");
    EXPECT_STREQ (velmor::peakCompressorControls.back().name, "AUTO GAIN");

    // A set drops duplicates, so equal sizes prove that no two parameters share a key.
    std::set<std::string> keys (velmor::tankParameterKeys.begin(), velmor::tankParameterKeys.end());
    EXPECT_EQ (keys.size(), velmor::tankParameterKeys.size());

    expectRow (velmor::tankControls[2], { "DAMPING", "", 0.0f, 99.95f, 60.0f, 0.001f }, "tank DAMPING");
    expectRow (velmor::tankControls[11], { "MOTION OFFSET", "", -1.0f, 1.0f, 0.0f, 0.001f }, "tank MOTION OFFSET");
    // Index 3 is labelled P4, as the labels count from 1.
    expectRow (velmor::bandDynamicsControls[3], { "LOW DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 0.001f }, "bands P4");
    expectRow (velmor::bandDynamicsControls[22], { "LOW BAND", "", 0.0f, 1.0f, 1.0f, 1.0f }, "bands P23");
    expectRow (velmor::peakCompressorControls[2], { "ATTACK", "", 0.01f, 1000.0f, 1.0f, 0.001f }, "peak P3");

    // data() turns each table into a plain pointer to its first row, which lets one loop visit
    // tables of different lengths.
    for (const auto* table : { velmor::tankControls.data(), velmor::bandDynamicsControls.data(), velmor::peakCompressorControls.data() })
        EXPECT_GT (table[0].curve, 0.0f);
}

} // namespace
