// The tone filter, Overtone, wave circuit, exciter and FX circuit family: its
// size and kinds, its anchors, spot rows with their traps, the tabled rows
// against the tables they come from, and the Overtone id scheme.

#include "engine/sources/OvertoneParameterIds.h"
#include "engine/sources/SourceControlTables.h"
#include "engine/voice/ExcitationControls.h"
#include "fx/rack/FxCircuitControls.h"
#include "parameters/catalogue/FamilyLayoutView.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <vector>

namespace
{

// The family fills positions 10517 to 12256, since 10517 + 1740 - 1 = 12256, where the last anchor
// stands. The float and choice counts below add up to this number.
constexpr int familySize = 1740;
constexpr int floatCount = 1535;
constexpr int choiceCount = 205;

/** The family's first position once every family before it is complete. */
constexpr int fullLayoutBegin = 10517;

// Passed to the fixture template as a type. It carries no first position, so the tests that use
// absolute positions subtract fullLayoutBegin themselves.
struct ToneOvertoneAndCircuitParametersFamily
{
    static constexpr const char* name = "ToneOvertoneAndCircuit";
    static void add (velmor::AdderContext& context) { velmor::catalogue::addToneOvertoneAndCircuitParameters (context); }
};

// Empty on purpose: it names the suite, and the base supplies the view of the built layout and the
// lookup of created float rows that the tests below use.
class ToneOvertoneAndCircuitParameters : public FamilyLayoutViewTest<ToneOvertoneAndCircuitParametersFamily>
{
};

TEST_F (ToneOvertoneAndCircuitParameters, HasItsCountOfFloatAndChoiceRowsOnly)
{
    // The size is asserted first because the offsets used in later checks make sense only for a
    // family of this length. As 1535 + 205 = 1740, the two kind counts together leave no room for
    // a row of another kind.
    ASSERT_EQ (view->size(), familySize);
    EXPECT_EQ (view->countInFamily (isFloat), floatCount);
    EXPECT_EQ (view->countInFamily (isChoice), choiceCount);
}

TEST_F (ToneOvertoneAndCircuitParameters, FollowsTheInstrumentStartRows)
{
    // begin() - 1 is the row just before the family, so this fixes what the family follows even
    // while the absolute positions are not involved.
    EXPECT_EQ (view->ranged (view->begin() - 1)->getParameterID(), "osc4InstrumentStart");
}

TEST_F (ToneOvertoneAndCircuitParameters, AnchorsStandAtTheirPositions)
{
    struct Anchor
    {
        int position; // absolute, with every earlier family complete
        const char* id;
    };

    // Many anchors open a run, so their distances give its length. Tone filter rows take 16 slots
    // of 5, from 10517 to 10596, and filter1FeedbackDrive follows at 10597. The tank rows take 16
    // slots of 14, from 11441 to 11664, and the bands rows start at 11665.
    static constexpr Anchor anchors[]{
        { 10517, "fxSlot1ToneFilterMode" },     { 10521, "fxSlot1ToneFilterP4" },
        { 10522, "fxSlot2ToneFilterMode" },     { 10597, "filter1FeedbackDrive" },
        { 10599, "filter1LoopToneHz" },         { 10601, "osc1OvertoneV17" },
        { 10602, "osc1Architecture13Shape" },   { 10608, "osc1Architecture13P3" },
        { 10633, "osc1PartialSpectrumV18" },    { 10697, "osc1Partial64LevelV18" },
        { 10893, "osc1WaveCircuitV19" },        { 10895, "osc1WaveCircuitP1V19" },
        { 10916, "osc1PartialStructureP1V19" }, { 10953, "osc1PartialStructureP38V19" },
        { 10954, "osc2WaveCircuitV19" },        { 11137, "filter1ContourV20" },
        { 11139, "env1AttackContourV21" },      { 11142, "env2AttackContourV21" },
        { 11151, "filter1CombFeedforwardV22" }, { 11155, "excitation1EnabledV23" },
        { 11175, "excitation2EnabledV23" },     { 11194, "excitation2P19V23" },
        { 11195, "env2TriggerSourceV24" },      { 11198, "audioGraphSeriesToParallelV24" },
        { 11200, "fxSlot1MathFoldV25" },        { 11216, "filter1PhaseNetworkV26" },
        { 11218, "mseg1CurveLawV27" },          { 11220, "mseg1InstantTimesV27" },
        { 11222, "filter1ResonanceCurveV29" },  { 11224, "osc1WaveCircuitP22V19" },
        { 11227, "osc4WaveCircuitP22V19" },     { 11228, "osc1WaveCircuitP23V19" },
        { 11256, "osc1WaveCircuitP30V19" },     { 11268, "filter1LevelContourV31" },
        { 11270, "filter1LoopCoupledV34" },     { 11272, "osc1WaveCircuitP33V19" },
        { 11284, "filter1LoopDriveV36" },       { 11286, "osc1WaveCircuitP36V19" },
        { 11298, "osc1WaveCircuitP39V19" },     { 11302, "osc1WaveCircuitP40V19" },
        { 11306, "audioGraphMainParallelV37" }, { 11307, "audioGraphAux1AfterV37" },
        { 11311, "audioGraphVoiceSendV37" },    { 11313, "fxSlot1DriveCircuitV38" },
        { 11345, "fxSlot1ContourEQV39" },       { 11425, "fxSlot1DriveAmountV41" },
        { 11441, "fxSlot1TankCircuitV42" },     { 11442, "fxSlot1TankPredelayV42" },
        { 11454, "fxSlot1TankRightRateV42" },   { 11665, "fxSlot1BandsCircuitV43" },
        { 12081, "fxSlot1PeakCircuitV44" },     { 12209, "fxSlot1MixerCircuitV45" },
        { 12241, "fxSlot1MixLawV46" },          { 12256, "fxSlot16MixLawV46" },
    };

    // Turning the position into an offset keeps the check independent of where the family begins
    // in the layout that was built. For filter1FeedbackDrive the offset is 10597 - 10517 = 80, the
    // 16 slots of 5 tone filter rows.
    for (const auto& anchor : anchors)
        EXPECT_EQ (view->atOffset (anchor.position - fullLayoutBegin)->getParameterID(), anchor.id)
            << "at " << anchor.position;
}

TEST_F (ToneOvertoneAndCircuitParameters, FloatRowsCarryTheirNamesRangesAndDefaults)
{
    // Columns after the name are minimum, maximum, interval, skew and default. Level defaults
    // follow the scale of their row: 0.66995054 on the rows from 0 to 1 and 66.995056 on the
    // contour level row from 0 to 100.
    static constexpr FloatRowCase rows[]{
        { "fxSlot1ToneFilterP2", "FX Slot 1 Tone Filter RESONANCE", 0.0f, 100.0f, 0.01f, 1.0f, 12.0f },
        { "fxSlot16ToneFilterP4", "FX Slot 16 Tone Filter KEY TRACK", 0.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { "filter2LoopToneHz", "Filter 2 Loop Tone", 0.0f, 20000.0f, 1.0f, 0.32f, 0.0f },
        { "osc1Architecture13Wave", "OSC 1 Overtone Comb", 0.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { "osc2Architecture13Character", "OSC 2 Overtone Tilt", 0.0f, 100.0f, 0.01f, 1.0f, 35.0f },
        { "osc3Architecture13Drift", "OSC 3 Overtone Drift", 0.0f, 12.0f, 0.01f, 1.0f, 0.0f },
        { "osc4Architecture13P1", "OSC 4 Overtone SPACING", 0.25f, 8.0f, 0.001f, 1.0f, 1.0f },
        { "osc1Architecture13P2", "OSC 1 Overtone PARTIALS", 1.0f, 256.0f, 1.0f, 1.0f, 32.0f },
        { "osc1Architecture13P3", "OSC 1 Overtone RING TIME", 0.0f, 8000.0f, 0.1f, 1.0f, 0.0f },
        { "osc4Partial64LevelV18", "OSC 4 Overtone Band 64", 0.0f, 100.0f, 0.001f, 1.0f, 100.0f },
        { "osc1WaveCircuitP17V19", "OSC 1 Wave Circuit MIXER LEVEL", 0.0f, 1.0f, 0.0001f, 1.0f, 0.66995054f },
        { "osc2WaveCircuitP19V19", "OSC 2 Wave Circuit PULSE WIDTH", 0.01f, 0.99f, 0.0001f, 1.0f, 0.5f },
        { "osc4WaveCircuitP38V19", "OSC 4 Wave Circuit STACK DETUNE", -1.0f, 1.0f, 0.0001f, 1.0f, -1.0f },
        { "osc3WaveCircuitP40V19", "OSC 3 Wave Circuit STACK INTERVAL", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f },
        { "osc1PartialStructureP1V19", "OSC 1 Partial Structure PARTIALS", 1.0f, 512.0f, 0.01f, 1.0f, 32.0f },
        { "osc4PartialStructureP34V19", "OSC 4 Partial Structure MIXER LEVEL", 0.0f, 1.0f, 0.0001f, 1.0f, 0.66995054f },
        { "osc4PartialStructureP38V19", "OSC 4 Partial Structure MOD WAVE", 0.0f, 4.0f, 1.0f, 1.0f, 0.0f },
        { "filter2ContourV20", "Filter 2 Contour", -1.0f, 1.0f, 0.0001f, 1.0f, 0.0f },
        { "env4ReleaseContourV21", "ENV 4 Release Contour", -1.0f, 1.0f, 0.0001f, 1.0f, 0.0f },
        { "filter1PhaseFeedbackV22", "Filter 1 Phase Feedback", -98.0f, 98.0f, 0.001f, 1.0f, 0.0f },
        { "excitation1P2V23", "Exciter 1 LEVEL", 0.0f, 1.0f, 0.0001f, 1.0f, 0.66995054f },
        { "excitation2P3V23", "Exciter 2 TRIM", -36.0f, 12.0f, 0.01f, 1.0f, -12.0f },
        { "excitation1P15V23", "Exciter 1 TONE Q", 0.1f, 10.0f, 0.0001f, 1.0f, 0.7071f },
        { "excitation2P19V23", "Exciter 2 LEVEL RANGE", 0.0f, 24.0f, 0.01f, 1.0f, 12.0f },
        { "audioGraphSeriesToParallelV24", "Filter Series To Parallel", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f },
        { "filter2LevelContourV31", "Filter 2 Level Contour", -100.0f, 100.0f, 0.001f, 1.0f, 0.0f },
        { "filter2LoopDriveV36", "Filter 2 Loop Drive", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f },
        { "audioGraphPostSendV37", "Post Main Auxiliary Send", 0.0f, 100.0f, 0.001f, 1.0f, 0.0f },
        { "fxSlot1ContourEQFrequencyV39", "FX Slot 1 Fifth Band Frequency", 20.0f, 20000.0f, 0.01f, 1.0f, 8000.0f },
        { "fxSlot2ContourEQQV39", "FX Slot 2 Fifth Band Q", 0.1f, 15.0f, 0.001f, 1.0f, 0.70710677f },
        { "fxSlot16DriveAmountV41", "FX Slot 16 Characteristic Drive", 0.0f, 48.0f, 0.001f, 1.0f, 0.0f },
        { "fxSlot1TankPredelayV42", "FX Slot 1 Tank PREDELAY", 0.0f, 200.0f, 0.001f, 1.0f, 20.0f },
        { "fxSlot3TankDampingV42", "FX Slot 3 Tank DAMPING", 0.0f, 99.95f, 0.001f, 1.0f, 60.0f },
        { "fxSlot16TankRightRateV42", "FX Slot 16 Tank RIGHT RATE", 0.5f, 2.0f, 0.001f, 1.0f, 1.0f },
        { "fxSlot1BandsP1V43", "FX Slot 1 Bands LOW BELOW", -80.0f, 0.0f, 0.001f, 1.0f, -36.0f },
        { "fxSlot2BandsP17V43", "FX Slot 2 Bands LOW / MID", 30.0f, 3000.0f, 0.001f, 1.0f, 150.0f },
        { "fxSlot16BandsP25V43", "FX Slot 16 Bands KNEE", 0.0f, 40.0f, 0.001f, 1.0f, 20.0f },
        { "fxSlot1PeakP1V44", "FX Slot 1 Peak THRESHOLD", -60.0f, 20.0f, 0.001f, 1.0f, -18.0f },
        { "fxSlot16PeakP7V44", "FX Slot 16 Peak AUTO GAIN", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f },
        { "fxSlot16MixerLevelV45", "FX Slot 16 Contour Level", 0.0f, 100.0f, 0.0001f, 1.0f, 66.995056f },
    };

    for (const auto& row : rows)
        expectFloatRow (*view, row);
}

TEST_F (ToneOvertoneAndCircuitParameters, ChoiceRowsCarryTheirListsAndDefaults)
{
    // Columns after the name are the number of entries, the default index, and the first and last
    // entry. Entries in between are not compared, so a change in the middle of a longer list, such
    // as the seven trigger sources, passes here if the count stays the same.
    static constexpr ChoiceRowCase rows[]{
        { "fxSlot1ToneFilterMode", "FX Slot 1 Tone Filter Mode", 7, 0, "LP 12", "LP Key" },
        { "filter2FeedbackDrive", "Filter 2 Feedback Drive", 2, 0, "Saved circuit", "Feedback Drive" },
        { "osc1OvertoneV17", "OSC 1 Overtone Engine", 2, 0, "Saved engine", "Overtone" },
        { "osc4Architecture13Shape", "OSC 4 Overtone Partial Mask", 4, 0, "All", "Cluster" },
        { "osc2PartialSpectrumV18", "OSC 2 Overtone Spectrum", 2, 0, "Formula", "Editable levels" },
        { "osc3WaveCircuitV19", "OSC 3 Wave Circuit", 2, 0, "Saved source", "Wave Circuit" },
        { "osc3PartialStructureV19", "OSC 3 Partial Structure", 2, 0, "Saved spectrum", "Partial Structure" },
        { "filter1CombFeedforwardV22", "Filter 1 Comb Routing", 2, 0, "Saved loop", "Feedforward" },
        { "excitation2EnabledV23", "Exciter 2 Source", 2, 0, "Off", "Enabled" },
        { "env4TriggerSourceV24", "ENV 4 Trigger Source", 7, 0, "Note", "MSEG 2 cycle" },
        { "voiceSnapshotStartV25", "Note Start", 2, 0, "Smooth history", "Patch values" },
        { "fxSlot9MathFoldV25", "FX Slot 9 Fold Circuit", 3, 0, "Saved drive", "Triangle fold" },
        { "filter2PhaseNetworkV26", "Filter 2 Phase Circuit", 2, 0, "Saved phase", "Coupled network" },
        { "mseg2CurveLawV27", "MSEG 2 Curve Law", 2, 0, "Saved power", "Exponential" },
        { "mseg1InstantTimesV27", "MSEG 1 Point Timing", 2, 0, "Separated", "Instant edges" },
        { "filter1ResonanceCurveV29", "Filter 1 Resonance Curve", 2, 0, "Saved curve", "Contour curve" },
        { "filter2LoopCoupledV34", "Filter 2 Feedback Circuit", 2, 0, "Saved feedback", "Coupled feedback" },
        { "audioGraphMainParallelV37", "Graph Main Branches", 2, 0, "Serial", "Parallel sum" },
        { "audioGraphAux2AfterV37", "Auxiliary 2 Placement", 2, 0, "Before Main", "After Main" },
        { "audioGraphAux1PassV37", "Auxiliary 1 Empty Return", 2, 0, "Mute", "Pass" },
        { "fxSlot1DriveCircuitV38", "FX Slot 1 Drive Circuit", 8, 0, "Saved drive", "Bark" },
        { "fxSlot16DriveCompensateV38", "FX Slot 16 Drive Compensation", 2, 0, "Off", "On" },
        { "fxSlot1ContourEQV39", "FX Slot 1 Equalizer Circuit", 2, 0, "Saved four bands", "Five-band shelves" },
        { "fxSlot5TankCircuitV42", "FX Slot 5 Reverb Circuit", 2, 0, "Saved reverb", "Diffusion tank" },
        { "fxSlot6BandsCircuitV43", "FX Slot 6 Dynamics Circuit", 2, 0, "Saved dynamics", "Up/down bands" },
        { "fxSlot7PeakCircuitV44", "FX Slot 7 Compressor Circuit", 2, 0, "Saved compressor", "Peak range" },
        { "fxSlot8MixerCircuitV45", "FX Slot 8 Stereo Circuit", 2, 0, "Saved stereo", "Level" },
        { "fxSlot16MixLawV46", "FX Slot 16 Mix Law", 4, 0, "Saved mix", "Send blend" },
    };

    for (const auto& row : rows)
        expectChoiceRow (*view, row);
}

// Separates the two ways a skew arises in this family. The cutoff gets one that places a chosen
// frequency at the middle of the control, while the loop tone carries a fixed factor; the other
// tone filter controls stay linear.
TEST_F (ToneOvertoneAndCircuitParameters, OnlyTheToneFilterCutoffIsSkewedForItsCentre)
{
    for (int slot = 1; slot <= 16; ++slot)
    {
        const auto prefix = "fxSlot" + juce::String (slot) + "ToneFilterP";
        auto* cutoff = createdFloat (prefix + "1");
        ASSERT_NE (cutoff, nullptr) << slot;
        const auto& range = cutoff->getNormalisableRange();
        EXPECT_EQ (range.start, 20.0f);
        EXPECT_EQ (range.end, 22000.0f);
        EXPECT_EQ (range.interval, 0.01f);
        EXPECT_FALSE (range.symmetricSkew);
        // Halfway travel must give 1100, not the linear midpoint of 11010. With JUCE's centre
        // formula the skew is log(0.5) / log(1080 / 21980), about 0.23. The tolerance absorbs
        // rounding in the logarithm and power steps.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), 1100.0f, 0.01f) << slot;
        // The default lies above the skew centre, so the control does not start at its midpoint;
        // the two numbers are independent and must not be merged.
        EXPECT_EQ (cutoff->get(), 3200.0f);
        EXPECT_EQ (cutoff->getName (1024), "FX Slot " + juce::String (slot) + " Tone Filter CUTOFF");

        // Control 1 is the cutoff checked above, so the loop starts at 2. A skew of 1 means that
        // travel and value are proportional.
        for (int control = 2; control <= 4; ++control)
            EXPECT_EQ (createdFloat (prefix + juce::String (control))->getNormalisableRange().skew, 1.0f) << control;
    }

    const auto& loopTone = createdFloat ("filter1LoopToneHz")->getNormalisableRange();
    // With this factor the midpoint of the 0 to 20000 range is 20000 * 0.5^(1 / 0.32), about 2293.
    // A range starting at 0 cannot use a plain logarithmic scale, but a power skew handles it.
    EXPECT_FLOAT_EQ (loopTone.skew, 0.32f);
    EXPECT_FALSE (loopTone.symmetricSkew);
}

/** One tabled row as a parameter should carry it. */
struct TabledRow
{
    // The strings are held by value, since each id and name is put together in a loop and must
    // outlast that pass.
    juce::String id;
    juce::String name;
    float minimum;
    float maximum;
    float interval;
    float defaultValue;
};

// A template because the source tables and the FX rack tables keep their step in different
// members. The step is therefore an argument, and the rest is read through the member names that
// the tables have in common.
template <typename Control>
TabledRow tabled (const juce::String& id, const juce::String& namePrefix, const Control& control, float interval)
{
    return { id, namePrefix + control.name, control.minimum, control.maximum, interval, control.defaultValue };
}

TEST_F (ToneOvertoneAndCircuitParameters, TabledRowsFollowTheirTables)
{
    // Expected rows are gathered first and compared in one loop at the end, so every table goes
    // through the same checks and the total can be verified before any of them run.
    std::vector<TabledRow> rows;

    for (int source = 1; source <= 4; ++source)
    {
        const auto osc = "osc" + juce::String (source);
        const auto oscName = "OSC " + juce::String (source) + " ";

        // The loop runs over the table's own size, and k + 1 turns the zero-based index into the
        // one-based number in the id. Table order is thus part of the id scheme: moving a table
        // row would give its range and default to another parameter id.
        for (size_t k = 0; k < velmor::waveCircuitControls.size(); ++k)
        {
            const auto& control = velmor::waveCircuitControls[k];
            rows.push_back (tabled (osc + "WaveCircuitP" + juce::String (k + 1) + "V19",
                                    oscName + "Wave Circuit ",
                                    control,
                                    control.interval));
        }

        for (size_t k = 0; k < velmor::partialStructureControls.size(); ++k)
        {
            const auto& control = velmor::partialStructureControls[k];
            rows.push_back (tabled (osc + "PartialStructureP" + juce::String (k + 1) + "V19",
                                    oscName + "Partial Structure ",
                                    control,
                                    control.interval));
        }
    }

    // The exciters number their P rows as the oscillator sources do, but there are two of them and
    // not four, and their displayed names carry no word between the unit number and the control
    // name.
    for (int exciter = 1; exciter <= 2; ++exciter)
        for (size_t k = 0; k < velmor::excitationControls.size(); ++k)
        {
            const auto& control = velmor::excitationControls[k];
            rows.push_back (tabled ("excitation" + juce::String (exciter) + "P" + juce::String (k + 1) + "V23",
                                    "Exciter " + juce::String (exciter) + " ",
                                    control,
                                    control.interval));
        }

    // The FX rack rows keep the parameter step in their curve value.
    for (int slot = 1; slot <= 16; ++slot)
    {
        const auto fx = "fxSlot" + juce::String (slot);
        const auto fxName = "FX Slot " + juce::String (slot) + " ";

        // Tank rows take their id endings from a second table and not from a number. Entry k of
        // tankParameterKeys must belong to entry k of tankControls, so both have to be edited
        // together.
        for (size_t k = 0; k < velmor::tankControls.size(); ++k)
            rows.push_back (tabled (fx + velmor::tankParameterKeys[k],
                                    fxName + "Tank ",
                                    velmor::tankControls[k],
                                    velmor::tankControls[k].curve));

        for (size_t k = 0; k < velmor::bandDynamicsControls.size(); ++k)
        {
            const auto& control = velmor::bandDynamicsControls[k];
            rows.push_back (
                tabled (fx + "BandsP" + juce::String (k + 1) + "V43", fxName + "Bands ", control, control.curve));
        }

        for (size_t k = 0; k < velmor::peakCompressorControls.size(); ++k)
        {
            const auto& control = velmor::peakCompressorControls[k];
            rows.push_back (
                tabled (fx + "PeakP" + juce::String (k + 1) + "V44", fxName + "Peak ", control, control.curve));
        }
    }

    // Works out as 312 + 38 + 720 = 1070. Without it an emptied or shortened table would just
    // produce fewer rows to compare, and the loop below would still pass.
    EXPECT_EQ (rows.size(), size_t (4 * (40 + 38) + 2 * 19 + 16 * (13 + 25 + 7)));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        // ASSERT ends the whole test at the first absent row, because the lines after it read
        // through the parameter. The trace above adds the id to each failure message.
        ASSERT_TRUE (view->familyHas (row.id));
        auto* parameter = createdFloat (row.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getName (1024), row.name);
        // Exact comparison is deliberate from here on: the expected floats come straight from the
        // table and are not retyped or recalculated, so a difference of even one bit means the row
        // did not take its table's value.
        EXPECT_EQ (parameter->getNormalisableRange().start, row.minimum);
        EXPECT_EQ (parameter->getNormalisableRange().end, row.maximum);
        EXPECT_EQ (parameter->getNormalisableRange().interval, row.interval);
        EXPECT_EQ (parameter->get(), row.defaultValue);
    }
}

TEST_F (ToneOvertoneAndCircuitParameters, LaterWaveCircuitControlsComeSourceAfterSourcePerGroup)
{
    // Controls 1 to 21 follow each source's design switches; 22 to 40 come in
    // later groups, all four sources per group.
    EXPECT_EQ (view->positionOf ("osc1PartialStructureP1V19"), view->positionOf ("osc1WaveCircuitP21V19") + 1);

    // A run of control numbers, both ends included, that the layout adds for one source after
    // another.
    struct Group
    {
        int first;
        int last;
    };

    // The groups join without gaps from 22 to 40, so together they cover each later control once.
    // Other rows may stand between two groups, such as the filter level contour and loop coupling
    // rows between 32 and 33.
    static constexpr Group groups[]{
        { 22, 22 }, { 23, 29 }, { 30, 32 }, { 33, 35 }, { 36, 38 }, { 39, 39 }, { 40, 40 }
    };

    for (const auto& group : groups)
    {
        const int width = group.last - group.first + 1;
        // The start is looked up for each group and not carried over, because of the rows in
        // between. The assertion below rejects a negative result, from which the expected
        // positions could not be counted.
        const int start = view->positionOf ("osc1WaveCircuitP" + juce::String (group.first) + "V19");
        ASSERT_GE (start, 0);

        // Within a group the source is the outer order. In the group 23 to 29 the width is 7, so
        // control 25 of source 2 must be at start + 1 * 7 + 2, which is start + 9.
        for (int source = 1; source <= 4; ++source)
            for (int control = group.first; control <= group.last; ++control)
                EXPECT_EQ (
                    view->positionOf ("osc" + juce::String (source) + "WaveCircuitP" + juce::String (control) + "V19"),
                    start + (source - 1) * width + (control - group.first))
                    << source << " " << control;
    }

    // These two filter rows must directly follow the last source of the groups ending at 32 and
    // 35. Together with the loop above this also fixes the end of those groups, so an extra
    // control slipped in there would fail.
    EXPECT_EQ (view->positionOf ("filter1LevelContourV31"), view->positionOf ("osc4WaveCircuitP32V19") + 1);
    EXPECT_EQ (view->positionOf ("filter1LoopDriveV36"), view->positionOf ("osc4WaveCircuitP35V19") + 1);
}

TEST_F (ToneOvertoneAndCircuitParameters, EnvelopeContoursRunInStageOrder)
{
    int position = view->positionOf ("env1AttackContourV21");
    ASSERT_GE (position, 0);

    // One running counter demands twelve consecutive rows with the envelope outermost. Attack of
    // envelope 2 must be at start + 3 and Decay of envelope 3 at start + 7. EXPECT_EQ evaluates
    // its arguments once, so the increment inside it is reliable.
    for (int envelope = 1; envelope <= 4; ++envelope)
        for (const auto* stage : { "Attack", "Decay", "Release" })
            EXPECT_EQ (view->positionOf ("env" + juce::String (envelope) + stage + "ContourV21"), position++);
}

TEST_F (ToneOvertoneAndCircuitParameters, LeavesOutTheRowsThatDoNotExist)
{
    // Nearly all of these ids lie one step outside a loop or table, such as control 41 of 40 or
    // partial 65 of 64. Trigger sources exist for envelopes 2 to 4, so both 1 and 5 are listed.
    // The tank id is absent for another reason: those rows have worded keys, not P numbers.
    for (const auto* id : { "env1TriggerSourceV24",
                            "env5TriggerSourceV24",
                            "mseg3CurveLawV27",
                            "mseg3InstantTimesV27",
                            "fxSlot1TankP1V42",
                            "osc1WaveCircuitP41V19",
                            "osc1PartialStructureP39V19",
                            "excitation3EnabledV23",
                            "excitation1P20V23",
                            "osc1Partial65LevelV18" })
        EXPECT_FALSE (view->familyHas (id)) << id;
}

TEST_F (ToneOvertoneAndCircuitParameters, RecordsTheFilterTwoRowsForCloning)
{
    // Runs the adder on a fresh context and not through the view, because the list of recorded
    // filter 2 rows belongs to the context. The size check at the end also shows that this adder
    // alone produces the full family.
    velmor::AdderContext context;
    velmor::catalogue::addToneOvertoneAndCircuitParameters (context);

    juce::StringArray recorded;
    for (auto* parameter : context.append.filterTwoParameters)
        recorded.add (parameter->getParameterID());

    // The order counts as well as the content and follows the order of adding, which is why the
    // loop coupling row comes before the loop drive row. A filter 2 row missing here would not be
    // offered to the clone step.
    EXPECT_EQ (recorded,
               juce::StringArray ({ "filter2FeedbackDrive",
                                    "filter2LoopToneHz",
                                    "filter2ContourV20",
                                    "filter2CombFeedforwardV22",
                                    "filter2PhaseFeedbackV22",
                                    "filter2PhaseNetworkV26",
                                    "filter2ResonanceCurveV29",
                                    "filter2LevelContourV31",
                                    "filter2LoopCoupledV34",
                                    "filter2LoopDriveV36" }));
    EXPECT_EQ (context.size(), familySize);
}

TEST_F (ToneOvertoneAndCircuitParameters, OvertoneRowsAreTheIdsOfTheOvertoneScheme)
{
    for (int source = 0; source < 4; ++source)
    {
        const auto name = "OSC " + juce::String (source + 1) + " Overtone ";

        // Walks the complete index range of the id function and asks the layout for each result.
        // The ids are written in two places, the adder and the function, and this is where a
        // difference between them would show.
        for (int index = 0; index < velmor::overtoneControlCount; ++index)
        {
            // The source is zero-based here while the displayed name counts from 1, hence source +
            // 1 above. The last argument selects the original rows; the copy ids follow another
            // pattern and are not looked up in this family.
            const auto id = velmor::makeOvertoneParameterId (source, index, false);
            ASSERT_TRUE (view->familyHas (id)) << id;
            // The prefix ends in a space, so the source number and the word after it must match
            // completely. Only the beginning is compared, because the rest of the name differs
            // from index to index.
            EXPECT_TRUE (view->find (id)->getName (1024).startsWith (name)) << id;
        }
    }
}

// Needs no layout and thus no fixture: it checks the id function alone against literal ids, so a
// mistake made in both the adder and the function would still be found.
TEST (OvertoneParameterIds, FollowTheSchemeOfEngineSpectrumPartialsAndCopies)
{
    struct Case
    {
        int source;
        int index;
        bool copy;
        const char* id;
    };

    // Originals are numbered per section: 0 to 3 have worded endings, 4 to 6 become P1 to P3, 7 is
    // the spectrum switch, and from 8 on the partial is index - 7, so 71 gives partial 64. Copies
    // ignore the sections and use index + 1, so the same 71 gives copy 72.
    static constexpr Case cases[]{
        { 0, 0, false, "osc1Architecture13Shape" },     { 1, 1, false, "osc2Architecture13Wave" },
        { 2, 2, false, "osc3Architecture13Character" }, { 3, 3, false, "osc4Architecture13Drift" },
        { 0, 4, false, "osc1Architecture13P1" },        { 0, 6, false, "osc1Architecture13P3" },
        { 0, 7, false, "osc1PartialSpectrumV18" },      { 0, 8, false, "osc1Partial1LevelV18" },
        { 0, 71, false, "osc1Partial64LevelV18" },      { 3, 0, true, "osc4OvertoneCopy1V94" },
        { 1, 7, true, "osc2OvertoneCopy8V94" },         { 2, 71, true, "osc3OvertoneCopy72V94" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (velmor::makeOvertoneParameterId (c.source, c.index, c.copy), c.id);
}

TEST (SourceControlTables, HoldEveryRowWithADefaultInsideItsRange)
{
    // The counts are literal because the ids contain the table index. A row added to a table
    // creates a parameter that also changes the family size and the layout positions, and this
    // makes such a change visible at its source.
    EXPECT_EQ (velmor::waveCircuitControlCount(), 40);
    EXPECT_EQ (velmor::partialStructureControlCount(), 38);
    EXPECT_EQ (velmor::excitationControlCount(), 19);

    // Shared by the three source tables, which all consist of the same row type. The trace names
    // the offending row, since the loops below pass no index.
    const auto expectSane = [] (const velmor::SourceControlSpec& row)
    {
        SCOPED_TRACE (row.name);
        EXPECT_LT (row.minimum, row.maximum);
        // The limits count as inside: the stack detune row, for example, has its default of -1
        // exactly on its minimum.
        EXPECT_GE (row.defaultValue, row.minimum);
        EXPECT_LE (row.defaultValue, row.maximum);
        // JUCE would accept 0 as a continuous range, but the rows of these tables must each state
        // a real step.
        EXPECT_GT (row.interval, 0.0f);
        EXPECT_GT (std::strlen (row.name), 0u);
    };

    for (const auto& row : velmor::waveCircuitControls)
        expectSane (row);
    for (const auto& row : velmor::partialStructureControls)
        expectSane (row);
    for (const auto& row : velmor::excitationControls)
        expectSane (row);

    // First and last names tie the ends of each table to their ids, since the position decides the
    // number: "PHASE SKEW" must stay P1 and "STACK INTERVAL" P40. Inserting a row at either end
    // fails here even if another is removed to keep the count.
    EXPECT_STREQ (velmor::waveCircuitControls.front().name, "PHASE SKEW");
    EXPECT_STREQ (velmor::waveCircuitControls.back().name, "STACK INTERVAL");
    EXPECT_STREQ (velmor::partialStructureControls.front().name, "PARTIALS");
    EXPECT_STREQ (velmor::partialStructureControls.back().name, "MOD WAVE");
    EXPECT_STREQ (velmor::excitationControls.front().name, "MODE");
    EXPECT_STREQ (velmor::excitationControls.back().name, "LEVEL RANGE");
}

} // namespace
