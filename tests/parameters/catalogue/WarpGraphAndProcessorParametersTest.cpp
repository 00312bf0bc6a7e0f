// The source warp, audio graph, FX slot processor and extra LFO family: its
// size and kinds, its anchors, spot rows with their traps, the loops' order and
// the filter-2 rows it hands to the filter cloning.

#include "parameters/catalogue/FamilyLayoutView.h"
#include "parameters/catalogue/ParameterCatalogue.h"

namespace
{

// Checks the block of parameter rows that addWarpGraphAndProcessorParameters adds to the layout,
// mostly through the view the fixture supplies. The tests go from the outside in: how many rows
// there are and where they stand, then the names, ranges, defaults and choice texts of sample
// rows, then the spacing of the per-slot loops. Anchor positions are written as absolute layout
// positions but turned into offsets from the family's start, so they can be checked before the
// earlier families are complete. The last test leaves the view aside and runs the adder on a
// context of its own, to read the list of filter-2 rows that the adder records there.
constexpr int familySize = 2247;
// The two kinds add up to the whole family, 1947 + 300 = 2247, so there is no room for a row of a
// third kind. On/off rows are found in both counts: "fxSlot5AbsoluteOutputV4" is a float from 0 to
// 1 in steps of 1, while "fxSlot1FilterSlopeV2" is a choice of "Off" and "On". A new row therefore
// changes familySize and the count of the kind it is created as.
constexpr int floatCount = 1947;
constexpr int choiceCount = 300;

/** The family's first position once every family before it is complete. */
constexpr int fullLayoutBegin = 8270;

// Tells the shared fixture template which family to view. It is passed as a type, so both members
// are static and no object of it is needed.
struct WarpGraphAndProcessorParametersFamily
{
    static constexpr const char* name = "WarpGraphAndProcessor";
    static void add (velmor::AdderContext& context) { velmor::catalogue::addWarpGraphAndProcessorParameters (context); }
};

// Adds nothing to its base. TEST_F pastes the fixture's name into identifiers, so it needs a plain
// class name and cannot take the template with its angle brackets.
class WarpGraphAndProcessorParameters : public FamilyLayoutViewTest<WarpGraphAndProcessorParametersFamily>
{
};

TEST_F (WarpGraphAndProcessorParameters, HasItsCountOfFloatAndChoiceRowsOnly)
{
    // A wrong size ends the test here, since the two counts below say little about a family of
    // another length.
    ASSERT_EQ (view->size(), familySize);
    EXPECT_EQ (view->countInFamily (isFloat), floatCount);
    EXPECT_EQ (view->countInFamily (isChoice), choiceCount);
}

TEST_F (WarpGraphAndProcessorParameters, StartsAfterTheSourceArchitecturesWhenTheyAreComplete)
{
    // Holds once the families before this one are in the layout.
    if (view->begin() != fullLayoutBegin)
        GTEST_SKIP() << "the families before this one are not complete yet";

    // The row just before the family closes the one that precedes it. Stepping back by one is
    // valid because the check above has already fixed begin() at 8270.
    EXPECT_EQ (view->ranged (view->begin() - 1)->getParameterID(), "osc4Architecture12P3");
}

// Pins rows at the starts, and some ends, of the runs that loops produce, so a row added, dropped
// or moved in between shows up as a shift from the next anchor on. The first anchor that fails is
// the one nearest to the change.
TEST_F (WarpGraphAndProcessorParameters, AnchorsStandAtTheirPositions)
{
    struct Anchor
    {
        int position; // absolute, with every earlier family complete
        const char* id;
    };

    // The gaps between anchors give the loop sizes. "lfo1CustomCountV2" at 8588 and
    // "lfo2CustomCountV2" at 8685 are 97 apart: one count row and 32 points of three rows each.
    // Four such LFOs take 388 rows and end just before "audioGraphSplitEnabled" at 8976. The last
    // anchor, 10516, is also the family's last row, as 8270 + 2247 - 1 = 10516.
    static constexpr Anchor anchors[]{
        { 8270, "fxSlot1EchoD9" },
        { 8271, "fxSlot1EchoD10" },
        { 8272, "fxSlot2EchoD9" },
        { 8302, "osc1CrossWarp1Source" },
        { 8314, "subSourceV2" },
        { 8317, "ampEnvTimeScale" },
        { 8318, "env2TimeScale" },
        { 8321, "audioGraphEnabled" },
        { 8324, "filter1ModelV5" },
        { 8330, "fxSlot1OutputPositionV2" },
        { 8394, "mod1SquaredFxOutputV2" },
        { 8458, "velocityFloorV2" },
        { 8460, "mod1SourceCurveV2" },
        { 8588, "lfo1CustomCountV2" },
        { 8589, "lfo1CustomX1V2" },
        { 8684, "lfo1CustomCurve32V2" },
        { 8685, "lfo2CustomCountV2" },
        { 8976, "audioGraphSplitEnabled" },
        { 8978, "osc1UnisonV2" },
        { 8994, "audioGraphNode0Destination" },
        { 9021, "audioGraphNode6Send2" },
        { 9022, "fxSlot1GraphBus" },
        { 9262, "noiseToneModeV3" },
        { 9267, "filter1InputGainV3" },
        { 9269, "fxSlot1ReferenceMultibandV3" },
        { 9272, "fxSlot1MultibandCurveB1P1V3" },
        { 9280, "fxSlot1MultibandCurveB2P1V3" },
        { 9701, "subPolarityV3" },
        { 9702, "fxSlot1MixLawV3" },
        { 9718, "fxSlot1DiffuserStagesV4" },
        { 9734, "fxSlot1AbsoluteOutputV4" },
        { 9750, "filter1KernelV6" },
        { 9754, "fxSlot1FilterKernelV6" },
        { 9770, "osc1Warp1TypeV6" },
        { 9772, "osc1Warp2TypeV6" },
        { 9786, "audioGraphReturn0LevelV6" },
        { 9789, "lfo5EnabledV6" },
        { 10196, "lfo8Curve32V6" },
        { 10197, "mod1SourceV6" },
        { 10325, "lfo1RateBaseV6" },
        { 10333, "mod1RateTargetV6" },
        { 10397, "lfo5WaveV6" },
        { 10405, "osc1ReferenceUnisonV6" },
        { 10409, "fxSlot1ShaperTypeV6" },
        { 10441, "osc1ReferenceTransposeV6" },
        { 10445, "lfo5ScopeV7" },
        { 10481, "filter1BandNotchV8" },
        { 10483, "referencePdUnipolarV9" },
        { 10484, "fxSlot1ReferenceModeV10" },
        { 10500, "osc1FixedPitchNoteV11" },
        { 10504, "noiseSamplePlaybackV11" },
        { 10508, "osc1GrainPhaseLockV15" },
        { 10512, "oscillatorOwnUnisonMaskV16" },
        { 10516, "osc4InstrumentStart" },
    };

    // Subtracting fullLayoutBegin rather than view->begin() makes the result independent of where
    // the family starts now: 8588 becomes offset 318 in a partial layout as well as in a full one.
    for (const auto& anchor : anchors)
        EXPECT_EQ (view->atOffset (anchor.position - fullLayoutBegin)->getParameterID(), anchor.id)
            << "at " << anchor.position;
}

TEST_F (WarpGraphAndProcessorParameters, FloatRowsCarryTheirNamesRangesAndDefaults)
{
    // Each row gives the id, the display name, the range's ends and step, and, last, the default.
    // The samples lean towards the first and last index of a loop, where a wrong bound shows.
    // Names do not follow one pattern: "fxSlot16MixLawV3" is an "FX Slot 16" row, but
    // "fxSlot3ShaperTypeV6" reads "FX 3", and the curve rows say "Segment" for LFO 1 but "Point"
    // for LFO 5.
    static constexpr FloatRowCase rows[]{
        { "fxSlot1EchoD9", "FX Slot 1 Feedback Bloom REGEN", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { "fxSlot16EchoD10", "FX Slot 16 Feedback Bloom RISE", 100.0f, 6000.0f, 1.0f, 1.0f, 1500.0f },
        { "osc3Warp2Amount", "OSC 3 Second Warp Amount", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { "ampEnvTimeScale", "Envelope 1 Time Scale", 1.0f, 12.0f, 0.001f, 1.0f, 1.0f },
        { "env4TimeScale", "Envelope 4 Time Scale", 1.0f, 12.0f, 0.001f, 1.0f, 1.0f },
        { "filter2LowHighBalanceV2", "Filter 2 Low-high Balance", 0.0f, 100.0f, 0.001f, 1.0f, 50.0f },
        { "fxSlot9Band3GainV2", "FX Slot 9 Band 3 Gain", -24.0f, 24.0f, 0.001f, 1.0f, 0.0f },
        { "velocityCurveV2", "Modulation Velocity Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f },
        { "mod64ViaCurveV2", "Route 64 Via Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f },
        { "lfo1CustomX1V2", "LFO 1 Point 1 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f },
        { "lfo1CustomX2V2", "LFO 1 Point 2 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 3.2258065f },
        { "lfo4CustomX32V2", "LFO 4 Point 32 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 100.0f },
        { "lfo2CustomY7V2", "LFO 2 Point 7 Level", 0.0f, 100.0f, 0.0001f, 1.0f, 0.0f },
        { "lfo1CustomCurve32V2", "LFO 1 Segment 32 Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f },
        { "audioGraphSplitFrequency", "Main Split Frequency", 20.0f, 20000.0f, 0.01f, 1.0f, 1000.0f },
        { "osc1UnisonV2", "OSC 1 Independent Unison", 1.0f, 8.0f, 1.0f, 1.0f, 1.0f },
        { "osc4RandomPhaseV2", "OSC 4 Independent Random Phase", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { "audioGraphNode0Balance", "Audio Node 0 Filter Balance", -100.0f, 100.0f, 0.01f, 1.0f, -100.0f },
        { "audioGraphNode6Send2", "Audio Node 6 Bus 2 Send", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { "fxSlot1FilterModelV2", "FX Slot 1 Filter Model", 0.0f, 11.0f, 1.0f, 1.0f, 0.0f },
        { "fxSlot12FilterFrequencyV2", "FX Slot 12 Filter Frequency", 10.0f, 22000.0f, 0.01f, 1.0f, 1000.0f },
        { "fxSlot16UtilityWidthV2", "FX Slot 16 Utility Width", 0.0f, 200.0f, 0.01f, 1.0f, 100.0f },
        { "noiseToneQV3", "Noise Colour Q", 0.1f, 10.0f, 0.0001f, 1.0f, 0.7071f },
        { "noiseOutputGainV3", "Noise Source Trim", -36.0f, 12.0f, 0.001f, 1.0f, 0.0f },
        { "filter2InputGainV3", "Filter 2 Input Trim", -24.0f, 24.0f, 0.001f, 1.0f, 0.0f },
        { "fxSlot16MultibandCurveB3P8V3", "FX Slot 16 Band 3 Curve 8", -60.0f, 48.0f, 0.001f, 1.0f, 0.0f },
        { "fxSlot5AbsoluteOutputV4", "FX Slot 5 Absolute Output", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { "filter1AllpassStagesV6", "Filter 1 Allpass Stages", 1.0f, 128.0f, 1.0f, 1.0f, 32.0f },
        { "audioGraphReturn2LevelV6", "Graph Return 2 Linear Level", 0.0f, 8.0f, 0.00001f, 1.0f, 1.0f },
        { "lfo5RateV6", "LFO 5 Rate", 0.001f, 100.0f, 0.00001f, 1.0f, 1.0f },
        { "lfo6RetriggerV6", "LFO 6 Retrigger", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f },
        { "lfo8X2V6", "LFO 8 Point 2 Time", 0.0f, 100.0f, 0.0001f, 1.0f, 3.2258065f },
        { "lfo5Curve32V6", "LFO 5 Point 32 Curve", -20.0f, 20.0f, 0.0001f, 1.0f, 0.0f },
        { "lfo1RateBaseV6", "LFO 1 Reference Rate Position", -1.0f, 1.0f, 0.000001f, 1.0f, -1.0f },
        { "lfo8RateBaseV6", "LFO 8 Reference Rate Position", -1.0f, 1.0f, 0.000001f, 1.0f, -1.0f },
        { "mod64RateTargetV6", "Route 64 Reference LFO Rate", 0.0f, 8.0f, 1.0f, 1.0f, 0.0f },
        { "lfo7AmountV6", "LFO 7 Amount", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { "fxSlot3ShaperTypeV6", "FX 3 Measured Shaper", 0.0f, 16.0f, 1.0f, 1.0f, 0.0f },
        { "fxSlot16MultibandGateV6", "FX 16 Multiband Silent Start", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { "osc2ReferenceTransposeV6", "OSC 2 Extended Transpose", -96.0f, 96.0f, 1.0f, 1.0f, 0.0f },
        { "lfo8DelayMsV7", "LFO 8 Delay", 0.0f, 10000.0f, 0.1f, 1.0f, 0.0f },
        { "filter2BandNotchV8", "Filter 2 Band/Notch", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { "osc2FixedPitchNoteV11", "OSC 2 Fixed Pitch Note", -1.0f, 127.0f, 1.0f, 1.0f, -1.0f },
        { "noiseSamplePlaybackV11", "Noise Sample from OSC D", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { "audioGraphSendOnlyMaskV12", "Graph Send Only Mask", 0.0f, 127.0f, 1.0f, 1.0f, 0.0f },
        { "arpHoldSingleV14", "ARP Hold Single Note", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { "oscillatorOwnUnisonMaskV16", "Oscillator Own Unison Mask", -1.0f, 15.0f, 1.0f, 1.0f, -1.0f },
        { "osc4InstrumentStart", "OSC 4 Instrument Start", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
    };

    for (const auto& row : rows)
        expectFloatRow (*view, row);
}

TEST_F (WarpGraphAndProcessorParameters, ChoiceRowsCarryTheirListsAndDefaults)
{
    // After the id and name come the number of choices, the default's index, the default's text
    // and the last choice's text. Checking the count with the last text catches a list that was
    // cut short or extended. "lfo8SyncDivisionV7" starts at index 12 of 33, "1/4", and ends in
    // "16/1 T". "lfo5ScopeV7" has "Poly" twice because its default, index 1, is also the last of
    // its two choices.
    static constexpr ChoiceRowCase rows[]{
        { "osc1CrossWarp1Source", "OSC 1 First Cross Warp", 6, 0, "Off", "Cycle Sync" },
        { "osc4CrossWarp2Source", "OSC 4 Second Cross Warp", 5, 0, "Off", "PD from D" },
        { "subSourceV2", "Sub Source", 2, 0, "Saved waveform", "Wavetable D" },
        { "subOctaveV2", "Sub Extended Octave", 6, 0, "Saved octave", "-4" },
        { "envelopeCurveLaw", "Envelope Curve Law", 2, 0, "Saved power curve", "Exponential" },
        { "filter2ModelV5", "Filter 2 Additional Kernel", 2, 0, "Saved model", "Low-high SVF" },
        { "mod64SquaredFxOutputV2", "Route 64 Squared FX Output", 2, 0, "Off", "On" },
        { "audioGraphNode3Destination", "Audio Node 3 Destination", 5, 0, "Main", "Bus 2" },
        { "fxSlot1GraphStage", "FX Slot 1 Split Stage", 4, 0, "Before", "After" },
        { "fxSlot2ProcessorV2", "FX Slot 2 Processor Override", 9, 0, "Saved type", "Clean stereo delay" },
        { "fxSlot16EQType2V2", "FX Slot 16 EQ Band 2 Response", 3, 0, "Shelf", "Cut" },
        { "fxSlot1FilterSlopeV2", "FX Slot 1 Filter 24dB", 2, 0, "Off", "On" },
        { "noiseToneModeV3", "Noise Colour Filter", 3, 0, "Off", "High-pass" },
        { "fxSlot7FilterLow6V3", "FX Slot 7 One-Pole Filter", 2, 0, "Off", "On" },
        { "subPolarityV3", "Sub Polarity", 2, 0, "Normal", "Inverted" },
        { "fxSlot16MixLawV3", "FX Slot 16 Mix Law", 2, 0, "Linear", "Reference curve" },
        { "filter1KernelV6", "Filter 1 Extended Kernel", 5, 0, "Saved model", "Phase high 6" },
        { "fxSlot4FilterKernelV6", "FX Slot 4 Extended Kernel", 5, 0, "Saved model", "Phase high 6" },
        { "osc4Warp2TypeV6", "OSC 4 Warp 2 Extended Type", 23, 0, "Saved warp", "Diode 2" },
        { "lfo5WaveV6", "LFO 5 Wave", 6, 0, "Sine", "Sample and Hold" },
        { "lfo5ScopeV7", "LFO 5 Scope", 2, 1, "Poly", "Poly" },
        { "lfo8SyncDivisionV7", "LFO 8 Division", 33, 12, "1/4", "16/1 T" },
        { "lfo6PolarityV7", "LFO 6 Polarity", 2, 0, "Bipolar", "Unipolar" },
        { "osc1GrainPhaseLockV15", "OSC 1 Grain Phase Lock", 3, 0, "Use Sample", "On" },
    };

    for (const auto& row : rows)
        expectChoiceRow (*view, row);
}

TEST_F (WarpGraphAndProcessorParameters, SubOctaveTextsAreNumbersAfterTheSavedOctave)
{
    auto* octave = dynamic_cast<juce::AudioParameterChoice*> (view->find ("subOctaveV2"));
    ASSERT_NE (octave, nullptr);
    // Compares the whole list in order, where the sample row for this id covers only its length,
    // default and last text. The octave a text names is one off from its index, with the sign
    // turned: index 1 is "0" and index 5 is "-4".
    EXPECT_EQ (octave->choices, juce::StringArray ({ "Saved octave", "0", "-1", "-2", "-3", "-4" }));
}

// Covers both sets of 32 point times, the "Custom" rows of LFO 3 and the plain rows of LFO 6,
// which use different ids but must share the same defaults.
TEST_F (WarpGraphAndProcessorParameters, PointTimesSpreadEvenlyInSinglePrecision)
{
    for (const auto* pattern : { "lfo3CustomX", "lfo6X" })
    {
        // The suffix follows from the pattern, giving ids such as "lfo3CustomX1V2" and "lfo6X1V6".
        const juce::String suffix = juce::String (pattern).contains ("Custom") ? "V2" : "V6";

        for (int point = 1; point <= 32; ++point)
        {
            auto* time =
                dynamic_cast<juce::AudioParameterFloat*> (view->created (pattern + juce::String (point) + suffix));
            ASSERT_NE (time, nullptr) << pattern << point;
            // The comparison is exact, so the order of operations matters: the product is formed
            // in integers and only the division rounds. Point 2 gives 100 / 31 = 3.2258065 and
            // point 32 gives 3100 / 31 = 100. The times are not rounded to the row's step of
            // 0.0001, as 3.2258 would fail here.
            EXPECT_EQ (time->get(), static_cast<float> ((point - 1) * 100) / 31.0f) << pattern << point;
        }
    }
}

TEST_F (WarpGraphAndProcessorParameters, LeavesOutTheRowsOtherFamiliesOrNoFamilyHold)
{
    // The first eight echo details belong to the FX type controls; the first
    // envelope keeps its "ampEnv" prefix; LFOs 1 to 4 have no versioned rows
    // here; nodes and returns stop at 6 and 2.
    for (const auto* id : { "fxSlot1EchoD1",
                            "fxSlot1EchoD8",
                            "env1TimeScale",
                            "lfo1EnabledV6",
                            "lfo4WaveV6",
                            "lfo4ScopeV7",
                            "audioGraphNode7Destination",
                            "audioGraphReturn3LevelV6",
                            "filter3ModelV5" })
        EXPECT_FALSE (view->familyHas (id)) << id;

    // A missing id gives -1 rather than a valid position, which is what the lower bound of 0 in
    // the slot loop test relies on.
    EXPECT_EQ (view->positionOf ("env1TimeScale"), -1);
}

// Shows that all rows of one slot stand together before the next slot begins. If a loop ran row by
// row across the slots instead, slot 2 would follow slot 1 directly and the groups with more than
// one row per slot would fail.
TEST_F (WarpGraphAndProcessorParameters, SlotLoopsRunSlotAfterSlot)
{
    struct SlotGroup
    {
        const char* suffix;
        int rowsPerSlot;
    };

    // Each suffix names the first row of its group within a slot, and the number is the distance
    // to the same row of the next slot. For "ReferenceMultibandV3" the 27 rows are three followed
    // by three bands of eight curve points.
    static constexpr SlotGroup groups[]{
        { "EchoD9", 2 },       { "OutputPositionV2", 4 }, { "GraphBus", 15 },        { "ReferenceMultibandV3", 27 },
        { "MixLawV3", 1 },     { "DiffuserStagesV4", 1 }, { "AbsoluteOutputV4", 1 }, { "FilterKernelV6", 1 },
        { "ShaperTypeV6", 2 }, { "ReferenceModeV10", 1 },
    };

    for (const auto& group : groups)
    {
        const int first = view->positionOf ("fxSlot1" + juce::String (group.suffix));
        // Without this stop, a misspelt suffix would leave -1 as the base for the positions below.
        ASSERT_GE (first, 0) << group.suffix;

        // Slot 1 is the base, so slot n is expected n - 1 strides later. With 27 rows per slot,
        // slot 16 starts 405 rows after slot 1: 9269 + 405 = 9674 in the full layout.
        for (int slot = 2; slot <= 16; ++slot)
            EXPECT_EQ (view->positionOf ("fxSlot" + juce::String (slot) + group.suffix),
                       first + (slot - 1) * group.rowsPerSlot)
                << group.suffix << " slot " << slot;
    }
}

TEST_F (WarpGraphAndProcessorParameters, RecordsTheFilterTwoRowsForCloning)
{
    // A fresh context holds this family's rows alone, so neither the recorded list nor the size
    // checked at the end can include rows of another family.
    velmor::AdderContext context;
    velmor::catalogue::addWarpGraphAndProcessorParameters (context);

    juce::StringArray recorded;
    for (auto* parameter : context.append.filterTwoParameters)
        recorded.add (parameter->getParameterID());

    // The arrays must match in order and length, so a filter-1 or FX slot filter row recorded by
    // mistake fails as surely as a missing one. A new filter-2 row that is to be cloned has to be
    // added here at its place in the recording order.
    EXPECT_EQ (recorded,
               juce::StringArray ({ "filter2ModelV5",
                                    "filter2LowHighBalanceV2",
                                    "filter2OutputGainV2",
                                    "filter2InputGainV3",
                                    "filter2KernelV6",
                                    "filter2AllpassStagesV6",
                                    "filter2BandNotchV8" }));
    // Recording a row for cloning must not change how many rows the family adds, so the size is
    // the same as the one seen through the view.
    EXPECT_EQ (context.size(), familySize);
}

} // namespace
