// The FX target, fixed slot effect, home control and branded effect rows:
// counts, anchors, the rows with traps (non-zero choice defaults, skew centres,
// single-precision defaults) and which of them are recorded for the slot copies.

#include "parameters/ParameterLayout.h"
#include "parameters/catalogue/CatalogueFamilyFixture.h"
#include "parameters/catalogue/ParameterCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace
{

// The family covers positions 1520 to 2128. A change in the number of rows of an earlier family
// moves this start.
constexpr int familyBegin = 1520; // directly behind the FX slot 1 to 8 extensions
constexpr int familySize = 609;

/** The skew that puts a centre value in the middle of the travel. */
float skewForCentre (float start, float end, float centre)
{
    return static_cast<float> (std::log (0.5) / std::log ((centre - start) / (end - start)));
}

// Carries the same constant as familyBegin into the fixture, so the expected start and the checks
// against bounds.begin cannot drift apart.
struct FxTargetAndBrandedEffectParametersFamily
{
    static constexpr const char* name = "FxTargetAndBrandedEffect";
    static constexpr int firstPosition = familyBegin;
    static void add (velmor::AdderContext& context) { velmor::catalogue::addFxTargetAndBrandedEffectParameters (context); }
};

class FxTargetAndBrandedEffectParameters : public CatalogueFamilyTest<FxTargetAndBrandedEffectParametersFamily>
{
};

// The start is a soft check and the size a fatal one: a displaced family can still be counted, but
// a family of another size would make the loop run over the wrong rows.
TEST_F (FxTargetAndBrandedEffectParameters, CountsPerKindAndPlace)
{
    EXPECT_EQ (bounds.begin, familyBegin);
    ASSERT_EQ (bounds.end - bounds.begin, familySize);
    std::map<Kind, int> counts;

    for (int offset = 0; offset < familySize; ++offset)
        ++counts[kindOf (at (offset))];

    EXPECT_EQ (counts[Kind::floatValue], 417);
    EXPECT_EQ (counts[Kind::choice], 187);
    EXPECT_EQ (counts[Kind::boolean], 5);
    // Reading a missing key from the map inserts zero, so this line passes when no integer row was
    // ever counted.
    EXPECT_EQ (counts[Kind::integer], 0);
}

// Rows repeated per slot come as slot blocks inside each group, so the step between slots is the
// group size divided by eight. The Dimension/Flanger group has 10 rows per slot, which puts slot 2
// at 64 + 10 = 74. Scene points alternate between tone and effect: D4 is the sixteenth pair, at
// 357 + 2 * 15 = 387 and 388.
TEST_F (FxTargetAndBrandedEffectParameters, GroupsStandWhereTheyBelong)
{
    struct Anchor
    {
        int offset;
        const char* id;
    };

    // Group sizes: 64 targets, 80 Dimension/Flanger, 64 type code/EQ, 80
    // compressor/limiter, 56 timing, 13 single rows, 32 scene points, 4 grain
    // rows, 56 Quorrel, 64 target codes, 96 Kettrix/Duskel.
    for (const auto& anchor : { Anchor{ 0, "mod1FxTarget" },
                                Anchor{ 63, "mod64FxTarget" },
                                Anchor{ 64, "fxSlot1TypeV2" },
                                Anchor{ 74, "fxSlot2TypeV2" },
                                Anchor{ 143, "fxSlot8FlangerStereoPhase" },
                                Anchor{ 144, "fxSlot1TypeCode" },
                                Anchor{ 208, "fxSlot1CompressorThresholdDb" },
                                Anchor{ 288, "fxSlot1DelayRouting" },
                                Anchor{ 344, "fxRackParallelMix" },
                                Anchor{ 345, "ampEnvLoop" },
                                Anchor{ 356, "homeSceneBank" },
                                Anchor{ 357, "sceneToneA1" },
                                Anchor{ 358, "sceneFxA1" },
                                Anchor{ 387, "sceneToneD4" },
                                Anchor{ 388, "sceneFxD4" },
                                Anchor{ 389, "nebulaAmount" },
                                Anchor{ 393, "fxSlot1QuorrelTwist" },
                                Anchor{ 449, "mod1FxTargetCode" },
                                Anchor{ 513, "fxSlot1KettrixMetal" },
                                Anchor{ 519, "fxSlot1DuskelHeat" },
                                Anchor{ 608, "fxSlot8DuskelMode" } })
        EXPECT_EQ (at (anchor.offset).getParameterID(), juce::String (anchor.id)) << "offset " << anchor.offset;

    // Global positions make sense only with 1520 parameters ahead of the family. When it starts
    // elsewhere, CountsPerKindAndPlace already reports that, and the offset checks above still
    // hold.
    if (bounds.begin == familyBegin)
    {
        EXPECT_EQ (harness().getParameters().indexOf (find ("mod1FxTarget")), 1520);
        EXPECT_EQ (harness().getParameters().indexOf (find ("fxSlot8DuskelMode")), 2128);
    }
}

// The list has None plus 24 entries for eight slots, so its last index is 24. Extending it to
// later slots would rescale the stored 0..1 positions of the existing entries.
TEST_F (FxTargetAndBrandedEffectParameters, FxTargetsNameOnlySlotsOneToEight)
{
    for (int route : { 1, 33, 64 })
    {
        auto* target = dynamic_cast<juce::AudioParameterChoice*> (find ("mod" + juce::String (route) + "FxTarget"));
        ASSERT_NE (target, nullptr) << route;
        ASSERT_EQ (target->choices.size(), 25);
        EXPECT_EQ (target->choices[0], "None");
        EXPECT_EQ (target->choices[1], "FX Slot 1 Input");
        EXPECT_EQ (target->choices[24], "FX Slot 8 Mix");
        EXPECT_EQ (target->getIndex(), 0);

        // The search covers the joined list, with a separator so that text cannot match across two
        // entries. "FX Slot 10" does not match "FX Slot 1 Input", because the digit has to follow
        // directly.
        for (int slot = 9; slot <= 16; ++slot)
            EXPECT_FALSE (target->choices.joinIntoString ("|").contains ("FX Slot " + juce::String (slot)));
    }
}

struct ChoiceCase
{
    const char* id;
    const char* name;
    int count;
    int defaultIndex;
    const char* defaultText;
};

// The defaults differ between rows that look alike. Quorrel Keep Low starts on and DUSKEL Keep Low
// off, and the left delay division starts at index 10 but the right one at 12, the last of 13.
TEST_F (FxTargetAndBrandedEffectParameters, ChoiceRowsKeepTheirDefaults)
{
    const ChoiceCase cases[] = {
        { "fxSlot1TypeV2", "FX Slot 1 Type V2", 9, 0, "Use Legacy Type" },
        { "fxSlot4DelaySyncLeftDivision", "FX Slot 4 Delay Left Division", 13, 10, "1/8 D" },
        { "fxSlot4DelaySyncRightDivision", "FX Slot 4 Delay Right Division", 13, 12, "1/4" },
        { "fxSlot2DelayTempoSync", "FX Slot 2 Delay Time Mode", 2, 0, "Free" },
        { "fxSlot5ReverbPreDelayDivision", "FX Slot 5 Reverb PreDelay Division", 10, 0, "1/128" },
        { "fxSlot8ReverbInputMode", "FX Slot 8 Reverb Input", 2, 0, "Legacy Mono" },
        { "fxSlot1QuorrelKeepLow", "FX Slot 1 Quorrel Keep Low", 2, 1, "On" },
        { "fxSlot1DuskelKeepLow", "FX Slot 1 DUSKEL Keep Low", 2, 0, "Off" },
        { "fxSlot3QuorrelQuality", "FX Slot 3 Quorrel Quality", 2, 1, "HIGH 16 stages" },
        { "fxSlot3KettrixQuality", "FX Slot 3 KETTRIX Quality", 2, 1, "HIGH 8 modes" },
        { "fxSlot7QuorrelCharacter", "FX Slot 7 Quorrel Character", 3, 0, "Warm" },
        { "fxSlot6DuskelMode", "FX Slot 6 DUSKEL Mode", 2, 0, "Velvet" },
        { "noiseType", "Noise Type", 3, 0, "White" },
        { "vectorSculptMode", "Vector Sculpt Mode", 5, 0, "Off" },
        { "homeSceneBank", "HOME Scene Bank", 3, 0, "OSC MIX" },
    };

    for (const auto& c : cases)
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (find (c.id));
        ASSERT_NE (choice, nullptr) << c.id;
        EXPECT_EQ (choice->getName (128), juce::String (c.name));
        // Fatal because the default index is used on this list two lines further down; with a
        // shorter list the text comparison would say nothing useful.
        ASSERT_EQ (choice->choices.size(), c.count) << c.id;
        EXPECT_EQ (juce::roundToInt (snappedDefault (*choice)), c.defaultIndex) << c.id;
        EXPECT_EQ (choice->choices[c.defaultIndex], juce::String (c.defaultText)) << c.id;
    }
}

// Filled by position, with the skew before the default. Five neighbouring floats convert silently,
// so a swapped pair shows up only as a failing row.
struct FloatCase
{
    const char* id;
    const char* name;
    float start;
    float end;
    float step;
    float skew;
    float defaultValue;
};

// Compares the skew itself, so a row can be given either a centre through skewForCentre or a plain
// exponent. Zudezo Grain Size uses the exponent 0.5: half travel is 0.5 ^ 2 = 0.25 of the span, 15
// + 0.25 * 235 = 73.75 and not its default of 80.
TEST_F (FxTargetAndBrandedEffectParameters, FloatRowsKeepTheirRangesAndSkews)
{
    const FloatCase cases[] = {
        { "fxSlot1DimensionRateHz", "FX Slot 1 Dimension Rate", 0.03f, 2.0f, 0.001f, 1.0f, 0.28f },
        { "fxSlot8FlangerStereoPhase", "FX Slot 8 Flanger Stereo Phase", 0.0f, 180.0f, 0.1f, 1.0f, 120.0f },
        { "fxSlot2TypeCode", "FX Slot 2 Type Code", 0.0f, 255.0f, 1.0f, 1.0f, 0.0f },
        { "fxSlot1EqMidQ", "FX Slot 1 EQ Mid Q", 0.2f, 8.0f, 0.001f, skewForCentre (0.2f, 8.0f, 0.9f), 0.9f },
        { "fxSlot3EqLowFrequencyHz",
          "FX Slot 3 EQ Low Frequency",
          30.0f,
          600.0f,
          0.01f,
          skewForCentre (30.0f, 600.0f, 120.0f),
          120.0f },
        { "fxSlot5CompressorReleaseMs",
          "FX Slot 5 Compressor Release",
          10.0f,
          2000.0f,
          0.1f,
          skewForCentre (10.0f, 2000.0f, 120.0f),
          120.0f },
        { "fxSlot8LimiterCeilingDb", "FX Slot 8 Limiter Ceiling", -12.0f, 0.0f, 0.01f, 1.0f, -0.3f },
        { "fxSlot1LimiterKneeDb", "FX Slot 1 Limiter Knee", 0.0f, 6.0f, 0.01f, 1.0f, 0.5f },
        { "fxRackParallelMix", "FX Rack Parallel A/B Mix", 0.0f, 100.0f, 0.01f, 1.0f, 50.0f },
        { "vectorSculptAmount", "Vector Sculpt Amount", 0.0f, 100.0f, 0.01f, 1.0f, 60.0f },
        { "sceneToneB2", "Tone Scene B Cutoff", 20.0f, 20000.0f, 0.01f, 0.28f, 8000.0f },
        { "sceneFxC1", "FX Scene C Drive", 0.0f, 24.0f, 0.01f, 1.0f, 14.0f },
        { "sceneFxD4", "FX Scene D Chorus Mix", 0.0f, 100.0f, 0.01f, 1.0f, 55.0f },
        { "nebulaSize", "Zudezo Grain Size", 15.0f, 250.0f, 0.1f, 0.5f, 80.0f },
        { "nebulaSpread", "Zudezo Pitch / Stereo Spread", 0.0f, 100.0f, 0.01f, 1.0f, 65.0f },
        { "fxSlot4QuorrelBodyHz",
          "FX Slot 4 Quorrel Body",
          40.0f,
          8000.0f,
          0.01f,
          skewForCentre (40.0f, 8000.0f, 600.0f),
          600.0f },
        { "mod64FxTargetCode", "Mod 64 FX Target Code", 0.0f, 255.0f, 1.0f, 1.0f, 0.0f },
        { "fxSlot2KettrixToneHz",
          "FX Slot 2 KETTRIX Tone",
          80.0f,
          5000.0f,
          0.01f,
          skewForCentre (80.0f, 5000.0f, 1100.0f),
          1100.0f },
        { "fxSlot8DuskelToneHz",
          "FX Slot 8 DUSKEL Tone",
          400.0f,
          18000.0f,
          0.01f,
          skewForCentre (400.0f, 18000.0f, 7500.0f),
          7500.0f },
    };

    for (const auto& c : cases)
    {
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (find (c.id));
        // Also catches a row that exists but is not a float parameter, since the pointer cast
        // gives null for both cases.
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (parameter->getName (128), juce::String (c.name));
        EXPECT_FLOAT_EQ (range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (range.interval, c.step) << c.id;
        EXPECT_NEAR (range.skew, c.skew, 1.0e-6f) << c.id;
        EXPECT_FALSE (range.symmetricSkew) << c.id;
        // This tolerance is too wide to notice the last bit of a default;
        // SceneStartingPointsKeepTheirSinglePrecisionDefaults compares those exactly.
        EXPECT_NEAR (snappedDefault (*parameter), c.defaultValue, 1.0e-4f) << c.id;
    }

    // A skew centre puts its value at the middle of the travel.
    EXPECT_NEAR (find ("fxSlot1EqMidQ")->getNormalisableRange().convertFrom0to1 (0.5f), 0.9f, 1.0e-5f);
}

// Comparisons here are exact. In float, 0.15f * 100.0f rounds up to 15.000001 and 0.6f * 100.0f to
// 60.000004, while 0.65f * 100.0f comes out as exactly 65. Doing the scaling in double, or typing
// the round numbers, would change some of these defaults by one float step.
TEST_F (FxTargetAndBrandedEffectParameters, SceneStartingPointsKeepTheirSinglePrecisionDefaults)
{
    // The layout's own objects, before any parameter tree touches their values:
    // the percent scaling is done in single precision.
    velmor::AdderContext context;
    velmor::catalogue::addFxTargetAndBrandedEffectParameters (context);
    // An ID that is missing from the map reads as 0, which differs from each expected value below
    // and so fails the check.
    std::map<juce::String, float> defaults;

    for (const auto& parameter : context.append.parameters)
        if (auto* floatParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter.get()))
            defaults[floatParameter->getParameterID()] = floatParameter->get();

    EXPECT_EQ (defaults["sceneToneA1"], 15.000001f);
    // Proves that the literal above is a different float from 15, so the exact comparison really
    // tells the two apart.
    EXPECT_NE (defaults["sceneToneA1"], 15.0f);
    EXPECT_EQ (defaults["sceneToneD3"], 15.000001f);
    EXPECT_EQ (defaults["sceneToneC3"], 60.000004f);
    EXPECT_NE (defaults["sceneToneC3"], 60.0f);
    EXPECT_EQ (defaults["sceneToneB1"], 65.0f);
    EXPECT_EQ (defaults["sceneToneA2"], 18000.0f);
    EXPECT_EQ (defaults["sceneFxB1"], 9.0f);
    EXPECT_EQ (defaults["sceneFxA2"], 0.08f * 100.0f);
}

// Comparing whole maps makes an extra boolean row fail as well as a missing one. The Keep Low rows
// of Quorrel and DUSKEL are not in it, because they are two-entry choices.
TEST_F (FxTargetAndBrandedEffectParameters, BoolRowsAreTheLoopsAndKeepLow)
{
    std::map<juce::String, bool> bools;

    for (int offset = 0; offset < bounds.end - bounds.begin; ++offset)
        if (auto* flag = dynamic_cast<juce::AudioParameterBool*> (&at (offset)))
            bools[flag->getParameterID()] = snappedDefault (*flag) >= 0.5f;

    const std::map<juce::String, bool> expected{
        { "ampEnvLoop", false }, { "env2Loop", false },       { "env3Loop", false },
        { "env4Loop", false },   { "soundDnaKeepLow", true },
    };
    EXPECT_EQ (bools, expected);
    EXPECT_EQ (find ("ampEnvLoop")->getName (128), "AMP ENV Loop");
    EXPECT_EQ (find ("env4Loop")->getName (128), "ENV 4 Loop");
}

TEST_F (FxTargetAndBrandedEffectParameters, SlotOneRowsAreRecordedForTheCopies)
{
    velmor::AdderContext context;
    velmor::catalogue::addFxTargetAndBrandedEffectParameters (context);
    // The context starts empty, so its size is the number of rows this adder appends by itself.
    ASSERT_EQ (context.size(), familySize);

    // 10 Dimension/Flanger, 8 type code/EQ, 10 compressor/limiter, 7 timing,
    // 7 Quorrel and 12 Kettrix/Duskel rows of slot 1.
    ASSERT_EQ (context.slotOneParameters.size(), 54u);
    EXPECT_EQ (context.slotOneParameters.front()->getParameterID(), "fxSlot1TypeV2");
    EXPECT_EQ (context.slotOneParameters.back()->getParameterID(), "fxSlot1DuskelMode");

    // The space after the 1 matters: without it a name of slot 10 or above would pass too.
    // Recorded rows come from several groups, from offset 64 up to 524, so rack-wide and route
    // rows in between must have been left out.
    for (auto* parameter : context.slotOneParameters)
        EXPECT_TRUE (parameter->getName (128).startsWith ("FX Slot 1 ")) << parameter->getParameterID();
}

// Looks for duplicates inside this family; an ID shared with another family would not be seen
// here.
TEST_F (FxTargetAndBrandedEffectParameters, IdsAreDistinctWithVersionHintOne)
{
    std::set<juce::String> ids;

    for (int offset = 0; offset < bounds.end - bounds.begin; ++offset)
    {
        EXPECT_TRUE (ids.insert (at (offset).getParameterID()).second) << at (offset).getParameterID();
        EXPECT_EQ (at (offset).getVersionHint(), 1);
    }
}

} // namespace
