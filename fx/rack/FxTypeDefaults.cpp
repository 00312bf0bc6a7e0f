/*
 * Produces starting settings for catalogue effect types in two forms: a shared table with one
 * record per type, and a fresh record for a given type and mode. Both begin with
 * catalogueDefaults, and the table stops there. The per-mode builder then clamps the mode and
 * either takes engine-set positions (types 34..56) or lays variant lines and then generated values
 * over the record (types 14..33 except 32). Later steps overwrite earlier ones, so their order is
 * part of the result. Type 32 has no record in the table, so index and type id differ by 14 below
 * it and by 15 above it.
 */
#include "fx/rack/FxTypeDefaults.h"

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <algorithm>

namespace velmor
{

// Shared storage that getFxTypeDefaultTable fills and hands out by reference. It must stay defined
// ahead of startupTable: objects in one source file are initialised in order of definition, so the
// array exists before the start-up fill writes to it.
std::array<FxSlotSettings, kFxTypeDefaultCount> fxTypeDefaultTable{};

namespace
{

// The one catalogue type without a record in the default table. Both index conversions step over
// it, and the per-mode builder gives it catalogue defaults plus its mode, with no variant lines.
constexpr int kConvolutionType = 32;
constexpr int kCharacterDelayType = 15;
constexpr int kChorusType = 23;
constexpr int kPhaserType = 24;
// Upper end of the types that take values from kVariantLines. The next id, 34, is
// kFirstEngineSetFxTypeId, where computed positions take over.
constexpr int kLastCatalogueModelType = 33;
constexpr int kLastCharacterDelayMode = 7; ///< modes above it are the two echo variants
// Marks a line that applies whatever the mode is. It cannot collide with a real mode, because the
// builder clamps modes to 0 or more before looking lines up.
constexpr int kAllModes = -1;

/** What one value of a variant line sets. */
enum class VariantField : uint8_t
{
    none,
    control,     ///< P n: controlValues[n - 1]
    detail,      ///< D n: detailValues[n - 1]
    mix,         ///< mixPercent
    output,      ///< outputDb
    echoVariant, ///< echoVariant (type 15)
};

// One assignment in a variant line. `number` counts from 1 and matters for `control` and `detail`
// only; the other fields leave it at 0. The default field `none` lets a line list fewer values
// than its array holds, since applyValue ignores the rest.
struct VariantValue
{
    VariantField field = VariantField::none;
    int number = 0;
    float value = 0.0f;
};

// This helper and the four after it keep kVariantLines readable and are constexpr because that
// table is a compile-time constant. Numbers follow the parameter ids, so p (1, v) lands in
// controlValues[0]. Nothing checks the number later: keep it within 1..16 here and 1..24 for d.
constexpr VariantValue p (int n, float v) noexcept
{
    return { VariantField::control, n, v };
}
constexpr VariantValue d (int n, float v) noexcept
{
    return { VariantField::detail, n, v };
}
constexpr VariantValue mix (float v) noexcept
{
    return { VariantField::mix, 0, v };
}
constexpr VariantValue output (float v) noexcept
{
    return { VariantField::output, 0, v };
}
// The variant travels as a float like the other values and is cast back to an integer in
// applyValue. The small whole numbers used here (0, 1, 2) survive the round trip exactly.
constexpr VariantValue echo (int v) noexcept
{
    return { VariantField::echoVariant, 0, static_cast<float> (v) };
}

/** The per-mode values of one type: a line for all modes (mode -1) comes
    first and a mode's own line overrides it. Unused entries are `none`. */
struct VariantLine
{
    int type = 0;
    int mode = kAllModes;
    // Room for 24 assignments per line; the longest at present, the all-modes line of type 14,
    // uses 21. A line with more than 24 does not compile, so raise the size when a type needs
    // more.
    std::array<VariantValue, 24> values{};
};

// clang-format off
constexpr VariantLine kVariantLines[] {
    // Space Reverb
    { 14, kAllModes, { p (1, 1.7f), p (2, 74), p (3, 10500), p (4, 86), p (5, 100), p (6, 18), p (9, 55), p (11, 50),
                       d (1, 1), d (2, 0.9f), d (5, 24), d (6, 0.3f), d (8, 55), d (9, 72), d (11, 300), d (12, 100),
                       d (13, 280), d (16, 1.55f), d (21, 0), mix (48), output (5) } },
    { 14, 0, { p (2, 40), d (5, 34), mix (38) } },                                        // Room
    { 14, 1, { p (1, 4.6f), p (2, 72), mix (46) } },                                      // Hall
    { 14, 2, { p (1, 3.4f), p (2, 65), mix (44), output (4) } },                          // Plate
    { 14, 3, { p (1, 2.8f), p (2, 62), p (4, 74), p (6, 8), mix (44), output (4) } },     // Spring
    { 14, 4, { p (1, 5.8f), p (2, 82) } },                                                // Cave
    { 14, 5, { p (1, 8.5f), p (2, 84), d (1, 1.35f), d (2, 1.1f), d (6, 0.5f), output (4) } }, // Cosmic
    { 14, 6, { p (1, 8), p (2, 75), p (3, 9000), p (4, 85), p (6, 0), p (9, 0), p (11, 60), output (0) } }, // Shimmer
    { 14, 7, { p (1, 3.6f), p (2, 68), p (6, 0), mix (52) } },                            // Reverse
    { 14, 8, { p (1, 1.8f), p (2, 58), mix (46) } },                                      // Gated
    { 14, 9, { p (1, 5.2f), output (4) } },                                               // Dual
    { 14, 10, { p (1, 5), mix (52) } },                                                   // Ducked
    { 14, 11, { p (1, 3.5f), p (2, 66), p (3, 6800), d (21, 8), mix (44), output (4) } }, // Distorted

    // Character Delay
    { 15, kAllModes, { echo (0), p (1, 380), p (2, 48), p (3, 9500), p (4, 60), p (5, 24), p (6, 60), p (7, 5),
                       d (1, 0), d (2, 0.35f), d (3, 8000), d (4, 80), d (5, 0), d (6, 15), d (8, 0), mix (48), output (0) } },
    { 15, 0, { d (1, 0.15f), d (5, 3), d (6, 25), mix (42) } },                           // Tape
    { 15, 1, { p (1, 310), p (2, 55), p (3, 6500), d (1, 0.15f), d (3, 4800), d (5, 3), d (6, 25), mix (46), output (1) } }, // BBD
    { 15, 2, { p (1, 420), p (2, 38), mix (50), output (2) } },                           // Reverse
    { 15, 3, { p (1, 500), p (2, 42), output (3) } },                                     // Multi-Tap
    { 15, 4, { p (1, 410), p (2, 46), p (4, 35), d (1, 0.8f), d (2, 0.37f), mix (46) } }, // Modulated
    { 15, 5, { p (2, 53), mix (50) } },                                                   // Ducked
    { 15, 6, { p (1, 410), output (3) } },                                                // Band
    { 15, 7, { p (1, 320), p (2, 58), p (5, 35) } },                                      // Filter Pong
    { 15, 8, { echo (1), p (1, 365), p (2, 43), p (3, 16000), p (4, 0), p (5, 20), d (3, 18000), mix (42) } }, // Clean Echo
    { 15, 9, { echo (2), p (1, 680), p (2, 40), p (4, 78), p (7, 7), d (8, 35), mix (52), output (4) } },       // Diffuse Taps

    // Pitch / Harmony
    { 16, kAllModes, { p (1, 7), p (2, 2), p (3, 9), p (4, 60), p (7, 0), d (2, 80), d (3, 120), d (4, 25), d (6, 0),
                       d (7, 35), d (8, 30), d (15, 14000), d (16, 0), d (17, 0.13f), d (18, 0), d (19, 0), d (20, 20),
                       mix (100), output (0) } },
    { 16, 0, { p (2, 1) } },                                                              // Pitch Shift
    { 16, 1, { p (2, 1), mix (46), output (1) } },                                        // Chromatic Harmony
    { 16, 2, { p (1, 2), p (4, 55), mix (50), output (2) } },                             // Diatonic Harmony
    { 16, 3, { mix (48) } },                                                              // Octaver
    { 16, 4, { p (3, 13), p (4, 34), p (7, 12), d (15, 12000), d (16, 1.5f), d (17, 0.17f), d (18, 11), d (19, 17),
               d (20, 60), mix (72) } },                                                  // Micro Detune
    { 16, 5, { p (3, 16), p (4, 44), p (7, 12), d (15, 12000), d (16, 1.5f), d (17, 0.17f), d (18, 9), d (19, 15),
               d (20, 60), mix (70), output (1) } },                                      // Doubler
    { 16, 6, { p (1, 12), p (4, 65), p (7, 34), d (2, 87), d (3, 137), d (4, 28), d (6, 10), d (7, 40), d (8, 32),
               mix (52), output (3) } },                                                  // Crystal Echo

    // Stereo Tools
    { 17, kAllModes, { p (1, 160), p (2, 24), p (3, 0), p (4, 240), p (5, 14) } },
    { 17, 4, { p (3, -25) } },                                                            // Mid / Side

    // Motion / Ring
    { 18, kAllModes, { p (1, 2), p (2, 85), p (3, 750), p (4, 15), p (6, 90), p (7, 50), mix (100), output (0) } },
    { 18, 0, { p (1, 3.2f), p (6, 0), output (2) } },                                     // Tremolo
    { 18, 1, { p (1, 2.4f), p (6, 60), output (1) } },                                    // Harmonic Tremolo
    { 18, 2, { p (1, 1.4f), p (2, 95), p (6, 180) } },                                    // Auto Pan
    { 18, 3, { p (1, 3.2f), p (2, 35) } },                                                // Vibrato
    { 18, 4, { p (1, 2.2f), p (3, 900), p (4, 12), p (6, 100), p (7, 36), output (1) } }, // Rotary
    { 18, 5, { p (3, 420) } },                                                            // Auto Wah
    { 18, 6, { p (2, 100), p (3, 110), mix (72) } },                                      // Ring Mod
    { 18, 7, { p (2, 100), p (3, 35), p (7, 65), mix (72) } },                            // Frequency Shifter

    // Fuzz / Drive
    { 19, kAllModes, { p (2, 9000), p (3, 10), p (4, 35), mix (62), output (-6) } },

    // Lo-Fi
    { 20, kAllModes, { p (1, 8), p (2, 12000), p (3, 40), p (4, 0), p (5, 0), p (6, 8500), p (7, 15), mix (76) } },
    { 20, 0, { p (1, 6), mix (62) } },                                                    // Bitcrusher
    { 20, 1, { p (2, 5500), mix (68) } },                                                 // Sample Reducer
    { 20, 2, { p (3, 72), p (4, 4) } },                                                   // Cassette
    { 20, 3, { p (3, 50), p (4, 6), p (5, 28) } },                                        // Vinyl
    { 20, 4, { p (3, 76), p (4, 6), p (6, 6500), p (7, 38) } },                           // VHS

    // Granular / Glitch
    { 21, kAllModes, { p (1, 115), p (2, 0), p (3, 85), p (4, 45), p (5, 1), p (6, 0), p (7, 0), mix (76), output (0) } },
    { 21, 0, { p (2, 7), p (7, 28), mix (60), output (3) } },                             // Granular Delay
    { 21, 1, { p (1, 155) } },                                                            // Stutter
    { 21, 2, { p (1, 90) } },                                                             // Retrigger
    { 21, 3, { p (1, 185) } },                                                            // Reverse
    { 21, 4, { p (1, 240), p (5, 0.55f) } },                                              // Time Stretch
    { 21, 5, { p (1, 160), p (6, 1) } },                                                  // Buffer Freeze

    // Spectral / Formant
    { 22, kAllModes, { p (1, 1), p (2, 15), p (4, -7), mix (68) } },
    { 22, 1, { p (1, 0), mix (100) } },                                                   // Formant Shift

    // Chorus / Ensemble; the Dimension modes' rate and delay come from chorusDimensionValues
    { 23, kAllModes, { p (1, 0.45f), p (2, 8), p (3, 17), p (4, 16), p (5, 100), d (3, 35), d (4, 62.28f), d (5, 0.23f),
                       d (6, 0.4f), d (7, 100), d (9, 100), d (11, 0), mix (68), output (2.5f) } },
    { 23, 0, { p (2, 6) } },                                                              // Multi Voice
    { 23, 1, { p (1, 0.61f), p (2, 6), p (3, 22.4f), p (4, 8), d (4, 80), d (7, 115), d (9, 124), d (11, -1), mix (72) } }, // Tri Chorus

    // Phaser Extended; the stage modes' rate comes from phaserStageRate
    { 24, kAllModes, { p (1, 0.25f), p (2, 90), p (3, 850), p (4, 50), p (5, 110), d (1, 1.1f), d (3, 80), d (6, 15),
                       d (7, 8), output (1.5f) } },

    // Flanger Extended
    { 25, kAllModes, { p (1, 0.23f), p (2, 2.4f), p (3, 4.2f), p (4, 58), p (5, 90), p (6, 100), d (1, 9000), d (2, 60),
                       d (3, 1), d (4, 0.07f), output (1.5f) } },
    { 25, 0, { p (3, 3.4f) } },                                                           // Classic
    { 25, 1, { p (1, 0.18f), p (2, 5), p (4, 35) } },                                     // Through Zero
    { 25, 2, { p (1, 0.16f), p (2, 3.3f), p (4, -48) } },                                 // Negative

    // 4-Band Parametric EQ
    { 26, kAllModes, { p (1, 120), p (2, 2.5f), p (4, 480), p (5, -3), p (6, 0.8f), p (7, 2400), p (8, 3.5f), p (9, 0.8f),
                       p (10, 9000), p (11, 2.5f), p (12, 0.65f) } },

    // Dynamics Tools
    { 27, kAllModes, { p (1, -28), p (2, 8), p (3, 8), p (4, 140), p (7, 0), output (0) } },
    { 27, 0, { p (1, -30), p (3, 2.5f), p (4, 100) } },                                   // Gate
    { 27, 1, { p (1, -26), p (2, 3.5f), p (3, 2.5f), p (4, 100) } },                      // Expander
    { 27, 2, { p (2, 4), p (7, 2) } },                                                    // Multiband Compressor
    { 27, 3, { p (2, 4) } },                                                              // Dynamic EQ
    { 27, 4, { output (-2) } },                                                           // Transient Shaper

    // Compressor Extended
    { 28, kAllModes, { p (1, -26), p (3, 8), p (4, 130), p (6, 2), p (7, 80) } },
    { 28, 1, { p (1, -28) } },                                                            // RMS
    { 28, 3, { p (1, -28) } },                                                            // RMS Auto Release

    // Lookahead Limiter
    { 29, kAllModes, { p (1, -18), p (2, -1), p (3, 95), output (-14) } },

    // Tuned Resonance
    { 30, kAllModes, { p (2, 91), p (3, 3.3f), p (8, 55), p (9, 22), p (10, 11000), p (11, 100), p (12, 35), p (14, -2),
                       p (15, -3), p (16, -4), mix (68), output (6) } },

    // Tap Field
    { 31, kAllModes, { p (1, 720), p (2, 38), p (3, 11000), p (4, 65), p (5, 38), p (7, 24), p (8, -25), p (9, 35),
                       p (10, 18), mix (64), output (7) } },
    { 31, 1, { p (1, 960), p (7, 16), p (8, 0) } },                                       // Rhythmic Grid

    // Tone Filter
    { 33, kAllModes, { p (1, 3200), p (2, 12) } },
    { 33, 1, { p (1, 2400) } },                                                           // LP 24
    { 33, 2, { p (1, 150) } },                                                            // HP 12
    { 33, 3, { p (1, 1200) } },                                                           // BP 12
    { 33, 4, { p (1, 1100) } },                                                           // Notch
    { 33, 5, { p (1, 850), p (2, 28) } },                                                 // Comb
    { 33, 6, { p (1, 1600) } },                                                           // LP Key
};
// clang-format on

constexpr int kFirstDimensionMode = 2; ///< "Dimension I"; I..IV are modes 2..5
constexpr int kLastDimensionMode = 5;

// Writes one assignment into the result, replacing whatever an earlier step put there. Mix and
// output go to the result itself, the rest into its settings record. Values are stored as given,
// without clamping to the control's range.
void applyValue (FxTypeVariantDefaults& result, const VariantValue& v) noexcept
{
    auto& s = result.settings;
    switch (v.field)
    {
        case VariantField::none:
            break;
        case VariantField::control:
            // The table counts controls from 1 and the array from 0. A number of 0 would become a
            // huge index after the cast to size_t, so `control` and `detail` entries need a number
            // of at least 1.
            s.controlValues[static_cast<size_t> (v.number - 1)] = v.value;
            break;
        case VariantField::detail:
            s.detailValues[static_cast<size_t> (v.number - 1)] = v.value;
            break;
        case VariantField::mix:
            result.mixPercent = v.value;
            break;
        case VariantField::output:
            result.outputDb = v.value;
            break;
        case VariantField::echoVariant:
            s.echoVariant = static_cast<int32_t> (v.value);
            break;
    }
}

// Lays the matching lines of kVariantLines over the result. A type or mode without a line of its
// own is fine: type 19 has just the all-modes line, so its modes share the same values.
void applyLines (FxTypeVariantDefaults& result, int typeId, int mode) noexcept
{
    // Two passes over the table, so the all-modes values go in first wherever the lines stand, and
    // the mode's own values win. For type 14, mode 0, P2 becomes 74 and then 40 and the mix 48 and
    // then 38, while the output stays at 5 because the mode 0 line does not set it.
    for (const int lineMode : { kAllModes, mode })
        for (const auto& line : kVariantLines)
            if (line.type == typeId && line.mode == lineMode)
                for (const auto& v : line.values)
                    applyValue (result, v);
}

/** The stepped values of the Dimension modes and the phaser's stage modes,
    computed in single precision as the slot editor has always shown them. */
void applyGeneratedValues (FxTypeVariantDefaults& result, int typeId, int mode) noexcept
{
    // Must run after applyLines, since it replaces P1 and P3 values that the all-modes lines of
    // types 23 and 24 have just written.
    auto& controls = result.settings.controlValues;
    if (typeId == kChorusType && mode >= kFirstDimensionMode && mode <= kLastDimensionMode)
    {
        // Counts from the first Dimension mode, so step runs 0..3. Mode 4 gives step 2, hence P1 =
        // 0.22 + 0.22 = 0.44 and P3 = 15. P1 rises from 0.22 to 0.55 over the four modes and P3
        // from 13 to 16.
        const auto step = static_cast<float> (mode - kFirstDimensionMode);
        controls[0] = 0.22f + 0.11f * step;
        controls[2] = 13.0f + step;
    }
    // Mode 0 keeps the 0.25 from the type's line. Each further mode lowers P1 by 0.03, so mode 1
    // gives 0.22 and mode 3 gives 0.16.
    if (typeId == kPhaserType && mode >= 1)
        controls[0] = 0.25f - 0.03f * static_cast<float> (mode);
}

/** Step 2 of both builders: the catalogue's control defaults and the detail
    table's defaults over a default record. */
FxSlotSettings catalogueDefaults (int typeId) noexcept
{
    // Controls and details beyond the type's counts keep the values a fresh record starts with,
    // because the loops below stop at those counts.
    FxSlotSettings s{};
    // The lookup clamps the id: below 14 it yields the "Space Reverb" entry and above 56 the
    // "Vocoder" entry. The detail lookup below does not clamp and gives the empty table for such
    // ids, so their detail values stay untouched.
    const auto& info = getFxTypeInfo (typeId);
    for (int j = 0; j < info.controlCount && j < kMaxFxMainControls; ++j)
        s.controlValues[static_cast<size_t> (j)] = info.controls[static_cast<size_t> (j)].defaultValue;
    const auto& details = getFxTypeControlTable (typeId);
    for (int k = 0; k < details.count && k < kMaxFxDetailControls; ++k)
        s.detailValues[static_cast<size_t> (k)] = details.rows[static_cast<size_t> (k)].defaultValue;
    return s;
}

// Turns a table index into a type id and is the inverse of fxTypeDefaultIndex; change the two
// together. The first 18 records are types 14..31, then the extra 1 skips type 32: index 17 gives
// 31, index 18 gives 33 and index 41 gives 56.
int typeOfRecord (int index) noexcept
{
    return index < 18 ? kFirstCatalogueFxTypeId + index : kFirstCatalogueFxTypeId + 1 + index;
}

/** Fills the table during start-up, before any processor exists. */
[[maybe_unused]] const auto& startupTable = getFxTypeDefaultTable();

} // namespace

// Builds the records in a local array and copies them to the shared table in one assignment at the
// end. Go through getFxTypeDefaultTable instead of calling this directly: a further call rewrites
// the shared table with no lock, while others may hold pointers into it.
FxSlotSettings* buildFxTypeDefaultTable() noexcept
{
    std::array<FxSlotSettings, kFxTypeDefaultCount> local;
    constructFxSlotSettingsArray (local.data(), local.size());
    // Records hold plain catalogue defaults. The mode, high-quality flag and echo variant stay as
    // in a fresh record, and no variant line is applied, so a record can differ from what
    // getFxTypeVariantDefaults returns for mode 0.
    for (int i = 0; i < kFxTypeDefaultCount; ++i)
        local[static_cast<size_t> (i)] = catalogueDefaults (typeOfRecord (i));
    fxTypeDefaultTable = local;
    return fxTypeDefaultTable.data();
}

const std::array<FxSlotSettings, kFxTypeDefaultCount>& getFxTypeDefaultTable() noexcept
{
    // The static's initialiser is what runs the build, exactly once; a thread arriving during the
    // first call waits for it to finish. The pointer itself is not needed, hence the cast to void.
    // startupTable makes this call during start-up, so later calls just test the guard.
    static const FxSlotSettings* const built = buildFxTypeDefaultTable();
    (void) built;
    return fxTypeDefaultTable;
}

// Maps a type id to its record: 14 gives 0, 31 gives 17, 33 gives 18 and 56 gives 41. Type 32 and
// ids outside 14..56 give -1, which callers must test before indexing.
int fxTypeDefaultIndex (int typeId) noexcept
{
    if (typeId >= kFirstCatalogueFxTypeId && typeId < kConvolutionType)
        return typeId - kFirstCatalogueFxTypeId;
    if (typeId > kConvolutionType && typeId <= kLastFxTypeId)
        return typeId - kFirstCatalogueFxTypeId - 1;
    return -1;
}

// Returns null for type 32 and for ids outside 14..56. Otherwise the pointer leads into the shared
// table, which lives as long as the program; the caller does not own it.
const FxSlotSettings* getFxTypeDefaults (int typeId) noexcept
{
    const int index = fxTypeDefaultIndex (typeId);
    return index < 0 ? nullptr : &getFxTypeDefaultTable()[static_cast<size_t> (index)];
}

// Overwrites the slot's stored settings for the whole range of types, not just the one in use.
// Records keep their table order, so slot.settings is indexed through fxTypeDefaultIndex and not
// by type id, and it must hold at least kFxTypeDefaultCount entries.
void applyFxTypeDefaultTable (FxSlotConfig& slot) noexcept
{
    const auto& table = getFxTypeDefaultTable();
    std::copy (table.begin(), table.end(), slot.settings.begin());
}

// Builds the result by value and leaves the shared table alone. Mix and output keep the initial
// values of FxTypeVariantDefaults unless a variant line sets them, as with type 17, whose lines
// set neither.
FxTypeVariantDefaults getFxTypeVariantDefaults (int typeId, int32_t variant) noexcept
{
    FxTypeVariantDefaults result;
    result.settings = catalogueDefaults (typeId);
    result.settings.highQuality = true;

    const auto& info = getFxTypeInfo (typeId);
    // The upper limit is applied first and the lower one last, so a type with no modes, where
    // modeCount - 1 is -1, still ends at 0. With 10 modes, a variant of 20 becomes 9 and -3
    // becomes 0.
    const int mode = std::max (0, std::min (static_cast<int> (variant), info.modeCount - 1));
    result.settings.mode = mode;

    const bool echoVariantMode = typeId == kCharacterDelayType && mode > kLastCharacterDelayMode;
    if (echoVariantMode)
    {
        // Mode 8 becomes variant 1 and mode 9 variant 2. The lines applied further down write this
        // field again: the all-modes line of type 15 sets it to 0, then the lines of modes 8 and 9
        // restore 1 and 2. Those two lines therefore need their echo value, or the result would be
        // 0.
        result.settings.echoVariant = mode - kLastCharacterDelayMode;
    }
    else
    {
        result.settings.echoVariant = 0;
        if (typeId >= kFirstEngineSetFxTypeId && typeId <= kLastFxTypeId)
        {
            // One array carries both groups: entries 0..15 are the main controls and 16..31 the
            // first 16 details. They replace the catalogue values copied earlier, while details
            // 17..24 keep theirs.
            const auto positions = computeEngineSetFxDefaults (typeId, mode);
            for (int i = 0; i < kMaxFxMainControls; ++i)
            {
                result.settings.controlValues[static_cast<size_t> (i)] = positions[static_cast<size_t> (i)];
                result.settings.detailValues[static_cast<size_t> (i)] =
                    positions[static_cast<size_t> (kMaxFxMainControls + i)];
            }
            // Returns before the variant lines, so mix and output of the engine-set types stay at
            // their initial values.
            return result;
        }
    }

    // Ids below 14 or above 56 also get this far, with the clamped entry's control defaults; the
    // range test leaves them without variant values, as it does type 32.
    const bool hasVariantValues =
        typeId >= kFirstCatalogueFxTypeId && typeId <= kLastCatalogueModelType && typeId != kConvolutionType;
    if (hasVariantValues)
    {
        // Lines first, generated values second. In the reverse order the all-modes lines would put
        // the fixed P1 and P3 back over the stepped ones.
        applyLines (result, typeId, mode);
        applyGeneratedValues (result, typeId, mode);
    }
    return result;
}

} // namespace velmor
