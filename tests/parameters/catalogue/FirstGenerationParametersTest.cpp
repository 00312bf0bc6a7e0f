// The oldest families of the catalogue: counts, group positions, the rows
// with traps (odd defaults, skewed ranges, split route families) and what the
// family records for the two replication steps.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace
{

// Offsets run from 0 to 910. The four counts in CountsPerKind add up to this number (455 + 315 +
// 77 + 64 = 911), so adding or removing a row means changing the size, one of the counts and the
// offsets behind that row.
constexpr int familySize = 911;
// Marks a float row without a skew centre. NaN compares unequal even to itself, so code that reads
// it has to use std::isnan and not ==.
constexpr float noCentre = std::numeric_limits<float>::quiet_NaN();

// Passed to the fixture template as its argument. The members are static, so the base can read the
// place of the family and call its adder without creating an object of this type.
struct FirstGenerationParametersFamily
{
    static constexpr const char* name = "FirstGeneration";
    static constexpr int firstPosition = 0;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addFirstGenerationParameters (context); }
};

// Stays empty because TEST_F uses the class name as the suite name; bounds and harness() come from
// the base.
class FirstGenerationParameters : public CatalogueFamilyTest<FirstGenerationParametersFamily>
{
};

TEST_F (FirstGenerationParameters, CountsPerKind)
{
    // Fatal on purpose: the loop below asks for offsets up to familySize - 1, which is meaningful
    // only when the family really has that many rows.
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    std::map<Kind, int> counts;

    for (int offset = 0; offset < familySize; ++offset)
        ++counts[kindOf (at (offset))];

    EXPECT_EQ (counts[Kind::floatValue], 455);
    EXPECT_EQ (counts[Kind::choice], 315);
    EXPECT_EQ (counts[Kind::integer], 77);
    // The 64 routes account for this whole count, because EveryRouteHasItsEightSettingsInTwoBlocks
    // finds one boolean Enabled row per route. An on/off row elsewhere in the family is therefore
    // not a boolean parameter.
    EXPECT_EQ (counts[Kind::boolean], 64);
}

TEST_F (FirstGenerationParameters, StartsTheLayout)
{
    // The position in the whole layout and the position in the family coincide here, so parameter
    // 0 of the harness and at (0) must be the same row.
    EXPECT_EQ (bounds.begin, 0);
    EXPECT_EQ (harness().getParameters()[0]->getName (64), "OSC1 Wavetable Position");
    EXPECT_EQ (at (0).getParameterID(), "wavetablePosition");
    EXPECT_EQ (at (familySize - 1).getParameterID(), "mod64SmoothingMs");
}

TEST_F (FirstGenerationParameters, GroupsStartWhereTheyWerePublished)
{
    struct GroupStart
    {
        int offset;
        const char* id;
    };

    // Mixes first and last rows of the groups, so that a change of length inside a group shows
    // too. The sequencer, for example, has 32 steps of 6 rows: step 32 starts at 160 + 31 * 6 =
    // 346 and its sixth row, seq32Mod, stands at 351.
    static constexpr GroupStart groups[]{
        { 0, "wavetablePosition" },
        { 16, "osc2Gain" },
        { 17, "subWaveform" },
        { 21, "filterMode" },
        { 26, "attackMs" },
        { 30, "velocityAmount" },
        { 35, "lfo1Wave" },
        { 43, "env2AttackMs" },
        { 51, "filter2Mode" },
        { 56, "filterRouting" },
        { 62, "mod1Source" },
        { 85, "mod8Amount" },
        { 86, "qualityMode" },
        { 98, "fxDistEnabled" },
        { 126, "fxReverbMix" },
        { 127, "pitchBendRange" },
        { 128, "macro1" },
        { 143, "macro8CC" },
        { 144, "performanceTempoBpm" },
        { 153, "chordInterval1" },
        { 157, "seqEnabled" },
        { 160, "seq1Pitch" },
        { 351, "seq32Mod" },
        { 352, "osc3WavetablePosition" },
        { 370, "vectorX" },
        { 382, "vectorMotionDirection" },
        { 383, "mseg1Mode" },
        { 388, "mseg1Point1" },
        { 396, "mseg1Curve1" },
        { 403, "mseg2Mode" },
        { 422, "mseg2Curve7" },
        { 423, "mod1Enabled" },
        { 462, "mod8SmoothingMs" },
        { 463, "mod9Source" },
        { 910, "mod64SmoothingMs" },
    };

    // Non-fatal checks let the loop report each group that moved. One inserted row shifts the
    // groups behind it, so the smallest offset reported shows roughly where the row went in.
    for (const auto& group : groups)
        EXPECT_EQ (at (group.offset).getParameterID(), group.id) << "offset " << group.offset;
}

// One type serves the four kinds of row, and expectRow reads just the members that matter for the
// kind. The helpers below fill it by position, so reordering members here silently changes what
// their braces mean wherever the types still convert.
struct RowExpectation
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum = 0.0f; // float and int rows
    float maximum = 0.0f;
    float interval = 0.0f;     // float rows
    float centre = noCentre;   // float rows with a skew centre
    float defaultValue = 0.0f; // plain value, choice index or 0/1
    int choiceCount = 0;
    const char* defaultChoice = "";
};

// Has to return void, because a failing ASSERT leaves the function with a plain return. That ends
// the check of this row alone; the loop in the calling test goes on to the next one.
void expectRow (const juce::RangedAudioParameter& parameter, const RowExpectation& row)
{
    SCOPED_TRACE (row.id);
    EXPECT_EQ (parameter.getParameterID(), row.id);
    // The argument is a maximum length. It is large enough that the name is compared whole and not
    // cut.
    EXPECT_EQ (parameter.getName (1024), row.name);
    // Guards the casts below: a dynamic_cast to a reference throws std::bad_cast when the
    // parameter has another type, which would end the whole test instead of this row.
    ASSERT_EQ (kindOf (parameter), row.kind);
    const auto& range = parameter.getNormalisableRange();

    switch (row.kind)
    {
        case Kind::floatValue:
            EXPECT_FLOAT_EQ (range.start, row.minimum);
            EXPECT_FLOAT_EQ (range.end, row.maximum);
            EXPECT_FLOAT_EQ (range.interval, row.interval);
            // Without a centre the range must be linear, which is a skew of 1. With one, the skew
            // itself is not compared; half travel has to land on the centre within 0.01 percent,
            // for example within 0.1 of 1000. The tolerance scales with the centre, so a centre
            // has to be positive.
            if (std::isnan (row.centre))
                EXPECT_FLOAT_EQ (range.skew, 1.0f);
            else
                EXPECT_NEAR (range.convertFrom0to1 (0.5f), row.centre, row.centre * 1.0e-4f);
            EXPECT_FALSE (range.symmetricSkew);
            // The tolerance is relative, with a floor for small values: a default of 18000 may be
            // off by 1.8, while defaults between -1 and 1, zero included, may be off by 0.0001.
            EXPECT_NEAR (
                plainDefault (parameter), row.defaultValue, 1.0e-4f * std::max (1.0f, std::abs (row.defaultValue)));
            break;

        case Kind::choice:
        {
            const auto& choice = dynamic_cast<const juce::AudioParameterChoice&> (parameter);
            EXPECT_EQ (choice.choices.size(), row.choiceCount);
            // getIndex reads the current value, so this equals the default only while nothing has
            // moved the parameter. The expected index travels as a float and is rounded back.
            EXPECT_EQ (choice.getIndex(), juce::roundToInt (row.defaultValue));
            EXPECT_EQ (choice.getCurrentChoiceName(), row.defaultChoice);
            break;
        }

        case Kind::integer:
        {
            const auto& integer = dynamic_cast<const juce::AudioParameterInt&> (parameter);
            // The maximum is a value the parameter can take, although juce::Range usually treats
            // its end as exclusive: Unison Voices with 1 and 8 does reach 8.
            EXPECT_EQ (integer.getRange(), juce::Range<int> ((int) row.minimum, (int) row.maximum));
            EXPECT_EQ (integer.get(), juce::roundToInt (row.defaultValue));
            break;
        }

        case Kind::boolean:
            EXPECT_EQ (dynamic_cast<const juce::AudioParameterBool&> (parameter).get(), row.defaultValue >= 0.5f);
            break;
    }
}

// The argument order differs from the member order: here the default comes before the optional
// centre, while RowExpectation holds the centre first. The braces below swap the two, and because
// both are floats the compiler would not notice if they were mixed up.
RowExpectation floatRow (const char* id,
                         const char* name,
                         float minimum,
                         float maximum,
                         float interval,
                         float defaultValue,
                         float centre = noCentre)
{
    return { id, name, Kind::floatValue, minimum, maximum, interval, centre, defaultValue };
}

// Leaves the range members at zero, since expectRow compares a choice by its number of entries,
// its default index and the text at that index.
RowExpectation choiceRow (const char* id, const char* name, int count, int defaultIndex, const char* defaultChoice)
{
    return { id, name, Kind::choice, 0.0f, 0.0f, 0.0f, noCentre, (float) defaultIndex, count, defaultChoice };
}

RowExpectation intRow (const char* id, const char* name, int minimum, int maximum, int defaultValue)
{
    return { id, name, Kind::integer, (float) minimum, (float) maximum, 0.0f, noCentre, (float) defaultValue };
}

// Stores the default as 1 or 0, which expectRow turns back into a bool by comparing with 0.5.
RowExpectation boolRow (const char* id, const char* name, bool defaultValue)
{
    return { id, name, Kind::boolean, 0.0f, 0.0f, 0.0f, noCentre, defaultValue ? 1.0f : 0.0f };
}

// Offset and ID are pinned together: at picks the row by place and expectRow then compares its ID,
// so a row that moved shows up as an ID mismatch and not just as a wrong range.
TEST_F (FirstGenerationParameters, SpotRowsKeepTheirPublishedSettings)
{
    struct Spot
    {
        int offset;
        RowExpectation row;
    };

    // Sibling rows often differ in one setting, so copying a neighbour is risky. OSC1 Level starts
    // at -6 but the other three at -100; the wavetable positions start at 0, 66, 33 and 100; the
    // LFO rates have a centre of 1 while the chorus rate, with a similar range, is linear.
    const Spot spots[]{
        { 0, floatRow ("wavetablePosition", "OSC1 Wavetable Position", 0, 100, 0.01f, 0) },
        { 4, intRow ("unisonVoices", "Unison Voices", 1, 8, 1) },
        { 8, intRow ("coarseSemitones", "OSC1 Coarse", -24, 24, 0) },
        { 10, floatRow ("oscillatorGain", "OSC1 Level", -100, 0, 0.01f, -6) },
        { 11, floatRow ("osc2WavetablePosition", "OSC2 Wavetable Position", 0, 100, 0.01f, 66) },
        { 16, floatRow ("osc2Gain", "OSC2 Level", -100, 0, 0.01f, -100) },
        { 18, choiceRow ("subOctave", "Sub Octave", 2, 0, "-1") },
        { 21, choiceRow ("filterMode", "Filter Type", 4, 0, "LP") },
        { 22, floatRow ("filterCutoffHz", "Filter Cutoff", 20, 20000, 0.01f, 18000, 1000) },
        { 29, floatRow ("releaseMs", "Amp Release", 0, 10000, 0.1f, 250) },
        { 34, floatRow ("masterGain", "Master Gain", -100, 6, 0.01f, -12) },
        { 36, floatRow ("lfo1RateHz", "LFO 1 Rate", 0.01f, 20, 0.001f, 1, 1) },
        { 38, choiceRow ("lfo1Retrigger", "LFO 1 Retrigger", 2, 1, "Retrig") },
        { 39, choiceRow ("lfo2Wave", "LFO 2 Wave", 4, 1, "Triangle") },
        { 40, floatRow ("lfo2RateHz", "LFO 2 Rate", 0.01f, 20, 0.001f, 0.35f, 1) },
        { 51, choiceRow ("filter2Mode", "Filter 2 Type", 4, 3, "Bypass") },
        { 52, floatRow ("filter2CutoffHz", "Filter 2 Cutoff", 20, 20000, 0.01f, 18000, 1000) },
        { 57, choiceRow ("osc1FilterRoute", "OSC1 Filter Route", 4, 0, "Filter 1") },
        { 59, choiceRow ("syncMode", "Oscillator Sync", 2, 0, "Off") },
        { 60, floatRow ("fmAmount", "OSC2 to OSC1 FM", 0, 100, 0.01f, 0) },
        { 62, choiceRow ("mod1Source", "Mod 1 Source", 34, 0, "None") },
        { 63, choiceRow ("mod1Destination", "Mod 1 Destination", 45, 0, "None") },
        { 64, floatRow ("mod1Amount", "Mod 1 Amount", -100, 100, 0.01f, 0) },
        { 86, choiceRow ("qualityMode", "Quality", 3, 1, "NORMAL 2x") },
        { 88, choiceRow ("filter1DriveStyle", "Filter 1 Drive Style", 4, 2, "Tanh") },
        { 90, choiceRow ("filter2DriveStyle", "Filter 2 Drive Style", 4, 2, "Tanh") },
        { 99, choiceRow ("fxDistMode", "FX Distortion Mode", 4, 1, "Tanh") },
        { 104, floatRow ("fxChorusRateHz", "FX Chorus Rate", 0.01f, 8, 0.001f, 0.35f) },
        { 119, floatRow ("fxDelayLowpassHz", "FX Delay Lowpass", 250, 20000, 0.01f, 8500, 5000) },
        { 125, floatRow ("fxReverbPreDelayMs", "FX Reverb PreDelay", 0, 180, 0.1f, 12) },
        { 127, intRow ("pitchBendRange", "Pitch Bend Range", 1, 48, 2) },
        { 129, choiceRow ("macro1CC", "Macro 1 MIDI CC", 129, 0, "Off") },
        { 147, choiceRow ("arpRate", "Arpeggiator Rate", 6, 2, "1/16") },
        { 153, intRow ("chordInterval1", "Chord Interval 1", -24, 24, 0) },
        { 154, intRow ("chordInterval2", "Chord Interval 2", -24, 24, 4) },
        { 155, intRow ("chordInterval3", "Chord Interval 3", -24, 24, 7) },
        { 156, intRow ("chordInterval4", "Chord Interval 4", -24, 24, 12) },
        { 159, intRow ("seqLength", "Step Sequencer Length", 1, 32, 16) },
        { 162, floatRow ("seq1Gate", "Step 1 Gate", 5, 100, 0.01f, 80) },
        { 350, intRow ("seq32Ratchet", "Step 32 Ratchet", 1, 4, 1) },
        { 351, floatRow ("seq32Mod", "Step 32 Mod Lane", 0, 100, 0.01f, 0) },
        { 352, floatRow ("osc3WavetablePosition", "OSC3 Wavetable Position", 0, 100, 0.01f, 33) },
        { 357, floatRow ("osc3Gain", "OSC3 Level", -100, 0, 0.01f, -100) },
        { 361, floatRow ("osc4WavetablePosition", "OSC4 Wavetable Position", 0, 100, 0.01f, 100) },
        { 366, floatRow ("osc4Gain", "OSC4 Level", -100, 0, 0.01f, -100) },
        { 372, floatRow ("vectorAmount", "Vector Morph", 0, 100, 0.01f, 0) },
        { 376, floatRow ("vectorMotionRateHz", "Vector Motion Rate", 0.01f, 20, 0.001f, 0.2f, 0.5f) },
        { 377, choiceRow ("vectorMotionSyncRate", "Vector Motion Sync Rate", 9, 2, "1 Bar") },
        { 382, choiceRow ("vectorMotionDirection", "Vector Motion Direction", 2, 0, "Clockwise") },
        { 385, floatRow ("mseg1DurationMs", "MSEG 1 Duration", 50, 20000, 0.1f, 2000, 2000) },
        { 387, choiceRow ("mseg1Retrigger", "MSEG 1 Retrigger", 2, 1, "Retrig") },
        { 389, floatRow ("mseg1Point2", "MSEG 1 Point 2", -100, 100, 0.01f, 100) },
        { 409, floatRow ("mseg2Point2", "MSEG 2 Point 2", -100, 100, 0.01f, -60) },
        { 423, boolRow ("mod1Enabled", "Mod 1 On", true) },
        { 424, choiceRow ("mod1Via", "Mod 1 Via", 34, 0, "None") },
        { 425, choiceRow ("mod1Polarity", "Mod 1 Polarity", 4, 0, "Native") },
        { 427, floatRow ("mod1SmoothingMs", "Mod 1 Smoothing", 0, 200, 0.01f, 0, 30) },
        { 463, choiceRow ("mod9Source", "Mod 9 Source", 34, 0, "None") },
        { 466, boolRow ("mod9Enabled", "Mod 9 On", true) },
        { 910, floatRow ("mod64SmoothingMs", "Mod 64 Smoothing", 0, 200, 0.01f, 0, 30) },
    };

    for (const auto& spot : spots)
        expectRow (at (spot.offset), spot.row);
}

// Checks both ends as well as the middle, with a tighter tolerance than expectRow uses. The skew
// is log (0.5) / log ((1000 - 20) / (20000 - 20)), about 0.23; a linear range would give 10010 Hz
// at half travel.
TEST_F (FirstGenerationParameters, CutoffCentreSitsAtHalfTravel)
{
    for (const char* id : { "filterCutoffHz", "filter2CutoffHz" })
    {
        auto& cutoff = at (familyOffsetOf (id));
        EXPECT_NEAR (cutoff.convertFrom0to1 (0.5f), 1000.0f, 0.01f) << id;
        EXPECT_NEAR (cutoff.convertFrom0to1 (0.0f), 20.0f, 1.0e-3f) << id;
        EXPECT_NEAR (cutoff.convertFrom0to1 (1.0f), 20000.0f, 0.01f) << id;
    }
}

// Routes 1 to 8 keep their three target rows and five extension rows in separate blocks, while
// routes 9 to 64 have the eight rows side by side. Code that computes a row from a route number
// needs both formulas.
TEST_F (FirstGenerationParameters, EveryRouteHasItsEightSettingsInTwoBlocks)
{
    static constexpr const char* targetSuffixes[]{ "Source", "Destination", "Amount" };
    static constexpr const char* extensionSuffixes[]{ "Enabled", "Via", "Polarity", "Curve", "SmoothingMs" };
    constexpr int firstRoutesTargets = 62;
    constexpr int firstRoutesExtensions = 423;
    constexpr int laterRoutes = 463;

    for (int route = 1; route <= 64; ++route)
    {
        const auto prefix = "mod" + juce::String (route);
        const bool firstGeneration = route <= 8;
        // Route 8 gives 62 + 3 * 7 = 83, so its targets end at 85. Route 64 gives 463 + 8 * 55 =
        // 903, so its last extension is at 903 + 3 + 4 = 910, the end of the family.
        const int targets = firstGeneration ? firstRoutesTargets + 3 * (route - 1) : laterRoutes + 8 * (route - 9);
        const int extensions = firstGeneration ? firstRoutesExtensions + 5 * (route - 1) : targets + 3;

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (at (targets + i).getParameterID(), prefix + targetSuffixes[i]);

        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (at (extensions + i).getParameterID(), prefix + extensionSuffixes[i]);

        auto& enabled = at (extensions);
        EXPECT_EQ (kindOf (enabled), Kind::boolean) << prefix;
        EXPECT_GE (enabled.getDefaultValue(), 0.5f) << prefix << " routes start switched on";
    }
}

// A choice parameter stores its index scaled to 0..1 over the list, so inserting, removing or
// appending an entry changes what a stored position means. The sizes are checked first, and the
// last entry of each list is among the texts compared.
TEST_F (FirstGenerationParameters, ModulationChoiceListsFollowTheSourceAndDestinationIds)
{
    // A Via row is read here, though Source rows have the same 34 entries according to the spot
    // rows. The reference points into the parameter and lives as long as the harness keeps it.
    const auto& sources = dynamic_cast<juce::AudioParameterChoice&> (at (familyOffsetOf ("mod9Via"))).choices;
    ASSERT_EQ (sources.size(), 34);
    EXPECT_EQ (sources[18], "AMP ENV");
    EXPECT_EQ (sources[25], "Vector Motion X");
    EXPECT_EQ (sources[33], "MPE Pressure");

    const auto& destinations = dynamic_cast<juce::AudioParameterChoice&> (at (familyOffsetOf ("mod64Destination"))).choices;
    ASSERT_EQ (destinations.size(), 45);
    EXPECT_EQ (destinations[3], "Filter1 Cutoff");
    EXPECT_EQ (destinations[30], "All OSC WT Pos");
    EXPECT_EQ (destinations[44], "Filter Balance");

    // Entry 0 switches the controller off, which moves the others up by one: index n stands for CC
    // n - 1, so 128 controllers need 129 entries.
    const auto& controllers = dynamic_cast<juce::AudioParameterChoice&> (at (familyOffsetOf ("macro8CC"))).choices;
    ASSERT_EQ (controllers.size(), 129);
    EXPECT_EQ (controllers[0], "Off");
    EXPECT_EQ (controllers[1], "CC 0");
    EXPECT_EQ (controllers[128], "CC 127");
}

TEST_F (FirstGenerationParameters, MsegShapesStartFromTheirFactoryPoints)
{
    static constexpr float shapes[2][8]{
        { 0, 100, 60, 20, 75, 35, 55, 0 },
        { 0, -60, 80, -20, 60, -80, 30, 0 },
    };

    for (int mseg = 1; mseg <= 2; ++mseg)
        for (int point = 1; point <= 8; ++point)
        {
            const auto id = "mseg" + juce::String (mseg) + "Point" + juce::String (point);
            const int offset = familyOffsetOf (id);
            // familyOffsetOf answers -1 for an unknown ID, as the last check of this test relies
            // on, and -1 must not reach at.
            ASSERT_GE (offset, 0) << id;
            EXPECT_FLOAT_EQ (plainDefault (at (offset)), shapes[mseg - 1][point - 1]) << id;
        }

    // Eight points have seven gaps between them. The seven curves fill offsets 396 to 402 and the
    // second MSEG starts at 403, so an eighth curve would push the rest of the family back.
    EXPECT_EQ (familyOffsetOf ("mseg1Curve8"), -1) << "the first MSEGs have seven curves";
}

// insert reports false for an ID that is already in the set, so the second of two equal rows is
// the one named. The check covers this family alone, not clashes with other families.
TEST_F (FirstGenerationParameters, IdsAreDistinctWithVersionHintOne)
{
    std::set<juce::String> ids;

    for (int offset = 0; offset < familySize; ++offset)
    {
        auto& parameter = at (offset);
        EXPECT_EQ (parameter.getVersionHint(), 1) << parameter.getParameterID();
        EXPECT_TRUE (ids.insert (parameter.getParameterID()).second) << parameter.getParameterID();
    }
}

// Runs the adder on a bare context instead of the fixture, because the recorded lists belong to
// the context and are filled while rows are added.
TEST (FirstGenerationRecording, OnlyFilterTwoRowsAreRecorded)
{
    velmor::AdderContext context;
    velmor::catalogue::addFirstGenerationParameters (context);

    EXPECT_TRUE (context.slotOneParameters.empty());

    juce::StringArray filterTwo;
    for (auto* parameter : context.append.filterTwoParameters)
        filterTwo.add (parameter->getParameterID());

    // Comparing string arrays checks order as well as content. The recorded rows are not one
    // contiguous run: filter2Mode is at offset 51 but filter2DriveStyle at 90, so a copy made from
    // an offset range would miss rows.
    EXPECT_EQ (filterTwo,
               juce::StringArray ({ "filter2Mode",
                                    "filter2CutoffHz",
                                    "filter2Resonance",
                                    "filter2DriveDb",
                                    "filter2KeyTracking",
                                    "filter2Model",
                                    "filter2DriveStyle" }));
}

} // namespace
