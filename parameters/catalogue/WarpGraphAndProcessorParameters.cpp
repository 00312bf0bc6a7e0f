// Source warps, the audio graph, FX slot processors and LFOs 5 to 8: the
// parameters of layout generations 2 to 16 that follow the source
// architectures. Every row is a float or a choice through the recording
// adders; FX slot rows are added here for all 16 slots, since the slot-1
// replication has already run.

#include "fx/rack/FxTypeCatalogue.h"
#include "parameters/DivisionChoices.h"
#include "parameters/catalogue/ParameterCatalogue.h"
#include "parameters/catalogue/RowTemplates.h"

namespace velmor::catalogue
{

namespace
{

// Units numbered from 1 use a count like this as the inclusive end of their loop, so it is both
// how many units exist and the highest number that appears in an id.
constexpr int sourceCount = 4;
constexpr int filterLoopCount = 2; // filters 3 and 4 are cloned from filter 2 later
constexpr int fxSlotCount = 16;
// Every row in a route table is added once per route, so a single new row there costs 64
// parameters.
constexpr int routeCount = 64;
constexpr int firstExtraLfo = 5;
constexpr int lastLfo = 8;
constexpr int customLfoCount = 4;
// The point count rows end at a literal 32 and pointTimeDefault divides by this value minus 1.
// Changing it alone would leave the count range behind and move every default point time.
constexpr int lfoPointCount = 32;
// Nodes and returns are numbered from 0, so these two are last numbers and not counts: 0..6 gives
// seven nodes and 0..2 gives three returns.
constexpr int lastAudioGraphNode = 6;
constexpr int lastAudioGraphReturn = 2;
constexpr int fxBandCount = 3;
constexpr int fxEqBandCount = 2;
// Multiplies with the bands and slots: 16 slots x 3 bands x 8 points makes 384 curve parameters.
constexpr int multibandCurvePointCount = 8;
constexpr int warpsPerSource = 2;

// Choice lists ------------------------------------------------------------

constexpr std::array<const char*, 2> offOn{ "Off", "On" };
// Rows name their default by index into these lists, so the order of the entries matters as much
// as their text. This list matches the second one for indices 0 to 4 and adds "Cycle Sync" at
// index 5, which the second warp doesn't offer.
constexpr std::array<const char*, 6> firstCrossWarpSources{ "Off",       "PD from A", "PD from B",
                                                            "PD from C", "PD from D", "Cycle Sync" };
constexpr std::array<const char*, 5> secondCrossWarpSources{
    "Off", "PD from A", "PD from B", "PD from C", "PD from D"
};
constexpr std::array<const char*, 2> subSources{ "Saved waveform", "Wavetable D" };
constexpr std::array<const char*, 2> levelLaws{ "Saved law", "Squared position" };
// Index 0 keeps the saved octave, so the index isn't the octave itself. From index 1 on the octave
// is 1 - index: index 1 is "0" and index 3 is "-2".
constexpr std::array<const char*, 6> subOctaves{ "Saved octave", "0", "-1", "-2", "-3", "-4" };
constexpr std::array<const char*, 2> envelopeCurveLaws{ "Saved power curve", "Exponential" };
constexpr std::array<const char*, 2> additionalKernels{ "Saved model", "Low-high SVF" };
constexpr std::array<const char*, 5> nodeDestinations{ "Main", "Filters", "Direct", "Bus 1", "Bus 2" };
constexpr std::array<const char*, 3> slotBuses{ "Main", "Bus 1", "Bus 2" };
constexpr std::array<const char*, 4> splitStages{ "Before", "Low", "High", "After" };
constexpr std::array<const char*, 9> processorOverrides{ "Saved type",  "Filter",    "Tube",
                                                         "Soft clip",   "Hard clip", "Utility",
                                                         "Two-band EQ", "Diffuser",  "Clean stereo delay" };
constexpr std::array<const char*, 3> shaperFilterPlacements{ "Off", "Before", "After" };
constexpr std::array<const char*, 3> eqResponses{ "Shelf", "Bell", "Cut" };
constexpr std::array<const char*, 3> noiseColourFilters{ "Off", "Low-pass", "High-pass" };
constexpr std::array<const char*, 2> polarities{ "Normal", "Inverted" };
constexpr std::array<const char*, 2> referenceMixLaws{ "Linear", "Reference curve" };
constexpr std::array<const char*, 5> extendedKernels{
    "Saved model", "Diffuser cascade", "Phase positive", "Phase negative", "Phase high 6"
};
// The array size is written out by hand. An entry too many fails to compile, but an entry too few
// compiles and leaves a null pointer at the end, so change the number together with the list.
constexpr std::array<const char*, 23> extendedWarpTypes{ "Saved warp",
                                                         "Phase distortion",
                                                         "Linear FM",
                                                         "Ring modulation",
                                                         "Amplitude modulation",
                                                         "Self phase distortion",
                                                         "Bend positive",
                                                         "Bend negative",
                                                         "Bend bipolar",
                                                         "Pulse width",
                                                         "Asym positive",
                                                         "Asym negative",
                                                         "Cycle sync",
                                                         "Tube",
                                                         "Soft clip",
                                                         "Hard clip",
                                                         "Stomp box",
                                                         "Tape saturation",
                                                         "Linear fold",
                                                         "Soft saturation",
                                                         "Asymmetric distortion",
                                                         "Diode 1",
                                                         "Diode 2" };
constexpr std::array<const char*, 6> lfoWaves{ "Sine", "Triangle", "Saw Up", "Square", "Saw Down", "Sample and Hold" };
constexpr std::array<const char*, 2> lfoScopes{ "Global", "Poly" };
constexpr std::array<const char*, 2> lfoRateModes{ "Free", "Sync" };
constexpr std::array<const char*, 2> lfoPolarities{ "Bipolar", "Unipolar" };
constexpr std::array<const char*, 3> grainPhaseLocks{ "Use Sample", "Off", "On" };

// Position of "Poly" in lfoScopes. It has to follow that list if the entries are ever reordered.
constexpr int lfoScopePoly = 1;
// This index points into the shared division list, which is defined outside this file. An entry
// inserted ahead of "1/4" there would silently move the default to another division.
constexpr int lfoDivisionQuarter = 12; // "1/4" of the 33 LFO divisions

// Rows ----------------------------------------------------------------------

constexpr std::array crossWarpRows{
    choiceRow ("osc{N}CrossWarp1Source", "OSC {N} First Cross Warp", choiceList (firstCrossWarpSources), 0),
    choiceRow ("osc{N}CrossWarp2Source", "OSC {N} Second Cross Warp", choiceList (secondCrossWarpSources), 0),
    floatRow ("osc{N}Warp2Amount", "OSC {N} Second Warp Amount", linear (0.0f, 100.0f, 0.01f), 0.0f),
};

// All three rows default to index 0, the "Saved ..." entry of their lists, so the default never
// selects one of the newer alternatives.
constexpr std::array subAndLevelLawRows{
    choiceRow ("subSourceV2", "Sub Source", choiceList (subSources), 0),
    choiceRow ("sourceLevelLaw", "Source Level Modulation Law", choiceList (levelLaws), 0),
    choiceRow ("subOctaveV2", "Sub Extended Octave", choiceList (subOctaves), 0),
};

// The amplitude envelope keeps its first-generation prefix; envelopes 2 to 4 are numbered.
constexpr auto envelopeTimeScaleRange = linear (1.0f, 12.0f, 0.001f);
// Kept apart from the numbered table because its id has no {N} to fill in. It is added once, just
// before envelopes 2 to 4.
constexpr std::array ampEnvelopeTimeScaleRows{
    floatRow ("ampEnvTimeScale", "Envelope 1 Time Scale", envelopeTimeScaleRange, 1.0f),
};
// Meant for units 2 to 4. Unit 1 would produce the name "Envelope 1 Time Scale", which the
// amplitude envelope's row already has.
constexpr std::array envelopeTimeScaleRows{
    floatRow ("env{N}TimeScale", "Envelope {N} Time Scale", envelopeTimeScaleRange, 1.0f),
};

constexpr std::array routingSwitchRows{
    choiceRow ("audioGraphEnabled", "Independent Audio Routing", choiceList (offOn), 0),
    choiceRow ("independentUnison", "Independent Oscillator Unison", choiceList (offOn), 0),
    choiceRow ("envelopeCurveLaw", "Envelope Curve Law", choiceList (envelopeCurveLaws), 0),
};

// The kernel choice starts on "Saved model", the balance at 50, the middle of its range, and the
// gain at 0, the middle of -24..24.
constexpr std::array filterKernelBalanceRows{
    choiceRow ("filter{N}ModelV5", "Filter {N} Additional Kernel", choiceList (additionalKernels), 0),
    floatRow ("filter{N}LowHighBalanceV2", "Filter {N} Low-high Balance", linear (0.0f, 100.0f, 0.001f), 50.0f),
    floatRow ("filter{N}OutputGainV2", "Filter {N} Output Gain", linear (-24.0f, 24.0f, 0.001f), 0.0f),
};

// Split from the band gains because this row needs only the slot number, while a band gain also
// needs {K}. addSlotOutputBands interleaves the two tables slot by slot.
constexpr std::array slotOutputPositionRows{
    floatRow ("fxSlot{N}OutputPositionV2", "FX Slot {N} Output Position", linear (0.0f, 100.0f, 0.001f), 50.0f),
};
constexpr std::array slotBandGainRows{
    floatRow ("fxSlot{N}Band{K}GainV2", "FX Slot {N} Band {K} Gain", linear (-24.0f, 24.0f, 0.001f), 0.0f),
};

constexpr std::array routeSquaredOutputRows{
    choiceRow ("mod{N}SquaredFxOutputV2", "Route {N} Squared FX Output", choiceList (offOn), 0),
};

// Shared by the velocity, route and LFO segment curves. It is symmetric, so the default of 0 used
// by all of them sits exactly in the middle, and a change to the limits affects every one of those
// parameters.
constexpr auto curveRange = linear (-20.0f, 20.0f, 0.0001f);

constexpr std::array velocityRows{
    floatRow ("velocityFloorV2", "Modulation Velocity Floor", linear (0.0f, 100.0f, 0.001f), 0.0f),
    floatRow ("velocityCurveV2", "Modulation Velocity Curve", curveRange, 0.0f),
};

constexpr std::array routeCurveRows{
    floatRow ("mod{N}SourceCurveV2", "Route {N} Input Curve", curveRange, 0.0f),
    floatRow ("mod{N}ViaCurveV2", "Route {N} Via Curve", curveRange, 0.0f),
};

// LFO points: the time row's default spreads the points evenly (see pointTimeDefault).
constexpr auto pointCountRange = linear (0.0f, 32.0f, 1.0f);
// Used for both the time and the level of a point, so 0 and 100 are the ends of each axis.
constexpr auto pointPercentRange = linear (0.0f, 100.0f, 0.0001f);

constexpr std::array customLfoCountRows{
    floatRow ("lfo{N}CustomCountV2", "LFO {N} Custom Point Count", pointCountRange, 0.0f),
};
// The time row must stay first. addLfoPoints takes row 0 as the time row and replaces its default
// with the evenly spread one, so the 0.0f written there is not the default that gets used. The
// level and curve rows keep theirs.
constexpr std::array customLfoPointRows{
    floatRow ("lfo{N}CustomX{K}V2", "LFO {N} Point {K} Time", pointPercentRange, 0.0f),
    floatRow ("lfo{N}CustomY{K}V2", "LFO {N} Point {K} Level", pointPercentRange, 0.0f),
    floatRow ("lfo{N}CustomCurve{K}V2", "LFO {N} Segment {K} Curve", curveRange, 0.0f),
};

constexpr std::array frequencySplitRows{
    choiceRow ("audioGraphSplitEnabled", "Main Frequency Split", choiceList (offOn), 0),
    floatRow ("audioGraphSplitFrequency", "Main Split Frequency", linear (20.0f, 20000.0f, 0.01f), 1000.0f),
};

// These carry their own ids beside the switch "independentUnison" in routingSwitchRows. Unison
// moves in whole steps from 1 to 8 and starts at 1, with no detune, spread or random phase.
constexpr std::array independentUnisonRows{
    floatRow ("osc{N}UnisonV2", "OSC {N} Independent Unison", linear (1.0f, 8.0f, 1.0f), 1.0f),
    floatRow ("osc{N}DetuneV2", "OSC {N} Independent Detune", linear (0.0f, 200.0f, 0.001f), 0.0f),
    floatRow ("osc{N}SpreadV2", "OSC {N} Independent Stereo", linear (-100.0f, 100.0f, 0.01f), 0.0f),
    floatRow ("osc{N}RandomPhaseV2", "OSC {N} Independent Random Phase", linear (0.0f, 100.0f, 0.01f), 0.0f),
};

// Balance defaults to -100, the lower end of its range and not the middle, while both sends start
// at 0.
constexpr std::array audioGraphNodeRows{
    choiceRow ("audioGraphNode{N}Destination", "Audio Node {N} Destination", choiceList (nodeDestinations), 0),
    floatRow ("audioGraphNode{N}Balance", "Audio Node {N} Filter Balance", linear (-100.0f, 100.0f, 0.01f), -100.0f),
    floatRow ("audioGraphNode{N}Send1", "Audio Node {N} Bus 1 Send", linear (0.0f, 100.0f, 0.01f), 0.0f),
    floatRow ("audioGraphNode{N}Send2", "Audio Node {N} Bus 2 Send", linear (0.0f, 100.0f, 0.01f), 0.0f),
};

// The slot processor rows are cut into head and tail so that the two EQ response rows can go
// between them. Moving a row from one table to the other changes its place in the order of
// parameters.
constexpr std::array slotProcessorHeadRows{
    choiceRow ("fxSlot{N}GraphBus", "FX Slot {N} Bus", choiceList (slotBuses), 0),
    choiceRow ("fxSlot{N}GraphStage", "FX Slot {N} Split Stage", choiceList (splitStages), 0),
    choiceRow ("fxSlot{N}ProcessorV2", "FX Slot {N} Processor Override", choiceList (processorOverrides), 0),
    choiceRow ("fxSlot{N}ShaperFilterV2", "FX Slot {N} Shaper Filter", choiceList (shaperFilterPlacements), 0),
};
constexpr std::array slotEqResponseRows{
    choiceRow ("fxSlot{N}EQType{K}V2", "FX Slot {N} EQ Band {K} Response", choiceList (eqResponses), 0),
};
// Filter model and response are whole-number float parameters, not choices, so they carry no
// texts: 0..11 allows twelve values and 0..8 allows nine.
constexpr std::array slotProcessorTailRows{
    floatRow ("fxSlot{N}FilterModelV2", "FX Slot {N} Filter Model", linear (0.0f, 11.0f, 1.0f), 0.0f),
    floatRow ("fxSlot{N}FilterModeV2", "FX Slot {N} Filter Response", linear (0.0f, 8.0f, 1.0f), 0.0f),
    choiceRow ("fxSlot{N}FilterSlopeV2", "FX Slot {N} Filter 24dB", choiceList (offOn), 0),
    floatRow ("fxSlot{N}FilterFrequencyV2", "FX Slot {N} Filter Frequency", linear (10.0f, 22000.0f, 0.01f), 1000.0f),
    floatRow ("fxSlot{N}FilterResonanceV2", "FX Slot {N} Filter Resonance", linear (0.0f, 100.0f, 0.01f), 10.0f),
    floatRow ("fxSlot{N}FilterDriveV2", "FX Slot {N} Filter Drive", linear (0.0f, 36.0f, 0.01f), 0.0f),
    floatRow ("fxSlot{N}ShaperDriveV2", "FX Slot {N} Shaper Drive", linear (0.0f, 100.0f, 0.01f), 0.0f),
    floatRow ("fxSlot{N}UtilityGainV2", "FX Slot {N} Utility Gain", linear (-60.0f, 24.0f, 0.01f), 0.0f),
    floatRow ("fxSlot{N}UtilityWidthV2", "FX Slot {N} Utility Width", linear (0.0f, 200.0f, 0.01f), 100.0f),
};

// The Q default of 0.7071 is close to 1 / sqrt(2), the value that gives a second-order low-pass or
// high-pass a maximally flat pass band.
constexpr std::array noiseAndSubTrimRows{
    choiceRow ("noiseToneModeV3", "Noise Colour Filter", choiceList (noiseColourFilters), 0),
    floatRow ("noiseToneFrequencyV3", "Noise Colour Frequency", linear (10.0f, 22000.0f, 0.01f), 1000.0f),
    floatRow ("noiseToneQV3", "Noise Colour Q", linear (0.1f, 10.0f, 0.0001f), 0.7071f),
    floatRow ("noiseOutputGainV3", "Noise Source Trim", linear (-36.0f, 12.0f, 0.001f), 0.0f),
    floatRow ("subOutputGainV3", "Sub Source Trim", linear (-24.0f, 12.0f, 0.001f), 0.0f),
};

constexpr std::array filterInputTrimRows{
    floatRow ("filter{N}InputGainV3", "Filter {N} Input Trim", linear (-24.0f, 24.0f, 0.001f), 0.0f),
};

constexpr std::array slotMultibandHeadRows{
    choiceRow ("fxSlot{N}ReferenceMultibandV3", "FX Slot {N} Transfer Multiband", choiceList (offOn), 0),
    choiceRow ("fxSlot{N}FilterLow6V3", "FX Slot {N} One-Pole Filter", choiceList (offOn), 0),
    floatRow ("fxSlot{N}FilterOutputGainV3", "FX Slot {N} Filter Makeup", linear (-36.0f, 36.0f, 0.001f), 0.0f),
};
// The one row here with three numbers: {N} is the slot, {K} the band and {J} the curve point. Slot
// 2, band 3, point 8 becomes "fxSlot2MultibandCurveB3P8V3", named "FX Slot 2 Band 3 Curve 8".
constexpr std::array slotMultibandCurveRows{
    floatRow (
        "fxSlot{N}MultibandCurveB{K}P{J}V3", "FX Slot {N} Band {K} Curve {J}", linear (-60.0f, 48.0f, 0.001f), 0.0f),
};

constexpr std::array subPolarityRows{
    choiceRow ("subPolarityV3", "Sub Polarity", choiceList (polarities), 0),
};

constexpr std::array slotMixLawRows{
    choiceRow ("fxSlot{N}MixLawV3", "FX Slot {N} Mix Law", choiceList (referenceMixLaws), 0),
};
constexpr std::array slotDiffuserStageRows{
    floatRow ("fxSlot{N}DiffuserStagesV4", "FX Slot {N} Diffuser Stages", linear (0.0f, 128.0f, 1.0f), 0.0f),
};
// An on/off switch as a float parameter: with a step of 1 over 0..1 only the two ends are left.
// Rows with this range are floats, while rows using offOn are choices, so swapping one for the
// other changes the kind of parameter behind an existing id.
constexpr auto switchRange = linear (0.0f, 1.0f, 1.0f);
constexpr std::array slotAbsoluteOutputRows{
    floatRow ("fxSlot{N}AbsoluteOutputV4", "FX Slot {N} Absolute Output", switchRange, 0.0f),
};

// The stage count starts at 32 although the kernel choice starts on "Saved model", so choosing
// another kernel finds a usable count already set. Its range begins at 1, which rules out zero
// stages.
constexpr std::array filterExtendedKernelRows{
    choiceRow ("filter{N}KernelV6", "Filter {N} Extended Kernel", choiceList (extendedKernels), 0),
    floatRow ("filter{N}AllpassStagesV6", "Filter {N} Allpass Stages", linear (1.0f, 128.0f, 1.0f), 32.0f),
};
constexpr std::array slotExtendedKernelRows{
    choiceRow ("fxSlot{N}FilterKernelV6", "FX Slot {N} Extended Kernel", choiceList (extendedKernels), 0),
};

// {N} is the source and {K} the warp within it, so source 3, warp 2 becomes "osc3Warp2TypeV6".
// Both rows start at 0, which for the type is "Saved warp".
constexpr std::array extendedWarpRows{
    choiceRow ("osc{N}Warp{K}TypeV6", "OSC {N} Warp {K} Extended Type", choiceList (extendedWarpTypes), 0),
    floatRow ("osc{N}Warp{K}TapV6", "OSC {N} Warp {K} Extended Tap", linear (0.0f, 8.0f, 1.0f), 0.0f),
};

// The range is linear up to 8 and the default is 1, so the default lies near the bottom of the
// range and not in its middle.
constexpr std::array graphReturnRows{
    floatRow ("audioGraphReturn{N}LevelV6", "Graph Return {N} Linear Level", linear (0.0f, 8.0f, 0.00001f), 1.0f),
};

// Of the three switches, only retrigger starts on. Enabled and one shot start off, and the point
// count starts at 0.
constexpr std::array extraLfoHeadRows{
    floatRow ("lfo{N}EnabledV6", "LFO {N} Enabled", switchRange, 0.0f),
    floatRow ("lfo{N}RateV6", "LFO {N} Rate", linear (0.001f, 100.0f, 0.00001f), 1.0f),
    floatRow ("lfo{N}PhaseV6", "LFO {N} Phase", linear (0.0f, 360.0f, 0.001f), 0.0f),
    floatRow ("lfo{N}RetriggerV6", "LFO {N} Retrigger", switchRange, 1.0f),
    floatRow ("lfo{N}OneShotV6", "LFO {N} One Shot", switchRange, 0.0f),
    floatRow ("lfo{N}CountV6", "LFO {N} Point Count", pointCountRange, 0.0f),
};
// Handed to addLfoPoints just like customLfoPointRows, so the time row must be first here too. The
// ids differ in form: LFO 4 has "lfo4CustomX1V2" where LFO 5 has "lfo5X1V6".
constexpr std::array extraLfoPointRows{
    floatRow ("lfo{N}X{K}V6", "LFO {N} Point {K} Time", pointPercentRange, 0.0f),
    floatRow ("lfo{N}Y{K}V6", "LFO {N} Point {K} Level", pointPercentRange, 0.0f),
    floatRow ("lfo{N}Curve{K}V6", "LFO {N} Point {K} Curve", curveRange, 0.0f),
};

constexpr auto lfoSourceRange = linear (0.0f, 4.0f, 1.0f);
constexpr std::array routeExtraLfoRows{
    floatRow ("mod{N}SourceV6", "Route {N} Extra LFO Source", lfoSourceRange, 0.0f),
    floatRow ("mod{N}ViaV6", "Route {N} Extra LFO Via", lfoSourceRange, 0.0f),
};

// The default of -1 is the lower end of the range, so it stays distinct from the middle position
// 0.
constexpr std::array lfoRateBaseRows{
    floatRow ("lfo{N}RateBaseV6", "LFO {N} Reference Rate Position", linear (-1.0f, 1.0f, 0.000001f), -1.0f),
};
constexpr std::array routeRateTargetRows{
    floatRow ("mod{N}RateTargetV6", "Route {N} Reference LFO Rate", linear (0.0f, 8.0f, 1.0f), 0.0f),
};

constexpr std::array extraLfoWaveRows{
    choiceRow ("lfo{N}WaveV6", "LFO {N} Wave", choiceList (lfoWaves), 0),
    floatRow ("lfo{N}AmountV6", "LFO {N} Amount", linear (0.0f, 100.0f, 0.01f), 100.0f),
};

// Zero is the default and lies below the smallest unison of 1 in independentUnisonRows, so a row
// left untouched can be told apart from a unison of 1.
constexpr std::array sourceExtendedUnisonRows{
    floatRow ("osc{N}ReferenceUnisonV6", "OSC {N} Extended Unison", linear (0.0f, 16.0f, 1.0f), 0.0f),
};

// These two names leave out "Slot", unlike every other slot row.
constexpr std::array slotMeasuredShaperRows{
    floatRow ("fxSlot{N}ShaperTypeV6", "FX {N} Measured Shaper", linear (0.0f, 16.0f, 1.0f), 0.0f),
    floatRow ("fxSlot{N}MultibandGateV6", "FX {N} Multiband Silent Start", switchRange, 0.0f),
};

constexpr std::array sourceExtendedTransposeRows{
    floatRow ("osc{N}ReferenceTransposeV6", "OSC {N} Extended Transpose", linear (-96.0f, 96.0f, 1.0f), 0.0f),
};

// Scope and division are the choices in this file that don't start at index 0: scope starts at
// "Poly" and division at index 12. The division texts come from a shared list and therefore go
// through sharedChoiceList, while the lists defined above go through choiceList.
constexpr std::array extraLfoShapeRows{
    choiceRow ("lfo{N}ScopeV7", "LFO {N} Scope", choiceList (lfoScopes), lfoScopePoly),
    choiceRow ("lfo{N}TempoSyncV7", "LFO {N} Rate Mode", choiceList (lfoRateModes), 0),
    choiceRow (
        "lfo{N}SyncDivisionV7", "LFO {N} Division", sharedChoiceList (lfoSyncDivisionChoices), lfoDivisionQuarter),
    choiceRow ("lfo{N}PolarityV7", "LFO {N} Polarity", choiceList (lfoPolarities), 0),
    floatRow ("lfo{N}SkewV7", "LFO {N} Skew", linear (-100.0f, 100.0f, 0.01f), 0.0f),
    floatRow ("lfo{N}DelayMsV7", "LFO {N} Delay", linear (0.0f, 10000.0f, 0.1f), 0.0f),
    floatRow ("lfo{N}FadeInMsV7", "LFO {N} Fade In", linear (0.0f, 10000.0f, 0.1f), 0.0f),
    floatRow ("lfo{N}SlewMsV7", "LFO {N} Slew", linear (0.0f, 100.0f, 0.01f), 0.0f),
    floatRow ("lfo{N}TransportRetriggerV7", "LFO {N} Transport Retrigger", switchRange, 0.0f),
};

constexpr std::array filterBandNotchRows{
    floatRow ("filter{N}BandNotchV8", "Filter {N} Band/Notch", switchRange, 0.0f),
};
constexpr std::array unipolarPhaseDistortionRows{
    floatRow ("referencePdUnipolarV9", "Unipolar Phase Distortion", switchRange, 0.0f),
};
constexpr std::array slotReferenceModeRows{
    floatRow ("fxSlot{N}ReferenceModeV10", "FX Slot {N} Reference Mode", linear (0.0f, 3.0f, 1.0f), 0.0f),
};
// The default of -1 lies just outside the MIDI note range 0..127, which leaves note 0 free to be
// chosen as a real pitch.
constexpr std::array sourceFixedPitchRows{
    floatRow ("osc{N}FixedPitchNoteV11", "OSC {N} Fixed Pitch Note", linear (-1.0f, 127.0f, 1.0f), -1.0f),
};
// The masks are whole numbers held in float parameters. 127 is seven bits, as many as there are
// graph nodes 0..6, and 15 is four bits, as many as there are sources. Adding a node or source
// would need a wider range.
constexpr std::array maskAndHoldRows{
    floatRow ("noiseSamplePlaybackV11", "Noise Sample from OSC D", switchRange, 0.0f),
    floatRow ("audioGraphSendOnlyMaskV12", "Graph Send Only Mask", linear (0.0f, 127.0f, 1.0f), 0.0f),
    floatRow ("oscillatorOctaveStackMaskV13", "Oscillator Octave Stack Mask", linear (0.0f, 15.0f, 1.0f), 0.0f),
    floatRow ("arpHoldSingleV14", "ARP Hold Single Note", switchRange, 0.0f),
};
constexpr std::array grainPhaseLockRows{
    choiceRow ("osc{N}GrainPhaseLockV15", "OSC {N} Grain Phase Lock", choiceList (grainPhaseLocks), 0),
};
// Starts at -1, outside the mask values 0..15, so an untouched parameter differs from a mask with
// no bits set.
constexpr std::array ownUnisonMaskRows{
    floatRow ("oscillatorOwnUnisonMaskV16", "Oscillator Own Unison Mask", linear (-1.0f, 15.0f, 1.0f), -1.0f),
};
constexpr std::array instrumentStartRows{
    floatRow ("osc{N}InstrumentStart", "OSC {N} Instrument Start", linear (0.0f, 100.0f, 0.01f), 0.0f),
};

// Groups ----------------------------------------------------------------------

constexpr int echoFxTypeId = 15;
// Detail numbers count from 1 and appear in the id as they are. The table index is one lower.
constexpr int firstFeedbackBloomDetail = 9; // "REGEN", then "RISE"
constexpr int lastFeedbackBloomDetail = 10;

/** The echo type's feedback bloom detail controls for every slot, read from
    its detail table: "fxSlot" N "EchoD" d, named "FX Slot " N " Feedback
    Bloom " + the control's name. */
void addFeedbackBloomDetails (AdderContext& context)
{
    // One table serves all slots, so each slot gets the same ranges and defaults. It needs at
    // least ten rows, since the loop reads up to index 9 without checking.
    const auto& details = getFxTypeControlTable (echoFxTypeId);

    for (int slot = 1; slot <= fxSlotCount; ++slot)
        for (int detail = firstFeedbackBloomDetail; detail <= lastFeedbackBloomDetail; ++detail)
        {
            // Turns the one-based detail number into an index: detail 9 reads rows[8] and detail
            // 10 reads rows[9].
            const auto& control = details.rows[static_cast<size_t> (detail - 1)];
            // Built directly and not from a row template because name, range and default are read
            // from the table at run time. Slot 3, detail 9 gets the id "fxSlot3EchoD9".
            addFloatParameter (context,
                               "fxSlot" + juce::String (slot) + "EchoD" + juce::String (detail),
                               "FX Slot " + juce::String (slot) + " Feedback Bloom " + control.name,
                               linearRange (control.minimum, control.maximum, control.curve),
                               control.defaultValue);
        }
}

/** Point K of 32 starts evenly spaced over 0..100 %, computed in single
    precision: 0 for the first point, 100 for the last. */
float pointTimeDefault (int point)
{
    // The multiplication is done in integers before the single division, so the ends come out
    // exact: point 1 is 0 / 31 = 0 and point 32 is 3100 / 31 = 100. Point 2 is 100 / 31, about
    // 3.2258.
    return static_cast<float> ((point - 1) * 100) / static_cast<float> (lfoPointCount - 1);
}

/** Point rows of one LFO: the time row takes its spread default. */
void addLfoPoints (AdderContext& context, std::span<const RowTemplate> pointRows, int lfo)
{
    // With three rows per point this adds 96 parameters for one LFO, point by point: time, level
    // and curve of point 1, then those of point 2.
    for (int point = 1; point <= lfoPointCount; ++point)
    {
        // The first number fills {N} and the second {K}, so LFO 3, point 7 gives "lfo3CustomX7V2".
        const Unit unit{ lfo, point };
        // Reads row 0 without a check, so pointRows must not be empty.
        addRow (context, pointRows[0], unit, pointTimeDefault (point));
        addRows (context, pointRows.subspan (1), unit);
    }
}

// Each slot is finished before the next begins: its output position, then its three band gains.
// That makes 4 parameters per slot and 64 in all.
void addSlotOutputBands (AdderContext& context)
{
    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        addRows (context, slotOutputPositionRows, { slot });

        for (int band = 1; band <= fxBandCount; ++band)
            addRows (context, slotBandGainRows, { slot, band });
    }
}

// Adds the point count ahead of the points for each of LFOs 1 to 4: 1 + 96 parameters per LFO, 388
// in all.
void addCustomLfoPoints (AdderContext& context)
{
    for (int lfo = 1; lfo <= customLfoCount; ++lfo)
    {
        addRows (context, customLfoCountRows, { lfo });
        addLfoPoints (context, customLfoPointRows, lfo);
    }
}

// Per slot the order is four head rows, the EQ response of bands 1 and 2, then nine tail rows: 15
// parameters per slot, 240 in all.
void addSlotProcessors (AdderContext& context)
{
    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        addRows (context, slotProcessorHeadRows, { slot });

        for (int band = 1; band <= fxEqBandCount; ++band)
            addRows (context, slotEqResponseRows, { slot, band });

        addRows (context, slotProcessorTailRows, { slot });
    }
}

// Per slot, three head rows are followed by all eight points of band 1, then band 2, then band 3.
// That is 27 parameters per slot and 432 in all.
void addSlotMultibandCurves (AdderContext& context)
{
    for (int slot = 1; slot <= fxSlotCount; ++slot)
    {
        addRows (context, slotMultibandHeadRows, { slot });

        for (int band = 1; band <= fxBandCount; ++band)
            for (int point = 1; point <= multibandCurvePointCount; ++point)
                addRows (context, slotMultibandCurveRows, { slot, band, point });
    }
}

// Both warps of a source are added before the next source, giving the order 1/1, 1/2, 2/1 and so
// on.
void addExtendedWarps (AdderContext& context)
{
    for (int source = 1; source <= sourceCount; ++source)
        for (int warp = 1; warp <= warpsPerSource; ++warp)
            addRows (context, extendedWarpRows, { source, warp });
}

// Six head rows and 96 point rows per LFO, 408 parameters in all. The wave and shape rows of the
// same LFOs are added by later calls and don't belong in this loop.
void addExtraLfos (AdderContext& context)
{
    for (int lfo = firstExtraLfo; lfo <= lastLfo; ++lfo)
    {
        addRows (context, extraLfoHeadRows, { lfo });
        addLfoPoints (context, extraLfoPointRows, lfo);
    }
}

} // namespace

// The sequence of calls and the nesting inside the helpers fix the order in which parameters reach
// the adder. Merging tables, moving a call or swapping two loops changes that order even if every
// id stays the same, so new rows are least disruptive at the end.
void addWarpGraphAndProcessorParameters (AdderContext& context)
{
    // 1: feedback bloom detail controls.
    addFeedbackBloomDetails (context);

    // 2: cross warps, sub and level laws, envelope time scales, routing switches.
    addRowsPerUnit (context, crossWarpRows, 1, sourceCount);
    addRows (context, subAndLevelLawRows);
    addRows (context, ampEnvelopeTimeScaleRows);
    addRowsPerUnit (context, envelopeTimeScaleRows, 2, 4);
    addRows (context, routingSwitchRows);

    // 3: filter kernels, slot output bands, route curves, custom LFO points.
    addRowsPerUnit (context, filterKernelBalanceRows, 1, filterLoopCount);
    addSlotOutputBands (context);
    // Kept as its own call ahead of the velocity rows. Joining it with the route curves below
    // would move 64 parameters past them.
    addRowsPerUnit (context, routeSquaredOutputRows, 1, routeCount);
    addRows (context, velocityRows);
    addRowsPerUnit (context, routeCurveRows, 1, routeCount);
    addCustomLfoPoints (context);

    // 4: frequency split, independent unison, audio graph nodes, slot processors.
    addRows (context, frequencySplitRows);
    addRowsPerUnit (context, independentUnisonRows, 1, sourceCount);
    // Starts at 0, so the ids run from "audioGraphNode0Destination" to node 6: seven nodes with
    // four rows each.
    addRowsPerUnit (context, audioGraphNodeRows, 0, lastAudioGraphNode);
    addSlotProcessors (context);

    // 5: noise and sub trims, filter input trims, slot multiband, sub polarity, slot mix.
    addRows (context, noiseAndSubTrimRows);
    addRowsPerUnit (context, filterInputTrimRows, 1, filterLoopCount);
    addSlotMultibandCurves (context);
    addRows (context, subPolarityRows);
    // Three calls and not one table: every slot's mix law is added before the first diffuser stage
    // count, and all of those before the first absolute output switch.
    addRowsPerUnit (context, slotMixLawRows, 1, fxSlotCount);
    addRowsPerUnit (context, slotDiffuserStageRows, 1, fxSlotCount);
    addRowsPerUnit (context, slotAbsoluteOutputRows, 1, fxSlotCount);

    // 6: extended kernels and warps, graph returns, LFOs 5 to 8 and their routes.
    addRowsPerUnit (context, filterExtendedKernelRows, 1, filterLoopCount);
    addRowsPerUnit (context, slotExtendedKernelRows, 1, fxSlotCount);
    addExtendedWarps (context);
    addRowsPerUnit (context, graphReturnRows, 0, lastAudioGraphReturn);
    addExtraLfos (context);
    addRowsPerUnit (context, routeExtraLfoRows, 1, routeCount);
    // Covers LFOs 1 to 8, unlike the neighbouring extra LFO rows, which start at 5.
    addRowsPerUnit (context, lfoRateBaseRows, 1, lastLfo);
    addRowsPerUnit (context, routeRateTargetRows, 1, routeCount);
    addRowsPerUnit (context, extraLfoWaveRows, firstExtraLfo, lastLfo);
    addRowsPerUnit (context, sourceExtendedUnisonRows, 1, sourceCount);
    addRowsPerUnit (context, slotMeasuredShaperRows, 1, fxSlotCount);
    addRowsPerUnit (context, sourceExtendedTransposeRows, 1, sourceCount);
    // These rows belong to the same LFOs as addExtraLfos but come after the route, unison, shaper
    // and transpose rows, so they can't be folded into that helper without reordering.
    addRowsPerUnit (context, extraLfoShapeRows, firstExtraLfo, lastLfo);

    // 7: band/notch, phase distortion, reference mode, pitch, masks, grain lock, instrument start.
    addRowsPerUnit (context, filterBandNotchRows, 1, filterLoopCount);
    addRows (context, unipolarPhaseDistortionRows);
    addRowsPerUnit (context, slotReferenceModeRows, 1, fxSlotCount);
    addRowsPerUnit (context, sourceFixedPitchRows, 1, sourceCount);
    addRows (context, maskAndHoldRows);
    addRowsPerUnit (context, grainPhaseLockRows, 1, sourceCount);
    addRows (context, ownUnisonMaskRows);
    addRowsPerUnit (context, instrumentStartRows, 1, sourceCount);
}

} // namespace velmor::catalogue
