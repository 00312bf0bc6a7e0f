/*
 * Turns the versioned filter parameters into the settings of four filters, their graphic curves
 * and the routing between them. Filters 1 and 2 are first resolved into FilterSettings, and their
 * full setups then start from the binding record and are overwritten with those resolved, limited
 * values. Filters 3 and 4 get their model from resolveFilterSetup and their values from the same
 * record reader, but only when a source feeds them or they are cascaded. fillFilters runs it all,
 * and its order matters, because the full setups and the filter 3/4 test read fields written
 * earlier in the same call.
 */
#include "engine/filters/FilterSetupResolution.h"
#include "processor/SnapshotFillParts.h"

namespace velmor::snapshotfill
{

namespace
{

constexpr int feedbackDriveModel = 20;
constexpr int bandNotchModel = 18;
// Kernel choices count from 1, so the first kernel model is 14 and choice 4 reaches 17. Filters 1
// and 2 cap the sum at lastKernelModel.
constexpr int kernelModelBase = 13;
constexpr int lastKernelModel = 17;
constexpr int modelV5Model = 12;
constexpr int modelV3Model = 6;
// Added to circuit choices 1 to 5, giving models 7 to 11. Choice 6 does not follow the sum and
// maps to circuitSixModel.
constexpr int circuitModelBase = 6;
constexpr int circuitSixModel = 2;
// Both positions are looked up while compiling, so reading the switch and the morph at run time is
// plain indexing.
constexpr int graphicSwitchIndex = FilterBindingRecord::indexOf ("GraphicV164");
constexpr int graphicMorphIndex = FilterBindingRecord::indexOf ("GraphicMorphV164");
// Zero is refused along with negative results, because position 0 of the record belongs to the
// source mode.
static_assert (graphicSwitchIndex > 0 && graphicMorphIndex > 0);

/** Model and response of filter 1 or 2 from its family of versioned ids; the newest set id wins. */
void resolveModelAndResponse (FilterSettings& settings, const ParameterValueCache::Filter& f) noexcept
{
    const int modelChoice = choice (f.modelV2, 0, 5);
    const int responseChoice = choice (f.responseV2, 0, 9);
    int model = filterModelFromChoice (choice (f.model, 0, 3), modelChoice);
    int response = 0;

    if (modelChoice == 0)
    {
        // With no modelV2 set, the response is the old mode number as it stands, and slopeV2 is
        // not consulted.
        response = choice (f.mode, 0, 3);
        settings.slope = false;
    }
    else
    {
        // Response choice 0 means not chosen, so the model's own default is used. Either result
        // then passes through validFilterResponse, which needs the model and so must come after it
        // is known.
        response = responseChoice > 0 ? filterResponseFromChoice (responseChoice) : defaultFilterResponse (model);
        response = validFilterResponse (model, response);
        settings.slope = on (f.slopeV2);
    }

    settings.modelOption = on (f.modelV3) ? 1 : 0;
    if (on (f.modelV3))
    {
        model = modelV3Model;
        // This generation has two responses: choice 9 gives 3, and every other choice gives 0.
        response = responseChoice == 9 ? 3 : 0;
        settings.slope = true;
    }

    if (const int circuit = choice (f.modelV4, 0, 6); circuit > 0)
    {
        // Circuit 3 gives model 9, and circuit 6 gives model 2.
        model = circuit == 6 ? circuitSixModel : circuit + circuitModelBase;
        const int fromChoice = filterResponseFromChoice (responseChoice);
        // Circuits 1 to 4 accept response 3 alone, circuits 5 and 6 accept 0 to 4, and anything
        // else falls back to 0. A converted response of 2 therefore becomes 0 on circuit 3 but
        // stays 2 on circuit 5.
        const bool kept = circuit <= 4 ? fromChoice == 3 : (fromChoice >= 0 && fromChoice <= 4);
        response = kept ? fromChoice : 0;
        settings.dcoHighPass = choice (f.dcoHpf, 0, 3) > 0;
    }

    if (on (f.modelV5))
        model = modelV5Model;
    // The wide choice range lets large numbers through to the cap: kernel 2 gives 15, while kernel
    // 9 would give 22 and is held at 17. Kernel 0 leaves the model alone.
    if (const int kernel = choice (f.kernelV6, 0, 1000); kernel >= 1)
        model = std::min (kernel + kernelModelBase, lastKernelModel);
    if (on (f.bandNotchV8))
        model = bandNotchModel;
    if (on (f.feedbackDrive))
    {
        model = feedbackDriveModel;
        // The feedback drive model keeps response 3 and turns all others into 0, whichever earlier
        // step set them.
        response = response == 3 ? 3 : 0;
    }

    settings.model = model;
    settings.mode = response;
}

// These are the limited values of filter 1 or 2. fillMainFilterSetup later copies most of them
// into the full setup, so a change in conversion here reaches both places.
void fillFilterSettings (FilterSettings& settings, const ParameterValueCache::Filter& f) noexcept
{
    resolveModelAndResponse (settings, f);
    settings.driveStyle = choice (f.driveStyle, 0, 3);
    settings.cutoffHz = value (f.cutoffHz);
    settings.resonance = percent (f.resonance);
    settings.drive = level (f.driveDb);
    // Tracking may go past full: a stored 150 gives 1.5, and the limit of 2 matches a stored 200.
    settings.keyTracking = scaledClamped (f.keyTracking, 0.01f, 0.0f, 2.0f);
    settings.mix = percent (f.mix);
    settings.levelContour = value (f.levelContour) * 0.01f;
    settings.phaseNetwork = on (f.phaseNetwork);
    settings.loopCoupled = on (f.loopCoupled);
    settings.lumenCircuit = on (f.lumenCircuit);
    settings.ladderCircuit = on (f.ladderCircuit);
    settings.vectorKeyCenter = value (f.vectorKeyCenter);

    // The kernel code: the last switch that is on wins.
    const std::pair<ParameterValuePointer, int> kernelSwitches[] = { { f.vectorRing, 9 },     { f.vectorFormants, 10 },
                                                                     { f.vectorContour, 11 }, { f.vectorShelf, 12 },
                                                                     { f.discreteState, 13 }, { f.vectorOnePole, 14 } };
    // The stored code stands when all six switches are off. With both vectorRing and vectorShelf
    // on, the loop writes 9 and then 12, so 12 remains; the table's order is therefore its
    // priority.
    settings.vectorKernel = static_cast<int32_t> (std::trunc (value (f.vectorKernel)));
    for (const auto& [pointer, code] : kernelSwitches)
        if (on (pointer))
            settings.vectorKernel = code;
}

/** A vector output value x 0.01 when its law switch is on, else -1 (not set). */
float optionalPercent (ParameterValuePointer amount, ParameterValuePointer law) noexcept
{
    // The amount counts only with its law switch on: 80 gives 0.8, and with the switch off the
    // result is -1 whatever the amount holds.
    return on (law) ? value (amount) * 0.01f : -1.0f;
}

/** A graphic EQ's curves: read only while its switch is on. */
void fillGraphicCurves (
    CurveBank& bank,
    ParameterValuePointer enabled,
    ParameterValuePointer morph,
    const std::array<FilterBindingRecord::GraphicFrame, FilterBindingRecord::frameCount>& frames) noexcept
{
    bank.graphicEnabled = on (enabled) ? 1 : 0;
    // With the switch off, nothing but the flag is written, so morph and the curve points carry
    // meaning only while graphicEnabled is 1.
    if (bank.graphicEnabled == 0)
        return;

    bank.morph = value (morph);
    // Four frames of eight nodes each; the index of a frame and of a node is the same in the
    // record and in the curve bank.
    for (size_t frame = 0; frame < 4; ++frame)
    {
        const auto& source = frames[frame];
        auto& lane = bank.curves[frame];
        lane.value = value (source.gain);
        for (size_t node = 0; node < 8; ++node)
        {
            auto& point = lane.points[node];
            // A node is its switch, frequency position, strength and band type.
            point.kind = on (source.nodes[node][0]) ? 1 : 0;
            point.x = value (source.nodes[node][1]);
            point.y = value (source.nodes[node][2]);
            point.shape = static_cast<int32_t> (std::trunc (value (source.nodes[node][3])));
        }
    }
}

/** The record position of a bound suffix, checked while compiling. */
consteval int bound (const char* suffix)
{
    const int index = FilterBindingRecord::indexOf (suffix);
    if (index < 0)
        throw "not a bound filter suffix";
    return index;
}

// These three are read by fixed position, not by suffix, so the record must keep mode, cutoff and
// resonance as its first three entries.
constexpr int sourceModeIndex = 0;
constexpr int sourceCutoffIndex = 1;
constexpr int sourceResonanceIndex = 2;
constexpr int circuitGenerationCount = 5; ///< ModelV4 choices 1..5 carry circuit controls
constexpr int firstCircuitNumber = 7;

/** The two controls of circuit C (7..11) as fractions; 0 for another choice. */
std::array<float, 2> circuitControls (const FilterBindingRecord& r, int circuitChoice) noexcept
{
    static constexpr int firstIndex[circuitGenerationCount][2] = {
        { bound ("Circuit7P1"), bound ("Circuit7P2") },   { bound ("Circuit8P1"), bound ("Circuit8P2") },
        { bound ("Circuit9P1"), bound ("Circuit9P2") },   { bound ("Circuit10P1"), bound ("Circuit10P2") },
        { bound ("Circuit11P1"), bound ("Circuit11P2") },
    };
    // Ties the table to its numbering: five rows starting at circuit 7 must end at 11, so changing
    // either constant alone stops the build.
    static_assert (firstCircuitNumber + circuitGenerationCount - 1 == 11);

    // Guards the table index. Choice 0 means no circuit and choice 6 has no row here, so both get
    // zeros.
    if (circuitChoice < 1 || circuitChoice > circuitGenerationCount)
        return { 0.0f, 0.0f };

    // Choices count from 1 and rows from 0: choice 3 reads row 2, the Circuit9 pair, and stored
    // values 40 and 75 come back as 0.4 and 0.75.
    const auto& pair = firstIndex[circuitChoice - 1];
    return { value (r.at (pair[0])) * 0.01f, value (r.at (pair[1])) * 0.01f };
}

// Reads a whole-number parameter without a range limit. A fraction is cut towards zero, and a
// non-finite value gives 0, which the choices below treat as not set.
int truncated (ParameterValuePointer p) noexcept
{
    const float v = value (p);
    return std::isfinite (v) ? static_cast<int> (std::trunc (v)) : 0;
}

/** The engine model of filter 3 or 4: the later switches override the resolved model. */
void resolveFilter34Model (Filter34Settings& setup, const FilterBindingRecord& r) noexcept
{
    const int circuit = truncated (r.at (bound ("ModelV4")));
    const int modelV2 = truncated (r.at (bound ("ModelV2")));
    const bool voltage = on (r.at (bound ("ModelV3")));
    const int responseV2 = truncated (r.at (bound ("ResponseV2")));
    const int sourceMode = truncated (r.at (sourceModeIndex));

    // The classic generation plays the source filter's own response choice.
    const bool classic = modelV2 == 0 && circuit == 0 && !voltage;
    const int generation = classic ? 1 : modelV2;
    // Responses count from 1, with 0 for not set, so the classic case shifts the source mode up by
    // one: mode 2 becomes response 3. An explicit ResponseV2 above 0 still wins, and outside the
    // classic case it is passed on even when it is 0.
    const int response = (!classic || responseV2 > 0) ? responseV2 : sourceMode + 1;
    const auto controls = circuitControls (r, circuit);

    const auto resolved = resolveFilterSetup (truncated (r.at (bound ("Model"))),
                                              sourceMode,
                                              generation,
                                              response,
                                              on (r.at (bound ("SlopeV2"))),
                                              voltage,
                                              circuit,
                                              truncated (r.at (bound ("DuoRevision"))),
                                              truncated (r.at (bound ("DcoHpf"))),
                                              controls[0],
                                              controls[1]);

    setup.resolvedModel = resolved.model;
    // Two codes are kept apart: setupCode takes the resolver's modelCode, while modelCode below
    // starts as the resolver's model and is the one the switches can change.
    setup.setupCode = resolved.modelCode;
    setup.steepSlope = resolved.steepSlope;
    setup.legacyModel = resolved.legacyModel;
    setup.circuitValues = controls;
    setup.duoRevision = resolved.duoRevision;
    setup.dcoHighPass = resolved.dcoHighPass;
    setup.subMode = resolved.response;
    setup.modelCode = resolved.model;

    const int kernel = truncated (r.at (bound ("KernelV6")));
    // The first switch that is on wins, so this chain is written from highest priority to lowest.
    // It gives the same order as the overwriting steps for filters 1 and 2: feedback drive, band
    // notch, kernel, ModelV5.
    if (on (r.at (bound ("FeedbackDrive"))))
    {
        setup.modelCode = feedbackDriveModel;
        // subMode already holds the resolver's response here, so this must run after it is
        // assigned.
        setup.subMode = setup.subMode == 3 ? 3 : 0;
    }
    else if (on (r.at (bound ("BandNotchV8"))))
        setup.modelCode = bandNotchModel;
    else if (on (r.at (bound ("KernelV6"))))
        setup.modelCode = kernel + kernelModelBase;
    else if (on (r.at (bound ("ModelV5"))))
        setup.modelCode = modelV5Model;
}

// Reads the plain values of one binding record and serves all four filters. Filters 3 and 4 keep
// the results, while for filters 1 and 2 many of them are replaced straight afterwards. Percent
// values are scaled by 0.01 without limits, so a stored 120 for the mix gives 1.2.
void fillFilter34Values (Filter34Settings& setup, const FilterBindingRecord& r) noexcept
{
    setup.sourceMode = choice (r.at (sourceModeIndex), 0, 3);
    setup.cutoffHz = value (r.at (sourceCutoffIndex));
    setup.resonance = percent (r.at (sourceResonanceIndex));

    setup.driveStyle = truncated (r.at (bound ("DriveStyle")));
    setup.drive = dbGain (r.at (bound ("DriveDb")));
    setup.mix = value (r.at (bound ("Mix"))) * 0.01f;
    setup.keyTracking = value (r.at (bound ("KeyTracking"))) * 0.01f;
    setup.cutoffSpread = value (r.at (bound ("CutoffSpread")));
    setup.stereoEnabled = on (r.at (bound ("StereoEnabled")));
    setup.sceneCutoffEnabled = on (r.at (bound ("SceneCutoffEnabled")));
    setup.vowelA = truncated (r.at (bound ("VowelA")));
    setup.vowelB = truncated (r.at (bound ("VowelB")));
    setup.vowelMorph = value (r.at (bound ("VowelMorph"))) * 0.01f;
    setup.formantShift = value (r.at (bound ("FormantShift")));
    setup.inputGain = dbGain (r.at (bound ("InputGainV3")));
    setup.outputGain = dbGain (r.at (bound ("OutputGainV2")));
    setup.levelContour = value (r.at (bound ("LevelContourV31"))) * 0.01f;
    // Follows the same rule as optionalPercent: a fraction while the law switch is on, otherwise
    // -1.
    setup.vectorOutput =
        on (r.at (bound ("VectorOutputLawV88"))) ? value (r.at (bound ("VectorOutputV88"))) * 0.01f : -1.0f;
    setup.manualReferenceHz = value (r.at (bound ("ManualReferenceHz")));
    setup.vectorKeyCenter = value (r.at (bound ("VectorKeyCenterV88")));
    setup.contour = value (r.at (bound ("ContourV20")));
    setup.vectorFrequency = on (r.at (bound ("VectorFrequencyV153")));
    setup.vectorFrequencyPosition = value (r.at (bound ("VectorFrequencyPositionV153")));
    setup.vowelPosition = value (r.at (bound ("VectorVowelPositionV95"))) * 0.01f;
    setup.vowelStructure = value (r.at (bound ("VectorVowelStructureV95"))) * 0.01f;
    setup.distComb = on (r.at (bound ("VectorDistCombV158")));
    setup.combPosition = value (r.at (bound ("VectorCombPositionV158")));
    setup.combDrive = value (r.at (bound ("VectorCombDriveV158")));
    setup.combPad = on (r.at (bound ("VectorCombPadV158")));
    setup.allpassStages = truncated (r.at (bound ("AllpassStagesV6")));
    setup.lowHighBalance = value (r.at (bound ("LowHighBalanceV2"))) * 0.01f;
    setup.loopToneHz = value (r.at (bound ("LoopToneHz")));
    setup.loopCoupled = on (r.at (bound ("LoopCoupledV34")));
    setup.loopDrive = value (r.at (bound ("LoopDriveV36"))) * 0.01f;
    setup.combFeedforward = on (r.at (bound ("CombFeedforwardV22")));
    setup.phaseFeedback = value (r.at (bound ("PhaseFeedbackV22"))) * 0.01f;
    setup.phaseNetwork = on (r.at (bound ("PhaseNetworkV26")));
    setup.resonanceCurve = on (r.at (bound ("ResonanceCurveV29")));

    // The positions are found while compiling and listed in control order. The loops below take
    // their counts from the setup's arrays, so a longer array there needs more entries in these
    // tables.
    static constexpr int spectrum[] = { bound ("SpectrumP1V54"),
                                        bound ("SpectrumP2V54"),
                                        bound ("SpectrumP3V54"),
                                        bound ("SpectrumP4V54"),
                                        bound ("SpectrumP5V54") };
    static constexpr int comb[] = { bound ("CombP1V56"), bound ("CombP2V56"), bound ("CombP3V56"),
                                    bound ("CombP4V56"), bound ("CombP5V56"), bound ("CombP6V56") };
    static constexpr int reverb[] = { bound ("ReverbP1V226"), bound ("ReverbP2V226"), bound ("ReverbP3V226") };
    static constexpr int biquad[] = { bound ("BiquadP1V57"), bound ("BiquadP2V57") };
    for (size_t k = 0; k < setup.spectrum.size(); ++k)
        setup.spectrum[k] = value (r.at (spectrum[k]));
    for (size_t k = 0; k < setup.comb.size(); ++k)
        setup.comb[k] = value (r.at (comb[k]));
    for (size_t k = 0; k < setup.reverb.size(); ++k)
        setup.reverb[k] = value (r.at (reverb[k]));
    for (size_t k = 0; k < setup.biquad.size(); ++k)
        setup.biquad[k] = value (r.at (biquad[k]));

    setup.lumenCircuit = on (r.at (bound ("LumenCircuitV211")));
    setup.ladderCircuit = on (r.at (bound ("LadderCircuitV58")));
    setup.cascadeCircuit = on (r.at (bound ("CascadeCircuitV62")));
    setup.steepSplit = on (r.at (bound ("SteepSplitV64")));
    setup.steepSpread = value (r.at (bound ("SteepSpreadV64"))) * 0.01f;
    setup.phaseBlend = on (r.at (bound ("PhaseBlendV66")));

    // The kernel code: the last switch that is on wins.
    static constexpr std::pair<int, int> kernelSwitches[] = {
        { bound ("VectorRingV94"), 9 },    { bound ("VectorFormantsV95"), 10 }, { bound ("VectorContourV100"), 11 },
        { bound ("VectorShelfV104"), 12 }, { bound ("DiscreteStateV132"), 13 }, { bound ("VectorOnePoleV141"), 14 },
    };
    // Stands unless a switch below is on. The codes 9 to 14 and their order match the table used
    // for filters 1 and 2, and the two must be changed together.
    setup.kernel = truncated (r.at (bound ("VectorKernelV88")));
    for (const auto& [index, code] : kernelSwitches)
        if (on (r.at (index)))
            setup.kernel = code;
}

// Upper limit of the allpass stage count for filters 1 and 2.
constexpr int maxAllpassStages = 128;

/** The full setup of filter 1 or 2: the plain values of its binding record,
    the model fields of its own resolution (block 2's record) and the
    conversions of these two filters, which clamp where filters 3 and 4 pass
    the values as they are. */
void fillMainFilterSetup (Filter34Settings& setup,
                          const FilterSettings& settings,
                          const ParameterValueCache::Filter& f,
                          const FilterBindingRecord& r,
                          float vectorOutput) noexcept
{
    // Must come first. It fills every plain field from the record, and the lines below replace
    // those that filters 1 and 2 resolve or limit differently; run last, it would put the
    // unlimited values back.
    fillFilter34Values (setup, r);

    // FilterSettings carries one final model, so both fields receive it, unlike filters 3 and 4,
    // where they can differ.
    setup.modelCode = settings.model;
    setup.resolvedModel = settings.model;
    setup.subMode = settings.mode;
    setup.steepSlope = settings.slope;
    setup.legacyModel = !settings.slope; // without the slope switch the ladder model alone runs four poles
    // Replaces the code read from the record with the one fillFilterSettings chose.
    setup.kernel = settings.vectorKernel;
    const int circuit = choice (f.modelV4, 0, 6);
    // The controls come from the record although the circuit choice comes from the cache, so f and
    // r must describe the same filter. Circuit 6 gets zeros.
    setup.circuitValues = circuitControls (r, circuit);
    setup.duoRevision = choice (f.duoRevision, 0, 2);
    setup.dcoHighPass = choice (f.dcoHpf, 0, 3);

    setup.sourceMode = choice (f.mode, 0, 3);
    setup.cutoffHz = settings.cutoffHz;
    setup.resonance = settings.resonance;
    setup.driveStyle = settings.driveStyle;
    setup.drive = settings.drive;
    setup.mix = settings.mix;
    setup.keyTracking = settings.keyTracking;
    setup.levelContour = settings.levelContour;
    setup.vectorKeyCenter = settings.vectorKeyCenter;
    // Comes from the caller, which has already applied the law switch, so the pair and the setup
    // hold the same number.
    setup.vectorOutput = vectorOutput;

    setup.vowelA = choice (f.vowelA, 0, 4);
    setup.vowelB = choice (f.vowelB, 0, 4);
    setup.vowelMorph = percent (f.vowelMorph);
    setup.formantShift = clamped (f.formantShift, -24.0f, 24.0f);
    // At least one stage remains: 0 or a non-finite value gives 1, and 200 is held at 128.
    setup.allpassStages = std::clamp (truncated (f.allpassStagesV6), 1, maxAllpassStages);
    setup.lowHighBalance = scaledClamped (f.lowHighBalanceV2, 0.01f, 0.0f, 1.0f);
    setup.outputGain = clampedDbGain (f.outputGainV2);
}

} // namespace

// The two calls write separate fields: the first sets the model, slope, response and circuit
// controls, the second the remaining values.
void fillFilter34Setup (Filter34Settings& setup, const FilterBindingRecord& record) noexcept
{
    resolveFilter34Model (setup, record);
    fillFilter34Values (setup, record);
}

void fillFilters (SynthParameterBlock& synth, const ParameterValueCache& values) noexcept
{
    const auto& g = values.global;
    auto& pair = synth.filterPair;

    // Both settings must be ready before fillMainFilterSetup reads them further down.
    fillFilterSettings (pair.filter1, values.filters[0]);
    fillFilterSettings (pair.filter2, values.filters[1]);
    for (size_t f = 0; f < 2; ++f)
    {
        const auto& graphic = values.filterGraphics[f];
        fillGraphicCurves (synth.filterCurves[f], graphic.enabled, graphic.morph, graphic.frames);
    }
    pair.filter2VowelMorph = percent (values.filters[1].vowelMorph);
    pair.filter2FormantShift = clamped (values.filters[1].formantShift, -24.0f, 24.0f);
    // 3 stands for split and lies outside the choice range of 0 to 2, so for filters 1 and 2 it
    // can come from the switch alone.
    pair.routing = on (g.filterSplitMode) ? 3 : choice (g.filterRouting, 0, 2);
    pair.stereoSpread = value (g.filterStereoSpread) * 0.01f;
    pair.cutoffSpreads[0] = value (values.filters[0].cutoffSpread);
    pair.cutoffSpreads[1] = value (values.filters[1].cutoffSpread);
    pair.filter1Stereo = on (values.filters[0].stereoEnabled);
    pair.filter2Stereo = on (values.filters[1].stereoEnabled);
    pair.filter1SceneCutoff = on (values.filters[0].sceneCutoffEnabled);
    pair.filter2SceneCutoff = on (values.filters[1].sceneCutoffEnabled);
    pair.balance = percent (g.filterBalance);
    pair.strictSerial = on (g.filterStrictSerial);
    pair.inputGains[0] = dbGain (values.filters[0].inputGainV3);
    pair.inputGains[1] = dbGain (values.filters[1].inputGainV3);
    // Set before the full setups are built, because each takes its entry as an argument.
    pair.vectorOutput[0] = optionalPercent (values.filters[0].vectorOutput, values.filters[0].vectorOutputLaw);
    pair.vectorOutput[1] = optionalPercent (values.filters[1].vectorOutput, values.filters[1].vectorOutputLaw);
    pair.vectorVoiceAmp = optionalPercent (g.vectorVoiceAmp, g.vectorVoiceAmpLaw);
    pair.vectorOutputLimit = on (g.vectorOutputLimit);
    pair.repeatedNote = on (g.repeatedNote);
    pair.masterGain = value (g.masterGain);
    pair.ampOutputDb = value (g.ampOutputDb);
    fillMainFilterSetup (pair.setups[0], pair.filter1, values.filters[0], values.filter12[0], pair.vectorOutput[0]);
    fillMainFilterSetup (pair.setups[1], pair.filter2, values.filters[1], values.filter12[1], pair.vectorOutput[1]);

    // Source-to-filter 3/4 routes: both filters when the switch is on, else the chosen one.
    auto& routing = synth.filterRouting;
    // Six inputs in a fixed order: sources 0 to 3, then sub, then noise. Both tables and the two
    // routing arrays share this index, so a new input must be added at the same place in each.
    const ParameterValuePointer sourceFilters[6] = { values.sources[0].sourceFilter,
                                                     values.sources[1].sourceFilter,
                                                     values.sources[2].sourceFilter,
                                                     values.sources[3].sourceFilter,
                                                     g.subSourceFilter,
                                                     g.noiseSourceFilter };
    const ParameterValuePointer bothSwitches[6] = { values.sources[0].bothFilters34,
                                                    values.sources[1].bothFilters34,
                                                    values.sources[2].bothFilters34,
                                                    values.sources[3].bothFilters34,
                                                    g.subBothFilters34,
                                                    g.noiseBothFilters34 };
    for (size_t input = 0; input < 6; ++input)
    {
        routing.bothFilters34[input] = on (bothSwitches[input]);
        // 0 is no route, 1 or 2 is the chosen filter, and 3 is both. The switch overrides the
        // choice, so an input with choice 0 and the switch on still gets 3.
        routing.sourceFilter34Routes[input] = routing.bothFilters34[input] ? 3 : choice (sourceFilters[input], 0, 2);
    }

    routing.filter34Input = on (g.filter34Input);
    // Split applies only while filter34Input is off, so that field has to be assigned first.
    // Without split the stored routing is used, and its range here goes up to 3.
    routing.filter34Routing =
        (on (g.filter34SplitMode) && !routing.filter34Input) ? 3 : choice (g.filter34Routing, 0, 3);
    routing.filter34StrictSerial = on (g.filter34StrictSerial);
    routing.filter34Balance = value (g.filter34Balance) * 0.01f;
    routing.filter34StereoSpread = value (g.filter34StereoSpread) * 0.01f;

    bool uses34 = false;
    // One route above 0 is enough, even if the other five inputs have none.
    for (const auto route : routing.sourceFilter34Routes)
        uses34 = uses34 || route > 0;
    // Reports source routes alone: with every route at 0 and filter34Input on, this stays false
    // although both setups are filled below.
    synth.voiceExtras.filters34InUse = uses34;

    // Filters 3 and 4 are read only while a source feeds them or they are cascaded.
    if (uses34 || routing.filter34Input)
        for (size_t f = 0; f < 2; ++f)
        {
            fillFilter34Setup (routing.filter34Setups[f], values.filter34[f]);
            // The graphic curves of filters 3 and 4 come from the binding record itself, using the
            // two positions found while compiling, whereas filters 1 and 2 have their own cache
            // entries.
            fillGraphicCurves (synth.filter34Curves[f],
                               values.filter34[f].at (graphicSwitchIndex),
                               values.filter34[f].at (graphicMorphIndex),
                               values.filter34[f].frames);
        }
}

} // namespace velmor::snapshotfill
