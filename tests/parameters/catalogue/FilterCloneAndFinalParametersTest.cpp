// The last family of the layout: the filter 3 and 4 copies of the recorded
// filter 2 parameters (count, order, names, kinds, ranges and defaults), the
// rows behind them with their traps (lower-case names, defaults at the range
// minimum, the vocoder's 0..1 defaults, non-zero choice defaults), and the
// facts of the complete layout that only hold once every family is in place.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <vector>

namespace
{

// Checks the family that ends the parameter layout: a block of filter 3 copies, an equal block of
// filter 4 copies, then a fixed run of further rows. The fixture gathers the filter 2 parameters
// standing before the family, and their number gives the start of each block, so most tests hold
// for any number of recorded sources. Facts that depend on absolute positions are checked only
// when the layout has its full size. A last test runs the builder on a small hand-made context,
// where each kind of source can be followed into its copies.
constexpr int rowsAfterCopies = 635;
// Adds up from the family's start at 22592: 22592 + 2 * 217 + 635 = 23661. A change in the number
// of rows anywhere in the layout has to be carried over here, or the tests that depend on
// completeness no longer run their absolute checks.
constexpr int completeLayoutSize = 23661;
// Holds for the complete layout only. The other tests count the copies afresh through
// copiesPerFilter().
constexpr int publishedCopiesPerFilter = 217;

// Expects an id that begins with "filter2"; dropping those seven characters leaves the suffix. The
// comparison is for the whole suffix, so "filter2Mode" is skipped while "filter2ModelV2", which
// merely begins the same way, is copied.
bool isSkippedByTheCopies (const juce::String& id)
{
    const auto suffix = id.substring (7);
    return suffix == "CutoffHz" || suffix == "Resonance" || suffix == "Mode";
}

// Gives the fixture the family's name and the function that adds it. No fixed start position is
// stated, because the tests reckon from bounds.begin.
struct FilterCloneAndFinalParametersFamily
{
    static constexpr const char* name = "FilterCloneAndFinal";
    static void add (velmor::AdderContext& context) { velmor::catalogue::addFilterCloneAndFinalParameters (context); }
};

// Adds the list of expected copy sources to the common fixture. The list is static and shared by
// the whole suite, in layout order, which is also the order in which the copies must appear.
class FilterCloneAndFinalParameters : public CatalogueFamilyTest<FilterCloneAndFinalParametersFamily>
{
protected:
    static void SetUpTestSuite()
    {
        // The base set-up has to come first, since the loop below reads the bounds and the layout
        // that it prepares. The loop stops at bounds.begin because this family adds filter 2 rows
        // of its own, such as filter2LumenCircuitV211, which must not count as sources.
        CatalogueFamilyTest::SetUpTestSuite();

        // Every filter 2 parameter before this family was recorded for the copies.
        for (int position = 0; position < bounds.begin; ++position)
            if (auto& parameter = at (position); parameter.getParameterID().startsWith ("filter2"))
                recorded.push_back (&parameter);
    }

    static void TearDownTestSuite()
    {
        // The vector holds plain pointers to parameters it does not own, so it is emptied before
        // the base class takes down the suite.
        recorded.clear();
        CatalogueFamilyTest::TearDownTestSuite();
    }

    /** The parameter at an absolute layout position. */
    static juce::RangedAudioParameter& at (int position) { return referenceAt (position, "position", position); }

    // Derives the block length from the recorded sources, so that bounds.begin + copiesPerFilter()
    // is the first filter 4 copy and twice that length leads to the first row behind the copies.
    static int copiesPerFilter()
    {
        return static_cast<int> (std::count_if (recorded.begin(),
                                                recorded.end(),
                                                [] (auto* parameter)
                                                { return !isSkippedByTheCopies (parameter->getParameterID()); }));
    }

    /** First position behind the copies. */
    static int afterCopies() { return bounds.begin + 2 * copiesPerFilter(); }

    // Judges by the number of parameters alone. It guards the checks whose literal numbers hold
    // only with every family present.
    static bool layoutIsComplete() { return harness().getParameters().size() == completeLayoutSize; }

    static inline std::vector<juce::RangedAudioParameter*> recorded;
};

TEST_F (FilterCloneAndFinalParameters, CopiesEveryRecordedFilterTwoParameterButThree)
{
    const int perFilter = copiesPerFilter();
    std::cout << "filter 2 parameters recorded: " << recorded.size() << ", copies per filter: " << perFilter << "\n";

    // A difference of three shows that each skipped control was really among the sources. With 217
    // copies per filter, 220 parameters were recorded.
    EXPECT_EQ (static_cast<int> (recorded.size()) - perFilter, 3) << "cutoff, resonance and mode are not copied";
    // In the complete layout this is 2 * 217 + 635 = 1069 rows.
    ASSERT_EQ (bounds.end - bounds.begin, 2 * perFilter + rowsAfterCopies);

    if (layoutIsComplete())
    {
        EXPECT_EQ (perFilter, publishedCopiesPerFilter);
    }
}

TEST_F (FilterCloneAndFinalParameters, EachCopyMatchesItsSource)
{
    // Runs through both blocks without being reset. It advances only for a source that is copied,
    // so a skipped control leaves no gap in the expected positions.
    int position = bounds.begin;

    for (int filter = 3; filter <= 4; ++filter)
    {
        const auto number = juce::String (filter);

        for (auto* source : recorded)
        {
            const auto& sourceId = source->getParameterID();
            if (isSkippedByTheCopies (sourceId))
                continue;

            auto& copy = at (position++);
            // Asserted, not just expected: once one id is out of step, every later pair would
            // compare unrelated parameters. For filter 3, "filter2DriveDb" gives "filter" + "3" +
            // "DriveDb".
            ASSERT_EQ (copy.getParameterID(), "filter" + number + sourceId.substring (7));
            EXPECT_EQ (copy.getName (1024), source->getName (1024).replace ("Filter 2", "Filter " + number, true));
            // Equal kinds are required before going on, because the choice branch below casts the
            // source to the copy's type and reads through the result.
            ASSERT_EQ (kindOf (copy), kindOf (*source)) << sourceId;
            EXPECT_TRUE (copy.isAutomatable()) << sourceId;
            EXPECT_EQ (copy.getVersionHint(), 1) << sourceId;
            // Both defaults are normalised to 0..1. Together with the equal start, end and skew
            // checked next, this makes the plain defaults agree as well.
            EXPECT_FLOAT_EQ (copy.getDefaultValue(), source->getDefaultValue()) << sourceId;

            const auto& range = copy.getNormalisableRange();
            const auto& sourceRange = source->getNormalisableRange();
            EXPECT_FLOAT_EQ (range.start, sourceRange.start) << sourceId;
            EXPECT_FLOAT_EQ (range.end, sourceRange.end) << sourceId;
            EXPECT_FLOAT_EQ (range.interval, sourceRange.interval) << sourceId;
            EXPECT_FLOAT_EQ (range.skew, sourceRange.skew) << sourceId;

            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&copy))
            {
                EXPECT_EQ (choice->choices, dynamic_cast<juce::AudioParameterChoice*> (source)->choices) << sourceId;
            }
        }
    }

    // Having used up every source twice, the counter must stand on the first row behind the
    // copies, which is 23026 in the complete layout.
    EXPECT_EQ (position, afterCopies());
    EXPECT_EQ (at (position).getParameterID(), "filter34Routing");
}

TEST_F (FilterCloneAndFinalParameters, CopiesBeginAndEndAtTheirAnchors)
{
    // Checks the seams of the two blocks. With perFilter = 217, filter 3 takes offsets 0 to 216
    // and filter 4 takes 217 to 433, so both the first and the last row of each block are pinned.
    const int perFilter = copiesPerFilter();
    EXPECT_EQ (at (bounds.begin - 1).getParameterID(), "sceneCustom8ModTarget");
    EXPECT_EQ (at (bounds.begin).getParameterID(), "filter3DriveDb");
    EXPECT_EQ (at (bounds.begin).getName (64), "Filter 3 Drive");
    EXPECT_EQ (at (bounds.begin + perFilter - 1).getParameterID(), "filter3ManualReferenceHz");
    EXPECT_EQ (at (bounds.begin + perFilter).getParameterID(), "filter4DriveDb");
    EXPECT_EQ (at (bounds.begin + 2 * perFilter - 1).getParameterID(), "filter4ManualReferenceHz");

    auto& last = at (bounds.end - 1);
    EXPECT_EQ (bounds.end, harness().getParameters().size()) << "the family ends the layout";
    EXPECT_EQ (last.getParameterID(), "filter34Input");
    EXPECT_EQ (last.getName (64), "Filters 3 / 4 Input");
    auto* input = dynamic_cast<juce::AudioParameterChoice*> (&last);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getCurrentChoiceName(), "Source routes");
    EXPECT_EQ (input->choices[1], "Main sum after Filters 1 / 2");

    // The three skipped controls have no filter 3 or 4 row under these ids anywhere in the layout,
    // neither as copies nor among the rows added behind them.
    for (const char* missing :
         { "filter3CutoffHz", "filter3Resonance", "filter3Mode", "filter4CutoffHz", "filter4Resonance", "filter4Mode" })
        EXPECT_EQ (find (missing), nullptr) << missing;

    // Deep rows from inside the blocks, one for a default that is not at either end of its range
    // and one for the replaced number in a long name.
    EXPECT_FLOAT_EQ (plainDefault (get ("filter3GraphicFrame2Node5PositionV164")), 0.5625f);
    EXPECT_EQ (get ("filter4GraphicFrame4Node8KindV166").getName (128), "Filter 4 Graphic Frame 4 Node 8 Type");
}

TEST_F (FilterCloneAndFinalParameters, LateFilterRowsAreOwnRowsNotCopies)
{
    // The explicit loops over filters 1 to 4 behind the copies, with the rows
    // each filter adds per loop.
    struct LateFamily
    {
        const char* suffix;
        int rowsPerFilter;
    };

    // The three reverb rows are added together for each filter, so the same suffix recurs every
    // third row. The circuit row stands alone, so it recurs at the very next one.
    static constexpr LateFamily families[]{
        { "LumenCircuitV211", 1 }, { "ReverbP1V226", 3 }, { "ReverbP2V226", 3 }, { "ReverbP3V226", 3 }
    };

    for (const auto& family : families)
        for (int filter = 3; filter <= 4; ++filter)
        {
            const auto id = "filter" + juce::String (filter) + family.suffix;
            // Lying behind the copies proves that the row does not come from the copy loop.
            // Stepping back by the stride must then land on the previous filter: from filter 3 to
            // filter 2, from filter 4 to filter 3.
            const int position = get (id).getParameterIndex();
            EXPECT_GE (position, afterCopies()) << id;
            EXPECT_EQ (at (position - family.rowsPerFilter).getParameterID(),
                       "filter" + juce::String (filter - 1) + family.suffix);
        }
}

TEST_F (FilterCloneAndFinalParameters, GroupsBehindTheCopiesStartWhereTheyWerePublished)
{
    struct GroupStart
    {
        int offset; // behind the copies
        const char* id;
    };

    // Offsets count from the end of the copies, so they stay valid when the number of recorded
    // filter 2 parameters changes. The vocoder shows the arithmetic: a mode, eleven controls, a
    // clock and a division make 14 rows per slot, so slot 2 starts at 66 + 14 = 80 and slot 16
    // ends at 66 + 16 * 14 - 1 = 289.
    static constexpr GroupStart groups[]{
        { 0, "filter34Routing" },
        { 5, "subSourceFilter" },
        { 7, "osc1BothFilters34" },
        { 12, "noiseBothFilters34" },
        { 13, "lfo1RateLawV199" },
        { 33, "fxSlot1TankWidthLawV202" },
        { 53, "audioGraphPostSendLawV204" },
        { 66, "fxSlot1VocoderMode" },
        { 80, "fxSlot2VocoderMode" },
        { 289, "fxSlot16VocoderDivision" },
        { 290, "osc1LumenChordVoicingV207" },
        { 326, "filter1LumenCircuitV211" },
        { 354, "lfo1ShiftBitsV215" },
        { 390, "fxSlot1StackUnisonV218" },
        { 518, "env5AudioFollowModeV219" },
        { 542, "osc1PitchQuantizeV220" },
        { 590, "mseg1FunctionSyncV225" },
        { 610, "env2GrainTriggerV227" },
        { 625, "audioGraphCascadeV231" },
        { 634, "filter34Input" },
    };

    for (const auto& group : groups)
        EXPECT_EQ (at (afterCopies() + group.offset).getParameterID(), group.id) << "offset " << group.offset;

    EXPECT_EQ (bounds.end - afterCopies(), rowsAfterCopies);
}

TEST_F (FilterCloneAndFinalParameters, VocoderDefaultsAreTheControlPositions)
{
    struct VocoderControl
    {
        const char* name;
        float position;
    };

    // Linear controls: (default - minimum) / (maximum - minimum); logarithmic
    // ones: ln (default / minimum) / ln (maximum / minimum).
    const VocoderControl controls[]{
        { "BANDWIDTH", 90.0f / 390.0f }, { "FORMANT", 0.5f },   { "DECAY", std::log (20.0f) / std::log (300.0f) },
        { "FREQUENCY TILT", 0.5f },      { "GATE", 0.0f },      { "SIBILANCE", 0.0f },
        { "BANDS", 16.0f / 36.0f },      { "LOW BOUND", 0.0f }, { "HIGH BOUND", 1.0f },
        { "CARRIER ENHANCE", 1.0f },     { "MODULATOR", 0.0f },
    };

    for (int slot = 1; slot <= 16; ++slot)
    {
        const auto idPrefix = "fxSlot" + juce::String (slot) + "Vocoder";
        const auto namePrefix = "FX Slot " + juce::String (slot) + " Vocoder ";
        // The range of a choice parameter ends at its last index, so an end of 2 means three
        // modes.
        EXPECT_FLOAT_EQ (get (idPrefix + "Mode").getNormalisableRange().end, 2.0f);

        for (int control = 1; control <= 11; ++control)
        {
            auto& parameter = get (idPrefix + "P" + juce::String (control));
            EXPECT_EQ (parameter.getName (128), namePrefix + controls[control - 1].name);
            EXPECT_NEAR (plainDefault (parameter), controls[control - 1].position, 1.0e-6f)
                << parameter.getParameterID();
            // The controls store a position between 0 and 1, so the step has to be this fine; a
            // step of 0.01 would move the default of DECAY from 0.525219 to 0.53.
            EXPECT_FLOAT_EQ (parameter.getNormalisableRange().interval, 0.000001f);
        }

        // Eleven controls is the limit for every slot. The two rows that follow carry words
        // instead of numbers in their ids, and "Sync" is shown to the user as "Clock".
        EXPECT_EQ (find (idPrefix + "P12"), nullptr);
        EXPECT_EQ (get (idPrefix + "Sync").getName (128), namePrefix + "Clock");
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (get (idPrefix + "Division")).getCurrentChoiceName(),
                   "1/16");
    }

    // A literal result beside the computed table: ln 20 / ln 300 = 2.995732 / 5.703782 = 0.525219.
    // It also catches a mistake in the formula itself.
    EXPECT_NEAR (plainDefault (get ("fxSlot1VocoderP3")), 0.525219f, 1.0e-6f);
}

TEST_F (FilterCloneAndFinalParameters, SpotRowsKeepTheirPublishedValues)
{
    // One record serves both kinds of row. For a choice the range fields stay 0 and are not read,
    // and defaultValue holds the index; for a float the choice count and text are not read.
    struct SpotRow
    {
        const char* id;
        const char* name;
        Kind kind;
        float start, end, interval; // float rows
        float defaultValue;         // plain value, or the choice index
        int choiceCount;
        const char* defaultChoice;
    };

    // clang-format off
    static const SpotRow rows[] {
        { "filter34StrictSerial", "Filter 3 / 4 Serial Inputs", Kind::choice, 0, 0, 0, 0, 2, "Inject at selected filter" },
        { "filter34Balance", "Filter 3 / 4 Balance", Kind::floatValue, 0, 100, 0.01f, 50, 0, nullptr },
        { "filter34StereoSpread", "Filter 3 / 4 Pan", Kind::floatValue, -100, 100, 0.01f, 0, 0, nullptr },
        { "subSourceFilter", "sub Filter Pair", Kind::choice, 0, 0, 0, 0, 3, "Filters 1 and 2" },
        { "noiseBothFilters34", "noise Both Filters 3 and 4", Kind::choice, 0, 0, 0, 0, 2, "Off" },
        { "osc3BothFilters34", "osc3 Both Filters 3 and 4", Kind::choice, 0, 0, 0, 0, 2, "Off" },
        { "lfo8SyncGridV200", "LFO 8 Spectrum Sync Grid", Kind::choice, 0, 0, 0, 0, 4, "All divisions" },
        { "osc4LumenChordVoicingV207", "OSC 4 Lumen Chord Voicing", Kind::choice, 0, 0, 0, 0, 13, "Saved stack" },
        { "osc2LumenGrainDensityV209", "OSC 2 Lumen Grain Density", Kind::floatValue, -1, 100, 0.001f, -1, 0, nullptr },
        { "fxSlot16LumenFlangerV210", "FX Slot 16 Flanger Circuit", Kind::choice, 0, 0, 0, 0, 3, "Standard flanger" },
        { "osc1LumenGrainJitterV213", "OSC 1 Lumen Grain Clock Jitter", Kind::floatValue, -1, 100, 0.001f, -1, 0, nullptr },
        { "lfo8ShiftFlipV215", "LFO 8 Shift Register Flip Probability", Kind::floatValue, 0, 100, 0.01f, 50, 0, nullptr },
        { "mseg4FunctionRateV216", "MSEG 4 Function Rate", Kind::floatValue, -1, 1, 0.000001f, -1, 0, nullptr },
        { "osc2LumenResonatorResonanceV217", "OSC 2 Lumen Resonator Resonance", Kind::floatValue, 0, 100, 0.001f, 30, 0, nullptr },
        { "fxSlot9StackUnisonV218", "FX Slot 9 Stack Unison Enabled", Kind::floatValue, 0, 1, 1, 0, 0, nullptr },
        { "fxSlot9StackUnisonP1V218", "FX Slot 9 Stack Unison VOICES", Kind::floatValue, 1, 8, 1, 5, 0, nullptr },
        { "fxSlot9StackUnisonP5V218", "FX Slot 9 Stack Unison HIGH PASS", Kind::floatValue, 10, 20000, 0.01f, 20, 0, nullptr },
        { "fxSlot16StackUnisonP7V218", "FX Slot 16 Stack Unison RETRIGGER", Kind::floatValue, 0, 1, 1, 1, 0, nullptr },
        { "env5AudioFollowReleaseV219", "ENV 5 Release", Kind::floatValue, 5, 10000, 0.001f, 300, 0, nullptr },
        { "env5AudioFollowThresholdV219", "ENV 5 Threshold", Kind::floatValue, -50, 0, 0.001f, -50, 0, nullptr },
        { "env8AudioFollowInputV219", "ENV 8 Audio Input", Kind::floatValue, 0, 8, 1, 0, 0, nullptr },
        { "osc4PitchScaleV220", "OSC 4 Pitch Mod Scale", Kind::floatValue, 0, 4095, 1, 4095, 0, nullptr },
        { "lfo4LumenSeedV221", "LFO 4 Lumen Seed", Kind::floatValue, 0, 16777215, 1, 0, 0, nullptr },
        { "lfo8ShiftSeedV222", "LFO 8 Register Seed", Kind::floatValue, 0, 16777215, 1, 0, 0, nullptr },
        { "mseg2FunctionSyncGridV225", "MSEG 2 Function Sync Grid", Kind::choice, 0, 0, 0, 1, 4, "Straight" },
        { "filter4ReverbP3V226", "Filter 4 Reverb Drive", Kind::floatValue, 0, 48, 0.001f, 0, 0, nullptr },
        { "env4GrainTriggerV227", "ENV 4 Grain Trigger", Kind::choice, 0, 0, 0, 0, 5, "Saved gate" },
        { "audioGraphCascadeV231", "FX Bus Cascade", Kind::choice, 0, 0, 0, 0, 2, "Saved returns" },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        auto* parameter = find (row.id);
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), row.name) << row.id;
        ASSERT_EQ (kindOf (*parameter), row.kind) << row.id;
        // Keeps the table to the rows behind the copies. It matters for ids such as
        // filter4ReverbP3V226, which by their prefix alone could pass for a copy.
        EXPECT_GE (parameter->getParameterIndex(), afterCopies()) << row.id;

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            EXPECT_EQ (choice->choices.size(), row.choiceCount) << row.id;
            EXPECT_EQ (choice->getIndex(), static_cast<int> (row.defaultValue)) << row.id;
            EXPECT_EQ (choice->getCurrentChoiceName(), row.defaultChoice) << row.id;
            // A choice is done here, as its range fields in the table are only placeholders.
            continue;
        }

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.end) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << row.id;
        // The tolerance grows with the range, because the default is kept normalised as a float
        // and loses precision when scaled back. For -1..1 it is 0.000002, and for 10..20000 it is
        // about 0.02.
        EXPECT_NEAR (plainDefault (*parameter), row.defaultValue, 1.0e-6f * (row.end - row.start)) << row.id;
    }

    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice&> (get ("lfo3SyncGridV200")).getIndex(), 0)
        << "the LFO grid starts at all divisions, the MSEG grid at straight";

    // Ids just outside the span each group covers. Grain triggers start at envelope 2 and stop at
    // envelope 4, audio following starts at envelope 5, and the other two ids lie past the last
    // LFO or MSEG with such a row.
    for (const char* missing : { "env1GrainTriggerV227",
                                 "env5GrainTriggerV227",
                                 "lfo5LumenShapeV221",
                                 "env4AudioFollowModeV219",
                                 "mseg5FunctionSyncV225" })
        EXPECT_EQ (find (missing), nullptr) << missing;
}

TEST_F (FilterCloneAndFinalParameters, CompleteLayoutFacts)
{
    if (!layoutIsComplete())
        GTEST_SKIP() << "the layout holds " << harness().getParameters().size() << " of " << completeLayoutSize
                     << " parameters; checked once every family is in place";

    struct Anchor
    {
        int position;
        const char* id;
    };

    // The later positions follow from one another: 22592 + 217 = 22809 for filter 4, another 217
    // gives 23026 for the routing row, and 23026 + 634 = 23660 is the last index of 23661
    // parameters.
    static constexpr Anchor anchors[]{
        { 0, "wavetablePosition" },  { 20670, "filter1VectorContourV100" }, { 22591, "sceneCustom8ModTarget" },
        { 22592, "filter3DriveDb" }, { 22809, "filter4DriveDb" },           { 23026, "filter34Routing" },
        { 23660, "filter34Input" },
    };

    for (const auto& anchor : anchors)
        EXPECT_EQ (at (anchor.position).getParameterID(), anchor.id) << "position " << anchor.position;

    int integers = 0;
    // Filled in layout order and compared as a whole list, so an extra row that cannot be
    // automated fails the test just as a lost one does.
    std::vector<juce::String> notAutomatable;

    for (auto* parameter : harness().getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getVersionHint(), 1) << ranged->getParameterID();
        integers += kindOf (*ranged) == Kind::integer ? 1 : 0;

        if (!ranged->isAutomatable())
            notAutomatable.push_back (ranged->getParameterID());
    }

    EXPECT_EQ (integers, 79);
    EXPECT_EQ (notAutomatable,
               (std::vector<juce::String>{
                   "osc1FmOwnInitialized", "osc2FmOwnInitialized", "osc3FmOwnInitialized", "osc4FmOwnInitialized" }));

    auto& stereo = get ("filter3StereoEnabled");
    // The copy of a boolean must still be a boolean. Turned into a two-step float or a choice, it
    // could keep its id and default and yet be another type of parameter.
    ASSERT_EQ (kindOf (stereo), Kind::boolean);
    EXPECT_EQ (stereo.getDefaultValue(), get ("filter2StereoEnabled").getDefaultValue());
    EXPECT_EQ (get ("filter3ModelV2").getName (64), "Filter 3 Model 2");

    // The equaliser type has a single fixed mode: its range maps every value to 0.
    auto& equalizerMode = get ("fxSlot3VectorEqualizerMode");
    // This changes a parameter in the layout that the whole suite shares. The other tests do not
    // look at this id, so their results do not depend on the order in which they run.
    equalizerMode.setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (equalizerMode.convertFrom0to1 (equalizerMode.getValue()), 0.0f);
}

TEST (FilterCloneAndFinalCopies, CopyEveryKindAndSkipWhatFiltersThreeAndFourOwn)
{
    // Needs no fixture: the context holds only the rows added below. Seven of the eight belong to
    // filter 2, three of those are controls that must be skipped, and the remaining four cover
    // float, boolean, integer and choice.
    velmor::AdderContext context;
    velmor::addChoiceParameter (context, "filter2Mode", "Filter 2 Type", { "LP", "HP" }, 1);
    velmor::addFloatParameter (context,
                               "filter2CutoffHz",
                               "Filter 2 Cutoff",
                               velmor::centredRange (20.0f, 20000.0f, 0.01f, 1000.0f),
                               18000.0f);
    // The name has the filter number twice, in capitals and in lower case, so it tells a
    // replacement that ignores case and covers all occurrences from one that does not.
    velmor::addFloatParameter (context,
                               "filter2TestSweep",
                               "FILTER 2 Sweep of filter 2",
                               velmor::centredRange (20.0f, 20000.0f, 0.01f, 1000.0f),
                               500.0f);
    velmor::addBoolParameter (context, "filter2TestSwitch", "Filter 2 Switch", true);
    velmor::addIntParameter (context, "filter2TestSteps", "Filter 2 Steps", -3, 9, 4);
    velmor::addChoiceParameter (context, "filter2TestChoice", "Filter 2 Choice", { "a", "b", "c" }, 2);
    velmor::addFloatParameter (
        context, "filter2Resonance", "Filter 2 Resonance", velmor::linearRange (0.0f, 100.0f, 0.01f), 0.0f);
    // A filter 1 row, which must be neither recorded nor copied. Were it taken as a source, the
    // size checked below would be too large by two.
    velmor::addFloatParameter (
        context, "filter1TestSweep", "Filter 1 Sweep", velmor::linearRange (0.0f, 1.0f, 0.01f), 0.0f);
    // Taken before the family is added, since the call appends to the same context. It is the
    // index of the first copy as well as the number of sources.
    const int sources = context.size();

    velmor::catalogue::addFilterCloneAndFinalParameters (context);
    // 8 sources, 2 * 4 copies and 635 further rows make 651.
    ASSERT_EQ (context.size(), sources + 2 * 4 + rowsAfterCopies);

    const auto copy = [&] (int index) -> juce::RangedAudioParameter&
    { return *context.append.parameters[static_cast<size_t> (sources + index)]; };

    for (int filter = 3; filter <= 4; ++filter)
    {
        // Filter 3 takes copies 0 to 3 and filter 4 takes 4 to 7. The sweep comes first although
        // two skipped controls were added before it, so skipping leaves no hole.
        const int base = (filter - 3) * 4;
        const auto number = juce::String (filter);

        auto& sweep = copy (base);
        EXPECT_EQ (sweep.getParameterID(), "filter" + number + "TestSweep");
        EXPECT_EQ (sweep.getName (1024), "Filter " + number + " Sweep of Filter " + number)
            << "the name is replaced ignoring case";
        ASSERT_EQ (kindOf (sweep), Kind::floatValue);
        // Halfway through a range centred on 1000 must give 1000. Without the skew, 20..20000
        // would give 10010 here.
        EXPECT_NEAR (sweep.getNormalisableRange().convertFrom0to1 (0.5f), 1000.0f, 0.01f)
            << "the skew travels with the range";
        EXPECT_NEAR (sweep.convertFrom0to1 (sweep.getDefaultValue()), 500.0f, 0.01f);

        auto& toggle = copy (base + 1);
        EXPECT_EQ (toggle.getParameterID(), "filter" + number + "TestSwitch");
        ASSERT_EQ (kindOf (toggle), Kind::boolean);
        EXPECT_EQ (toggle.getDefaultValue(), 1.0f);

        auto* steps = dynamic_cast<juce::AudioParameterInt*> (&copy (base + 2));
        ASSERT_NE (steps, nullptr);
        // The limits are compared as plain integers, with a negative start to show that the lower
        // bound is copied and not taken as 0.
        EXPECT_EQ (steps->getRange(), juce::Range<int> (-3, 9));
        EXPECT_EQ (steps->get(), 4);

        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&copy (base + 3));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, juce::StringArray ({ "a", "b", "c" }));
        // The default is the last of three entries, so a copy that fell back to the first choice
        // would fail.
        EXPECT_EQ (choice->getIndex(), 2);
    }

    EXPECT_EQ (copy (8).getParameterID(), "filter34Routing");

    // Copies are never recorded; the filter 2 rows added behind them are, and
    // stay uncopied.
    std::vector<juce::String> recordedIds;
    for (auto* parameter : context.append.filterTwoParameters)
        recordedIds.push_back (parameter->getParameterID());

    // The seven sources come first, the skipped ones included, because recording and copying are
    // separate steps. The last four are the filter 2 rows added behind the copies. They have to
    // come after the copying: filters 3 and 4 get their own LumenCircuitV211 and reverb rows
    // there, so copying these four too would produce the same ids twice.
    EXPECT_EQ (recordedIds,
               (std::vector<juce::String>{ "filter2Mode",
                                           "filter2CutoffHz",
                                           "filter2TestSweep",
                                           "filter2TestSwitch",
                                           "filter2TestSteps",
                                           "filter2TestChoice",
                                           "filter2Resonance",
                                           "filter2LumenCircuitV211",
                                           "filter2ReverbP1V226",
                                           "filter2ReverbP2V226",
                                           "filter2ReverbP3V226" }));
}

} // namespace
