// Slot hold and quality, FX bus levels, custom scenes, the finish stage, the
// oscillator engines and FM operator banks, modulator amounts and shapes,
// envelope delay and mode, the vector motion path and the echo engine.
//
// Rows are data: each table row is one parameter of a unit, its id and name
// written with '#' where the unit's id text and name text go. The loops below
// add the rows unit by unit in layout order.

#include "parameters/TextReplace.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include "engine/FmOperatorBankSettings.h"
#include "fx/rack/FxTypeCatalogue.h"

#include <array>
#include <span>

namespace velmor::catalogue
{

namespace
{

// Selects which builder call addRow makes for a row. Float, choice and switch defaults share one
// float field in Row, so the kind also decides how that field is read: as a plain value, a list
// index or a threshold at 0.5.
enum class Kind
{
    real,
    appendedReal, // created by the builder itself: appended, never recorded
    choice,
    toggle,
    internalToggle, // bookkeeping of the instrument, hidden from host automation
};

// A view of a choice list, made of a pointer and a count, so that a row can be a compile-time
// constant. It owns nothing; addRow turns it into a juce::StringArray when the parameter is added.
struct Choices
{
    const char* const* items = nullptr;
    int count = 0;
};

// Keeps only the address of the array, so the array must outlive each row built from it. The lists
// passed here are constants at namespace scope; a local or temporary array would leave the row
// pointing at dead memory.
template <size_t Count>
constexpr Choices listOf (const std::array<const char*, Count>& items)
{
    return { items.data(), static_cast<int> (Count) };
}

// One parameter before its unit is known. Rows stay constant data because they hold only pointers
// to literals, numbers and a view of a choice list; the juce strings come into being in addRow.
struct Row
{
    const char* id;
    const char* name;
    Kind kind;
    float start = 0.0f;
    float end = 1.0f;
    float step = 0.0f;
    // Exactly 1 means a linear range. Any other value makes addRow build a skewed range with this
    // factor.
    float skew = 1.0f;
    // For a choice this is the list index, for a toggle 1 or 0, and for a float row the plain
    // value in the row's own unit, not a normalised position.
    float defaultValue = 0.0f;
    Choices choices{};
};

// Fixes the skew at 1, so addRow takes the linear range for the row.
constexpr Row real (const char* id, const char* name, float start, float end, float step, float defaultValue)
{
    return { id, name, Kind::real, start, end, step, 1.0f, defaultValue, {} };
}

constexpr Row
skewed (const char* id, const char* name, float start, float end, float step, float skew, float defaultValue)
{
    return { id, name, Kind::real, start, end, step, skew, defaultValue, {} };
}

// The index is stored as a float and cast back to int in addRow, which loses nothing for numbers
// this small. Range and skew are fillers that a choice never uses.
constexpr Row choice (const char* id, const char* name, Choices choices, int defaultIndex)
{
    return { id, name, Kind::choice, 0.0f, 1.0f, 0.0f, 1.0f, static_cast<float> (defaultIndex), choices };
}

// Stores the state as 1 or 0, far from the 0.5 that addRow compares with, so no rounding can flip
// it.
constexpr Row toggle (const char* id, const char* name, bool defaultValue)
{
    return { id, name, Kind::toggle, 0.0f, 1.0f, 0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, {} };
}

/** The texts that replace '#' in a row's id and name. */
struct Unit
{
    juce::String id;
    juce::String name;
};

// For families that show the same number in id and name: unit 3 turns "fxSlot#Quality" into
// "fxSlot3Quality" and "FX Slot # Quality" into "FX Slot 3 Quality".
Unit numbered (int number)
{
    return { juce::String (number), juce::String (number) };
}

// Copies the texts in order, since a text's position is the value of the choice parameter. A count
// of 0 gives an empty array.
juce::StringArray toStringArray (Choices choices)
{
    juce::StringArray result;

    for (int i = 0; i < choices.count; ++i)
        result.add (choices.items[i]);

    return result;
}

// Expands one row and hands it to the builder call for its kind. The prefixes are put in front
// after the replacement, so a '#' inside a prefix would stay as it is. With prefix "osc1Fm4" and
// unit 2, "Op#Ratio" becomes "osc1Fm4Op2Ratio".
void addRow (AdderContext& context,
             const Row& row,
             const Unit& unit,
             const juce::String& idPrefix = {},
             const juce::String& namePrefix = {})
{
    const auto id = idPrefix + replaceEvery (juce::String (row.id), "#", unit.id);
    const auto name = namePrefix + replaceEvery (juce::String (row.name), "#", unit.name);
    // The exact float comparison works because the linear rows store the literal 1.0f and nothing
    // computes a skew. The range is built for choices and toggles too, but only the two float
    // kinds pass it on.
    const auto range = row.skew == 1.0f ? linearRange (row.start, row.end, row.step)
                                        : skewedRange (row.start, row.end, row.step, row.skew);

    // There is no default case, so a new Kind needs its own case here; without one its rows would
    // add no parameter and nothing would report it.
    switch (row.kind)
    {
        case Kind::real:
            addFloatParameter (context, id, name, range, row.defaultValue);
            break;
        case Kind::appendedReal:
            appendFloatParameter (context, id, name, range, row.defaultValue);
            break;
        case Kind::choice:
            addChoiceParameter (context, id, name, toStringArray (row.choices), static_cast<int> (row.defaultValue));
            break;
        case Kind::toggle:
            addBoolParameter (context, id, name, row.defaultValue >= 0.5f);
            break;
        case Kind::internalToggle:
            // The extra false is what sets this case apart from a normal toggle: it keeps the
            // parameter out of host automation.
            addBoolParameter (context, id, name, row.defaultValue >= 0.5f, false);
            break;
    }
}

// Adds the rows in table order, so a table's order is also layout order. The default empty unit is
// meant for tables without a '#', such as fxBusRows or finishRows.
void addRows (AdderContext& context,
              std::span<const Row> rows,
              const Unit& unit = {},
              const juce::String& idPrefix = {},
              const juce::String& namePrefix = {})
{
    for (const auto& row : rows)
        addRow (context, row, unit, idPrefix, namePrefix);
}

/** All rows of unit 1, then all rows of unit 2, and so on. */
void addRowsPerUnit (AdderContext& context, std::span<const Row> rows, int firstUnit, int lastUnit)
{
    // Both ends are included, so 1 to 16 gives sixteen units. The unit loop is the outer one,
    // which means that adding a row to a table moves the rows of all later units.
    for (int unit = firstUnit; unit <= lastUnit; ++unit)
        addRows (context, rows, numbered (unit));
}

// Sets the number of slot parameters and also the length of the scene target list, which ends with
// one mix entry per slot. Changing it therefore alters the custom lane choices as well.
constexpr int fxSlotCount = 16;
// Four one-row tables are expanded over this count at four separate places in the layout, which
// makes 256 parameters in all.
constexpr int modRouteCount = 64;
constexpr int oscillatorCount = 4;
constexpr int customSceneLaneCount = 8;
constexpr int sceneCount = 4;
constexpr int sceneLayerCount = 4;
constexpr int envelopeCount = 4;
constexpr int lfoCount = 4;
// Index handed to getFxTypeInfo in addShimmerExtension. The control ranges and defaults come from
// that entry, so the index must keep pointing at the Space reverb.
constexpr int spaceReverbType = 14;
constexpr int firstShimmerControl = 10; // controls 10..16 of the Space reverb
constexpr int lastShimmerControl = 16;
// Sized by oscillatorCount but also used for operator names. Raising the count without adding
// letters would still compile and leave null pointers at the end.
constexpr std::array<const char*, oscillatorCount> unitLetters{ "A", "B", "C", "D" };

/** Unit N written as a number in ids and as a letter "A" to "D" in names
    (oscillators of the older families, operators of the shared FM bank). */
Unit lettered (int number)
{
    // The number must be from 1 to 4, as the array index is not checked; 0 would wrap to a huge
    // index. Unit 2 gives the id text "2" and the name text "B".
    return { juce::String (number), unitLetters[static_cast<size_t> (number - 1)] };
}

// Choice lists, each written once.
constexpr std::array<const char*, 2> offOn{ "Off", "On" };
// In this and the following lists the position of a text is the parameter's value, and rows name
// their defaults by position. New texts therefore belong at the end, where they leave existing
// values and defaults alone.
constexpr std::array<const char*, 2> holdBehaviours{ "Momentary", "Latch" };
constexpr std::array<const char*, 2> slotQualities{ "ECO", "HIGH" };
constexpr std::array<const char*, 2> xyLinking{ "Linked", "Per Mode" };
// The parameter's value is the position, not the number shown: the default index 2 in
// voiceLimitRows means "16".
constexpr std::array<const char*, 5> voiceLimits{ "4", "8", "16", "32", "64" };
constexpr std::array<const char*, 5> laneCurves{ "Linear", "Ease In", "Ease Out", "Smooth", "Stepped" };
constexpr std::array<const char*, 13> noiseTextures{ "Legacy",  "Blue",   "Violet", "Air",  "Dark",
                                                     "Crackle", "Geiger", "Rain",   "Wind", "Ocean",
                                                     "Digital", "Radio",  "Steam" };
constexpr std::array<const char*, 5> oscillatorEngines{
    "Wavetable", "Vintage", "Hard Digital", "Electric", "FM Operators"
};
constexpr std::array<const char*, 4> baseWaves{ "Saw", "Pulse", "Triangle", "Sine" };
constexpr std::array<const char*, 6> fmAlgorithms{ "Serial D>C>B>A", "D+B+C > A", "D>C / B>A",
                                                   "D>C+B > A",      "D+C>B>A",   "Four Carriers" };
// One "Off", four LFOs, three envelopes, eight macros and velocity make 17 entries. The envelopes
// start at ENV 2, so ENV 4 is index 7 and Macro 1 is index 8.
constexpr std::array<const char*, 17> fmModSources{ "Off",     "LFO 1",   "LFO 2",   "LFO 3",   "LFO 4",   "ENV 2",
                                                    "ENV 3",   "ENV 4",   "Macro 1", "Macro 2", "Macro 3", "Macro 4",
                                                    "Macro 5", "Macro 6", "Macro 7", "Macro 8", "Velocity" };
constexpr std::array<const char*, 4> filterRoutes{ "Filter 1", "Filter 2", "Both", "Direct" };
constexpr std::array<const char*, 2> lfoCycleModes{ "Loop", "One Shot" };
constexpr std::array<const char*, 2> envelopeModes{ "AHDSR", "AD" };
constexpr std::array<const char*, 3> pathPlaybacks{ "Loop", "Ping Pong", "One Shot" };
constexpr std::array<const char*, 2> motionEdges{ "Clamp", "Mirror" };
// The leading "Saved engine" shifts the shared names by one against oscillatorEngines: "Wavetable"
// is 0 there and 1 here. An index from one list must not be used in the other unchanged.
constexpr std::array<const char*, 7> extendedEngines{ "Saved engine", "Wavetable",    "Vintage", "Hard Digital",
                                                      "Electric",     "FM Operators", "Voltage" };
constexpr std::array<const char*, 2> voltageFilterModels{ "Saved model", "Voltage LP" };
constexpr std::array<const char*, 3> echoEngines{ "Character Modes", "Clean Echo", "Diffuse Taps" };

/** The scene targets that a custom scene lane can drive, in scene target
    table order; the 16 slot mix targets follow them. */
constexpr std::array<const char*, 43> fixedSceneTargets{
    "Off",
    "All OSC Pitch",
    "All OSC WT Position",
    "All OSC Warp",
    "All OSC Pan",
    "All OSC Level",
    "FM",
    "Ring",
    "SUB Level",
    "Noise Level",
    "Filter 1 Cutoff",
    "Filter 1 Resonance",
    "Filter 1 Drive",
    "Filter 1 Mix",
    "Filter 2 Cutoff",
    "Filter 2 Resonance",
    "Filter 2 Drive",
    "Filter 2 Mix",
    "Sculpt Amount",
    "Unison Detune",
    "Stereo Spread",
    "AMP Attack",
    "AMP Release",
    "Zudezo Amount",
    "Zudezo Size",
    "Zudezo Spread",
    "Zudezo Travel",
    "OSC 1 WT Position",
    "OSC 1 Warp",
    "OSC 1 Pan",
    "OSC 1 Level",
    "OSC 2 WT Position",
    "OSC 2 Warp",
    "OSC 2 Pan",
    "OSC 2 Level",
    "OSC 3 WT Position",
    "OSC 3 Warp",
    "OSC 3 Pan",
    "OSC 3 Level",
    "OSC 4 WT Position",
    "OSC 4 Warp",
    "OSC 4 Pan",
    "OSC 4 Level",
};

/** Default target of each custom scene lane, as an index into the target list. */
constexpr std::array<int, customSceneLaneCount> laneTargetDefaults{ 1, 2, 10, 11, 6, 7, 23, 43 };

// Builds the full target list at run time, because the slot entries are made from fxSlotCount. The
// 43 fixed texts take indices 0 to 42 and the sixteen slots follow at 43 to 58.
juce::StringArray sceneTargetChoices()
{
    auto targets = toStringArray (listOf (fixedSceneTargets));

    // Slot 1 lands on index 43, which is the last entry of laneTargetDefaults, so lane 8 starts on
    // "FX Slot 1 Mix". A text added to the fixed list would shift that default and all slot
    // entries.
    for (int slot = 1; slot <= fxSlotCount; ++slot)
        targets.add ("FX Slot " + juce::String (slot) + " Mix");

    return targets;
}

constexpr std::array<Row, 2> slotHoldRows{ {
    real ("fxSlot#HoldCc", "FX Slot # Hold CC", 0.0f, 128.0f, 1.0f, 0.0f),
    choice ("fxSlot#HoldLatch", "FX Slot # Hold Behaviour", listOf (holdBehaviours), 0),
} };

// These ids hold no '#', so the table is added once for the whole instrument. The return starts at
// -12 while send and dry start at 0.
constexpr std::array<Row, 3> fxBusRows{ {
    real ("fxSendDb", "FX Send", -60.0f, 12.0f, 0.01f, 0.0f),
    real ("fxReturnDb", "FX Return", -60.0f, 12.0f, 0.01f, -12.0f),
    real ("fxDryDb", "FX Dry", -60.0f, 12.0f, 0.01f, 0.0f),
} };

constexpr std::array<Row, 1> fxTargetWideRows{ {
    real ("mod#FxTargetWide", "Mod # FX Target Wide", 0.0f, 497.0f, 1.0f, 0.0f),
} };

constexpr std::array<Row, 1> slotQualityRows{ {
    choice ("fxSlot#Quality", "FX Slot # Quality", listOf (slotQualities), 0),
} };

constexpr std::array<Row, 3> sceneModeRows{ {
    choice ("fxLevelMatch", "FX Audition Level Match", listOf (offOn), 0),
    choice ("sceneCustomEnabled", "Scene Custom Mode", listOf (offOn), 0),
    choice ("sceneOwnXY", "Scene Independent XY", listOf (xyLinking), 0),
} };

// The digit after '#' is the anchor number and part of the pattern, so scene 2 gives
// "sceneAnchor20X". All X rows come before the Y rows. By default the anchors sit in the corners,
// with anchor 0 at (0, 100) and anchor 3 at (100, 0), and the position starts in the centre at
// (50, 50).
constexpr std::array<Row, 10> scenePositionRows{ {
    real ("scenePosition#X", "Scene # Position X", 0.0f, 100.0f, 0.01f, 50.0f),
    real ("sceneAnchor#0X", "Scene # Anchor 0X", 0.0f, 100.0f, 0.01f, 0.0f),
    real ("sceneAnchor#1X", "Scene # Anchor 1X", 0.0f, 100.0f, 0.01f, 100.0f),
    real ("sceneAnchor#2X", "Scene # Anchor 2X", 0.0f, 100.0f, 0.01f, 0.0f),
    real ("sceneAnchor#3X", "Scene # Anchor 3X", 0.0f, 100.0f, 0.01f, 100.0f),
    real ("scenePosition#Y", "Scene # Position Y", 0.0f, 100.0f, 0.01f, 50.0f),
    real ("sceneAnchor#0Y", "Scene # Anchor 0Y", 0.0f, 100.0f, 0.01f, 100.0f),
    real ("sceneAnchor#1Y", "Scene # Anchor 1Y", 0.0f, 100.0f, 0.01f, 100.0f),
    real ("sceneAnchor#2Y", "Scene # Anchor 2Y", 0.0f, 100.0f, 0.01f, 0.0f),
    real ("sceneAnchor#3Y", "Scene # Anchor 3Y", 0.0f, 100.0f, 0.01f, 0.0f),
} };

// The letter after '#' names the corner, so lane 3 gives "sceneCustom3A" to "sceneCustom3D". All
// four start at the same 50.
constexpr std::array<Row, 4> laneCornerRows{ {
    real ("sceneCustom#A", "Custom Scene Lane # Corner A", 0.0f, 100.0f, 0.01f, 50.0f),
    real ("sceneCustom#B", "Custom Scene Lane # Corner B", 0.0f, 100.0f, 0.01f, 50.0f),
    real ("sceneCustom#C", "Custom Scene Lane # Corner C", 0.0f, 100.0f, 0.01f, 50.0f),
    real ("sceneCustom#D", "Custom Scene Lane # Corner D", 0.0f, 100.0f, 0.01f, 50.0f),
} };

constexpr std::array<Row, 1> voiceLimitRows{ {
    choice ("voiceLimit", "Polyphony", listOf (voiceLimits), 2),
} };

// Kept apart from laneCornerRows because the curves of all lanes come after the polyphony
// parameter in the layout. Moving this row into the corner table would shift the parameters behind
// it.
constexpr std::array<Row, 1> laneCurveRows{ {
    choice ("sceneCustom#Curve", "Custom Scene Lane # Curve", listOf (laneCurves), 0),
} };

// The stage starts switched off, with body, air, density and trim at 0 and width and mix at 100.
// The two cutoff spreads spell out their filter number, so this table needs no unit.
constexpr std::array<Row, 13> finishRows{ {
    choice ("noiseExtension", "Noise Texture", listOf (noiseTextures), 0),
    toggle ("finishEnabled", "Finish Enabled", false),
    real ("finishBody", "Finish Body", -6.0f, 6.0f, 0.01f, 0.0f),
    real ("finishAir", "Finish Air", -6.0f, 6.0f, 0.01f, 0.0f),
    real ("finishDensity", "Finish Density", 0.0f, 100.0f, 0.01f, 0.0f),
    real ("finishWidth", "Finish Width", 0.0f, 200.0f, 0.01f, 100.0f),
    real ("finishMonoBass", "Finish Mono Bass", 0.0f, 300.0f, 1.0f, 0.0f),
    toggle ("finishGainMatch", "Finish Gain Match", true),
    real ("finishMix", "Finish Mix", 0.0f, 100.0f, 0.01f, 100.0f),
    real ("finishTrim", "Finish Trim", -12.0f, 12.0f, 0.01f, 0.0f),
    real ("filterStereoSpread", "Filter Stereo Spread", -100.0f, 100.0f, 0.01f, 0.0f),
    real ("filter1CutoffSpread", "Filter 1 Cutoff Spread", -24.0f, 24.0f, 0.01f, 0.0f),
    real ("filter2CutoffSpread", "Filter 2 Cutoff Spread", -24.0f, 24.0f, 0.01f, 0.0f),
} };

constexpr std::array<Row, 1> synthTargetCodeRows{ {
    real ("mod#SynthTargetCode", "Mod # Stereo Filter Target", 0.0f, 3.0f, 1.0f, 0.0f),
} };

constexpr std::array<Row, 4> oscillatorEngineRows{ {
    choice ("osc#Engine", "OSC # Engine", listOf (oscillatorEngines), 0),
    choice ("osc#SourceShape", "OSC # Source Shape", listOf (baseWaves), 0),
    real ("osc#Character", "OSC # Character", 0.0f, 100.0f, 0.01f, 35.0f),
    real ("osc#Drift", "OSC # Drift", 0.0f, 12.0f, 0.01f, 0.0f),
} };

// FM operator banks. The shared bank and each oscillator's own bank carry the
// same settings under different ids and names.
constexpr std::array<Row, 5> sharedFmBankRows{ {
    choice ("fm4Algorithm", "FM Operator Algorithm", listOf (fmAlgorithms), 0),
    real ("fm4Index", "FM Operator Index", 0.0f, 100.0f, 0.01f, 35.0f),
    real ("fm4Feedback", "FM Operator Feedback", 0.0f, 90.0f, 0.01f, 0.0f),
    choice ("fm4ModSource", "FM Index Mod Source", listOf (fmModSources), 0),
    real ("fm4ModDepth", "FM Index Mod Depth", -100.0f, 100.0f, 0.01f, 0.0f),
} };

// The last five rows repeat the settings of sharedFmBankRows with the same ranges, lists and
// defaults, so a change to one table belongs in the other too. The second row is written out in
// full because no helper makes an internal toggle.
constexpr std::array<Row, 7> ownFmBankRows{ {
    toggle ("osc#FmOwn", "OSC # FM Own Bank", false),
    // Whether the own bank was ever filled from the shared one.
    { "osc#FmOwnInitialized", "OSC # FM Own Bank Initialized", Kind::internalToggle, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, {} },
    choice ("osc#Fm4Algorithm", "OSC # FM Algorithm", listOf (fmAlgorithms), 0),
    real ("osc#Fm4Index", "OSC # FM Index", 0.0f, 100.0f, 0.01f, 35.0f),
    real ("osc#Fm4Feedback", "OSC # FM Feedback", 0.0f, 90.0f, 0.01f, 0.0f),
    choice ("osc#Fm4ModSource", "OSC # FM Index Mod Source", listOf (fmModSources), 0),
    real ("osc#Fm4ModDepth", "OSC # FM Index Mod Depth", -100.0f, 100.0f, 0.01f, 0.0f),
} };

/** One operator setting: its row (default filled in per operator) and where
    the default comes from in the default operator bank, with the factor that
    turns it into the parameter's unit (percent or milliseconds). */
struct OperatorSetting
{
    // Its default of 0 is only a filler; addOperatorRows works on a copy and writes the real
    // default into it.
    Row row;
    // A pointer to member, so one loop can read a different field of the operator for each
    // setting.
    float FmOperatorBankSettings::Operator::*source;
    float toParameterUnit;
};

// A factor below 1 gives short times more of the control's travel. On the range of 1 to 10000, the
// middle position lies near 1380 instead of about 5000.
constexpr float envelopeTimeSkew = 0.35f;

// The times carry the factor 1000 because the bank's values become milliseconds here: a bank value
// of 0.01 turns into 10. Level and sustain go from a fraction to percent, and the ratio is taken
// unchanged.
constexpr std::array<OperatorSetting, 6> operatorSettings{ {
    { real ("Op#Ratio", "Operator # Ratio", 0.125f, 16.0f, 0.001f, 0.0f),
      &FmOperatorBankSettings::Operator::ratio,
      1.0f },
    { real ("Op#Level", "Operator # Level", 0.0f, 100.0f, 0.01f, 0.0f),
      &FmOperatorBankSettings::Operator::level,
      100.0f },
    { skewed ("Op#Attack", "Operator # Attack", 1.0f, 10000.0f, 0.1f, envelopeTimeSkew, 0.0f),
      &FmOperatorBankSettings::Operator::attack,
      1000.0f },
    { skewed ("Op#Decay", "Operator # Decay", 1.0f, 10000.0f, 0.1f, envelopeTimeSkew, 0.0f),
      &FmOperatorBankSettings::Operator::decay,
      1000.0f },
    { real ("Op#Sustain", "Operator # Sustain", 0.0f, 100.0f, 0.01f, 0.0f),
      &FmOperatorBankSettings::Operator::sustain,
      100.0f },
    { skewed ("Op#Release", "Operator # Release", 1.0f, 10000.0f, 0.1f, envelopeTimeSkew, 0.0f),
      &FmOperatorBankSettings::Operator::release,
      1000.0f },
} };

/** The six settings of each of the four operators. Operator k goes into the
    id as the number k and into the name as a letter ("A" to "D") or as k. */
void addOperatorRows (AdderContext& context,
                      const juce::String& idPrefix,
                      const juce::String& namePrefix,
                      bool lettersInNames)
{
    // A default-constructed bank supplies the defaults, so the parameters start from the values
    // the settings struct itself defines and no second copy has to be kept in step.
    const FmOperatorBankSettings defaults;

    for (int op = 1; op <= static_cast<int> (defaults.operators.size()); ++op)
    {
        const auto& source = defaults.operators[static_cast<size_t> (op - 1)];
        // The letters cover only four operators, so a larger bank would also need a longer
        // unitLetters. Ids use the number in both cases; the flag changes names only.
        const Unit unit = lettersInNames ? lettered (op) : numbered (op);

        for (const auto& setting : operatorSettings)
        {
            // The table is constant and shared by all operators and banks, so the default goes
            // into a copy.
            auto row = setting.row;
            // The member pointer is applied before the multiplication, so a level of 0.8 becomes
            // 80.
            row.defaultValue = source.*setting.source * setting.toParameterUnit;
            addRow (context, row, unit, idPrefix, namePrefix);
        }
    }
}

// Separate from filterSceneCutoffRows so that both filters' stereo switches come before both scene
// cutoff switches. One joint table would alternate them per filter and change the layout order.
constexpr std::array<Row, 1> filterStereoRows{ {
    toggle ("filter#StereoEnabled", "Filter # Stereo Enabled", true),
} };

constexpr std::array<Row, 1> filterSceneCutoffRows{ {
    toggle ("filter#SceneCutoffEnabled", "Filter # Scene Cutoff Enabled", true),
} };

constexpr std::array<Row, 3> sceneSwitchRows{ {
    toggle ("sceneCustomRelativeControls", "Relative Scene Controls", false),
    toggle ("sceneGlobalSculpt", "Global Scene Sculpt", false),
    toggle ("sceneLayered", "Scene Layers", false),
} };

/** Continuous (no interval); ids count from 0, names from 1. */
constexpr Row sceneLayerDepthRow{
    "sceneLayerDepth#", "Stored Scene Depth #", Kind::appendedReal, 0.0f, 100.0f, 0.0f, 1.0f, 0.0f, {}
};

constexpr std::array<Row, 4> relativeSceneAndVelocityRows{ {
    toggle ("sceneRelativeTone", "Relative Tone Scene", false),
    toggle ("sceneRelativeFx", "Relative FX Scene", false),
    toggle ("fixedVelocityEnabled", "Fixed Velocity Enabled", false),
    real ("fixedVelocityLevel", "Fixed Velocity Level", 0.0f, 127.0f, 1.0f, 100.0f),
} };

constexpr std::array<Row, 2> oscillatorEnableRows{ {
    toggle ("osc#Enabled", "OSC # Enabled", true),
    real ("osc#Wave", "OSC # Wave", 0.0f, 100.0f, 0.01f, 0.0f),
} };

constexpr std::array<Row, 2> subAndNoiseEnableRows{ {
    toggle ("subEnabled", "Sub Enabled", true),
    toggle ("noiseEnabled", "Noise Enabled", true),
} };

// Hosts automate normalised positions, so the end value is part of the mapping. Position 0.5 means
// 40 here; with an end of 160 the same position would mean 80.
constexpr std::array<Row, 1> synthTargetWideRows{ {
    real ("mod#SynthTargetWide", "Mod # Extended Synth Target", 0.0f, 80.0f, 1.0f, 0.0f),
} };

// The two defaults differ: the gate starts at "Off" and the tails at "On", as 0 and 1 are
// positions in offOn.
constexpr std::array<Row, 2> shimmerSwitchRows{ {
    choice ("fxSlot#ShimmerGate", "FX Slot # Shimmer Gate", listOf (offOn), 0),
    choice ("fxSlot#ShimmerTails", "FX Slot # Shimmer Tails", listOf (offOn), 1),
} };

constexpr std::array<Row, 2> subAndNoiseRouteRows{ {
    choice ("subFilterRoute", "Sub Filter Route", listOf (filterRoutes), 2),
    choice ("noiseFilterRoute", "Noise Filter Route", listOf (filterRoutes), 2),
} };

constexpr std::array<Row, 1> shimmerCascadeRows{ {
    toggle ("fxSlot#ShimmerCascade", "FX Slot # Shimmer Feedback Cascade", false),
} };

// Gives 65536 whole values, the span of an unsigned 16-bit number. A float holds each of them
// exactly, so the step of 1 stays reliable up to the end.
constexpr std::array<Row, 1> synthTargetV2Rows{ {
    real ("mod#SynthTargetV2", "Mod # Synth Target V2", 0.0f, 65535.0f, 1.0f, 0.0f),
} };

constexpr std::array<Row, 1> lfoAmountRows{ {
    real ("lfo#Amount", "LFO # Amount", 0.0f, 100.0f, 0.01f, 100.0f),
} };

/** The amplitude envelope keeps its first-generation prefix "ampEnv" and is
    shown as "ENV 1"; only it starts with no amount. */
struct Envelope
{
    // Replaces '#' in the envelope ids, while the name field replaces it in the display names. The
    // first envelope thus gets "ampEnvAmount" shown as "ENV 1 Amount".
    const char* idPrefix;
    const char* name;
    float amountDefault;
};

constexpr std::array<Envelope, envelopeCount> envelopes{ {
    { "ampEnv", "ENV 1", 0.0f },
    { "env2", "ENV 2", 100.0f },
    { "env3", "ENV 3", 100.0f },
    { "env4", "ENV 4", 100.0f },
} };

// The default of 0 is overwritten per envelope in addEnvelopeAmounts, so change the values in the
// envelopes table instead.
constexpr Row envelopeAmountRow = real ("#Amount", "# Amount", 0.0f, 100.0f, 0.01f, 0.0f);

constexpr std::array<Row, 2> lfoShapeRows{ {
    choice ("lfo#OneShot", "LFO # Cycle Mode", listOf (lfoCycleModes), 0),
    real ("lfo#Skew", "LFO # Skew", -100.0f, 100.0f, 0.01f, 0.0f),
} };

constexpr std::array<Row, 3> envelopeModeRows{ {
    real ("#DelayMs", "# Delay", 0.0f, 10000.0f, 0.1f, 0.0f),
    choice ("#ADMode", "# Mode", listOf (envelopeModes), 0),
    real ("#LoopSpeed", "# Loop Speed", -100.0f, 100.0f, 0.01f, 0.0f),
} };

// The start ends at 99 and the end begins at 1, so neither can reach the far limit of the path.
// The defaults of 0 and 100 cover the whole path.
constexpr std::array<Row, 12> vectorMotionPathRows{ {
    toggle ("vectorMotionRecorded", "Vector Motion Recorded Shape", false),
    toggle ("vectorMotionPathPlay", "Vector Motion Path Play", true),
    real ("vectorMotionReturn", "Vector Motion Smooth Return", 0.0f, 50.0f, 0.1f, 20.0f),
    real ("vectorMotionSmooth", "Vector Path Smooth", 0.0f, 100.0f, 0.1f, 0.0f),
    real ("vectorMotionRotate", "Vector Path Rotate", -180.0f, 180.0f, 0.1f, 0.0f),
    toggle ("vectorMotionFlipX", "Vector Path Flip X", false),
    toggle ("vectorMotionFlipY", "Vector Path Flip Y", false),
    choice ("vectorMotionPlayback", "Vector Path Playback", listOf (pathPlaybacks), 0),
    real ("vectorMotionAmount", "Vector Motion Amount", 0.0f, 100.0f, 0.1f, 100.0f),
    choice ("vectorMotionBoundary", "Vector Motion Edges", listOf (motionEdges), 0),
    real ("vectorMotionStart", "Vector Path Start", 0.0f, 99.0f, 0.1f, 0.0f),
    real ("vectorMotionEnd", "Vector Path End", 1.0f, 100.0f, 0.1f, 100.0f),
} };

// Has the same per-oscillator form as oscillatorEngineRows but is added with numbers in the names,
// giving "OSC 1 Extended Engine" beside the older "OSC A Engine".
constexpr std::array<Row, 1> extendedEngineRows{ {
    choice ("osc#EngineV2", "OSC # Extended Engine", listOf (extendedEngines), 0),
} };

constexpr std::array<Row, 1> voltageFilterModelRows{ {
    choice ("filter#ModelV3", "Filter # Voltage Model", listOf (voltageFilterModels), 0),
} };

constexpr std::array<Row, 1> amplifierRows{ {
    real ("ampOutputDb", "Amplifier Level", -12.0f, 18.0f, 0.01f, 0.0f),
} };

constexpr std::array<Row, 1> echoEngineRows{ {
    choice ("fxSlot#EchoVariant", "FX Slot # Echo Engine", listOf (echoEngines), 0),
} };

// For each lane the target comes first, then its four corners, before the next lane starts. The
// target is added directly, not through a Row, because a Row can only point to fixed texts and
// this list is built at run time.
void addCustomSceneLanes (AdderContext& context)
{
    const auto targets = sceneTargetChoices();

    for (int lane = 1; lane <= customSceneLaneCount; ++lane)
    {
        const auto laneText = juce::String (lane);
        addChoiceParameter (context,
                            "sceneCustom" + laneText + "Target",
                            "Custom Scene Lane " + laneText + " Target",
                            targets,
                            laneTargetDefaults[static_cast<size_t> (lane - 1)]);
        addRows (context, laneCornerRows, numbered (lane));
    }
}

void addScenePositions (AdderContext& context)
{
    // Scenes count from 0, unlike slots, lanes and oscillators. Since numbered uses one text for
    // both, the names show "Scene 0" to "Scene 3" as well.
    for (int scene = 0; scene < sceneCount; ++scene)
        addRows (context, scenePositionRows, numbered (scene));
}

void addOscillatorRows (AdderContext& context, std::span<const Row> rows, bool lettersInNames)
{
    for (int osc = 1; osc <= oscillatorCount; ++osc)
        addRows (context, rows, lettersInNames ? lettered (osc) : numbered (osc));
}

void addSharedFmBank (AdderContext& context)
{
    addRows (context, sharedFmBankRows);
    // Here the operators carry letters, as in "FM Operator B Ratio" with the id "fm4Op2Ratio".
    addOperatorRows (context, "fm4", "FM ", true);
}

// Each oscillator gets its seven bank rows and then its operator rows before the next one begins,
// so the four banks lie one after another in the layout.
void addOwnFmBanks (AdderContext& context)
{
    for (int osc = 1; osc <= oscillatorCount; ++osc)
    {
        const auto unit = lettered (osc);
        addRows (context, ownFmBankRows, unit);
        // The oscillator already has a letter in the name, so the operators are numbered:
        // oscillator 1, operator 2 reads "OSC A FM Operator 2 Ratio".
        addOperatorRows (context, "osc" + unit.id + "Fm4", "OSC " + unit.name + " FM ", false);
    }
}

void addSceneSwitchesAndVelocity (AdderContext& context)
{
    addRows (context, sceneSwitchRows);

    // The unit is written out because id and name differ by one: layer 0 gets "sceneLayerDepth0"
    // and is shown as "Stored Scene Depth 1". The depths must stay between the two switch tables
    // to keep the layout order.
    for (int layer = 0; layer < sceneLayerCount; ++layer)
        addRow (context, sceneLayerDepthRow, { juce::String (layer), juce::String (layer + 1) });

    addRows (context, relativeSceneAndVelocityRows);
}

/** Controls 10 to 16 of the Space reverb, with the catalogue's ranges and
    defaults, and the shimmer gate and tail switches. */
void addShimmerExtension (AdderContext& context)
{
    const auto& space = getFxTypeInfo (spaceReverbType);

    // Each slot adds seven controls and then two switches, nine parameters in all, before the next
    // slot follows.
    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        const auto slotText = juce::String (slot);

        for (int control = firstShimmerControl; control <= lastShimmerControl; ++control)
        {
            // Control numbers count from 1 and the table from 0, so control 10 reads entry 9. The
            // Space entry must have at least sixteen controls, as the index is not checked here.
            const auto& spec = space.controls[static_cast<size_t> (control - 1)];
            addFloatParameter (context,
                               "fxSlot" + slotText + "SpaceP" + juce::String (control),
                               "FX Slot " + slotText + " Shimmer " + spec.name,
                               linearRange (spec.minimum, spec.maximum, spec.curve),
                               spec.defaultValue);
        }

        addRows (context, shimmerSwitchRows, numbered (slot));
    }
}

void addEnvelopeAmounts (AdderContext& context)
{
    for (const auto& envelope : envelopes)
    {
        auto row = envelopeAmountRow;
        row.defaultValue = envelope.amountDefault;
        addRow (context, row, { envelope.idPrefix, envelope.name });
    }
}

// Adds delay, mode and loop speed together for each envelope. The amounts have their own function
// because the LFO shape rows lie between the two groups.
void addEnvelopeModes (AdderContext& context)
{
    for (const auto& envelope : envelopes)
        addRows (context, envelopeModeRows, { envelope.idPrefix, envelope.name });
}

} // namespace

// The order of these calls is the layout order of this stretch. Units such as slots, routes and
// oscillators come back several times because each table is its own family; merging two tables for
// the same unit would move parameters. New families belong after the last call, and only while no
// later group would be shifted by them.
void addSceneFinishAndFmParameters (AdderContext& context)
{
    addRowsPerUnit (context, slotHoldRows, 1, fxSlotCount);
    addRows (context, fxBusRows);
    addRowsPerUnit (context, fxTargetWideRows, 1, modRouteCount);
    addRowsPerUnit (context, slotQualityRows, 1, fxSlotCount);
    addRows (context, sceneModeRows);
    addScenePositions (context);
    addCustomSceneLanes (context);
    addRows (context, voiceLimitRows);
    addRowsPerUnit (context, laneCurveRows, 1, customSceneLaneCount);
    addRows (context, finishRows);
    addRowsPerUnit (context, synthTargetCodeRows, 1, modRouteCount);
    addOscillatorRows (context, oscillatorEngineRows, true);
    addSharedFmBank (context);
    addRowsPerUnit (context, filterStereoRows, 1, 2);
    addRowsPerUnit (context, filterSceneCutoffRows, 1, 2);
    addSceneSwitchesAndVelocity (context);
    addOscillatorRows (context, oscillatorEnableRows, true);
    addRows (context, subAndNoiseEnableRows);
    addRowsPerUnit (context, synthTargetWideRows, 1, modRouteCount);
    addShimmerExtension (context);
    addRows (context, subAndNoiseRouteRows);
    addOwnFmBanks (context);
    addRowsPerUnit (context, shimmerCascadeRows, 1, fxSlotCount);
    addRowsPerUnit (context, synthTargetV2Rows, 1, modRouteCount);
    addRowsPerUnit (context, lfoAmountRows, 1, lfoCount);
    addEnvelopeAmounts (context);
    addRowsPerUnit (context, lfoShapeRows, 1, lfoCount);
    addEnvelopeModes (context);
    addRows (context, vectorMotionPathRows);
    addOscillatorRows (context, extendedEngineRows, false);
    addRowsPerUnit (context, voltageFilterModelRows, 1, 2);
    addRows (context, amplifierRows);
    addRowsPerUnit (context, echoEngineRows, 1, fxSlotCount);
}

} // namespace velmor::catalogue
