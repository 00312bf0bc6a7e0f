/*
 * Adds one run of parameters to the plugin layout: FX targets for the modulation routes, controls
 * for effect slots 1 to 8, envelope loop switches, noise, sculpt and home-scene settings. Most
 * rows live in constant tables giving an id, a name, a range and a default. Two walkers, one per
 * slot and one for single rows, pass each table row to a shared step that picks a float or a
 * choice parameter. Everything is written into the caller's context, in the order of the calls in
 * the public function at the end.
 */
#include "parameters/catalogue/ParameterCatalogue.h"

#include "parameters/DivisionChoices.h"

#include <array>
#include <span>

namespace velmor::catalogue
{

namespace
{

// Routes are numbered from 1 in ids, so this gives mod1 to mod64. Both route loops use it, which
// keeps the target rows and the target code rows in step.
constexpr int kModulationRouteCount = 64;
// Besides the slot loops, this also sizes the target list in fxTargetChoices. Raising it would
// therefore add slot parameters and lengthen the choice list of all 64 routes.
constexpr int kFirstGenerationSlotCount = 8;

// ---------------------------------------------------------------------------
// Choice lists, each written once.

enum class Choices
{
    none,
    legacyType,
    offOn,
    freeOrHostSync,
    delayRouting,
    fxDivisions,
    preDelayDivisions,
    reverbInput,
    quorrelCharacter,
    quorrelQuality,
    kettrixQuality,
    duskelMode,
};

// Maps the tag held in a constexpr row to the real list. juce::StringArray allocates, so it can't
// sit in a constexpr table; the static lists here are built on the first call and then live until
// the program ends, which keeps the returned references valid.
const juce::StringArray& choiceList (Choices list)
{
    static const juce::StringArray empty;
    static const juce::StringArray legacyType{ "Use Legacy Type", "Empty",  "Distortion", "Chorus", "Phaser",
                                               "Delay",           "Reverb", "Dimension",  "Flanger" };
    static const juce::StringArray offOn{ "Off", "On" };
    static const juce::StringArray freeOrHostSync{ "Free", "Host Sync" };
    static const juce::StringArray delayRouting{ "Stereo", "Ping-Pong" };
    static const juce::StringArray reverbInput{ "Legacy Mono", "Stereo" };
    static const juce::StringArray quorrelCharacter{ "Warm", "Razor", "Prism" };
    static const juce::StringArray quorrelQuality{ "ECO 8 stages", "HIGH 16 stages" };
    static const juce::StringArray kettrixQuality{ "ECO 4 modes", "HIGH 8 modes" };
    static const juce::StringArray duskelMode{ "Velvet", "Furnace" };

    // There is no default label, so a compiler that checks enum switches can warn when a new tag
    // has no case. Without a case, that tag would fall through to the empty list.
    switch (list)
    {
        case Choices::legacyType:
            return legacyType;
        case Choices::offOn:
            return offOn;
        case Choices::freeOrHostSync:
            return freeOrHostSync;
        case Choices::delayRouting:
            return delayRouting;
        // Both division lists come from shared functions, so an effect block that uses the same
        // function offers the same entries in the same order.
        case Choices::fxDivisions:
            return fxSyncDivisionChoices();
        case Choices::preDelayDivisions:
            return preDelaySyncDivisionChoices();
        case Choices::reverbInput:
            return reverbInput;
        case Choices::quorrelCharacter:
            return quorrelCharacter;
        case Choices::quorrelQuality:
            return quorrelQuality;
        case Choices::kettrixQuality:
            return kettrixQuality;
        case Choices::duskelMode:
            return duskelMode;
        case Choices::none:
            break;
    }

    return empty;
}

// ---------------------------------------------------------------------------
// One row of a family: a float over a range or a choice over a list.

enum class Shape
{
    // With this shape rangeOf ignores shapeValue, which floatRow leaves at 0.
    linear,
    // shapeValue is a plain value inside the range, such as 120 in a range of 30 to 600.
    centred,
    // shapeValue is a skew factor and not a value of the range, such as 0.28 for the scene cutoff.
    skewed,
};

// Serves both kinds of parameter. A choice row uses only the texts, the tag and the default, and
// its range stays at zero; a float row uses everything else.
struct Row
{
    // For slot rows this is the tail after "fxSlot" and the number. addSingleRows passes it as the
    // complete id, so the same field must then hold the full text.
    const char* idSuffix;
    const char* nameSuffix;
    Choices choices; // Choices::none for a float row
    float start = 0.0f;
    float end = 0.0f;
    float step = 0.0f;
    // For a choice row this holds the list index as a float. Small whole numbers are exact in a
    // float, so index 12 comes back as 12 when addRow casts it.
    float defaultValue = 0.0f;
    Shape shape = Shape::linear;
    float shapeValue = 0.0f; // skew centre or skew factor
};

constexpr Row floatRow (const char* id, const char* name, float start, float end, float step, float defaultValue)
{
    return { id, name, Choices::none, start, end, step, defaultValue };
}

constexpr Row
centredRow (const char* id, const char* name, float start, float end, float step, float centre, float defaultValue)
{
    // The centre comes before the default, and swapping the two still compiles because both are
    // floats. The tables here give them the same value, as in 120 and 120 for the EQ low
    // frequency, so the default sits at the middle of the control's travel.
    return { id, name, Choices::none, start, end, step, defaultValue, Shape::centred, centre };
}

constexpr Row
skewedRow (const char* id, const char* name, float start, float end, float step, float skew, float defaultValue)
{
    // The skew factor comes before the default: the grain size row ends in 0.5 and 80, meaning a
    // factor of 0.5 and a default of 80.
    return { id, name, Choices::none, start, end, step, defaultValue, Shape::skewed, skew };
}

constexpr Row choiceRow (const char* id, const char* name, Choices choices, int defaultIndex)
{
    // The index isn't checked against the list here, so an entry added to or removed from the
    // front of a list also calls for a new index in its rows.
    return { id, name, choices, 0.0f, 0.0f, 0.0f, static_cast<float> (defaultIndex) };
}

// Meant for float rows only. A choice row would give an empty range from 0 to 0, which is why
// addRow tests the choice tag before it calls this.
juce::NormalisableRange<float> rangeOf (const Row& row)
{
    switch (row.shape)
    {
        case Shape::centred:
            return centredRange (row.start, row.end, row.step, row.shapeValue);
        case Shape::skewed:
            return skewedRange (row.start, row.end, row.step, row.shapeValue);
        case Shape::linear:
            break;
    }

    return linearRange (row.start, row.end, row.step);
}

void addRow (AdderContext& context, const juce::String& id, const juce::String& name, const Row& row)
{
    // The choice tag alone decides the kind of parameter, so a choice row tagged none would be
    // added as a float over its zero range.
    if (row.choices == Choices::none)
        addFloatParameter (context, id, name, rangeOf (row), row.defaultValue);
    else
        addChoiceParameter (context, id, name, choiceList (row.choices), static_cast<int> (row.defaultValue));
}

/** Slots 1 to 8, each adding all rows before the next slot. */
void addSlotRows (AdderContext& context, std::span<const Row> rows)
{
    for (int slot = 1; slot <= kFirstGenerationSlotCount; ++slot)
    {
        const auto slotText = juce::String (slot);

        // For slot 3 and the suffix "EqMidQ" this gives the id "fxSlot3EqMidQ" and the name "FX
        // Slot 3 EQ Mid Q". The name needs its own space, while the id has none.
        for (const auto& row : rows)
            addRow (context, "fxSlot" + slotText + row.idSuffix, "FX Slot " + slotText + " " + row.nameSuffix, row);
    }
}

void addSingleRows (AdderContext& context, std::span<const Row> rows)
{
    for (const auto& row : rows)
        addRow (context, row.idSuffix, row.nameSuffix, row);
}

// ---------------------------------------------------------------------------
// Slot rows of the fixed effects.

// clang-format off
constexpr Row kDimensionAndFlangerRows[] = {
    choiceRow ("TypeV2", "Type V2", Choices::legacyType, 0),
    floatRow ("DimensionRateHz", "Dimension Rate", 0.03f, 2.0f, 0.001f, 0.28f),
    floatRow ("DimensionDepthMs", "Dimension Depth", 0.0f, 6.0f, 0.01f, 2.2f),
    floatRow ("DimensionDelayMs", "Dimension Delay", 6.0f, 30.0f, 0.01f, 14.0f),
    floatRow ("DimensionWidth", "Dimension Width", 0.0f, 100.0f, 0.01f, 85.0f),
    floatRow ("FlangerRateHz", "Flanger Rate", 0.01f, 8.0f, 0.001f, 0.18f),
    floatRow ("FlangerDepthMs", "Flanger Depth", 0.0f, 8.0f, 0.01f, 4.0f),
    floatRow ("FlangerDelayMs", "Flanger Delay", 0.1f, 12.0f, 0.01f, 2.5f),
    floatRow ("FlangerFeedback", "Flanger Feedback", -95.0f, 95.0f, 0.01f, 35.0f),
    floatRow ("FlangerStereoPhase", "Flanger Stereo Phase", 0.0f, 180.0f, 0.1f, 120.0f),
};

// The type code is a whole number from 0 to 255 kept as a float with step 1. It is a separate
// parameter from the TypeV2 choice, which offers nine entries.
constexpr Row kTypeCodeAndEqRows[] = {
    floatRow ("TypeCode", "Type Code", 0.0f, 255.0f, 1.0f, 0.0f),
    centredRow ("EqLowFrequencyHz", "EQ Low Frequency", 30.0f, 600.0f, 0.01f, 120.0f, 120.0f),
    floatRow ("EqLowGainDb", "EQ Low Gain", -18.0f, 18.0f, 0.01f, 0.0f),
    centredRow ("EqMidFrequencyHz", "EQ Mid Frequency", 120.0f, 8000.0f, 0.01f, 1000.0f, 1000.0f),
    floatRow ("EqMidGainDb", "EQ Mid Gain", -18.0f, 18.0f, 0.01f, 0.0f),
    centredRow ("EqMidQ", "EQ Mid Q", 0.2f, 8.0f, 0.001f, 0.9f, 0.9f),
    centredRow ("EqHighFrequencyHz", "EQ High Frequency", 1500.0f, 18000.0f, 0.01f, 8000.0f, 8000.0f),
    floatRow ("EqHighGainDb", "EQ High Gain", -18.0f, 18.0f, 0.01f, 0.0f),
};

constexpr Row kCompressorAndLimiterRows[] = {
    floatRow ("CompressorThresholdDb", "Compressor Threshold", -60.0f, 0.0f, 0.01f, -18.0f),
    centredRow ("CompressorRatio", "Compressor Ratio", 1.0f, 20.0f, 0.01f, 4.0f, 4.0f),
    centredRow ("CompressorAttackMs", "Compressor Attack", 0.1f, 200.0f, 0.01f, 10.0f, 10.0f),
    centredRow ("CompressorReleaseMs", "Compressor Release", 10.0f, 2000.0f, 0.1f, 120.0f, 120.0f),
    floatRow ("CompressorKneeDb", "Compressor Knee", 0.0f, 24.0f, 0.01f, 6.0f),
    floatRow ("CompressorMakeupDb", "Compressor Makeup", -12.0f, 24.0f, 0.01f, 0.0f),
    floatRow ("LimiterThresholdDb", "Limiter Threshold", -36.0f, 0.0f, 0.01f, -3.0f),
    floatRow ("LimiterCeilingDb", "Limiter Ceiling", -12.0f, 0.0f, 0.01f, -0.3f),
    centredRow ("LimiterReleaseMs", "Limiter Release", 10.0f, 2000.0f, 0.1f, 80.0f, 80.0f),
    floatRow ("LimiterKneeDb", "Limiter Knee", 0.0f, 6.0f, 0.01f, 0.5f),
};

/** Division indexes of the delay's default note values. */
constexpr int kDottedEighthIndex = 10;
// Both constants are positions in the list from fxSyncDivisionChoices. If entries of that list
// move, the default divisions of the left and right delay move with them.
constexpr int kQuarterIndex = 12;

// Both time modes start at index 0, "Free", so the division rows already hold their defaults while
// the mode is still unsynced.
constexpr Row kDelayAndReverbTimingRows[] = {
    choiceRow ("DelayRouting", "Delay Routing", Choices::delayRouting, 0),
    choiceRow ("DelayTempoSync", "Delay Time Mode", Choices::freeOrHostSync, 0),
    choiceRow ("DelaySyncLeftDivision", "Delay Left Division", Choices::fxDivisions, kDottedEighthIndex),
    choiceRow ("DelaySyncRightDivision", "Delay Right Division", Choices::fxDivisions, kQuarterIndex),
    choiceRow ("ReverbInputMode", "Reverb Input", Choices::reverbInput, 0),
    choiceRow ("ReverbPreDelaySync", "Reverb PreDelay Mode", Choices::freeOrHostSync, 0),
    choiceRow ("ReverbPreDelayDivision", "Reverb PreDelay Division", Choices::preDelayDivisions, 0),
};

// Quality starts at index 1, the "HIGH 16 stages" entry, and Keep Low starts at index 1, "On"; the
// character starts at the first entry.
constexpr Row kQuorrelRows[] = {
    floatRow ("QuorrelTwist", "Quorrel Twist", 0.0f, 100.0f, 0.01f, 50.0f),
    centredRow ("QuorrelBodyHz", "Quorrel Body", 40.0f, 8000.0f, 0.01f, 600.0f, 600.0f),
    floatRow ("QuorrelBite", "Quorrel Bite", 0.0f, 100.0f, 0.01f, 30.0f),
    floatRow ("QuorrelCoupling", "Quorrel Coupling", 0.0f, 100.0f, 0.01f, 15.0f),
    choiceRow ("QuorrelKeepLow", "Quorrel Keep Low", Choices::offOn, 1),
    choiceRow ("QuorrelCharacter", "Quorrel Character", Choices::quorrelCharacter, 0),
    choiceRow ("QuorrelQuality", "Quorrel Quality", Choices::quorrelQuality, 1),
};

// The two Keep Low rows have different defaults: on for KETTRIX, off for DUSKEL. Copying one group
// to make another would carry the wrong start value along.
constexpr Row kKettrixAndDuskelRows[] = {
    floatRow ("KettrixMetal", "KETTRIX Metal", 0.0f, 100.0f, 0.01f, 65.0f),
    centredRow ("KettrixToneHz", "KETTRIX Tone", 80.0f, 5000.0f, 0.01f, 1100.0f, 1100.0f),
    floatRow ("KettrixAttack", "KETTRIX Attack", 0.0f, 100.0f, 0.01f, 50.0f),
    floatRow ("KettrixRaw", "KETTRIX Raw", 0.0f, 100.0f, 0.01f, 50.0f),
    choiceRow ("KettrixKeepLow", "KETTRIX Keep Low", Choices::offOn, 1),
    choiceRow ("KettrixQuality", "KETTRIX Quality", Choices::kettrixQuality, 1),
    floatRow ("DuskelHeat", "DUSKEL Heat", 0.0f, 100.0f, 0.01f, 60.0f),
    floatRow ("DuskelBody", "DUSKEL Body", 0.0f, 100.0f, 0.01f, 50.0f),
    floatRow ("DuskelPressure", "DUSKEL Pressure", 0.0f, 100.0f, 0.01f, 35.0f),
    centredRow ("DuskelToneHz", "DUSKEL Tone", 400.0f, 18000.0f, 0.01f, 7500.0f, 7500.0f),
    choiceRow ("DuskelKeepLow", "DUSKEL Keep Low", Choices::offOn, 0),
    choiceRow ("DuskelMode", "DUSKEL Mode", Choices::duskelMode, 0),
};

// ---------------------------------------------------------------------------
// Single rows.

constexpr Row kRackParallelMixRow = floatRow ("fxRackParallelMix", "FX Rack Parallel A/B Mix", 0.0f, 100.0f, 0.01f, 50.0f);

// Each entry yields one switch: "ampEnv" and "AMP ENV" become the id "ampEnvLoop" and the name
// "AMP ENV Loop".
struct EnvelopeLoop
{
    const char* idPrefix;
    const char* namePrefix;
};

constexpr EnvelopeLoop kEnvelopeLoops[] = {
    { "ampEnv", "AMP ENV" },
    { "env2", "ENV 2" },
    { "env3", "ENV 3" },
    { "env4", "ENV 4" },
};
// clang-format on

void addNoiseSculptAndHomeRows (AdderContext& context)
{
    static const juce::StringArray noiseTypes{ "White", "Pink", "Brown" };
    static const juce::StringArray sculptModes{ "Off", "Sharpen", "Round", "Flatten", "Invert" };
    static const juce::StringArray sceneBanks{ "OSC MIX", "TONE", "FX" };

    addChoiceParameter (context, "noiseType", "Noise Type", noiseTypes, 0);
    addChoiceParameter (context, "vectorSculptMode", "Vector Sculpt Mode", sculptModes, 0);
    addFloatParameter (context, "vectorSculptAmount", "Vector Sculpt Amount", linearRange (0.0f, 100.0f, 0.01f), 60.0f);
    // The id and the displayed name use different words here. Code that looks a parameter up needs
    // the id "soundDnaMass", whatever the display name says.
    addFloatParameter (context, "soundDnaMass", "Zeved EZA Mass", linearRange (0.0f, 100.0f, 0.01f), 0.0f);
    addFloatParameter (context, "soundDnaGrain", "Zeved EZA Grain", linearRange (0.0f, 100.0f, 0.01f), 0.0f);
    addFloatParameter (context, "soundDnaMotion", "Zeved EZA Motion", linearRange (0.0f, 100.0f, 0.01f), 0.0f);
    addBoolParameter (context, "soundDnaKeepLow", "Zeved EZA Keep Low", true);
    addChoiceParameter (context, "homeSceneBank", "HOME Scene Bank", sceneBanks, 0);
}

// ---------------------------------------------------------------------------
// Home scene starting points: scenes A to D, four tone and four FX values each.

constexpr int kHomeSceneCount = 4;
// Sizes the value descriptions and the columns of both starting point tables. A row written with
// too few numbers still compiles and is filled up with zeros.
constexpr int kHomeSceneValueCount = 4;
constexpr float kPercentScale = 100.0f;

struct SceneValue
{
    const char* nameSuffix;
    // The Cutoff row carries a default of 0, below its own minimum of 20. That number isn't used,
    // because addSceneValue passes the starting point as the default.
    Row range;             // only the range is read from it
    bool storedAsFraction; // the starting point stores 0..1; the parameter shows percent
};

// clang-format off
constexpr SceneValue kToneSceneValues[kHomeSceneValueCount] = {
    { "WT Position", floatRow ("", "", 0.0f, 100.0f, 0.01f, 0.0f), true },
    { "Cutoff", skewedRow ("", "", 20.0f, 20000.0f, 0.01f, 0.28f, 0.0f), false },
    { "Sculpt", floatRow ("", "", 0.0f, 100.0f, 0.01f, 0.0f), true },
    { "Drive", floatRow ("", "", 0.0f, 24.0f, 0.01f, 0.0f), false },
};

constexpr SceneValue kFxSceneValues[kHomeSceneValueCount] = {
    { "Drive", floatRow ("", "", 0.0f, 24.0f, 0.01f, 0.0f), false },
    { "Delay Mix", floatRow ("", "", 0.0f, 100.0f, 0.01f, 0.0f), true },
    { "Reverb Mix", floatRow ("", "", 0.0f, 100.0f, 0.01f, 0.0f), true },
    { "Chorus Mix", floatRow ("", "", 0.0f, 100.0f, 0.01f, 0.0f), true },
};

// Columns follow kToneSceneValues. Scene B is the second row: position 65 percent from 0.65,
// cutoff 8000, sculpt 35 percent from 0.35, drive 4.
constexpr float kToneStartingPoints[kHomeSceneCount][kHomeSceneValueCount] = {
    { 0.15f, 18000.0f, 0.0f, 0.0f },
    { 0.65f, 8000.0f, 0.35f, 4.0f },
    { 0.45f, 2000.0f, 0.6f, 8.0f },
    { 0.9f, 12000.0f, 0.15f, 2.0f },
};

// Columns follow kFxSceneValues, where drive comes first; in the tone table drive is the last
// column. Scene C has drive 14, then mixes of 28, 16 and 10 percent.
constexpr float kFxStartingPoints[kHomeSceneCount][kHomeSceneValueCount] = {
    { 0.0f, 0.08f, 0.12f, 0.1f },
    { 9.0f, 0.12f, 0.06f, 0.25f },
    { 14.0f, 0.28f, 0.16f, 0.1f },
    { 2.0f, 0.35f, 0.48f, 0.55f },
};
// clang-format on

void addSceneValue (AdderContext& context,
                    const juce::String& id,
                    const juce::String& name,
                    const SceneValue& value,
                    float startingPoint)
{
    // The fraction is scaled in single precision, so 0.15 becomes 15.000001.
    const float defaultValue = value.storedAsFraction ? startingPoint * kPercentScale : startingPoint;
    // The default isn't clamped here, so a starting point must already fit its range after
    // scaling: a stored fraction has to stay within 0 to 1 to land in 0 to 100.
    addFloatParameter (context, id, name, rangeOf (value.range), defaultValue);
}

// Adds 32 parameters, with tone and FX alternating inside a scene: sceneToneA1, sceneFxA1,
// sceneToneA2 and so on. Splitting this into a tone loop and an FX loop would change the order.
void addHomeSceneStartingPoints (AdderContext& context)
{
    for (int scene = 0; scene < kHomeSceneCount; ++scene)
    {
        // Adding the scene index to 'A' gives the letters A to D, so scene 2 becomes "C". The cast
        // picks the character type that charToString takes.
        const auto letter = juce::String::charToString (static_cast<juce::juce_wchar> ('A' + scene));

        for (int k = 0; k < kHomeSceneValueCount; ++k)
        {
            const auto number = juce::String (k + 1);
            const auto& tone = kToneSceneValues[k];
            const auto& fx = kFxSceneValues[k];

            addSceneValue (context,
                           "sceneTone" + letter + number,
                           "Tone Scene " + letter + " " + tone.nameSuffix,
                           tone,
                           kToneStartingPoints[scene][k]);
            addSceneValue (context,
                           "sceneFx" + letter + number,
                           "FX Scene " + letter + " " + fx.nameSuffix,
                           fx,
                           kFxStartingPoints[scene][k]);
        }
    }
}

// clang-format off
constexpr Row kGrainLayerRows[] = {
    floatRow ("nebulaAmount", "Zudezo Amount", 0.0f, 100.0f, 0.01f, 0.0f),
    skewedRow ("nebulaSize", "Zudezo Grain Size", 15.0f, 250.0f, 0.1f, 0.5f, 80.0f),
    floatRow ("nebulaSpread", "Zudezo Pitch / Stereo Spread", 0.0f, 100.0f, 0.01f, 65.0f),
    floatRow ("nebulaTravel", "Zudezo Grain Travel", 0.0f, 100.0f, 0.01f, 35.0f),
};
// clang-format on

// ---------------------------------------------------------------------------
// Modulation route FX targets.

constexpr int kFxTargetCodeMaximum = 255;

// Entry 0 is "None", followed by three points per slot, 25 entries in all. The index is 1 + 3 *
// (slot - 1) + point, so the output of slot 3 is 1 + 6 + 1 = 8. The list is built once and reused
// for each route.
const juce::StringArray& fxTargetChoices()
{
    static const auto choices = []
    {
        juce::StringArray list{ "None" };

        for (int slot = 1; slot <= kFirstGenerationSlotCount; ++slot)
            for (const char* point : { " Input", " Output", " Mix" })
                list.add ("FX Slot " + juce::String (slot) + point);

        return list;
    }();

    return choices;
}

void addRouteFxTargets (AdderContext& context)
{
    for (int route = 1; route <= kModulationRouteCount; ++route)
        addChoiceParameter (context,
                            "mod" + juce::String (route) + "FxTarget",
                            "Mod " + juce::String (route) + " FX Target",
                            fxTargetChoices(),
                            0);
}

// Holds a whole number from 0 to 255 per route, more than the 25 entries of the target choice can
// express. The rows are added late in the sequence, well apart from the choice rows of the same
// routes.
void addRouteFxTargetCodes (AdderContext& context)
{
    for (int route = 1; route <= kModulationRouteCount; ++route)
        addFloatParameter (context,
                           "mod" + juce::String (route) + "FxTargetCode",
                           "Mod " + juce::String (route) + " FX Target Code",
                           linearRange (0.0f, static_cast<float> (kFxTargetCodeMaximum), 1.0f),
                           0.0f);
}

} // namespace

// The calls below fix the order in which the adders see the rows. A new family placed between two
// others shifts all that follow, so keep the existing sequence when adding to it.
void addFxTargetAndBrandedEffectParameters (AdderContext& context)
{
    addRouteFxTargets (context);
    addSlotRows (context, kDimensionAndFlangerRows);
    addSlotRows (context, kTypeCodeAndEqRows);
    addSlotRows (context, kCompressorAndLimiterRows);
    addSlotRows (context, kDelayAndReverbTimingRows);

    // The row is a single object, so it is viewed as a span of length one to pass through the same
    // walker as the tables.
    addSingleRows (context, std::span (&kRackParallelMixRow, 1));
    for (const auto& envelope : kEnvelopeLoops)
        addBoolParameter (
            context, juce::String (envelope.idPrefix) + "Loop", juce::String (envelope.namePrefix) + " Loop", false);
    addNoiseSculptAndHomeRows (context);

    addHomeSceneStartingPoints (context);
    addSingleRows (context, kGrainLayerRows);
    addSlotRows (context, kQuorrelRows);
    addRouteFxTargetCodes (context);
    addSlotRows (context, kKettrixAndDuskelRows);
}

} // namespace velmor::catalogue
