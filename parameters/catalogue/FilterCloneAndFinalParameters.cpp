// The end of the layout: the filter 3 and 4 copies of every filter 2
// parameter recorded so far, the routing of filters 3 and 4, and layout
// generations 199 to 233 (LFO rate laws and shift registers, harmonic and
// Lumen source controls, the vocoder and stack-unison blocks of the 16 FX
// slots, audio follow of envelopes 5 to 8, pitch quantise). The last row,
// "filter34Input", is the last parameter of the layout.
//
// Filter 2 rows added after the copies ("filter2LumenCircuitV211",
// "filter2ReverbP1V226" ...) are still recorded by the adders but never copied:
// those families have rows of their own for filters 3 and 4.

#include "fx/rack/EngineSetFxDescriptors.h"
#include "fx/rack/FxControlRecord.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/TextReplace.h"
#include "parameters/catalogue/FxTypeSlotBlocks.h"
#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/RowTemplates.h"

namespace velmor::catalogue
{

namespace
{

// These counts are the inclusive last unit numbers of the calls at the end of the file, which
// start at 1. Raising one adds parameters in the middle of the layout and moves everything behind
// them, so a count is part of the fixed order and not just a loop limit.
constexpr int sourceCount = 4;
constexpr int filterCount = 4;
constexpr int fxSlotCount = 16;
constexpr int lfoCount = 8;
// Only the Lumen shape, smooth and seed rows stop at this count. LFOs 5 to 8 still get the rate
// law, sync grid, first note, shift register and register seed rows, which run to lfoCount.
constexpr int lumenLfoCount = 4;
constexpr int msegCount = 4;
// First and last are unit numbers, both included, and they go straight into the ids: the loop
// makes "env5AudioFollow..." up to "env8AudioFollow...".
constexpr int firstAudioFollowEnvelope = 5;
constexpr int lastAudioFollowEnvelope = 8;
// Envelope 1 gets no grain trigger row, because the range starts at 2. The ids run from
// "env2GrainTriggerV227" to "env4GrainTriggerV227".
constexpr int firstGrainTriggerEnvelope = 2;
constexpr int lastGrainTriggerEnvelope = 4;

/** 0..1 positions that must survive the parameter's snapping. */
constexpr float fineStep = 0.000001f;

// Choice lists ----------------------------------------------------------------

constexpr std::array<const char*, 2> offOn{ "Off", "On" };
// A choice is known by its position in its list, and the rows below give their defaults as such
// positions. Reordering a list therefore changes what a default means: with the first two texts
// here swapped, default 0 would select "Serial 3 to 4" instead of "Parallel".
constexpr std::array<const char*, 3> filterPairRoutings{ "Parallel", "Serial 3 to 4", "Serial 4 to 3" };
constexpr std::array<const char*, 2> filterPairSplits{ "Off", "Split" };
constexpr std::array<const char*, 2> filterPairSerialInputs{ "Inject at selected filter", "Full chain" };
constexpr std::array<const char*, 3> filterPairs{ "Filters 1 and 2", "Filter 3", "Filter 4" };
constexpr std::array<const char*, 2> bothFilterModes{ "Off", "Both" };
constexpr std::array<const char*, 2> lfoRateLaws{ "Vector", "Spectrum" };
// The order matches msegSyncGrids, so 1 is straight, 2 triplet and 3 dotted in both lists, but the
// two rows start at different entries: 0 for the LFOs, 1 for the MSEGs.
constexpr std::array<const char*, 4> lfoSyncGrids{ "All divisions", "Straight", "Triplet", "Dotted" };
constexpr std::array<const char*, 2> partialEdges{ "Classic", "Clean" };
constexpr std::array<const char*, 2> reverbWidthLaws{ "Stereo width", "Mid/side balance" };
constexpr std::array<const char*, 2> partialStereoModes{ "Classic", "Centered motion" };
constexpr std::array<const char*, 2> postSendLaws{ "Curved", "Linear" };
constexpr std::array<const char*, 2> firstNoteModes{ "Use trigger setting", "First note" };
// The array size is written out, so it must match the number of texts. One text too many fails to
// compile, but one too few compiles and leaves a null pointer as the last entry.
constexpr std::array<const char*, 13> chordVoicings{ "Saved stack", "Octaves", "Fifths",     "Minor",   "Minor 7",
                                                     "Minor 9",     "Major",   "Dominant 7", "Major 7", "Major 9",
                                                     "6/9",         "Sus 2",   "Sus 4" };
constexpr std::array<const char*, 2> lumenSampleModes{ "Off", "Stereo sample" };
// Entries 1 and 2 both name the Lumen flanger. Code that asks whether that circuit is chosen has
// to accept both positions, not just 1.
constexpr std::array<const char*, 3> flangerCircuits{ "Standard flanger",
                                                      "Lumen flanger",
                                                      "Lumen flanger / tempo relative" };
constexpr std::array<const char*, 2> lumenFilterCircuits{ "Off", "Resonant high-pass 6" };
constexpr std::array<const char*, 2> windowGainModes{ "Classic", "Additive" };
constexpr std::array<const char*, 2> shimmerCircuits{ "Saved Shimmer", "Lumen Shimmer" };
constexpr std::array<const char*, 4> msegSyncGrids{ "All", "Straight", "Triplet", "Dotted" };
constexpr std::array<const char*, 2> filterReverbCircuits{ "Saved filter", "Lumen Reverb" };
// Position 0 keeps the saved gate, so the oscillators follow from 1: OSC A is 1 and OSC D is 4. A
// new entry in front of them would break this match.
constexpr std::array<const char*, 5> grainTriggers{
    "Saved gate", "OSC A grains", "OSC B grains", "OSC C grains", "OSC D grains"
};
constexpr std::array<const char*, 2> windowOrders{ "Before profile", "After profile" };
constexpr std::array<const char*, 2> resonatorCircuits{ "Saved eight-band", "Harmonic six-band" };
constexpr std::array<const char*, 2> sourceLevelLaws{ "Saved overlap gain", "Lumen source levels" };
constexpr std::array<const char*, 2> busCascades{ "Saved returns", "Main into Bus 2" };
constexpr std::array<const char*, 2> gainSmoothingModes{ "Saved direct", "Smooth 2 ms" };
constexpr std::array<const char*, 2> sampleNormalisations{ "Preserve file level", "Peak normalise" };
constexpr std::array<const char*, 2> filterPairInputs{ "Source routes", "Main sum after Filters 1 / 2" };

// Filter 3 / 4 routing ------------------------------------------------------------

constexpr RowTemplate filterPairRouting[]{
    // The ids in this table have no placeholder, since filters 3 and 4 share one set of routing
    // controls, and the table is added once through addRows. The balance default of 50 and the pan
    // default of 0 are both the middle of their ranges.
    choiceRow ("filter34Routing", "Filter 3 / 4 Routing", choiceList (filterPairRoutings), 0),
    choiceRow ("filter34SplitMode", "Filter 3 / 4 Split", choiceList (filterPairSplits), 0),
    choiceRow ("filter34StrictSerial", "Filter 3 / 4 Serial Inputs", choiceList (filterPairSerialInputs), 0),
    floatRow ("filter34Balance", "Filter 3 / 4 Balance", linear (0.0f, 100.0f, 0.01f), 50.0f),
    floatRow ("filter34StereoSpread", "Filter 3 / 4 Pan", linear (-100.0f, 100.0f, 0.01f), 0.0f),
};

/** Rows of the sources that are named by their id prefix, in lower case. */
constexpr RowTemplate sourceFilterPair{ choiceRow ("{P}SourceFilter", "{P} Filter Pair", choiceList (filterPairs), 0) };

// This row goes to all six sources, while the filter pair row above goes to "sub" and "noise"
// alone. The prefix is used unchanged in the name too, so the first oscillator's row reads "osc1
// Both Filters 3 and 4".
constexpr RowTemplate sourceBothFilters{ choiceRow (
    "{P}BothFilters34", "{P} Both Filters 3 and 4", choiceList (bothFilterModes), 0) };

// The order inside these prefix lists is the order in which the parameters are added, so a new
// source placed in the middle would move those behind it.
constexpr std::array<const char*, 2> extraSources{ "sub", "noise" };
constexpr std::array<const char*, 6> allSources{ "osc1", "osc2", "osc3", "osc4", "sub", "noise" };

// Fills "{P}" in both the id and the name and hands the row to the adder for its kind. With the
// prefix "sub", "{P}SourceFilter" becomes "subSourceFilter" and "{P} Filter Pair" becomes "sub
// Filter Pair". These rows can't use the numbered "{N}" form, because "sub" and "noise" have no
// unit number.
void addRowForPrefix (AdderContext& context, const RowTemplate& row, const char* prefix)
{
    const juce::String prefixText (prefix);
    const auto id = replaceEvery (juce::String (row.id), "{P}", prefixText);
    const auto name = replaceEvery (juce::String (row.name), "{P}", prefixText);

    // A template keeps its default as a float for both kinds of row. For a choice that float is a
    // list position, so the cast to int loses nothing as long as the default is a whole number;
    // the range is read for float rows only.
    if (row.isChoice)
        addChoiceParameter (context, id, name, row.choices.toStringArray(), static_cast<int> (row.defaultValue));
    else
        addFloatParameter (context, id, name, makeRange (row.range), row.defaultValue);
}

// The array length is deduced from the argument, so the two-entry and the six-entry prefix lists
// share this loop without a separate count that could go out of step.
template <size_t count>
void addRowForPrefixes (AdderContext& context, const RowTemplate& row, const std::array<const char*, count>& prefixes)
{
    for (const auto* prefix : prefixes)
        addRowForPrefix (context, row, prefix);
}

// Generations 199 to 217 --------------------------------------------------------

constexpr RowTemplate lfoRateLaw[]{ choiceRow (
    "lfo{N}RateLawV199", "LFO {N} Rate Contour", choiceList (lfoRateLaws), 0) };

// "{N}" stands for the unit number, so LFO 3 gets "lfo3SyncGridV200". A single row is still
// written as an array because addRowsPerUnit is given whole tables.
constexpr RowTemplate lfoSyncGrid[]{ choiceRow (
    "lfo{N}SyncGridV200", "LFO {N} Spectrum Sync Grid", choiceList (lfoSyncGrids), 0) };

constexpr RowTemplate oscillatorPartialEdges[]{ choiceRow (
    "osc{N}PartialEdgesV201", "OSC {N} Harmonic Modulator Edges", choiceList (partialEdges), 0) };

// The id and the name use different words here: the id says "TankWidthLaw", the name says "Reverb
// Width". A search for the visible text won't find the id.
constexpr RowTemplate slotReverbWidth[]{ choiceRow (
    "fxSlot{N}TankWidthLawV202", "FX Slot {N} Reverb Width", choiceList (reverbWidthLaws), 0) };

constexpr RowTemplate oscillatorPartialStereo[]{ choiceRow (
    "osc{N}PartialStereoV203", "OSC {N} Harmonic Motion Panning", choiceList (partialStereoModes), 0) };

constexpr RowTemplate postSendLaw[]{ choiceRow (
    "audioGraphPostSendLawV204", "Post Main Send Gain Curve", choiceList (postSendLaws), 0) };

constexpr RowTemplate lfoFirstNote[]{ choiceRow (
    "lfo{N}FirstNoteV205", "LFO {N} First Note Start", choiceList (firstNoteModes), 0) };

constexpr RowTemplate oscillatorLumenModal[]{ choiceRow (
    "osc{N}LumenModalV206", "OSC {N} Lumen Modal Resonator", choiceList (offOn), 0) };

constexpr RowTemplate oscillatorChordVoicing[]{ choiceRow (
    "osc{N}LumenChordVoicingV207", "OSC {N} Lumen Chord Voicing", choiceList (chordVoicings), 0) };

constexpr RowTemplate oscillatorLumenSample[]{ choiceRow (
    "osc{N}LumenSampleV208", "OSC {N} Lumen Sample Playback", choiceList (lumenSampleModes), 0) };

/** Lumen controls whose minimum, -1, means "use the engine's own value". */
constexpr FloatRange lumenOverride = linear (-1.0f, 100.0f, 0.001f);
// This is both the minimum of lumenOverride and the default of the rows that use it, so a new
// parameter starts unset. The values 0 to 100 are real settings, and 0 must not be taken for
// "unset". The step of 0.001 also lets the range hold values between -1 and 0.
constexpr float lumenOverrideUnset = -1.0f;

// Each row carries its own -1, so one control can be overridden while the others keep the engine's
// value.
constexpr RowTemplate oscillatorLumenLevels[]{
    floatRow ("osc{N}LumenGrainDensityV209", "OSC {N} Lumen Grain Density", lumenOverride, lumenOverrideUnset),
    floatRow ("osc{N}LumenSampleLevelV209", "OSC {N} Lumen Sample Level", lumenOverride, lumenOverrideUnset),
    floatRow ("osc{N}LumenEngineLevelV209", "OSC {N} Lumen Engine Level", lumenOverride, lumenOverrideUnset),
};

constexpr RowTemplate slotLumenFlanger[]{ choiceRow (
    "fxSlot{N}LumenFlangerV210", "FX Slot {N} Flanger Circuit", choiceList (flangerCircuits), 0) };

constexpr RowTemplate filterLumenCircuit[]{ choiceRow (
    "filter{N}LumenCircuitV211", "Filter {N} Lumen Circuit", choiceList (lumenFilterCircuits), 0) };

constexpr RowTemplate oscillatorLumenGrainShape[]{
    floatRow ("osc{N}LumenGrainRatioV212", "OSC {N} Lumen Grain Length Ratio", lumenOverride, lumenOverrideUnset),
    floatRow ("osc{N}LumenGrainEnvelopeV212", "OSC {N} Lumen Grain Envelope Shape", lumenOverride, lumenOverrideUnset),
    floatRow ("osc{N}LumenGrainPitchRandomV212", "OSC {N} Lumen Grain Random Pitch", lumenOverride, lumenOverrideUnset),
};

constexpr RowTemplate oscillatorLumenGrainClock[]{
    floatRow ("osc{N}LumenGrainModLevelV213", "OSC {N} Lumen Grain Mod Osc Level", lumenOverride, lumenOverrideUnset),
    floatRow ("osc{N}LumenGrainJitterV213", "OSC {N} Lumen Grain Clock Jitter", lumenOverride, lumenOverrideUnset),
};

constexpr RowTemplate oscillatorWindowGain[]{ choiceRow (
    "osc{N}LumenWindowGainV214", "OSC {N} Lumen Window Gain", choiceList (windowGainModes), 0) };

constexpr RowTemplate lfoShiftRegister[]{
    // The step of 1 keeps the length a whole number from 0 to 32. The flip probability is on a 0
    // to 100 scale, so its default of 50 means one half.
    floatRow ("lfo{N}ShiftBitsV215", "LFO {N} Shift Register Length", linear (0.0f, 32.0f, 1.0f), 0.0f),
    floatRow ("lfo{N}ShiftFlipV215", "LFO {N} Shift Register Flip Probability", linear (0.0f, 100.0f, 0.01f), 50.0f),
};

// The default of -1 lies outside the 0 to 1 positions that fineStep is meant for. The small step
// matters: at 0.001 a position of 0.123456 would snap to 0.123, while at 0.000001 it is kept.
constexpr RowTemplate msegFunctionRate[]{ floatRow (
    "mseg{N}FunctionRateV216", "MSEG {N} Function Rate", linear (-1.0f, 1.0f, fineStep), -1.0f) };

// Unlike the grain rows, these have no "unset" value. In the coarse and inharmonicity rows -1 is
// an ordinary setting, so the test used for lumenOverride must not be applied here.
constexpr RowTemplate oscillatorLumenResonator[]{
    floatRow ("osc{N}LumenResonatorMixV217", "OSC {N} Lumen Resonator Mix", linear (0.0f, 100.0f, 0.001f), 0.0f),
    floatRow ("osc{N}LumenResonatorCoarseV217", "OSC {N} Lumen Resonator Coarse", linear (-36.0f, 36.0f, 0.001f), 0.0f),
    floatRow (
        "osc{N}LumenResonatorResonanceV217", "OSC {N} Lumen Resonator Resonance", linear (0.0f, 100.0f, 0.001f), 30.0f),
    floatRow ("osc{N}LumenResonatorInharmonicityV217",
              "OSC {N} Lumen Resonator Inharmonicity",
              linear (-100.0f, 100.0f, 0.001f),
              0.0f),
};

// Vocoder block ---------------------------------------------------------------

constexpr int vocoderTypeId = 56;
// This is the number of the last mode, not the number of modes: three modes count 0, 1, 2. The
// mode row holds a whole-number float, so a fourth mode would need 3 here.
constexpr float vocoderModeMaximum = 2.0f; // "Modern", "Vintage", "Dirty"

/** The vocoder's slot parameters hold 0..1 positions; their defaults are the
    positions of the first vocoder model's control defaults. */
constexpr FxTypeSlotBlock vocoderBlock{ .fxTypeId = vocoderTypeId,
                                        .modeRow = SlotModeRow::wholeNumberFloat,
                                        .modeMaximum = vocoderModeMaximum,
                                        .controlRows = SlotControlRows::firstSubModelPositions,
                                        .controlLimit = EngineSetFxDescriptor::maxRows };

// Stack unison and audio follow ---------------------------------------------------

/** One control of the stack-unison table: label, range, default, step. */
struct StackUnisonControl
{
    // The label goes only into the display name. The id is built from the row's place in the
    // table, so reordering or inserting rows would give existing ids to different controls.
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    // A step of 1 over a range of 0 to 1 turns a float row into a switch, as in the "RETRIGGER"
    // row.
    float step;
};

/** The stack-unison controls of every FX slot, behind its on/off row. */
constexpr StackUnisonControl stackUnisonControls[]{
    { "VOICES", 1.0f, 8.0f, 5.0f, 1.0f },           { "DETUNE", 0.0f, 100.0f, 30.0f, 0.001f },
    { "RATE", 0.0f, 1.0f, 0.5f, fineStep },         { "WIDTH", 0.0f, 100.0f, 100.0f, 0.001f },
    { "HIGH PASS", 10.0f, 20000.0f, 20.0f, 0.01f }, { "LOW PASS", 20.0f, 22000.0f, 20000.0f, 0.01f },
    { "RETRIGGER", 0.0f, 1.0f, 1.0f, 1.0f },
};

// Adds eight parameters per slot, the on/off row and then the seven table rows, finishing one slot
// before starting the next. Sixteen slots make 128 parameters.
void addStackUnison (AdderContext& context)
{
    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        // The prefix stops before the version suffix so that the suffix can end both kinds of id:
        // "fxSlot3StackUnisonV218" for the switch and "fxSlot3StackUnisonP1V218" for the first
        // control.
        const auto idPrefix = "fxSlot" + juce::String (slot) + "StackUnison";
        const auto namePrefix = "FX Slot " + juce::String (slot) + " Stack Unison ";

        addFloatParameter (context, idPrefix + "V218", namePrefix + "Enabled", linearRange (0.0f, 1.0f, 1.0f), 0.0f);

        // The number restarts at 1 for each slot and is read before it is raised, so "VOICES" is
        // P1 and "RETRIGGER" is P7.
        int control = 1;
        for (const auto& row : stackUnisonControls)
            addFloatParameter (context,
                               idPrefix + "P" + juce::String (control++) + "V218",
                               namePrefix + row.label,
                               linearRange (row.minimum, row.maximum, row.step),
                               row.defaultValue);
    }
}

/** One control of the audio-follow table: id key, display label, range,
    default, step. */
struct AudioFollowControl
{
    // The key goes into the id and the label into the name, so a label can be reworded without
    // changing an id. The "Mode" row, for example, becomes "env5AudioFollowModeV219" with the name
    // "ENV 5 Audio Follow".
    const char* key;
    const char* label;
    float minimum;
    float maximum;
    float defaultValue;
    // Mode and Input have a step of 1, so they hold whole numbers, with Input running from 0 to 8.
    // The other rows move in thousandths.
    float step;
};

/** The audio-follow controls of envelopes 5 to 8. */
constexpr AudioFollowControl audioFollowControls[]{
    { "Mode", "Audio Follow", 0.0f, 1.0f, 0.0f, 1.0f },
    { "Input", "Audio Input", 0.0f, 8.0f, 0.0f, 1.0f },
    { "Gain", "Input Gain", 0.0f, 24.0f, 0.0f, 0.001f },
    { "Attack", "Attack", 0.0f, 1000.0f, 5.0f, 0.001f },
    { "Release", "Release", 5.0f, 10000.0f, 300.0f, 0.001f },
    { "Threshold", "Threshold", -50.0f, 0.0f, -50.0f, 0.001f },
};

// All six rows of one envelope are added before the next envelope starts, 24 parameters in all.
// Swapping the two loops would keep the ids but change the layout order.
void addAudioFollow (AdderContext& context)
{
    for (int envelope = firstAudioFollowEnvelope; envelope <= lastAudioFollowEnvelope; ++envelope)
        for (const auto& row : audioFollowControls)
            addFloatParameter (context,
                               "env" + juce::String (envelope) + "AudioFollow" + row.key + "V219",
                               "ENV " + juce::String (envelope) + " " + row.label,
                               linearRange (row.minimum, row.maximum, row.step),
                               row.defaultValue);
}

// Generations 220 to 233 --------------------------------------------------------

constexpr RowTemplate oscillatorPitchQuantize[]{
    // Both rows are floats limited to whole numbers by their step of 1. The quantize switch starts
    // at 0, while the scale starts at its maximum of 4095.
    floatRow ("osc{N}PitchQuantizeV220", "OSC {N} Pitch Mod Quantize", linear (0.0f, 1.0f, 1.0f), 0.0f),
    floatRow ("osc{N}PitchScaleV220", "OSC {N} Pitch Mod Scale", linear (0.0f, 4095.0f, 1.0f), 4095.0f),
};

/** The largest seed a 24-bit register holds. */
constexpr float largestSeed = 16777215.0f;

// Shape and smooth start at their minimum of -1, one step of meaning below their 0-based settings,
// while the seed has no negative value and starts at 0. A float holds every whole number up to
// 16777216 exactly, so each seed up to largestSeed can be stored without rounding; a much larger
// limit would lose that.
constexpr RowTemplate lfoLumenShape[]{
    floatRow ("lfo{N}LumenShapeV221", "LFO {N} Lumen Shape", linear (-1.0f, 3.0f, 0.0001f), -1.0f),
    floatRow ("lfo{N}LumenSmoothV221", "LFO {N} Lumen Smooth", linear (-1.0f, 4000.0f, 0.001f), -1.0f),
    floatRow ("lfo{N}LumenSeedV221", "LFO {N} Lumen Seed", linear (0.0f, largestSeed, 1.0f), 0.0f),
};

// This seed is separate from "lfo{N}LumenSeedV221", though both share the same range, and it
// exists for all eight LFOs.
constexpr RowTemplate lfoShiftSeed[]{ floatRow (
    "lfo{N}ShiftSeedV222", "LFO {N} Register Seed", linear (0.0f, largestSeed, 1.0f), 0.0f) };

constexpr RowTemplate oscillatorGrainStartWidth[]{ floatRow (
    "osc{N}LumenGrainStartWidthV223", "OSC {N} Grain Start Width", lumenOverride, lumenOverrideUnset) };

// The id speaks of a width law, but the choice selects the whole shimmer circuit, as the name and
// the list texts say.
constexpr RowTemplate slotShimmerCircuit[]{ choiceRow (
    "fxSlot{N}ShimmerWidthLawV224", "FX Slot {N} Shimmer Circuit", choiceList (shimmerCircuits), 0) };

// The position has the same range, step and default as the function rate row. The grid default of
// 1 selects "Straight", so a default of 0 copied from the other choice rows would change it to
// "All".
constexpr RowTemplate msegFunctionSync[]{
    floatRow ("mseg{N}FunctionSyncV225", "MSEG {N} Function Sync Position", linear (-1.0f, 1.0f, fineStep), -1.0f),
    choiceRow ("mseg{N}FunctionSyncGridV225", "MSEG {N} Function Sync Grid", choiceList (msegSyncGrids), 1),
};

constexpr RowTemplate filterReverb[]{
    // The ids only number the controls: P1 is the circuit, P2 the damping and P3 the drive. The
    // names are the one place where these meanings are written out.
    choiceRow ("filter{N}ReverbP1V226", "Filter {N} Reverb Circuit", choiceList (filterReverbCircuits), 0),
    floatRow ("filter{N}ReverbP2V226", "Filter {N} Reverb Damping", linear (0.0f, 100.0f, 0.001f), 0.0f),
    floatRow ("filter{N}ReverbP3V226", "Filter {N} Reverb Drive", linear (0.0f, 48.0f, 0.001f), 0.0f),
};

constexpr RowTemplate envelopeGrainTrigger[]{ choiceRow (
    "env{N}GrainTriggerV227", "ENV {N} Grain Trigger", choiceList (grainTriggers), 0) };

constexpr RowTemplate oscillatorWindowOrder[]{ choiceRow (
    "osc{N}LumenWindowOrderV228", "OSC {N} Harmonic Window Order", choiceList (windowOrders), 0) };

constexpr RowTemplate oscillatorResonatorModel[]{ choiceRow (
    "osc{N}LumenResonatorModelV229", "OSC {N} Sample Resonator Circuit", choiceList (resonatorCircuits), 0) };

constexpr RowTemplate oscillatorSourceLevels[]{ choiceRow (
    "osc{N}LumenSourceLevelsV230", "OSC {N} Sample Source Level Law", choiceList (sourceLevelLaws), 0) };

// There is one cascade switch for the whole effect graph, so the id has no "{N}" and the row goes
// through addRows.
constexpr RowTemplate busCascade[]{ choiceRow (
    "audioGraphCascadeV231", "FX Bus Cascade", choiceList (busCascades), 0) };

constexpr RowTemplate oscillatorSmoothLevels[]{ choiceRow (
    "osc{N}LumenSmoothLevelsV232", "OSC {N} Source Gain Smoothing", choiceList (gainSmoothingModes), 0) };

constexpr RowTemplate oscillatorNormaliseSample[]{ choiceRow (
    "osc{N}LumenNormaliseSampleV233", "OSC {N} Sample Normalisation", choiceList (sampleNormalisations), 0) };

constexpr RowTemplate filterPairInput[]{ choiceRow (
    "filter34Input", "Filters 3 / 4 Input", choiceList (filterPairInputs), 0) };

} // namespace

// Adds the rows strictly in layout order, so moving a call moves the parameters behind it. The
// filter copy has to run first: later calls add filter 2 rows along with filter 3 and 4 rows of
// the same families, and copying after them would produce those filter 3 and 4 ids twice.
void addFilterCloneAndFinalParameters (AdderContext& context)
{
    // Directly behind the custom lane targets: filters 3 and 4 receive copies of
    // every filter 2 parameter recorded up to here.
    replicateFilterTwoParameters (context.append);

    // The routing group adds 13 parameters: five shared rows, two filter pair rows and six "both
    // filters" rows.
    addRows (context, filterPairRouting);
    addRowForPrefixes (context, sourceFilterPair, extraSources);
    addRowForPrefixes (context, sourceBothFilters, allSources);

    addRowsPerUnit (context, lfoRateLaw, 1, lfoCount);
    addRowsPerUnit (context, lfoSyncGrid, 1, lfoCount);
    addRowsPerUnit (context, oscillatorPartialEdges, 1, sourceCount);
    addRowsPerUnit (context, slotReverbWidth, 1, fxSlotCount);
    addRowsPerUnit (context, oscillatorPartialStereo, 1, sourceCount);
    addRows (context, postSendLaw);
    addRowsPerUnit (context, lfoFirstNote, 1, lfoCount);
    addRowsPerUnit (context, oscillatorLumenModal, 1, sourceCount);

    // The vocoder block has its place between the modal resonator and chord voicing rows. It
    // covers all 16 slots, and its settings come from vocoderBlock instead of a row table.
    addFxTypeSlotBlocks (context, fxSlotCount, vocoderBlock);

    addRowsPerUnit (context, oscillatorChordVoicing, 1, sourceCount);
    addRowsPerUnit (context, oscillatorLumenSample, 1, sourceCount);
    addRowsPerUnit (context, oscillatorLumenLevels, 1, sourceCount);
    addRowsPerUnit (context, slotLumenFlanger, 1, fxSlotCount);
    // Runs over filters 1 to 4, so filters 3 and 4 get this row here and not from the copy step.
    addRowsPerUnit (context, filterLumenCircuit, 1, filterCount);
    addRowsPerUnit (context, oscillatorLumenGrainShape, 1, sourceCount);
    addRowsPerUnit (context, oscillatorLumenGrainClock, 1, sourceCount);
    addRowsPerUnit (context, oscillatorWindowGain, 1, sourceCount);
    addRowsPerUnit (context, lfoShiftRegister, 1, lfoCount);
    addRowsPerUnit (context, msegFunctionRate, 1, msegCount);
    addRowsPerUnit (context, oscillatorLumenResonator, 1, sourceCount);

    // These two helpers build their ids from their own tables instead of the row templates, but
    // they add at the current place in the layout like the calls around them.
    addStackUnison (context);
    addAudioFollow (context);

    addRowsPerUnit (context, oscillatorPitchQuantize, 1, sourceCount);
    // Stops at LFO 4, while the register seeds on the next line go on to LFO 8.
    addRowsPerUnit (context, lfoLumenShape, 1, lumenLfoCount);
    addRowsPerUnit (context, lfoShiftSeed, 1, lfoCount);
    addRowsPerUnit (context, oscillatorGrainStartWidth, 1, sourceCount);
    addRowsPerUnit (context, slotShimmerCircuit, 1, fxSlotCount);
    addRowsPerUnit (context, msegFunctionSync, 1, msegCount);
    addRowsPerUnit (context, filterReverb, 1, filterCount);
    addRowsPerUnit (context, envelopeGrainTrigger, firstGrainTriggerEnvelope, lastGrainTriggerEnvelope);
    addRowsPerUnit (context, oscillatorWindowOrder, 1, sourceCount);
    addRowsPerUnit (context, oscillatorResonatorModel, 1, sourceCount);
    addRowsPerUnit (context, oscillatorSourceLevels, 1, sourceCount);
    addRows (context, busCascade);
    addRowsPerUnit (context, oscillatorSmoothLevels, 1, sourceCount);
    addRowsPerUnit (context, oscillatorNormaliseSample, 1, sourceCount);
    // This call has to stay last, because its single row closes the layout.
    addRows (context, filterPairInput);
}

} // namespace velmor::catalogue
