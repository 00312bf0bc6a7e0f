// Envelopes 5 to 8, MSEGs 3 and 4, expanded route inputs, signed levels,
// synthesis cores and filter spectrum circuits.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ExtendedModulatorParameters.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Checks one catalogue family, both inside the complete parameter layout and alone. Most tests
// read the layout through the fixture's harness and compare the family's size, absolute positions,
// names, ranges, choices and defaults with literal tables. The last two tests instead run a
// builder on a fresh AdderContext, where the rows and the lists recorded beside them can be seen
// without the other families. The tables state expected values independently of the catalogue, so
// a deliberate change to a row has to be made in both places.
constexpr const char* kFamilyName = "ExtendedModulatorGeneration";
// Absolute layout position of the family's first row once every family before it is in place.
constexpr int kFirstPosition = 12257;
// Positions 12257 to 12766 inclusive, so the last anchor below is 12257 + 510 - 1.
constexpr int kFamilySize = 510;
// The rows before osc1SynthesisCoreV54: 12257 + 496 = 12753. The remaining 14 are four oscillator
// cores and five spectrum rows for each of filters 1 and 2.
constexpr int kExtendedModulatorCount = 496;

struct ExtendedModulatorGenerationFamily
{
    static constexpr const char* name = kFamilyName;
    static constexpr int firstPosition = kFirstPosition;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addExtendedModulatorGeneration (context); }
};

class ExtendedModulatorGeneration : public CatalogueFamilyTest<ExtendedModulatorGenerationFamily>
{
};

TEST_F (ExtendedModulatorGeneration, AddsItsRowsAsFloatsAndChoices)
{
    const auto bounds = familyBounds();
    ASSERT_EQ (bounds.end - bounds.begin, kFamilySize);

    // 394 + 116 = 510, so the two kinds account for the whole family and no boolean or integer row
    // fits in. Distinct ids equal to the size means that no id occurs twice.
    const auto counts = countKindsIn (bounds);
    EXPECT_EQ (counts.floats, 394);
    EXPECT_EQ (counts.choices, 116);
    EXPECT_EQ (counts.distinctIds, kFamilySize);
}

TEST_F (ExtendedModulatorGeneration, AnchorsStandAtTheirPositions)
{
    struct Anchor
    {
        int position;
        const char* id;
    };

    // The anchors sit at the edges of runs, so a row added, dropped or swapped across a run shows
    // up at the next one. MSEG 3 spans 12321 to 12466 and MSEG 4 spans 12467 to 12612, 146 rows
    // each. Route rows alternate source and via: route n has its source at 12613 + 2(n - 1), which
    // puts mod64ViaV47 at 12740.
    constexpr Anchor anchors[]{
        { 12257, "env5AttackMs" },
        { 12320, "env8TimeScale" },
        { 12321, "mseg3Mode" },
        { 12467, "mseg4Mode" },
        { 12612, "mseg4InstantTimesV27" },
        { 12613, "mod1SourceV47" },
        { 12614, "mod1ViaV47" },
        { 12615, "mod2SourceV47" },
        { 12740, "mod64ViaV47" },
        { 12741, "ampEnvLevelV47" },
        { 12744, "env4LevelV47" },
        { 12745, "lfo1LevelV47" },
        { 12752, "lfo8LevelV47" },
        { 12753, "osc1SynthesisCoreV54" },
        { 12757, "filter1SpectrumP1V54" },
        { 12766, "filter2SpectrumP5V54" },
    };

    for (const auto& anchor : anchors)
    {
        auto* parameter = atPosition (anchor.position);
        ASSERT_NE (parameter, nullptr) << anchor.id;
        EXPECT_EQ (parameter->getParameterID(), juce::String (anchor.id)) << "position " << anchor.position;
    }
}

TEST_F (ExtendedModulatorGeneration, FloatRowsKeepTheirNamesRangesAndDefaults)
{
    struct FloatRow
    {
        const char* id;
        const char* name;
        float minimum, maximum, interval, skew, defaultValue;
    };

    // The signed level rows end at 101, not 100, and their default is that top value. MSEG 3 and
    // MSEG 4 are sampled at different rows, so the table covers more suffixes than it would by
    // repeating one MSEG.
    constexpr FloatRow rows[]{
        { "env5AttackMs", "ENV 5 Attack", 0.0f, 5000.0f, 0.01f, 1.0f, 10.0f },
        { "env6ReleaseMs", "ENV 6 Release", 0.0f, 10000.0f, 0.01f, 1.0f, 250.0f },
        { "env7Amount", "ENV 7 Base Level", -100.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { "env8TimeScale", "ENV 8 Time Scale", 1.0f, 12.0f, 0.001f, 1.0f, 1.0f },
        { "mseg3DurationMs", "MSEG 3 DurationMs", 50.0f, 20000.0f, 0.1f, 0.29807654f, 2000.0f },
        { "mseg4DurationMs2", "MSEG 4 DurationMs2", 10.0f, 60000.0f, 0.1f, 1.0f, 2000.0f },
        { "mseg3Point2", "MSEG 3 Point2", -100.0f, 100.0f, 0.01f, 1.0f, 100.0f },
        { "mseg4Point7", "MSEG 4 Point7", -100.0f, 100.0f, 0.01f, 1.0f, 55.0f },
        { "mseg3Point32", "MSEG 3 Point32", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { "mseg3Curve31", "MSEG 3 Curve31", -100.0f, 100.0f, 0.01f, 1.0f, 0.0f },
        { "mseg4Time2", "MSEG 4 Time2", 0.0f, 100.0f, 0.001f, 1.0f, 3.226f },
        { "mseg3Time31", "MSEG 3 Time31", 0.0f, 100.0f, 0.001f, 1.0f, 96.774f },
        { "mod17SourceV47", "Route 17 Expanded Source", 0.0f, 6.0f, 1.0f, 1.0f, 0.0f },
        { "ampEnvLevelV47", "ENV 1 Signed Base Level", -100.0f, 101.0f, 0.01f, 1.0f, 101.0f },
        { "env3LevelV47", "ENV 3 Signed Base Level", -100.0f, 101.0f, 0.01f, 1.0f, 101.0f },
        { "lfo8LevelV47", "LFO 8 Signed Source Level", -100.0f, 101.0f, 0.01f, 1.0f, 101.0f },
        { "filter1SpectrumP3V54", "Filter 1 Spectrum Shift", 0.1f, 10.0f, 0.0001f, 1.0f, 1.0f },
        { "filter2SpectrumP5V54", "Filter 2 Spectrum Dry", -120.0f, 0.0f, 0.0001f, 1.0f, -120.0f },
    };

    for (const auto& row : rows)
    {
        // The cast yields null both for an unknown id and for a row of another kind, so the
        // assertion below covers both.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        EXPECT_FLOAT_EQ (range.start, row.minimum) << row.id;
        EXPECT_FLOAT_EQ (range.end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (range.interval, row.interval) << row.id;
        EXPECT_FLOAT_EQ (range.skew, row.skew) << row.id;
        EXPECT_FALSE (range.symmetricSkew) << row.id;
        // Half an interval allows for a default snapped to the grid: 10 ms with a step of 0.01 may
        // be off by 0.005.
        EXPECT_NEAR (defaultOf (*parameter), row.defaultValue, row.interval / 2) << row.id;
    }
}

TEST_F (ExtendedModulatorGeneration, ChoiceRowsKeepTheirListsAndDefaults)
{
    struct ChoiceRow
    {
        const char* id;
        const char* name;
        int count;
        int defaultIndex;
        const char* defaultText;
        const char* lastText;
    };

    // Choice texts and indices differ by an offset that depends on the row. Point counts start at
    // 2, so index 6 reads "8" and index 30 reads "32"; loop and sustain points start at 1, so
    // index 7 reads "8".
    constexpr ChoiceRow rows[]{
        { "env5Retrigger", "ENV 5 Retrigger", 2, 0, "From Zero", "From Current" },
        { "env6Loop", "ENV 6 Loop", 2, 0, "Off", "On" },
        { "env8ADMode", "ENV 8 Mode", 2, 0, "AHDSR", "AD" },
        { "mseg3RateMode", "MSEG 3 RateMode", 2, 0, "Free", "Sync" },
        { "mseg3SyncRate", "MSEG 3 SyncRate", 9, 2, "1 Bar", "1/16T" },
        { "mseg4Retrigger", "MSEG 4 Retrigger", 2, 1, "Retrig", "Retrig" },
        { "mseg3Scope", "MSEG 3 Scope", 2, 1, "Poly", "Poly" },
        { "mseg4PointCount", "MSEG 4 PointCount", 31, 6, "8", "32" },
        { "mseg3LoopStart", "MSEG 3 LoopStart", 32, 0, "1", "32" },
        { "mseg3LoopEnd", "MSEG 3 LoopEnd", 32, 7, "8", "32" },
        { "mseg4SustainPoint", "MSEG 4 SustainPoint", 32, 4, "5", "32" },
        { "mseg3SyncExtension", "MSEG 3 SyncExtension", 5, 0, "Legacy", "1/64" },
        { "mseg4SegmentType31", "MSEG 4 SegmentType31", 3, 0, "Smooth", "Step" },
        { "mseg3CurveLawV27", "MSEG 3 CurveLawV27", 2, 0, "Saved power", "Exponential" },
        { "mseg4InstantTimesV27", "MSEG 4 InstantTimesV27", 2, 0, "Separated", "Instant edges" },
        { "osc4SynthesisCoreV54", "OSC 4 Synthesis Core", 3, 0, "Saved core", "Spectrum" },
        { "filter2SpectrumP1V54", "Filter 2 Spectrum Circuit", 2, 0, "Saved vowel", "Spectrum vowel" },
    };

    for (const auto& row : rows)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterChoice*> (find (row.id));
        ASSERT_NE (parameter, nullptr) << row.id;
        EXPECT_EQ (parameter->getName (1024), juce::String (row.name)) << row.id;
        // The size is asserted before the list is indexed by the default and by count - 1. A
        // failure here ends the test, so later rows go unchecked until it passes.
        ASSERT_EQ (parameter->choices.size(), row.count) << row.id;
        EXPECT_EQ (juce::roundToInt (defaultOf (*parameter)), row.defaultIndex) << row.id;
        EXPECT_EQ (parameter->choices[row.defaultIndex], juce::String (row.defaultText)) << row.id;
        EXPECT_EQ (parameter->choices[row.count - 1], juce::String (row.lastText)) << row.id;
    }
}

TEST_F (ExtendedModulatorGeneration, MsegsHaveThirtyTwoPointsButThirtyOneSegments)
{
    for (const char* id : { "mseg3Point32", "mseg4Time32", "mseg3Curve31", "mseg4SegmentType31" })
        EXPECT_NE (find (id), nullptr) << id;

    // One past each end: curves and segment types belong to the gaps between points, so they stop
    // at 31 while times stop at 32. The first envelope's level row goes by ampEnvLevelV47, so the
    // regular spelling must stay absent.
    for (const char* id :
         { "mseg3Curve32", "mseg4SegmentType32", "mseg3Time33", "env1LevelV47" })
        EXPECT_EQ (find (id), nullptr) << id;

    // Filter 3's spectrum circuit exists only as a clone made by the last family.
    const auto families = velmor::parameterFamilyBounds();
    // The search stops where the last family begins, because the id is expected from there on. It
    // relies on the bounds being listed in layout order.
    const auto& cloneFamily = families.back();
    const auto& all = harness().getParameters();
    for (int i = 0; i < cloneFamily.begin; ++i)
        ASSERT_NE (dynamic_cast<juce::RangedAudioParameter*> (all[i])->getParameterID(), "filter3SpectrumP1V54") << i;
}

TEST_F (ExtendedModulatorGeneration, PointTimesAreEvenlySpacedThousandths)
{
    for (int point = 1; point <= 31; ++point)
    {
        auto* parameter = find ("mseg3Time" + juce::String (point));
        ASSERT_NE (parameter, nullptr) << point;
        // Multiplying by 100000 before rounding gives thousandths of a percent. Point 2 is 100000
        // / 31 = 3225.8, rounded to 3226, hence 3.226; point 31 is 96774.2, hence 96.774.
        const double expected = std::round ((point - 1) * 100000.0 / 31.0) / 1000.0;
        // The tolerance is tight enough to reject unrounded spacing: 100 / 31 is 3.22581, about
        // 0.00019 away from 3.226.
        EXPECT_NEAR (defaultOf (*parameter), expected, 1.0e-4) << point;
    }

    // Rounded to thousandths, not the exact 100/31 spacing, and the last point sits at the end.
    EXPECT_NEAR (defaultOf (*find ("mseg4Time2")), 3.226f, 1.0e-5f);
    // Compared exactly, since the end point must be 100 itself and not a rounded neighbour.
    EXPECT_EQ (defaultOf (*find ("mseg4Time32")), 100.0f);
}

TEST_F (ExtendedModulatorGeneration, DurationSkewCentresTwoSeconds)
{
    // With the skew, halfway gives 50 + 19950 * 0.5^(1 / 0.29807654), which is about 2000.
    EXPECT_NEAR (find ("mseg3DurationMs")->getNormalisableRange().convertFrom0to1 (0.5f), 2000.0f, 0.05f);
    // The second duration row is linear, so its middle is the plain mean (10 + 60000) / 2 = 30005.
    EXPECT_NEAR (find ("mseg4DurationMs2")->getNormalisableRange().convertFrom0to1 (0.5f), 30005.0f, 0.05f);
}

TEST_F (ExtendedModulatorGeneration, SubBuilderAddsItsRowsAndRecordsNothing)
{
    // A fresh context holds only what the call adds, so front and back are the sub-builder's own
    // first and last rows. The oscillator cores and spectrum rows must come from the outer
    // function, after lfo8LevelV47.
    velmor::AdderContext context;
    velmor::addExtendedModulatorParameters (context);

    ASSERT_EQ (context.size(), kExtendedModulatorCount);
    EXPECT_TRUE (context.slotOneParameters.empty());
    EXPECT_TRUE (context.append.filterTwoParameters.empty());
    EXPECT_EQ (context.append.parameters.front()->getParameterID(), juce::String ("env5AttackMs"));
    EXPECT_EQ (context.append.parameters.back()->getParameterID(), juce::String ("lfo8LevelV47"));
}

TEST_F (ExtendedModulatorGeneration, RecordsOnlyTheFilterTwoSpectrumRowsForCloning)
{
    velmor::AdderContext context;
    velmor::catalogue::addExtendedModulatorGeneration (context);

    EXPECT_TRUE (context.slotOneParameters.empty());
    // Filter 1's spectrum rows must not enter this list. It is the source for the filter 3 and 4
    // copies, so an unrecorded row would get no copy, and the order here becomes the order of the
    // copies.
    ASSERT_EQ (context.append.filterTwoParameters.size(), 5u);

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (context.append.filterTwoParameters[(size_t) i]->getParameterID(),
                   "filter2SpectrumP" + juce::String (i + 1) + "V54");
}

} // namespace
