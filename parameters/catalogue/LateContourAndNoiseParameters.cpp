// Layout generations 93 to 198: the contour and vector-ensemble effect blocks
// of the 16 FX slots, late envelope, oscillator and noise switches, the
// graphic equaliser of filters 1 and 2, random-draw generators, grain
// controls, the ensemble dimensions, the custom overtone design copies, the
// filter overrides of the sources and the factory scene map.
//
// The effect blocks take their keys, names, control labels and defaults from
// the FX type catalogue, so a slot's parameters and its effect cannot
// disagree. Filter 2 rows added here are recorded by the adders and cloned for
// filters 3 and 4 by the next family.

#include "engine/sources/OvertoneParameterIds.h"
#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/catalogue/FxTypeSlotBlocks.h"
#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/RowTemplates.h"

namespace velmor::catalogue
{

namespace
{

// Drives each loop over oscillators and also sizes sourceLetters. A higher count would need more
// letters there, as missing entries of the array would be null pointers.
constexpr int sourceCount = 4;
constexpr int filterLoopCount = 2; // filters 3 and 4 are cloned from filter 2 later
// The effect rows in this family are added for all 16 slots directly, with no copy step from slot
// 1 afterwards.
constexpr int fxSlotCount = 16;
constexpr int contourEnvelopeCount = 4;
constexpr int voiceTuningCount = 8;
constexpr int lfoCount = 8;
constexpr int routeCount = 64;
constexpr int graphicFrameCount = 4;
constexpr int graphicNodeCount = 8;
constexpr int customSceneLaneCount = 8;
constexpr int overtoneBandCount = 64;
constexpr int overtoneDesignControlCount = 8; // the bands follow these in the id numbering
// These two bounds produce sourceFilter3 and sourceFilter4 only, the same numbers that the
// override choice of each source offers.
constexpr int firstSourceFilter = 3;
constexpr int lastSourceFilter = 4;

/** 0..1 positions that must survive the parameter's snapping. */
constexpr float fineStep = 0.000001f;

// Choice lists ----------------------------------------------------------------

constexpr std::array<const char*, 2> offOn{ "Off", "On" };
// A choice is stored as a position in its list, so new entries belong at the end. The array size
// is written out: too many texts won't compile, but too few leave null pointers.
constexpr std::array<const char*, 2> repeatedKeyModes{ "Layer tails", "Replace voice" };
constexpr std::array<const char*, 2> noiseColourModes{ "Saved", "Colour Circuit" };
// Shared by the source and the via row of a route, so both must keep the same meaning for each
// index.
constexpr std::array<const char*, 4> noteEventSources{
    "Saved source", "Note Random 2", "Note Alternate 1", "Note Alternate 2"
};
constexpr std::array<const char*, 2> noiseSpectrumModes{ "Saved", "Rate compensated" };
constexpr std::array<const char*, 2> noiseClockModes{ "Saved", "Direct clock" };
constexpr std::array<const char*, 2> noiseDepthModes{ "Saved", "Absolute noise depth" };
constexpr std::array<const char*, 2> envelopeStartModes{ "Saved", "Latch event controls" };
constexpr std::array<const char*, 2> frequencyDomains{ "Saved", "Pitch position" };
constexpr std::array<const char*, 2> whiteInputs{ "Saved", "Triangular white input" };
constexpr std::array<const char*, 2> combCircuits{ "Saved", "Distorted comb 2 LP" };
constexpr std::array<const char*, 2> stackLevelModes{ "Saved", "Calibrated side voices" };
// The index is a sum of bits: Low is 1, Mid is 2 and High is 4. "Low and high" is therefore entry
// 5 and "All bands" entry 7. Sorting the list by name would break that pattern.
constexpr std::array<const char*, 8> expansionBands{ "None", "Low",          "Mid",          "Low and mid",
                                                     "High", "Low and high", "Mid and high", "All bands" };
constexpr std::array<const char*, 2> graphicCircuits{ "Saved", "Graphic" };
constexpr std::array<const char*, 2> selfPhaseModes{ "Saved", "Feedback" };
// Node rows start at index 6, "Resonant peak". An entry put in front of it would change the
// default of all graphic nodes.
constexpr std::array<const char*, 7> graphicNodeKinds{ "High pass",       "Low pass", "Bypass",       "All pass",
                                                       "Normalized peak", "Notch",    "Resonant peak" };
constexpr std::array<const char*, 3> lorenzSources{ "Saved source", "LFO 1 Z", "LFO 2 Z" };
constexpr std::array<const char*, 2> lorenzStates{ "Saved", "Vector state" };
constexpr std::array<const char*, 2> outputScopes{ "Wet return", "Insert output" };
constexpr std::array<const char*, 2> compressorPaths{ "Saved path", "Reference path" };
constexpr std::array<const char*, 2> randomGenerators{ "Saved", "Vector sequence" };
constexpr std::array<const char*, 2> frameSelections{ "Smooth frames", "Discrete frames" };
constexpr std::array<const char*, 2> panStages{ "Saved", "Stereo balance" };
constexpr std::array<const char*, 2> stackStereoModes{ "Saved", "Reference distribution" };
constexpr std::array<const char*, 2> grainWindows{ "Hann", "Triangle" };
constexpr std::array<const char*, 2> grainClouds{ "Empty", "Filled overlap" };
constexpr std::array<const char*, 2> phaseContinuity{ "Reset", "Contiguous" };
constexpr std::array<const char*, 2> movingSpaceModes{ "Saved", "Moving allpass" };
// Four states in one choice, with index 0 as the default for each source. The neighbouring entries
// look alike in wording, so rely on the position when matching them.
constexpr std::array<const char*, 4> overtoneDesignBanks{
    "Original partial design", "Overtone copy", "Partial design (copy stored)", "Partial design"
};
constexpr std::array<const char*, 4> overtoneMasks{ "All", "Odd", "Window", "Cluster" };
constexpr std::array<const char*, 2> overtoneLevelModes{ "Formula", "Editable levels" };
constexpr std::array<const char*, 3> sourceFilterOverrides{ "Main routing", "Filter 3", "Filter 4" };
constexpr std::array<const char*, 4> sourceFilterResponses{ "Low-pass", "High-pass", "Band-pass", "Notch" };
constexpr std::array<const char*, 5> factorySceneMaps{ "User layers", "Pitch", "Filter", "Metal", "Space" };

// Effect blocks -----------------------------------------------------------------

/** One FX type block per slot: a whole-number "Mode", one 0..1 "P" row per
    catalogue control, "Sync" and "Division". The Mode maximum is the block's own
    (types with a single mode still get a 0..1 Mode). */
constexpr FxTypeSlotBlock fxTypeBlock (int typeId, float modeMaximum)
{
    // The fields not named keep their defaults, so these blocks have no detail rows and no control
    // limit below the catalogue's maximum. The designated names must stay in the struct's
    // declaration order to compile.
    return { .fxTypeId = typeId,
             .modeRow = SlotModeRow::wholeNumberFloat,
             .modeMaximum = modeMaximum,
             .controlRows = SlotControlRows::cataloguePositions };
}

// The mode maximum is written as a number and isn't read from the catalogue. A change to the
// type's mode count therefore leaves this range as it is until the number is edited.
constexpr FxTypeSlotBlock contour24Block = fxTypeBlock (51, 1.0f);
constexpr FxTypeSlotBlock contourShelfBlock = fxTypeBlock (52, 1.0f);
// Detail rows stay off in this block. The D rows of this type are added much later by
// addEnsembleDimensions, with their own names.
constexpr FxTypeSlotBlock vectorEnsembleBlock = fxTypeBlock (53, 1.0f);
constexpr FxTypeSlotBlock contourPeakBlock = fxTypeBlock (54, 1.0f);
// A maximum of 5 with step 1 gives six whole values, 0 to 5.
constexpr FxTypeSlotBlock contourStateBlock = fxTypeBlock (55, 5.0f);

/** The stored ensemble dimensions D1..D15 of every slot, from the type's detail
    table. The name counts the dimension from 0, the id from 1. */
constexpr int ensembleDimensionCount = 15;

// Written by hand because the shared detail rows would be named "Detail n" and would follow each
// block directly. Here slot 3 gets the id fxSlot3VectorEnsembleD1 with a name ending in 0. The key
// is spelled out, so it must match the catalogue's key if the ids are to line up with the block's
// other rows.
void addEnsembleDimensions (AdderContext& context)
{
    const auto& table = getFxTypeControlTable (vectorEnsembleBlock.fxTypeId);

    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        for (int dimension = 0; dimension < ensembleDimensionCount; ++dimension)
        {
            // The loop runs to the fixed count and doesn't look at the table's own count, so the
            // table must hold at least 15 rows for this type.
            const auto& spec = table.rows[static_cast<size_t> (dimension)];
            addFloatParameter (context,
                               "fxSlot" + juce::String (slot) + "VectorEnsembleD" + juce::String (dimension + 1),
                               "FX Slot " + juce::String (slot) + " Ensemble " + spec.name + " " +
                                   juce::String (dimension),
                               linearRange (spec.minimum, spec.maximum, spec.curve),
                               spec.defaultValue);
        }
    }
}

// Row tables ------------------------------------------------------------------

constexpr RowTemplate contourSwitch[]{ choiceRow (
    "filter{N}VectorContourV100", "Filter {N} Contour 24", choiceList (offOn), 0) };
// {N} stands for the unit number passed by the loop, so filter 2 gets the id
// filter2VectorShelfV104. Id and name must both carry the mark, or units would collide on one id.
constexpr RowTemplate shelfSwitch[]{ choiceRow (
    "filter{N}VectorShelfV104", "Filter {N} Contour Shelf", choiceList (offOn), 0) };
constexpr RowTemplate repeatedKey[]{ choiceRow ("repeatedNoteV108", "Repeated Key", choiceList (repeatedKeyModes), 0) };
constexpr RowTemplate stateSwitch[]{ choiceRow (
    "filter{N}DiscreteStateV132", "Filter {N} Contour State", choiceList (offOn), 0) };
constexpr RowTemplate onePoleSwitch[]{ choiceRow (
    "filter{N}VectorOnePoleV141", "Filter {N} Contour One", choiceList (offOn), 0) };

// The range runs both ways around its default of 0, which is exactly the middle.
constexpr RowTemplate envelopeSustainContour[]{ floatRow (
    "env{N}SustainContourV145", "ENV {N} Sustain Position", linear (-1.0f, 1.0f, fineStep), 0.0f) };

constexpr RowTemplate oscillatorOctaveContour[]{
    // The octave is split in two: this row moves in whole steps from -4 to 4, nine values, and the
    // next one covers -1 to 1 in fine steps.
    floatRow ("osc{N}DiscreteOctaveBaseV146", "OSC {N} Discrete Octave Base", linear (-4.0f, 4.0f, 1.0f), 0.0f),
    floatRow ("osc{N}OctaveContourV146", "OSC {N} Octave Position", linear (-1.0f, 1.0f, fineStep), 0.0f),
};

constexpr RowTemplate envelopeContourSync[]{ choiceRow (
    "env{N}VectorSyncV147", "ENV {N} Contour Sync", choiceList (offOn), 0) };

constexpr RowTemplate noiseColour[]{
    // The switch starts at "Saved" while the position already rests at the middle, 0.5, so turning
    // the circuit on begins from the centre of its range.
    choiceRow ("noiseVectorColourEnabledV148", "Noise Colour Circuit", choiceList (noiseColourModes), 0),
    floatRow ("noiseVectorColourV148", "Noise Colour Position", linear (0.0f, 1.0f, fineStep), 0.5f),
};

// Added for voices 1 to 8, each with its own offset that starts at 0.
constexpr RowTemplate voiceTuning[]{ floatRow (
    "voice{N}TuningV149", "Voice {N} Tuning", linear (-100.0f, 100.0f, fineStep), 0.0f) };

constexpr RowTemplate envelopeDuration[]{ floatRow (
    "envelopeDurationPositionV150", "Global Envelope Duration", linear (0.0f, 1.0f, fineStep), 0.5f) };

/** Per route: the source row, then the via row. */
constexpr RowTemplate routeNoteEvents[]{
    // Because the rows are added per unit, route 1 gets source and via before route 2 gets either.
    // Two separate tables would list all 64 sources first.
    choiceRow ("mod{N}SourceNoteEventV151", "Route {N} Note Event Source", choiceList (noteEventSources), 0),
    choiceRow ("mod{N}ViaNoteEventV151", "Route {N} Note Event Via", choiceList (noteEventSources), 0),
};

// One table for nine rows that are added in a single run, although the last one concerns envelope
// starts and not noise. Splitting it by topic is possible only if the parts are still added back
// to back in this order.
constexpr RowTemplate noiseSample[]{
    choiceRow ("noiseRateDensityV152", "Noise Spectrum Level", choiceList (noiseSpectrumModes), 0),
    choiceRow ("noiseDirectSampleClockV154", "Noise Sample Clock", choiceList (noiseClockModes), 0),
    floatRow ("noiseSamplePitchPositionV154", "Noise Sample Pitch Position", linear (0.0f, 1.0f, fineStep), 0.5f),
    floatRow ("noiseSampleStartV154", "Noise Sample Start", linear (0.0f, 1.0f, fineStep), 0.0f),
    floatRow ("noiseSampleRandomStartV154", "Noise Sample Random Start", linear (0.0f, 1.0f, fineStep), 0.0f),
    choiceRow ("noiseSampleOneShotV154", "Noise Sample One Shot", choiceList (offOn), 0),
    choiceRow ("noiseSampleKeyTrackV154", "Noise Sample Key Tracking", choiceList (offOn), 0),
    choiceRow ("noiseVectorModulationV155", "Noise Modulation Depth", choiceList (noiseDepthModes), 0),
    choiceRow ("envelopeNoteStartModulationV156", "Envelope Starting Controls", choiceList (envelopeStartModes), 0),
};

constexpr RowTemplate filterFrequencyDomain[]{
    // A pair per filter: the domain switch first, then a 0 to 1 position that starts at 0.5.
    choiceRow ("filter{N}VectorFrequencyV153", "Filter {N} Frequency Domain", choiceList (frequencyDomains), 0),
    floatRow (
        "filter{N}VectorFrequencyPositionV153", "Filter {N} Frequency Position", linear (0.0f, 1.0f, fineStep), 0.5f),
};

constexpr RowTemplate noiseWhiteTap[]{ choiceRow (
    "noiseVectorWhiteTapV157", "White Modulation Input", choiceList (whiteInputs), 0) };

constexpr RowTemplate filterDistortedComb[]{
    // Of the four rows, the pad switch is the one that starts on, at index 1. The circuit itself
    // starts at "Saved".
    choiceRow ("filter{N}VectorDistCombV158", "Filter {N} Comb Circuit", choiceList (combCircuits), 0),
    floatRow ("filter{N}VectorCombPositionV158", "Filter {N} Comb Position", linear (0.0f, 1.0f, fineStep), 0.5f),
    floatRow ("filter{N}VectorCombDriveV158", "Filter {N} Comb Drive", linear (0.0f, 1.0f, fineStep), 0.0f),
    choiceRow ("filter{N}VectorCombPadV158", "Filter {N} Comb Pad", choiceList (offOn), 1),
};

// Index 0 keeps the "Saved" behaviour, the pattern used by most switches in this family.
constexpr RowTemplate oscillatorStackLevel[]{ choiceRow (
    "osc{N}VectorStackLevelV159", "OSC {N} Stack Level", choiceList (stackLevelModes), 0) };

// Eight whole values from 1 to 8 in a float parameter. Both the minimum and the default are 1, so
// zero stages can't be chosen.
constexpr RowTemplate slotOverdriveStages[]{ floatRow (
    "fxSlot{N}OverdriveStagesV160", "FX Slot {N} Overdrive Stages", linear (1.0f, 8.0f, 1.0f), 1.0f) };

constexpr RowTemplate slotBelowExpansion[]{ choiceRow (
    "fxSlot{N}BelowExpansionV161", "FX Slot {N} Below Expansion", choiceList (expansionBands), 0) };

// The step is 0, so values aren't snapped. The default of 1 is a quarter of the way through the
// linear range of 0 to 4.
constexpr RowTemplate slotUtilityWidth[]{ floatRow (
    "fxSlot{N}UtilityWidthScaleV162", "FX Slot {N} Utility Width Scale", linear (0.0f, 4.0f, 0.0f), 1.0f) };

// A whole number from 0 to 16 held as a float, which gives 17 possible values.
constexpr RowTemplate velocityTransfer[]{ floatRow (
    "velocityInputTransferV163", "MIDI Velocity Transfer", linear (0.0f, 16.0f, 1.0f), 0.0f) };

// Graphic equaliser of one filter: circuit and morph, then per frame {K} its
// gain and per node {J} its three rows.
constexpr RowTemplate graphicCircuit[]{
    // These two rows come once per filter. The remaining graphic rows are single templates,
    // because the nested loops add them one at a time with two or three indices.
    choiceRow ("filter{N}GraphicV164", "Filter {N} Graphic Circuit", choiceList (graphicCircuits), 0),
    floatRow ("filter{N}GraphicMorphV164", "Filter {N} Graphic Frame Morph", linear (0.0f, 1.0f, fineStep), 0.0f),
};

// The second index fills {K}, so the gain of frame 4 in filter 2 has the id
// filter2GraphicFrame4GainV164.
constexpr RowTemplate graphicFrameGain{ floatRow (
    "filter{N}GraphicFrame{K}GainV164", "Filter {N} Graphic Frame {K} Gain", linear (0.0f, 1.0f, fineStep), 0.5f) };

constexpr RowTemplate graphicNodeEnabled{ choiceRow ("filter{N}GraphicFrame{K}Node{J}EnabledV164",
                                                     "Filter {N} Graphic Frame {K} Node {J} Enable",
                                                     choiceList (offOn),
                                                     0) };

/** Its default is the node's centre position, computed per node. */
constexpr RowTemplate graphicNodePosition{ floatRow ("filter{N}GraphicFrame{K}Node{J}PositionV164",
                                                     "Filter {N} Graphic Frame {K} Node {J} Frequency Position",
                                                     linear (0.0f, 1.0f, fineStep),
                                                     0.0f) };

// Starts at 0.5, the middle of its range, for each node; only the position row gets a default that
// depends on the node.
constexpr RowTemplate graphicNodeStrength{ floatRow ("filter{N}GraphicFrame{K}Node{J}StrengthV164",
                                                     "Filter {N} Graphic Frame {K} Node {J} Strength",
                                                     linear (0.0f, 1.0f, fineStep),
                                                     0.5f) };

// Kept out of the node loop that adds the other three rows. addGraphicNodeKinds adds it in a pass
// of its own, after the self phase switches of the oscillators.
constexpr RowTemplate graphicNodeKind{ choiceRow ("filter{N}GraphicFrame{K}Node{J}KindV166",
                                                  "Filter {N} Graphic Frame {K} Node {J} Type",
                                                  choiceList (graphicNodeKinds),
                                                  6) };

constexpr RowTemplate oscillatorSelfPhase[]{ choiceRow (
    "osc{N}FeedbackSelfPDV165", "OSC {N} Self Phase Distortion", choiceList (selfPhaseModes), 0) };

// Like the note event rows, these go in pairs per route, and both start at "Saved source", so a
// route is unchanged until one of them is moved.
constexpr RowTemplate routeLorenz[]{
    choiceRow ("mod{N}SourceLorenzZV167", "Route {N} Lorenz Source", choiceList (lorenzSources), 0),
    choiceRow ("mod{N}ViaLorenzZV167", "Route {N} Lorenz Via", choiceList (lorenzSources), 0),
};

constexpr RowTemplate lfoLorenzState[]{ choiceRow (
    "lfo{N}VectorStateV168", "LFO {N} Lorenz Initial State", choiceList (lorenzStates), 0) };

// The names here and in the next table begin with "FX {N}", not "FX Slot {N}" as elsewhere, while
// the ids keep the usual fxSlot form.
constexpr RowTemplate slotOutputScope[]{ choiceRow (
    "fxSlot{N}OutputPostMixV169", "FX {N} Output Scope", choiceList (outputScopes), 0) };

constexpr RowTemplate slotCompressorPath[]{ choiceRow (
    "fxSlot{N}SingleCompPathV170", "FX {N} Single Compressor Path", choiceList (compressorPaths), 0) };

constexpr RowTemplate noteRandom[]{
    // The generator stays at "Saved" by default. The start and step rows carry their values from
    // the beginning, so choosing the sequence needs no further setup.
    choiceRow ("vectorNoteRandomV171", "Note Random Generator", choiceList (randomGenerators), 0),
    floatRow ("noteRandomStartV171", "Note Random Sequence Start", linear (0.0f, 4096.0f, 1.0f), 321.0f),
    floatRow ("noteRandomStrideV171", "Note Random Sequence Step", linear (2.0f, 4096.0f, 1.0f), 407.0f),
};

constexpr RowTemplate oscillatorFrameSelection[]{ choiceRow (
    "osc{N}FrameSelectionV172", "OSC {N} Table Frames", choiceList (frameSelections), 0) };

/** Oscillator 1's phase generator; oscillators 2 to 4 only get an offset. */
constexpr RowTemplate firstOscillatorPhase[]{
    // The ids contain a fixed 1 and no {N}, so this table must be added once with addRows. Running
    // it per oscillator would repeat the same ids.
    choiceRow ("osc1PhaseStreamV173", "OSC 1 Phase Generator", choiceList (randomGenerators), 0),
    floatRow ("osc1PhaseFirstV173", "OSC 1 Phase First Draw", linear (0.0f, 4096.0f, 1.0f), 320.0f),
    floatRow ("osc1PhaseExtraV173", "OSC 1 Extra Phase First Draw", linear (0.0f, 4096.0f, 1.0f), 403.0f),
    floatRow ("osc1PhaseStrideV173", "OSC 1 Phase Note Stride", linear (1.0f, 4096.0f, 1.0f), 407.0f),
    floatRow ("voiceInitRandomDrawsV174", "Additional Voice Random Draws", linear (0.0f, 16.0f, 1.0f), 0.0f),
};

// Covers oscillators 2 to 4 only. Oscillator 1 already has a row with the matching name in its own
// table.
constexpr RowTemplate laterOscillatorPhaseStream{ choiceRow (
    "osc{N}PhaseStreamV175", "OSC {N} Phase Generator", choiceList (randomGenerators), 0) };

/** Its default steps by this many draws per oscillator after the first. */
constexpr float phaseDrawOffsetPerOscillator = 111.0f;

// The default of 0 is a placeholder: addLaterOscillatorPhaseOffsets passes its own default for
// each oscillator.
constexpr RowTemplate laterOscillatorPhaseOffset{ floatRow (
    "osc{N}PhaseExtraOffsetV175", "OSC {N} Extra Phase Draw Offset", linear (0.0f, 4096.0f, 1.0f), 0.0f) };

constexpr RowTemplate noteReleaseDraws[]{ floatRow (
    "noteOffRandomDrawsV176", "Note Release Random Draws", linear (0.0f, 16.0f, 1.0f), 0.0f) };

constexpr RowTemplate oscillatorPanStage[]{ choiceRow (
    "osc{N}PostUnisonPanV177", "OSC {N} Pan Stage", choiceList (panStages), 0) };

constexpr RowTemplate oscillatorStackStereo[]{ choiceRow (
    "osc{N}StackSpatialV178", "OSC {N} Stack Stereo", choiceList (stackStereoModes), 0) };

constexpr RowTemplate noisePhase[]{
    // Uses the same two generator choices as the notes and the oscillators, again with "Saved" as
    // the default, but with a draw offset of its own.
    choiceRow ("noisePhaseStreamV179", "Noise File Phase Generator", choiceList (randomGenerators), 0),
    floatRow ("noisePhaseOffsetV179", "Noise File Phase Draw Offset", linear (0.0f, 4096.0f, 1.0f), 422.0f),
};

constexpr RowTemplate oscillatorGrainWindow[]{
    // The window starts at Hann, index 0, while the skew row below is named for the triangle,
    // index 1.
    choiceRow ("osc{N}VectorGrainWindowV180", "OSC {N} Grain Window", choiceList (grainWindows), 0),
    floatRow ("osc{N}VectorGrainSkewV180", "OSC {N} Triangle Grain Skew", linear (-100.0f, 100.0f, fineStep), 0.0f),
};

constexpr RowTemplate oscillatorGrainCloud[]{
    // The gain beneath this switch uses a step of 0.001, coarser than fineStep, over a symmetric
    // range of -24 to 24 with 0 in the middle.
    choiceRow ("osc{N}VectorGrainPrimeV181", "OSC {N} Initial Grain Cloud", choiceList (grainClouds), 0),
    floatRow ("osc{N}VectorGrainGainV181", "OSC {N} Grain Output Gain", linear (-24.0f, 24.0f, 0.001f), 0.0f),
};

constexpr RowTemplate noiseWidthAndRelease[]{
    // The two rows have separate subjects and share a table only because they are added one after
    // the other.
    floatRow ("noiseStereoWidthV182", "Builtin Noise Stereo Width", linear (0.0f, 100.0f, fineStep), 0.0f),
    floatRow (
        "referenceRandomReleaseV183", "Source Release for Reference Random", linear (0.0f, 120.0f, fineStep), 0.0f),
};

constexpr RowTemplate oscillatorPhaseContinuity[]{ choiceRow (
    "osc{N}ContiguousPhaseV185", "Osc {N} Phase Continuity", choiceList (phaseContinuity), 0) };

constexpr RowTemplate slotMovingSpace[]{ choiceRow (
    "fxSlot{N}MovingSpaceV186", "FX Slot {N} Moving Space", choiceList (movingSpaceModes), 0) };

// Continues the D numbering of the ensemble ids after D15, so it must not overlap the fixed count
// in addEnsembleDimensions. A step of 1 over 0 to 1 makes it an on or off value held in a float.
constexpr RowTemplate slotReferenceDimension[]{ floatRow (
    "fxSlot{N}VectorEnsembleD16", "FX Slot {N} Reference Dimension", linear (0.0f, 1.0f, 1.0f), 0.0f) };

constexpr RowTemplate tuningAndTransport[]{
    // The tuning reaches 128 either way in steps of 0.0001. The mask below takes whole numbers
    // from 0 to 15, which is room for four on or off bits.
    floatRow ("masterTuningSemitonesV197", "Wide Master Tuning", linear (-128.0f, 128.0f, 0.0001f), 0.0f),
    floatRow ("vectorSampleTransportMaskV198", "Vector Sample Transport", linear (0.0f, 15.0f, 1.0f), 0.0f),
};

// The default of 0 lies below the 20 that the cutoff rows of the source filters use as their
// minimum.
constexpr RowTemplate filterManualReference[]{ floatRow (
    "filter{N}ManualReferenceHz", "Filter {N} Manual Cutoff Reference", linear (0.0f, 20000.0f, 0.01f), 0.0f) };

// Custom overtone design copies -------------------------------------------------

/** The Overtone architecture's wave and character defaults and its three engine
    controls, as the source architecture descriptor gives them; the descriptor
    will own these values once the sources provide it. */
constexpr float overtoneWaveDefault = 0.0f;
constexpr float overtoneCharacterDefault = 35.0f;
// A ratio range that isn't centred: it runs from 0.25 to 8 and its default is 1.
constexpr FloatRange overtoneSpacingRange = linear (0.25f, 8.0f, 0.001f);
constexpr float overtoneSpacingDefault = 1.0f;
// The step of 1 keeps the count whole, and the minimum of 1 rules out an empty set of partials.
constexpr FloatRange overtonePartialsRange = linear (1.0f, 256.0f, 1.0f);
constexpr float overtonePartialsDefault = 32.0f;
constexpr FloatRange overtoneRingTimeRange = linear (0.0f, 8000.0f, 0.1f);
constexpr float overtoneRingTimeDefault = 0.0f;

/** The design rows of one source; row k (from 1) is overtone control k - 1, so
    its id comes from the overtone id scheme. */
constexpr RowTemplate overtoneDesignRows[overtoneDesignControlCount]{
    // The position in this table is the control number passed to makeOvertoneParameterId. SPACING
    // is the fifth row and so control 4; swapping two rows would silently exchange their ids while
    // the names moved along.
    choiceRow ("", "OSC {N} Custom Overtone Mask", choiceList (overtoneMasks), 0),
    floatRow ("", "OSC {N} Custom Overtone Wave", linear (0.0f, 100.0f, 0.01f), overtoneWaveDefault),
    floatRow ("", "OSC {N} Custom Overtone Tilt", linear (0.0f, 100.0f, 0.01f), overtoneCharacterDefault),
    floatRow ("", "OSC {N} Custom Overtone Drift", linear (0.0f, 12.0f, 0.01f), 0.0f),
    floatRow ("", "OSC {N} Custom Overtone SPACING", overtoneSpacingRange, overtoneSpacingDefault),
    floatRow ("", "OSC {N} Custom Overtone PARTIALS", overtonePartialsRange, overtonePartialsDefault),
    floatRow ("", "OSC {N} Custom Overtone RING TIME", overtoneRingTimeRange, overtoneRingTimeDefault),
    choiceRow ("", "OSC {N} Custom Overtone Levels", choiceList (overtoneLevelModes), 0),
};

constexpr RowTemplate overtoneDesignBank{ choiceRow (
    "osc{N}OvertoneDesignBankV94", "OSC {N} Custom Overtone Bank", choiceList (overtoneDesignBanks), 0) };

// {N} is the source and {K} the band. Each band starts at 100, the top of its range.
constexpr RowTemplate overtoneBand{ floatRow (
    "", "OSC {N} Custom Overtone Band {K}", linear (0.0f, 100.0f, 0.001f), 100.0f) };

// Adds 73 parameters per source: one bank, eight design controls and 64 bands, 292 for the four
// sources. Ids count sources from 0, hence source - 1, while the displayed names count from 1.
void addOvertoneDesignCopies (AdderContext& context)
{
    for (int source = 1; source <= sourceCount; ++source)
    {
        addRow (context, overtoneDesignBank, { source });

        for (int control = 0; control < overtoneDesignControlCount; ++control)
            addRowAs (
                context, overtoneDesignRows[control], makeOvertoneParameterId (source - 1, control, true), { source });

        // Bands continue the control numbers directly after the design rows: band 1 is 8 + 1 - 1 =
        // 8 and band 64 is 71. Changing overtoneDesignControlCount would therefore shift the ids
        // of all the bands.
        for (int band = 1; band <= overtoneBandCount; ++band)
            addRowAs (context,
                      overtoneBand,
                      makeOvertoneParameterId (source - 1, overtoneDesignControlCount + band - 1, true),
                      { source, band });
    }
}

// Source filters and scenes -------------------------------------------------------

/** The older source letters of the display names. */
constexpr std::array<const char*, sourceCount> sourceLetters{ "A", "B", "C", "D" };

// Written out without a row template because id and name count differently: source 2 has the id
// osc2SourceFilter but is shown as "OSC B Filter Override".
void addSourceFilterOverrides (AdderContext& context)
{
    // Copies the constant texts into a JUCE list once, before the loop, so the four parameters are
    // given the same choices.
    const juce::StringArray choices (sourceFilterOverrides.data(), static_cast<int> (sourceFilterOverrides.size()));

    for (int source = 1; source <= sourceCount; ++source)
        addChoiceParameter (context,
                            "osc" + juce::String (source) + "SourceFilter",
                            juce::String ("OSC ") + sourceLetters[static_cast<size_t> (source - 1)] +
                                " Filter Override",
                            choices,
                            0);
}

// Added for units 3 and 4 only. In the override choice of a source, index 1 names filter 3 and
// index 2 names filter 4, so the filter number is the index plus 2.
constexpr RowTemplate sourceFilterRows[]{
    choiceRow ("sourceFilter{N}Mode", "Filter {N} Response", choiceList (sourceFilterResponses), 0),
    floatRow ("sourceFilter{N}Cutoff", "Filter {N} Cutoff", skewed (20.0f, 20000.0f, 0.01f, 0.25f), 4000.0f),
    floatRow ("sourceFilter{N}Resonance", "Filter {N} Resonance", linear (0.0f, 100.0f, 0.01f), 10.0f),
};

// Index 0 stands for the user's layers. The four entries after it follow the order of
// factorySceneTitles, so map 3, "Metal", matches the third title; keep both lists in the same
// order.
constexpr RowTemplate factorySceneMap[]{ choiceRow (
    "sceneFactoryMap", "Vector Factory Map", choiceList (factorySceneMaps), 0) };

/** The factory scenes' titles, in scene order. */
constexpr std::array<const char*, 4> factorySceneTitles{
    "Pitch / Two Octaves", "Filter / Resonant Sweep", "Metal / FM and Ring", "Space / Grain Cloud"
};

// The name suffix starts with a space and the id suffix doesn't, since both are appended directly.
struct FactorySceneAxis
{
    const char* idSuffix;
    const char* nameSuffix;
    float defaultValue;
};

// The defaults differ per axis: X starts at 0, while Y and depth start at 100.
constexpr FactorySceneAxis factorySceneAxes[]{ { "X", " X", 0.0f },
                                               { "Y", " Y", 100.0f },
                                               { "Depth", " Depth", 100.0f } };

// Adds twelve parameters, three per scene. The first has the id sceneFactory1X and the name "Pitch
// / Two Octaves X"; the scene number in the id is the index plus 1.
void addFactoryScenes (AdderContext& context)
{
    for (size_t scene = 0; scene < factorySceneTitles.size(); ++scene)
        for (const auto& axis : factorySceneAxes)
            addFloatParameter (context,
                               "sceneFactory" + juce::String (static_cast<int> (scene) + 1) + axis.idSuffix,
                               juce::String (factorySceneTitles[scene]) + axis.nameSuffix,
                               linearRange (0.0f, 100.0f, 0.01f),
                               axis.defaultValue);
}

// Whole numbers up to 65535 are exact in a float, which holds integers precisely up to 16777216,
// so a target number survives storage unchanged.
constexpr RowTemplate customLaneTargets[]{ floatRow (
    "sceneCustom{N}ModTarget", "Custom Lane {N} Modulation Target", linear (0.0f, 65535.0f, 1.0f), 0.0f) };

// Loops over units ------------------------------------------------------------------

void addGraphicEqualisers (AdderContext& context)
{
    // Each filter gets 2 + 4 * (1 + 8 * 3) = 102 parameters, 204 for both. The loops nest as
    // filter, frame, node, and the index lists must be given in that order to fill {N}, {K} and
    // {J}.
    for (int filter = 1; filter <= filterLoopCount; ++filter)
    {
        addRows (context, graphicCircuit, { filter });

        for (int frame = 1; frame <= graphicFrameCount; ++frame)
        {
            // The frame's gain comes before the rows of its nodes, so each frame forms one closed
            // group of 25 parameters.
            addRow (context, graphicFrameGain, { filter, frame });

            for (int node = 1; node <= graphicNodeCount; ++node)
            {
                // Nodes start evenly spread: each at the centre of its eighth.
                const float centre = (static_cast<float> (node) - 0.5f) / static_cast<float> (graphicNodeCount);
                addRow (context, graphicNodeEnabled, { filter, frame, node });
                // The last argument replaces the template's default of 0. Node 1 starts at 0.5 / 8
                // = 0.0625 and node 8 at 7.5 / 8 = 0.9375.
                addRow (context, graphicNodePosition, { filter, frame, node }, centre);
                addRow (context, graphicNodeStrength, { filter, frame, node });
            }
        }
    }
}

// Adds 64 choices, one per node. Moving this row into addGraphicEqualisers would place it between
// the other node rows and change the order of everything after it.
void addGraphicNodeKinds (AdderContext& context)
{
    for (int filter = 1; filter <= filterLoopCount; ++filter)
        for (int frame = 1; frame <= graphicFrameCount; ++frame)
            for (int node = 1; node <= graphicNodeCount; ++node)
                addRow (context, graphicNodeKind, { filter, frame, node });
}

// Starts at 2 because oscillator 1 has its own table. Stream and offset alternate per oscillator.
void addLaterOscillatorPhaseOffsets (AdderContext& context)
{
    for (int oscillator = 2; oscillator <= sourceCount; ++oscillator)
    {
        addRow (context, laterOscillatorPhaseStream, { oscillator });
        // The defaults come out as 111, 222 and 333 for oscillators 2, 3 and 4, whole numbers well
        // inside the range of 0 to 4096.
        addRow (context,
                laterOscillatorPhaseOffset,
                { oscillator },
                phaseDrawOffsetPerOscillator * static_cast<float> (oscillator - 1));
    }
}

void addManualCustomPitchSwitch (AdderContext& context)
{
    addBoolParameter (context, "sceneManualCustomPitchV93", "CUSTOM Pitch Follows Played XY", false);
}

} // namespace

// Runs the whole family in one fixed sequence. The order of these calls, not the V numbers in the
// ids, decides the order of the parameters: the V93 switch and the V94 banks come after the V198
// row. Append new rows at the end rather than sorting by number.
void addLateContourAndNoiseParameters (AdderContext& context)
{
    // Covers filters 1 and 2 only. Adding units 3 and 4 here as well would clash with the clones
    // that are made from filter 2.
    addRowsPerUnit (context, contourSwitch, 1, filterLoopCount);
    addFxTypeSlotBlocks (context, fxSlotCount, contour24Block);
    addRowsPerUnit (context, shelfSwitch, 1, filterLoopCount);
    addFxTypeSlotBlocks (context, fxSlotCount, contourShelfBlock);
    addRows (context, repeatedKey);
    // Adds mode, controls, clock and division for the ensemble in all slots. Its D1 to D16 rows
    // follow much later in the sequence.
    addFxTypeSlotBlocks (context, fxSlotCount, vectorEnsembleBlock);
    addFxTypeSlotBlocks (context, fxSlotCount, contourPeakBlock);
    addFxTypeSlotBlocks (context, fxSlotCount, contourStateBlock);
    addRowsPerUnit (context, stateSwitch, 1, filterLoopCount);
    addRowsPerUnit (context, onePoleSwitch, 1, filterLoopCount);

    addRowsPerUnit (context, envelopeSustainContour, 1, contourEnvelopeCount);
    addRowsPerUnit (context, oscillatorOctaveContour, 1, sourceCount);
    addRowsPerUnit (context, envelopeContourSync, 1, contourEnvelopeCount);
    addRows (context, noiseColour);
    addRowsPerUnit (context, voiceTuning, 1, voiceTuningCount);
    addRows (context, envelopeDuration);
    addRowsPerUnit (context, routeNoteEvents, 1, routeCount);

    addRows (context, noiseSample);
    addRowsPerUnit (context, filterFrequencyDomain, 1, filterLoopCount);
    addRows (context, noiseWhiteTap);
    addRowsPerUnit (context, filterDistortedComb, 1, filterLoopCount);
    addRowsPerUnit (context, oscillatorStackLevel, 1, sourceCount);

    addRowsPerUnit (context, slotOverdriveStages, 1, fxSlotCount);
    addRowsPerUnit (context, slotBelowExpansion, 1, fxSlotCount);
    addRowsPerUnit (context, slotUtilityWidth, 1, fxSlotCount);
    addRows (context, velocityTransfer);

    // The next three calls belong together in order: node rows, then the oscillators' self phase
    // switches, then the node kinds.
    addGraphicEqualisers (context);
    addRowsPerUnit (context, oscillatorSelfPhase, 1, sourceCount);
    addGraphicNodeKinds (context);

    addRowsPerUnit (context, routeLorenz, 1, routeCount);
    addRowsPerUnit (context, lfoLorenzState, 1, lfoCount);
    addRowsPerUnit (context, slotOutputScope, 1, fxSlotCount);
    addRowsPerUnit (context, slotCompressorPath, 1, fxSlotCount);

    addRows (context, noteRandom);
    addRowsPerUnit (context, oscillatorFrameSelection, 1, sourceCount);
    // Oscillator 1 comes first with its five rows, then the loop for oscillators 2 to 4, so the
    // two together cover each oscillator once.
    addRows (context, firstOscillatorPhase);
    addLaterOscillatorPhaseOffsets (context);
    addRows (context, noteReleaseDraws);
    addRowsPerUnit (context, oscillatorPanStage, 1, sourceCount);
    addRowsPerUnit (context, oscillatorStackStereo, 1, sourceCount);
    addRows (context, noisePhase);

    addRowsPerUnit (context, oscillatorGrainWindow, 1, sourceCount);
    addRowsPerUnit (context, oscillatorGrainCloud, 1, sourceCount);
    addRows (context, noiseWidthAndRelease);
    addRowsPerUnit (context, oscillatorPhaseContinuity, 1, sourceCount);
    addRowsPerUnit (context, slotMovingSpace, 1, fxSlotCount);

    // D1 to D15 go in for all 16 slots before the first D16 row is added, so a slot's sixteen
    // dimensions aren't contiguous in the layout.
    addEnsembleDimensions (context);
    addRowsPerUnit (context, slotReferenceDimension, 1, fxSlotCount);
    addRows (context, tuningAndTransport);
    addRowsPerUnit (context, filterManualReference, 1, filterLoopCount);
    addManualCustomPitchSwitch (context);

    addOvertoneDesignCopies (context);
    addSourceFilterOverrides (context);
    // The last two arguments are the first and last unit, both included, so this adds three rows
    // each for filters 3 and 4.
    addRowsPerUnit (context, sourceFilterRows, firstSourceFilter, lastSourceFilter);
    addRows (context, factorySceneMap);
    addFactoryScenes (context);
    addRowsPerUnit (context, customLaneTargets, 1, customSceneLaneCount);
}

} // namespace velmor::catalogue
