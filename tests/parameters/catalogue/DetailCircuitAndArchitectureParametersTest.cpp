// The FX detail, engine detail, filter circuit and source architecture family:
// counts, positions, spot rows with their traps, and the constant descriptor
// tables it is generated from.

#include "engine/filters/FilterCircuitDescriptors.h"
#include "engine/modulation/VectorMotionShapes.h"
#include "engine/sources/EngineDetailDescriptors.h"
#include "engine/sources/SourceEngineDescriptors.h"
#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

namespace
{

// Checks one block of 2046 automatable parameters against fixed tables of ids, names, ranges,
// defaults and positions. The fixture tests read the block through a harness and count offsets
// from the block's own first row, so they depend little on what stands before it. Two other tests
// fill a fresh AdderContext themselves, because they need the parameters before a tree snaps them
// or the side lists that the adder fills. The last tests read the constant descriptor tables
// directly. Row order is part of what is checked: inserting or removing one row shifts the offsets
// behind it.
constexpr int familySize = 2046;
// Position of the first row once the earlier families are in place; the last row then stands at
// 6224 + 2046 - 1 = 8269. The fixture receives the same value as firstPosition. The literals 6252
// and 8269 in the anchor test are derived from it and have to be changed along with it.
constexpr int familyBeginInFullLayout = 6224;
// Row count by which the anchor test recognises the complete layout. At another count its absolute
// checks are skipped and only offsets are compared, so this number has to follow a change in the
// total.
constexpr int fullLayoutSize = 23661;
// One slot's share of the first pass over the sixteen slots: 16 Space details, 12 Pitch details,
// 19 Resonance rows and 17 Tap Field rows. Slot n starts at (n - 1) x 64, so slot 9 starts at 512
// and its ResonanceP5, 33 rows further on, has offset 545.
constexpr int rowsPerSlotInFirstRun = 64;
// The second pass starts after 16 x 64 = 1024 rows. Slot 7 therefore starts at 1024 + 6 x 47 =
// 1306, and its EnsembleD11, 31 rows further on, has offset 1337.
constexpr int rowsPerSlotInSecondRun = 47;

// Tells the shared fixture template which family to test. The add function forwards to the same
// catalogue function that the tests without a fixture call on their own context.
struct DetailCircuitAndArchitectureFamily
{
    static constexpr const char* name = "DetailCircuitAndArchitecture";
    static constexpr int firstPosition = familyBeginInFullLayout;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addDetailCircuitAndArchitectureParameters (context); }
};

class DetailCircuitAndArchitecture : public CatalogueFamilyTest<DetailCircuitAndArchitectureFamily>
{
protected:
    // Turns an offset within the family into a harness index. Nothing here checks the offset
    // against the family's end, so the tests that use it first assert the family's size.
    static juce::RangedAudioParameter* at (int offset) { return atIndex (bounds.begin + offset); }
};

TEST_F (DetailCircuitAndArchitecture, AddsItsRowsWithTheirKinds)
{
    // Fatal on purpose: with fewer rows than expected, the loop below would run past the family's
    // end and count parameters that are not its own.
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    int floats = 0, choices = 0, others = 0;

    for (int i = 0; i < familySize; ++i)
    {
        auto* parameter = at (i);
        // Each cast gives null unless the parameter has that type, so a bool or integer parameter
        // would be counted under others and reported there.
        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            ++floats;
        else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            ++choices;
        else
            ++others;

        EXPECT_TRUE (parameter->isAutomatable()) << parameter->getParameterID();
    }

    // The two counts add up to the family size, 1908 + 138 = 2046. A row that changes from float
    // to choice therefore breaks both expectations, even though the size stays the same.
    EXPECT_EQ (floats, 1908);
    EXPECT_EQ (choices, 138);
    EXPECT_EQ (others, 0);
}

TEST_F (DetailCircuitAndArchitecture, AnchorsStandWhereTheLayoutExpects)
{
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    EXPECT_EQ (at (0)->getParameterID(), "fxSlot1SpaceD1");
    EXPECT_EQ (at (28)->getParameterID(), "fxSlot1ResonanceMode");
    EXPECT_EQ (at (familySize - 1)->getParameterID(), "osc4Architecture12P3");

    // Absolute positions hold once every family before this one is in place.
    if (harness().getParameters().size() == fullLayoutSize)
    {
        EXPECT_EQ (bounds.begin, familyBeginInFullLayout);
        EXPECT_EQ (bounds.begin + 28, 6252);
        EXPECT_EQ (bounds.end - 1, 8269);
    }
}

TEST_F (DetailCircuitAndArchitecture, IdsAreDistinct)
{
    // Takes in everything the harness holds and not just this family, so an id that clashes with a
    // row outside the family is found as well. The second member of the insert result is false
    // when the id was already in the set, and the message then names the repeated id.
    std::set<juce::String> ids;

    for (auto* parameter : harness().getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_TRUE (ids.insert (id).second) << id;
    }
}

struct FloatRow
{
    // Counted from the family's first row. A value of -1 leaves the position unchecked; 0 could
    // not serve for that, because it is the offset of the first row.
    int offset;
    const char* id;
    const char* name;
    float start, end, interval, defaultValue;
};

TEST_F (DetailCircuitAndArchitecture, FloatRowsCarryTheirRangesAndDefaults)
{
    // Offsets behind the slot passes follow the same kind of arithmetic. Engine details start at
    // 1776 with 12 rows per oscillator, two for each of six engines. Oscillator 2 thus starts at
    // 1788, and its EngineDetail1P2, the fourth row, has offset 1791.
    static constexpr FloatRow rows[]{
        { 0, "fxSlot1SpaceD1", "FX Slot 1 Space Reverb LOW DECAY", 0.25f, 4.0f, 0.001f, 1.0f },
        { 15, "fxSlot1SpaceD16", "FX Slot 1 Space Reverb DUAL DECAY", 0.25f, 4.0f, 0.001f, 1.37f },
        { -1, "fxSlot1SpaceD10", "FX Slot 1 Space Reverb SPRINGS", 1.0f, 3.0f, 1.0f, 3.0f },
        { 16, "fxSlot1PitchD1", "FX Slot 1 Pitch / Harmony SHIFT B", -24.0f, 24.0f, 0.01f, -12.0f },
        { 27, "fxSlot1PitchD12", "FX Slot 1 Pitch / Harmony WIDTH", 0.0f, 100.0f, 0.001f, 100.0f },
        { 44, "fxSlot1ResonanceP16", "FX Slot 1 Tuned Resonance VOICE 4", -60.0f, 6.0f, 0.001f, 0.0f },
        { -1, "fxSlot1ResonanceP4", "FX Slot 1 Tuned Resonance ROOT", 24.0f, 96.0f, 1.0f, 48.0f },
        { 545, "fxSlot9ResonanceP5", "FX Slot 9 Tuned Resonance VOICE 2", -24.0f, 24.0f, 0.01f, 7.0f },
        { 54, "fxSlot1TapFieldP7", "FX Slot 1 Tap Field TAPS", 1.0f, 64.0f, 1.0f, 32.0f },
        { 316, "fxSlot5TapFieldP13", "FX Slot 5 Tap Field CHOP RATE", 0.05f, 20.0f, 0.001f, 2.0f },
        { 64, "fxSlot2SpaceD1", "FX Slot 2 Space Reverb LOW DECAY", 0.25f, 4.0f, 0.001f, 1.0f },
        { 1024, "fxSlot1SpaceD17", "FX Slot 1 Space Reverb LOW LEVEL", -12.0f, 12.0f, 0.01f, 0.0f },
        { -1, "fxSlot1SpaceD21", "FX Slot 1 Space Reverb TANK DRIVE", 0.0f, 24.0f, 0.01f, 0.0f },
        { 1029, "fxSlot1EchoD1", "FX Slot 1 Character Delay MOTION DEPTH", 0.0f, 8.0f, 0.001f, 0.0f },
        { 1036, "fxSlot1EchoD8", "FX Slot 1 Character Delay REPEAT DIFFUSION", 0.0f, 100.0f, 0.001f, 0.0f },
        { 1037, "fxSlot1PitchD13", "FX Slot 1 Pitch / Harmony DETUNE A OFFSET", -50.0f, 50.0f, 0.01f, 0.0f },
        { 1048, "fxSlot1EnsembleD4", "FX Slot 1 Chorus / Ensemble STEREO PHASE", 0.0f, 180.0f, 0.01f, 62.28f },
        { 1337, "fxSlot7EnsembleD11", "FX Slot 7 Chorus / Ensemble CENTER LEVEL", -12.0f, 6.0f, 0.01f, 0.0f },
        { 1057, "fxSlot1SweepD1", "FX Slot 1 Phaser Extended STAGE SPREAD", 0.0f, 3.0f, 0.001f, 0.65f },
        { 1070, "fxSlot1CombD6", "FX Slot 1 Flanger Extended TZ INVERT", 0.0f, 1.0f, 1.0f, 1.0f },
        { 1775, "fxSlot16CombD6", "FX Slot 16 Flanger Extended TZ INVERT", 0.0f, 1.0f, 1.0f, 1.0f },
        { 1776, "osc1EngineDetail0P1", "OSC 1 Wavetable PHASE BEND", 0.0f, 100.0f, 0.01f, 0.0f },
        { 1783, "osc1EngineDetail3P2", "OSC 1 Electric RING COLOR", 0.0f, 100.0f, 0.01f, 0.0f },
        { 1784, "osc1EngineDetail5P1", "OSC 1 Voltage VCO DRIVE", 0.0f, 100.0f, 0.01f, 0.0f },
        { 1791, "osc2EngineDetail1P2", "OSC 2 Vintage PULSE BLEND", 0.0f, 100.0f, 0.01f, 15.000001f },
        { 1823, "osc4EngineDetail6P2", "OSC 4 Poly Circuit REGEN", 0.0f, 100.0f, 0.01f, 12.0f },
        { 1828, "sceneTonePitchA", "Tone Scene A Pitch Offset", -24.0f, 24.0f, 0.01f, 0.0f },
        { 1831, "sceneTonePitchD", "Tone Scene D Pitch Offset", -24.0f, 24.0f, 0.01f, 0.0f },
        { 1832, "fxSlot1SpaceD22", "FX Slot 1 Space HIGH CUT", 20.0f, 20000.0f, 1.0f, 20000.0f },
        { 1847, "fxSlot16SpaceD22", "FX Slot 16 Space HIGH CUT", 20.0f, 20000.0f, 1.0f, 20000.0f },
        { 1851, "filter1Circuit7P1", "Filter 1 Palisade LOW BODY", 0.0f, 100.0f, 0.01f, 30.000002f },
        { 1867, "filter2Circuit8P2", "Filter 2 Contour SAG", 0.0f, 100.0f, 0.01f, 15.000001f },
        { -1, "filter1Circuit10P1", "Filter 1 Compass LOW CUT", 0.0f, 100.0f, 0.01f, 5.0f },
        { 1873, "filter2Circuit11P2", "Filter 2 Prism POST DRIVE", 0.0f, 100.0f, 0.01f, 20.0f },
        { -1, "osc1Architecture7Character", "OSC 1 Reed EDGE", 0.0f, 100.0f, 0.01f, 30.0f },
        { -1, "osc1Architecture7Drift", "OSC 1 Reed Drift", 0.0f, 12.0f, 0.01f, 0.2f },
        { -1, "osc2Architecture8P1", "OSC 2 Ember ACCENT DECAY", 25.0f, 1000.0f, 0.1f, 150.0f },
        { -1, "osc2Architecture9Character", "OSC 2 Crosswind OSC BALANCE", 0.0f, 100.0f, 0.01f, 50.0f },
        { 1943, "osc2Architecture10P1", "OSC 2 Foundry SECOND TUNE", -24.0f, 24.0f, 0.01f, -0.07f },
        { 1987, "osc3Architecture10P2", "OSC 3 Foundry THIRD TUNE", -24.0f, 24.0f, 0.01f, 0.09f },
        { -1, "osc3Architecture11P1", "OSC 3 Prism STACK SPREAD", 0.0f, 50.0f, 0.01f, 8.0f },
        { -1, "osc4Architecture12Drift", "OSC 4 Lumen Drift", 0.0f, 12.0f, 0.01f, 0.15f },
        { 2045, "osc4Architecture12P3", "OSC 4 Lumen MOTION", 0.0f, 100.0f, 0.01f, 20.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        // Null means either that the id is missing or that the parameter is not a float. The
        // assertion ends the whole test, so the rows after a failing one are not looked at in that
        // run.
        ASSERT_NE (parameter, nullptr);

        if (row.offset >= 0)
        {
            EXPECT_EQ (offsetOf (row.id), row.offset);
        }

        // The argument is the longest name the caller accepts. It is far above the length of these
        // names, so the comparison sees them in full.
        EXPECT_EQ (parameter->getName (1024), row.name);
        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // The table has no skew column because its rows are all linear. A row with a skewed range
        // would need one.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        // The parameter tree stores the default snapped to the interval, which
        // can move it by float rounding within a tiny share of the range.
        EXPECT_NEAR (parameter->get(), row.defaultValue, 1.0e-6f * (row.end - row.start));
    }
}

/** Defaults stored as fractions become percent in single precision, and keep
    the rounding that brings (0.15 x 100 is 15.000001, not 15). A parameter
    tree snaps its values to the interval, so the defaults are read from the
    parameters as the family creates them. */
TEST (DetailCircuitAndArchitectureDefaults, PercentDefaultsKeepTheirSinglePrecisionValue)
{
    // Filled directly, without a processor or a parameter tree, so the values read below have not
    // been through snapping.
    velmor::AdderContext context;
    velmor::catalogue::addDetailCircuitAndArchitectureParameters (context);

    // Searches the created parameters in order. A missing id is recorded as a failure and gives 0,
    // which no row below expects, so its comparison fails too. A parameter of another type would
    // throw from the reference cast.
    const auto createdDefault = [&context] (const juce::String& id)
    {
        for (const auto& parameter : context.append.parameters)
            if (parameter->getParameterID() == id)
                return dynamic_cast<juce::AudioParameterFloat&> (*parameter).get();

        ADD_FAILURE() << "no parameter " << id;
        return 0.0f;
    };

    const struct
    {
        const char* id;
        float expected;
    } rows[]{ { "osc1EngineDetail1P2", 15.000001f }, { "osc4EngineDetail1P2", 15.000001f },
              { "osc3EngineDetail1P1", 20.0f },      { "osc2EngineDetail6P2", 12.0f },
              { "filter1Circuit7P1", 30.000002f },   { "filter2Circuit8P2", 15.000001f },
              { "filter1Circuit10P1", 5.0f } };

    // Compares floats exactly, without a tolerance. The float nearest to 0.15 lies slightly above
    // it, so times 100 gives about 15.0000006; floats near 15 are about 0.00000095 apart, and the
    // closest one is 15.000001. For 0.05 the error is too small to reach the next float, and the
    // result is exactly 5.
    for (const auto& row : rows)
        EXPECT_EQ (createdDefault (row.id), row.expected) << row.id;

    // Shows that the rounding is really there. The tree test above could not tell: on a range of 0
    // to 100 it allows a difference of 0.0001 and would accept 15 as well as 15.000001.
    EXPECT_NE (createdDefault ("osc1EngineDetail1P2"), 15.0f);
    EXPECT_NE (createdDefault ("filter1Circuit7P1"), 30.0f);
}

struct ChoiceRow
{
    int offset;
    const char* id;
    const char* name;
    // Expected length of the list, which also locates lastChoice at index count - 1. The entries
    // in between are not compared.
    int count;
    const char* firstChoice;
    const char* lastChoice;
    int defaultIndex;
};

TEST_F (DetailCircuitAndArchitecture, ChoiceRowsCarryTheirListsAndDefaults)
{
    // The architecture rows start at 1874 with 43 per oscillator: one selector, then seven rows
    // for each of engines 7 to 12. Reed's P2 is the sixth row of its engine, hence 1874 + 1 + 5 =
    // 1880. For oscillator 3, engine 10, the float table's 1987 comes from 1874 + 86 + 1 + 21 + 5.
    static constexpr ChoiceRow rows[]{
        { 28, "fxSlot1ResonanceMode", "FX Slot 1 Tuned Resonance Mode", 3, "Harmonic", "Dispersed", 0 },
        { -1, "fxSlot1ResonanceSync", "FX Slot 1 Tuned Resonance Clock", 2, "Free", "Host Sync", 0 },
        { 46, "fxSlot1ResonanceDivision", "FX Slot 1 Tuned Resonance Division", 13, "1/64", "1/4", 6 },
        { 47, "fxSlot1TapFieldMode", "FX Slot 1 Tap Field Mode", 2, "Free Spacing", "Rhythmic Grid", 0 },
        { 63, "fxSlot1TapFieldDivision", "FX Slot 1 Tap Field Division", 13, "1/64", "1/4", 6 },
        { 1023, "fxSlot16TapFieldDivision", "FX Slot 16 Tap Field Division", 13, "1/64", "1/4", 6 },
        { 1824, "osc1EngineV3", "OSC 1 Circuit Engine", 2, "Saved engine", "Poly Circuit", 0 },
        { 1848, "filter1ModelV4", "Filter 1 Circuit Model", 7, "Saved model", "OTA Classic", 0 },
        { 1849, "filter1DcoHpf", "Filter 1 Palisade Input HPF", 4, "Bass Lift", "Low Cut II", 1 },
        { -1, "filter2DuoRevision", "Filter 2 Compass Circuit", 3, "Bright 12", "Focused 24", 0 },
        { 1874, "osc1ArchitectureV4", "OSC 1 Source Architecture", 7, "Saved engine", "Lumen", 0 },
        { -1, "osc3Architecture11Shape", "OSC 3 Prism Base Wave", 4, "Saw", "Sine", 0 },
        { 1880, "osc1Architecture7P2", "OSC 1 Reed SUB RANGE", 3, "-1 OCT SQUARE", "-2 OCT PULSE", 0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (find (row.id));
        ASSERT_NE (parameter, nullptr);

        if (row.offset >= 0)
        {
            EXPECT_EQ (offsetOf (row.id), row.offset);
        }

        EXPECT_EQ (parameter->getName (1024), row.name);
        // Fatal, because the last entry is then read at an index taken from the expected count and
        // not from the list itself.
        ASSERT_EQ (parameter->choices.size(), row.count);
        EXPECT_EQ (parameter->choices[0], row.firstChoice);
        EXPECT_EQ (parameter->choices[row.count - 1], row.lastChoice);
        EXPECT_EQ (parameter->getIndex(), row.defaultIndex);
    }

    // Pins the text behind a default that is neither the first nor the last entry, which the table
    // cannot show.
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (find ("filter2DcoHpf"))->getCurrentChoiceName(), "Flat");
}

/** Types 30 and 31 get their full control sets in every slot; the types whose
    sets came earlier (14 to 29) do not get them again. */
TEST_F (DetailCircuitAndArchitecture, OnlyTunedResonanceAndTapFieldGetFullSets)
{
    for (int slot = 1; slot <= 16; ++slot)
    {
        SCOPED_TRACE (slot);
        const auto prefix = "fxSlot" + juce::String (slot);
        const int slotStart = (slot - 1) * rowsPerSlotInFirstRun;

        EXPECT_EQ (offsetOf (prefix + "SpaceD1"), slotStart);
        EXPECT_EQ (offsetOf (prefix + "ResonanceMode"), slotStart + 28);
        EXPECT_EQ (offsetOf (prefix + "TapFieldDivision"), slotStart + rowsPerSlotInFirstRun - 1);
        // SpaceD17 opens the second pass, so it is far from SpaceD16 of the same slot: for slot 1
        // they have offsets 1024 and 15.
        EXPECT_EQ (offsetOf (prefix + "SpaceD17"), rowsPerSlotInFirstRun * 16 + (slot - 1) * rowsPerSlotInSecondRun);
    }

    // These ids only have to be outside this family's rows. The check says nothing about whether
    // they exist elsewhere in the harness.
    for (const char* earlier : { "fxSlot1SpaceMode", "fxSlot3EchoP1", "fxSlot16LimitV2Division", "fxSlot12PitchSync" })
        EXPECT_FALSE (inFamily (earlier)) << earlier;
}

TEST_F (DetailCircuitAndArchitecture, DetailRunsStopWhereLaterFamiliesTakeOver)
{
    EXPECT_TRUE (inFamily ("fxSlot16EchoD8"));
    EXPECT_FALSE (inFamily ("fxSlot1EchoD9")) << "Echo details 9 and 10 belong to a later family";
    EXPECT_FALSE (inFamily ("fxSlot1PitchD21"));
    EXPECT_FALSE (inFamily ("fxSlot1EnsembleD13"));
    EXPECT_FALSE (inFamily ("fxSlot1StereoD1"));
    // The last Space detail is not part of the slot passes. It has a run of its own behind the
    // four scene pitch rows, 1831 + 1 = 1832 for slot 1.
    EXPECT_EQ (offsetOf ("fxSlot1SpaceD22"), offsetOf ("sceneTonePitchD") + 1);
}

TEST_F (DetailCircuitAndArchitecture, EngineDetailsSkipTheFmEngine)
{
    for (int osc = 1; osc <= 4; ++osc)
    {
        const auto prefix = "osc" + juce::String (osc) + "EngineDetail";
        // Engine 4 leaves no gap in the positions: for oscillator 1, 3P2 has offset 1783 and 5P1
        // has 1784. Its id number is skipped, so the numbers in the ids still match the engine
        // indices.
        EXPECT_EQ (offsetOf (prefix + "5P1"), offsetOf (prefix + "3P2") + 1) << osc;
        EXPECT_EQ (find (prefix + "4P1"), nullptr) << osc;
    }
}

/** Reed's sub range is a choice between two floats. */
TEST_F (DetailCircuitAndArchitecture, ArchitectureControlsFollowTheirDescriptors)
{
    for (int osc = 1; osc <= 4; ++osc)
        for (int engine = velmor::firstArchitectureEngine; engine <= 12; ++engine)
        {
            const auto& descriptor = velmor::sourceArchitectureDescriptor (engine);

            for (int k = 0; k < 3; ++k)
            {
                const auto id =
                    "osc" + juce::String (osc) + "Architecture" + juce::String (engine) + "P" + juce::String (k + 1);
                SCOPED_TRACE (id);
                auto* parameter = find (id);
                ASSERT_NE (parameter, nullptr);
                const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
                // Compares the created type with the descriptor first and with a fixed rule next.
                // If a flag in the table changed, the parameter could follow it and pass here, but
                // the fixed rule would still fail.
                EXPECT_EQ (isChoice, descriptor.controls[(size_t) k].isChoice != 0);
                EXPECT_EQ (isChoice, engine == 7 && k == 1);
            }
        }

    EXPECT_EQ (velmor::sourceArchitectureDescriptor (13).name, std::string_view ("Overtone"));
    EXPECT_FALSE (inFamily ("osc1Architecture13Shape")) << "Overtone's controls belong to a later family";
}

/** Filter 2 rows are recorded for the filter 3 and 4 clones; slot 1 float and
    choice rows for the slot replication. */
TEST (DetailCircuitAndArchitectureRecords, FilterTwoAndSlotOneRowsAreRecorded)
{
    velmor::AdderContext context;
    velmor::catalogue::addDetailCircuitAndArchitectureParameters (context);

    juce::StringArray filterTwo;
    for (auto* parameter : context.append.filterTwoParameters)
        filterTwo.add (parameter->getParameterID());

    // Built in the order in which the family adds the rows, three selectors and then two controls
    // for each of five circuits, 13 ids in all. Comparing the arrays checks order as well as
    // content.
    juce::StringArray expected{ "filter2ModelV4", "filter2DcoHpf", "filter2DuoRevision" };
    for (int circuit = 7; circuit <= 11; ++circuit)
        for (int k = 1; k <= 2; ++k)
            expected.add ("filter2Circuit" + juce::String (circuit) + "P" + juce::String (k));

    EXPECT_EQ (filterTwo, expected);

    // 64 + 47 rows of slot 1 and its Space high cut.
    ASSERT_EQ (context.slotOneParameters.size(), (size_t) (rowsPerSlotInFirstRun + rowsPerSlotInSecondRun + 1));
    // Space high cut comes last because it is added after both slot passes, which makes 64 + 47 +
    // 1 = 112 records. The size is asserted first so that front and back are not called on an
    // empty list.
    EXPECT_EQ (context.slotOneParameters.front()->getParameterID(), "fxSlot1SpaceD1");
    EXPECT_EQ (context.slotOneParameters.back()->getParameterID(), "fxSlot1SpaceD22");
}

TEST (ArchitectureDescriptors, LookupsClampToTheArchitectureEngines)
{
    // Indices below the first architecture engine give Reed and those above the last give
    // Overtone, so a lookup with an ordinary engine index such as 3 still returns a descriptor.
    EXPECT_EQ (velmor::sourceArchitectureDescriptor (3).name, std::string_view ("Reed"));
    EXPECT_EQ (velmor::sourceArchitectureDescriptor (-5).name, std::string_view ("Reed"));
    EXPECT_EQ (velmor::sourceArchitectureDescriptor (12).name, std::string_view ("Lumen"));
    EXPECT_EQ (velmor::sourceArchitectureDescriptor (20).name, std::string_view ("Overtone"));

    const auto& overtone = velmor::sourceArchitectureDescriptor (13);
    EXPECT_EQ (overtone.controls[0].label, std::string_view ("SPACING"));
    EXPECT_FLOAT_EQ (overtone.controls[0].minimum, 0.25f);
    EXPECT_FLOAT_EQ (overtone.controls[0].step, 0.001f);
    EXPECT_EQ (overtone.controls[1].label, std::string_view ("PARTIALS"));
    EXPECT_FLOAT_EQ (overtone.controls[1].maximum, 256.0f);
    EXPECT_FLOAT_EQ (overtone.controls[1].defaultValue, 32.0f);
    EXPECT_EQ (overtone.controls[2].unit, std::string_view ("ms"));
    EXPECT_FLOAT_EQ (overtone.controls[2].maximum, 8000.0f);
    EXPECT_FLOAT_EQ (overtone.waveDefault, 0.0f);
    EXPECT_FLOAT_EQ (overtone.characterDefault, 35.0f);
}

TEST (EngineTables, NamesFollowEngineAndShapeOrder)
{
    // The tables keep an entry for the FM engine although the family creates no detail parameters
    // for it. Without that entry, the engines behind it would be found at the wrong index.
    EXPECT_EQ (velmor::engineDetailNames[velmor::fmOperatorsEngine], std::string_view ("FM Operators"));
    EXPECT_EQ (velmor::engineDetailNames[6], std::string_view ("Poly Circuit"));
    EXPECT_EQ (velmor::engineDetailDescriptors[velmor::fmOperatorsEngine].controlLabels[1],
               std::string_view ("RATIO 2"));
    // Circuit numbers in parameter ids start at 7 while this table starts at 0, so Compass,
    // circuit 10, is at 10 - 7 = 3.
    EXPECT_EQ (velmor::filterCircuitDescriptors[3].name, std::string_view ("Compass"));

    // The names are looked up by enum value, so a new shape has to go to the same place in the
    // enum and in the name table.
    EXPECT_EQ (velmor::vectorMotionShapeNames[static_cast<int> (velmor::VectorMotionShape::recorded)],
               std::string_view ("Recorded"));
    EXPECT_EQ (velmor::vectorMotionShapeNames[5], std::string_view ("Square"));
    EXPECT_EQ (velmor::vectorMotionShapeNames[12], std::string_view ("Zigzag"));
    EXPECT_EQ (velmor::vectorMotionShapeNames[static_cast<int> (velmor::VectorMotionShape::atom)],
               std::string_view ("Atom"));
}

} // namespace
