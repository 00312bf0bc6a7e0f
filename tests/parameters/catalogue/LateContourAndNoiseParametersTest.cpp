// The late contour and noise family: counts, group positions, the effect
// blocks read from the FX type catalogue, the rows with traps (dimension
// names one below their ids, evenly spread graphic nodes, the phase offsets of
// oscillators 2 to 4, non-zero choice defaults, ranges that do not start at 0)
// and the filter 2 rows it records for the filter 3 and 4 copies.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{

// The rows run from 20670 to 20670 + 1922 - 1 = 22591, which is the last entry of the group table
// below.
constexpr int familySize = 1922;
constexpr int publishedBegin = 20670; // once every family before it is complete

// Supplies the fixture template with the family's label, its expected first position and the
// function that appends its rows.
struct LateContourAndNoiseParametersFamily
{
    static constexpr const char* name = "LateContourAndNoise";
    static constexpr int firstPosition = publishedBegin;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addLateContourAndNoiseParameters (context); }
};

class LateContourAndNoiseParameters : public CatalogueFamilyTest<LateContourAndNoiseParametersFamily>
{
protected:
    /** The parameter at an offset from the family's first position. */
    static juce::RangedAudioParameter& atOffset (int offset)
    {
        // These are EXPECT checks because a gtest ASSERT returns without a value and cannot be
        // used in a function that returns a reference. They report a bad offset but do not end the
        // call.
        EXPECT_GE (offset, 0);
        EXPECT_LT (offset, bounds.end - bounds.begin);
        return at (offset);
    }
};

TEST_F (LateContourAndNoiseParameters, CountsPerKind)
{
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    // operator[] creates a missing entry with the value 0, so a kind that never occurs, such as
    // integer, can be read like the others.
    std::map<Kind, int> counts;

    for (int offset = 0; offset < familySize; ++offset)
        ++counts[kindOf (atOffset (offset))];

    // The four counts add up to the family size: 1219 + 702 + 1 + 0 = 1922. A row that changes its
    // kind but not its place therefore moves two of them.
    EXPECT_EQ (counts[Kind::floatValue], 1219);
    EXPECT_EQ (counts[Kind::choice], 702);
    EXPECT_EQ (counts[Kind::boolean], 1);
    EXPECT_EQ (counts[Kind::integer], 0);
}

TEST_F (LateContourAndNoiseParameters, GroupsStartWhereTheyWerePublished)
{
    // Anchors for the first row of a group, plus a few last rows. An extra or absent row shifts
    // each later anchor, so the first failing entry shows roughly where the order broke.
    struct GroupStart
    {
        int position; // absolute, in the complete layout
        const char* id;
    };

    // Differences between entries give the group sizes. Contour24 takes 20784 - 20672 = 112
    // positions, 16 slots of 7 rows (mode, four controls, clock and division); VectorEnsemble has
    // six controls and takes 16 x 9 = 144.
    static constexpr GroupStart groups[]{
        { 20670, "filter1VectorContourV100" },
        { 20672, "fxSlot1Contour24Mode" },
        { 20784, "filter1VectorShelfV104" },
        { 20786, "fxSlot1ContourShelfMode" },
        { 20898, "repeatedNoteV108" },
        { 20899, "fxSlot1VectorEnsembleMode" },
        { 21043, "fxSlot1VectorPeakMode" },
        { 21155, "fxSlot1VectorDiscreteMode" },
        { 21267, "filter1DiscreteStateV132" },
        { 21271, "env1SustainContourV145" },
        { 21298, "mod1SourceNoteEventV151" },
        { 21299, "mod1ViaNoteEventV151" },
        { 21425, "mod64ViaNoteEventV151" },
        { 21426, "noiseRateDensityV152" },
        { 21435, "filter1VectorFrequencyV153" },
        { 21440, "filter1VectorDistCombV158" },
        { 21452, "fxSlot1OverdriveStagesV160" },
        { 21500, "velocityInputTransferV163" },
        { 21501, "filter1GraphicV164" },
        { 21603, "filter2GraphicV164" },
        { 21705, "osc1FeedbackSelfPDV165" },
        { 21709, "filter1GraphicFrame1Node1KindV166" },
        { 21773, "mod1SourceLorenzZV167" },
        { 21941, "vectorNoteRandomV171" },
        { 21948, "osc1PhaseStreamV173" },
        { 21953, "osc2PhaseStreamV175" },
        { 21992, "fxSlot1MovingSpaceV186" },
        { 22008, "fxSlot1VectorEnsembleD1" },
        { 22248, "fxSlot1VectorEnsembleD16" },
        { 22264, "masterTuningSemitonesV197" },
        { 22266, "filter1ManualReferenceHz" },
        { 22268, "sceneManualCustomPitchV93" },
        { 22269, "osc1OvertoneDesignBankV94" },
        { 22342, "osc2OvertoneDesignBankV94" },
        { 22561, "osc1SourceFilter" },
        { 22565, "sourceFilter3Mode" },
        { 22571, "sceneFactoryMap" },
        { 22572, "sceneFactory1X" },
        { 22584, "sceneCustom1ModTarget" },
        { 22591, "sceneCustom8ModTarget" },
    };

    // Subtracting publishedBegin makes the check relative to the family, so it holds even if the
    // earlier families are not complete: 21298 becomes offset 628.
    for (const auto& group : groups)
        EXPECT_EQ (atOffset (group.position - publishedBegin).getParameterID(), group.id)
            << "position " << group.position;
}

TEST_F (LateContourAndNoiseParameters, SpotRowsKeepTheirPublishedValues)
{
    // One expected row of either kind. Float rows leave the last two columns at 0 and nullptr;
    // choice rows leave the range columns at 0. The unused columns are not read, because the loop
    // below branches on the parameter's type.
    struct SpotRow
    {
        const char* id;
        const char* name;
        Kind kind;
        float start, end, interval, skew; // float rows
        float defaultValue;               // plain value, or the choice index
        int choiceCount;
        const char* defaultChoice;
    };

    // clang-format off
    static const SpotRow rows[] {
        { "fxSlot1Contour24P1", "FX Slot 1 Contour 24 CONTROL 1", Kind::floatValue, 0, 1, 0.000001f, 1, 0.3f, 0, nullptr },
        { "fxSlot16ContourShelfDivision", "FX Slot 16 Contour Shelf Division", Kind::choice, 0, 0, 0, 0, 6, 13, "1/16" },
        { "fxSlot2VectorEnsembleP1", "FX Slot 2 Vector Ensemble CONTROL 1", Kind::floatValue, 0, 1, 0.000001f, 1, 0.42857143f, 0, nullptr },
        { "fxSlot2VectorEnsembleP6", "FX Slot 2 Vector Ensemble CONTROL 6", Kind::floatValue, 0, 1, 0.000001f, 1, 0, 0, nullptr },
        { "fxSlot5VectorPeakP2", "FX Slot 5 Contour Peak CONTROL 2", Kind::floatValue, 0, 1, 0.000001f, 1, 0, 0, nullptr },
        { "fxSlot7VectorPeakSync", "FX Slot 7 Contour Peak Clock", Kind::choice, 0, 0, 0, 0, 0, 2, "Free" },
        { "fxSlot9VectorDiscreteMode", "FX Slot 9 Contour State Mode", Kind::floatValue, 0, 5, 1, 1, 0, 0, nullptr },
        { "repeatedNoteV108", "Repeated Key", Kind::choice, 0, 0, 0, 0, 0, 2, "Layer tails" },
        { "osc3DiscreteOctaveBaseV146", "OSC 3 Discrete Octave Base", Kind::floatValue, -4, 4, 1, 1, 0, 0, nullptr },
        { "voice8TuningV149", "Voice 8 Tuning", Kind::floatValue, -100, 100, 0.000001f, 1, 0, 0, nullptr },
        { "mod17ViaNoteEventV151", "Route 17 Note Event Via", Kind::choice, 0, 0, 0, 0, 0, 4, "Saved source" },
        { "noiseSampleKeyTrackV154", "Noise Sample Key Tracking", Kind::choice, 0, 0, 0, 0, 0, 2, "Off" },
        { "filter2VectorCombPadV158", "Filter 2 Comb Pad", Kind::choice, 0, 0, 0, 0, 1, 2, "On" },
        { "fxSlot4OverdriveStagesV160", "FX Slot 4 Overdrive Stages", Kind::floatValue, 1, 8, 1, 1, 1, 0, nullptr },
        { "fxSlot12BelowExpansionV161", "FX Slot 12 Below Expansion", Kind::choice, 0, 0, 0, 0, 0, 8, "None" },
        { "fxSlot3UtilityWidthScaleV162", "FX Slot 3 Utility Width Scale", Kind::floatValue, 0, 4, 0, 1, 1, 0, nullptr },
        { "filter1GraphicFrame3Node7KindV166", "Filter 1 Graphic Frame 3 Node 7 Type", Kind::choice, 0, 0, 0, 0, 6, 7, "Resonant peak" },
        { "mod64ViaLorenzZV167", "Route 64 Lorenz Via", Kind::choice, 0, 0, 0, 0, 0, 3, "Saved source" },
        { "fxSlot11OutputPostMixV169", "FX 11 Output Scope", Kind::choice, 0, 0, 0, 0, 0, 2, "Wet return" },
        { "noteRandomStartV171", "Note Random Sequence Start", Kind::floatValue, 0, 4096, 1, 1, 321, 0, nullptr },
        { "noteRandomStrideV171", "Note Random Sequence Step", Kind::floatValue, 2, 4096, 1, 1, 407, 0, nullptr },
        { "osc1PhaseExtraV173", "OSC 1 Extra Phase First Draw", Kind::floatValue, 0, 4096, 1, 1, 403, 0, nullptr },
        { "osc1PhaseStrideV173", "OSC 1 Phase Note Stride", Kind::floatValue, 1, 4096, 1, 1, 407, 0, nullptr },
        { "noisePhaseOffsetV179", "Noise File Phase Draw Offset", Kind::floatValue, 0, 4096, 1, 1, 422, 0, nullptr },
        { "osc4VectorGrainGainV181", "OSC 4 Grain Output Gain", Kind::floatValue, -24, 24, 0.001f, 1, 0, 0, nullptr },
        { "osc2ContiguousPhaseV185", "Osc 2 Phase Continuity", Kind::choice, 0, 0, 0, 0, 0, 2, "Reset" },
        { "fxSlot3VectorEnsembleD1", "FX Slot 3 Ensemble STORED INITIAL PHASES 0", Kind::floatValue, 0, 1, 1, 1, 0, 0, nullptr },
        { "fxSlot3VectorEnsembleD2", "FX Slot 3 Ensemble INITIAL PHASE L 1", Kind::floatValue, 0, 1, 0, 1, 0, 0, nullptr },
        { "fxSlot3VectorEnsembleD9", "FX Slot 3 Ensemble INITIAL PHASE R 8", Kind::floatValue, 0, 1, 0, 1, 0, 0, nullptr },
        { "fxSlot16VectorEnsembleD15", "FX Slot 16 Ensemble INITIAL PHASE R 14", Kind::floatValue, 0, 1, 0, 1, 0, 0, nullptr },
        { "fxSlot6VectorEnsembleD16", "FX Slot 6 Reference Dimension", Kind::floatValue, 0, 1, 1, 1, 0, 0, nullptr },
        { "masterTuningSemitonesV197", "Wide Master Tuning", Kind::floatValue, -128, 128, 0.0001f, 1, 0, 0, nullptr },
        { "filter2ManualReferenceHz", "Filter 2 Manual Cutoff Reference", Kind::floatValue, 0, 20000, 0.01f, 1, 0, 0, nullptr },
        { "osc3OvertoneDesignBankV94", "OSC 3 Custom Overtone Bank", Kind::choice, 0, 0, 0, 0, 0, 4, "Original partial design" },
        { "osc1OvertoneCopy3V94", "OSC 1 Custom Overtone Tilt", Kind::floatValue, 0, 100, 0.01f, 1, 35, 0, nullptr },
        { "osc2OvertoneCopy5V94", "OSC 2 Custom Overtone SPACING", Kind::floatValue, 0.25f, 8, 0.001f, 1, 1, 0, nullptr },
        { "osc2OvertoneCopy6V94", "OSC 2 Custom Overtone PARTIALS", Kind::floatValue, 1, 256, 1, 1, 32, 0, nullptr },
        { "osc2OvertoneCopy7V94", "OSC 2 Custom Overtone RING TIME", Kind::floatValue, 0, 8000, 0.1f, 1, 0, 0, nullptr },
        { "osc4OvertoneCopy8V94", "OSC 4 Custom Overtone Levels", Kind::choice, 0, 0, 0, 0, 0, 2, "Formula" },
        { "osc4OvertoneCopy72V94", "OSC 4 Custom Overtone Band 64", Kind::floatValue, 0, 100, 0.001f, 1, 100, 0, nullptr },
        { "osc2SourceFilter", "OSC B Filter Override", Kind::choice, 0, 0, 0, 0, 0, 3, "Main routing" },
        { "sourceFilter3Cutoff", "Filter 3 Cutoff", Kind::floatValue, 20, 20000, 0.01f, 0.25f, 4000, 0, nullptr },
        { "sourceFilter4Resonance", "Filter 4 Resonance", Kind::floatValue, 0, 100, 0.01f, 1, 10, 0, nullptr },
        { "sceneFactory2Y", "Filter / Resonant Sweep Y", Kind::floatValue, 0, 100, 0.01f, 1, 100, 0, nullptr },
        { "sceneFactory4X", "Space / Grain Cloud X", Kind::floatValue, 0, 100, 0.01f, 1, 0, 0, nullptr },
        { "sceneCustom8ModTarget", "Custom Lane 8 Modulation Target", Kind::floatValue, 0, 65535, 1, 1, 0, 0, nullptr },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        // The lookup is by id, so this table says nothing about order; positions are covered by
        // the group and run tests.
        auto* parameter = find (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        // The generous length limit keeps getName from cutting a long name. Names need their own
        // column because they cannot be derived from the ids: fxSlot3VectorEnsembleD9 is shown as
        // "INITIAL PHASE R 8".
        EXPECT_EQ (parameter->getName (1024), row.name) << row.id;
        // Asserted before the branch, so that a choice row which turned into a float ends here
        // with its id and does not go on to compare placeholder zeros.
        ASSERT_EQ (kindOf (*parameter), row.kind) << row.id;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            EXPECT_EQ (choice->choices.size(), row.choiceCount) << row.id;
            // getIndex reads the current value, not the stored default. The two agree as long as
            // nothing has moved the parameter since it was created.
            EXPECT_EQ (choice->getIndex(), static_cast<int> (row.defaultValue)) << row.id;
            EXPECT_EQ (choice->getCurrentChoiceName(), row.defaultChoice) << row.id;
            // Choice rows end here; their range columns hold zeros that would fail the checks
            // below.
            continue;
        }

        // An interval of 0 means a continuous range, as for the width scale, and is compared like
        // any other value. The cutoff of filter 3 is the skewed case: with skew 0.25 its default
        // of 4000 lies at ((4000 - 20) / 19980)^0.25, about 0.67 of the travel.
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ (range.skew, row.skew) << row.id;
        // A symmetric skew would bend the range around its middle and give other values for the
        // same start, end and skew, so the flag is checked as well.
        EXPECT_FALSE (range.symmetricSkew) << row.id;
        // The tolerance is a millionth of the span, which leaves room for float rounding: 0.000001
        // on a 0 to 1 range, about 0.02 on a range from 20 to 20000.
        EXPECT_NEAR (plainDefault (*parameter), row.defaultValue, 1.0e-6f * (row.end - row.start)) << row.id;
    }
}

TEST_F (LateContourAndNoiseParameters, EffectBlocksFollowTheirTypes)
{
    // The key builds ids and the name builds the displayed text. The two may differ: the key
    // VectorPeak is shown as "Contour Peak" and VectorDiscrete as "Contour State".
    struct Block
    {
        const char* key;
        const char* name;
        int controls;
        float modeMaximum;
    };

    static constexpr Block blocks[]{
        { "Contour24", "Contour 24", 4, 1 },           { "ContourShelf", "Contour Shelf", 4, 1 },
        { "VectorEnsemble", "Vector Ensemble", 6, 1 }, { "VectorPeak", "Contour Peak", 4, 1 },
        { "VectorDiscrete", "Contour State", 4, 5 },
    };

    for (const auto& block : blocks)
    {
        // All sixteen slots are checked against the same values, so a block that was added for the
        // lower slots alone fails at slot 9.
        for (int slot = 1; slot <= 16; ++slot)
        {
            const auto idPrefix = "fxSlot" + juce::String (slot) + block.key;
            const auto namePrefix = "FX Slot " + juce::String (slot) + " " + block.name + " ";
            // The mode is a float row, so its number of settings shows in the end of its range: 1
            // for the first four blocks, and 5, hence the values 0 to 5, for VectorDiscrete.
            auto& mode = get (idPrefix + "Mode");
            EXPECT_EQ (mode.getName (128), namePrefix + "Mode");
            EXPECT_FLOAT_EQ (mode.getNormalisableRange().end, block.modeMaximum) << idPrefix;

            // The last control must exist and the next one must not. Together the two lookups fix
            // the upper end: P6 but no P7 for VectorEnsemble, P4 but no P5 for the others.
            EXPECT_NE (find (idPrefix + "P" + juce::String (block.controls)), nullptr) << idPrefix;
            EXPECT_EQ (find (idPrefix + "P" + juce::String (block.controls + 1)), nullptr) << idPrefix;

            auto* division = dynamic_cast<juce::AudioParameterChoice*> (find (idPrefix + "Division"));
            ASSERT_NE (division, nullptr) << idPrefix;
            EXPECT_EQ (division->choices.size(), 13);
            EXPECT_EQ (division->choices[12], "1/4");
            // "1/16" is not the first of the 13 entries, so a division that lost its default and
            // fell back to index 0 fails here.
            EXPECT_EQ (division->getCurrentChoiceName(), "1/16") << idPrefix;
        }
    }
}

TEST_F (LateContourAndNoiseParameters, GraphicNodesStartEvenlySpread)
{
    // The centres of eight equal parts of the 0 to 1 range: (node - 0.5) / 8, so node 1 gives
    // 0.0625, node 2 gives 0.1875 and node 8 gives 0.9375. No node starts on an edge of the range.
    static constexpr float centres[]{ 0.0625f, 0.1875f, 0.3125f, 0.4375f, 0.5625f, 0.6875f, 0.8125f, 0.9375f };

    // Two filters, four frames and eight nodes make 64 starting positions. The position restarts
    // with each frame and depends on the node alone.
    for (int filter = 1; filter <= 2; ++filter)
        for (int frame = 1; frame <= 4; ++frame)
            for (int node = 1; node <= 8; ++node)
            {
                const auto prefix = "filter" + juce::String (filter) + "GraphicFrame" + juce::String (frame) + "Node" +
                                    juce::String (node);
                EXPECT_FLOAT_EQ (plainDefault (get (prefix + "PositionV164")), centres[node - 1]) << prefix;
                EXPECT_FLOAT_EQ (plainDefault (get (prefix + "StrengthV164")), 0.5f) << prefix;
            }
}

TEST_F (LateContourAndNoiseParameters, LaterOscillatorsOnlyOffsetTheirPhaseDraws)
{
    // Oscillator 1 is the reference for the others and has no offset row. Its stream row carries
    // the ending V173, so the V175 form of that id must not exist for it.
    EXPECT_EQ (find ("osc1PhaseExtraOffsetV175"), nullptr);
    EXPECT_EQ (find ("osc1PhaseStreamV175"), nullptr);

    for (int oscillator = 2; oscillator <= 4; ++oscillator)
    {
        const auto prefix = "osc" + juce::String (oscillator);
        // The default offset grows by 111 for each oscillator: 111 for oscillator 2, 222 for 3 and
        // 333 for 4. The three therefore start with different offsets.
        EXPECT_FLOAT_EQ (plainDefault (get (prefix + "PhaseExtraOffsetV175")),
                         111.0f * static_cast<float> (oscillator - 1))
            << prefix;
        // The reverse of the check on oscillator 1: the V173 stream id belongs to that oscillator
        // alone, while 2 to 4 use the V175 form.
        EXPECT_EQ (find (prefix + "PhaseStreamV173"), nullptr) << prefix;
    }
}

TEST_F (LateContourAndNoiseParameters, RouteRowsAlternateSourceAndVia)
{
    // A run of 128 rows, two for each of the 64 routes. The offset counts from the start of the
    // family.
    struct RouteFamily
    {
        int firstOffset;
        const char* suffix;
    };

    // The offsets are the group positions less 20670: 21298 gives 628 and 21773 gives 1103. If a
    // group moves, its anchor in the group table and the offset here have to change together.
    static constexpr RouteFamily families[]{ { 628, "NoteEventV151" }, { 1103, "LorenzZV167" } };

    for (const auto& family : families)
        for (int route = 1; route <= 64; ++route)
        {
            // Source and via of a route are neighbours, with the source first. Route 64 of the
            // first run has its source at 628 + 126 = 754 and its via at 755, which is position
            // 21425 in the group table.
            const int offset = family.firstOffset + 2 * (route - 1);
            const auto prefix = "mod" + juce::String (route);
            EXPECT_EQ (atOffset (offset).getParameterID(), prefix + "Source" + family.suffix);
            EXPECT_EQ (atOffset (offset + 1).getParameterID(), prefix + "Via" + family.suffix);
        }
}

TEST_F (LateContourAndNoiseParameters, OvertoneCopiesRunWithoutAGapPerSource)
{
    // 22269 - 20670, the offset of the first bank selector.
    constexpr int firstOffset = 1599;
    // One bank selector and 72 copy rows for each source.
    constexpr int rowsPerSource = 73;

    for (int source = 1; source <= 4; ++source)
    {
        // Each source starts where the one before ended. Source 4 begins at 1599 + 3 x 73 = 1818
        // and its last copy is at offset 1890, directly in front of osc1SourceFilter at 1891.
        const int base = firstOffset + (source - 1) * rowsPerSource;
        const auto prefix = "osc" + juce::String (source);
        EXPECT_EQ (atOffset (base).getParameterID(), prefix + "OvertoneDesignBankV94");

        for (int copy = 1; copy <= 72; ++copy)
            EXPECT_EQ (atOffset (base + copy).getParameterID(), prefix + "OvertoneCopy" + juce::String (copy) + "V94");

        // The bands follow eight other copy rows, so band n is copy n + 8: band 1 is copy 9 and
        // band 64 is copy 72, the last one. Inserting a row among the first eight would give every
        // band the id of its neighbour.
        for (int band = 1; band <= 64; ++band)
            EXPECT_EQ (get (prefix + "OvertoneCopy" + juce::String (band + 8) + "V94").getName (128),
                       "OSC " + juce::String (source) + " Custom Overtone Band " + juce::String (band));
    }
}

TEST_F (LateContourAndNoiseParameters, CustomPitchSwitchIsAnAutomatableBool)
{
    // This is the family's single bool. The cast fails if the switch becomes a two-entry choice or
    // a 0 to 1 float, either of which would also change the counts by kind.
    auto* pitch = dynamic_cast<juce::AudioParameterBool*> (find ("sceneManualCustomPitchV93"));
    ASSERT_NE (pitch, nullptr);
    EXPECT_EQ (pitch->getName (64), "CUSTOM Pitch Follows Played XY");
    // get() reads the current value, which is the default, off, as long as nothing has set the
    // parameter.
    EXPECT_FALSE (pitch->get());
    EXPECT_TRUE (pitch->isAutomatable());
    EXPECT_EQ (pitch->getVersionHint(), 1);
}

TEST_F (LateContourAndNoiseParameters, IdsAreDistinctAcrossTheLayout)
{
    // Covers the whole layout, not just this family, so an id that repeats one from an earlier
    // family is found as well.
    std::set<juce::String> ids;

    for (auto* parameter : harness().getParameters())
    {
        // Ids are read through RangedAudioParameter, so a parameter of another class in the layout
        // ends the test here and is not skipped.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_TRUE (ids.insert (ranged->getParameterID()).second) << ranged->getParameterID();
    }
}

TEST (LateContourAndNoiseRecording, RecordsItsFilterTwoRowsForTheCopies)
{
    // A plain test with its own context: it needs the lists the context keeps while rows are
    // added, and nothing from the fixture's layout or the other families.
    velmor::AdderContext context;
    velmor::catalogue::addLateContourAndNoiseParameters (context);
    // The context was empty, so its size is this family's row count alone. The same number must
    // result without any earlier family having run.
    ASSERT_EQ (context.size(), familySize);

    // The expectation is taken from the appended rows themselves, by id prefix and in the order of
    // appending. A new filter 2 row thus joins it without an edit here, and just the literal count
    // below has to follow.
    std::vector<juce::String> expected;
    for (const auto& parameter : context.append.parameters)
        if (parameter->getParameterID().startsWith ("filter2"))
            expected.push_back (parameter->getParameterID());

    std::vector<juce::String> recorded;
    // The recorded entries refer to parameters in this context, so they are read here while the
    // context is still alive.
    for (auto* parameter : context.append.filterTwoParameters)
        recorded.push_back (parameter->getParameterID());

    EXPECT_EQ (recorded.size(), 145u);
    // Vector equality covers order as well as content. A row that was left out, recorded twice or
    // recorded out of turn fails here even if the count still matches.
    EXPECT_EQ (recorded, expected);
    // The first and last ids pin the ends of the record by literal, which the comparison with the
    // derived list cannot do.
    EXPECT_EQ (recorded.front(), "filter2VectorContourV100");
    EXPECT_EQ (recorded.back(), "filter2ManualReferenceHz");

    // The slot-1 rows are recorded as well; the bool never is.
    for (auto* parameter : context.slotOneParameters)
    {
        EXPECT_TRUE (velmor::isFxSlotOneId (parameter->getParameterID()));
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
    }
    // The loop above passes on an empty list, so this line is what proves that slot-1 rows were
    // recorded at all.
    EXPECT_FALSE (context.slotOneParameters.empty());
}

} // namespace
