/*
 * Checks the texts and the order of the parameter reference. Two tables feed ids to the group and
 * description rules, where several rules can fit one id and the first match decides, so many rows
 * exist to pin the order of the rules. The last test builds a small layout, turns it into a
 * reference, and checks sorting, tie handling and the copied fields.
 */
#include "parameters/ParameterLayoutBuilder.h"
#include "parameters/ParameterReference.h"
#include "support/LayoutHarness.h"

#include <gtest/gtest.h>

namespace
{

using namespace velmor;

// An id and the complete group title expected for it; the id need not belong to a built layout,
// since the rules see only its text.
struct GroupCase
{
    const char* id;
    const char* title;
};

class GroupTitle : public testing::TestWithParam<GroupCase> {};

TEST_P (GroupTitle, FirstMatchingRuleWins)
{
    // The id is streamed on failure because the generated test name carries only the row's index.
    EXPECT_EQ (parameterGroupTitle (GetParam().id), GetParam().title) << GetParam().id;
}

// The rows come in contrasting sets. LFO 3 and ENV 4 have their own groups, while lfo5 and env5
// ids fall through to Other. filter34Input must reach the routing rule before the general filter
// rule, which also takes filter3DriveDb into Filter 1. fxSlot9Type goes to the slot rack, but
// fxDelayMix to the delay group. Googletest numbers the cases by position, so inserting a row
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P (Cases,
                          GroupTitle,
                          testing::Values (GroupCase { "nebulaMix", "Zeved EZA / Zudezo" },
                                           GroupCase { "mod12Amount", "Modulation Matrix" },
                                           GroupCase { "lfo3RateHz", "LFO 3" },
                                           GroupCase { "lfo5RateBaseV6", "Other" },
                                           GroupCase { "env4AttackMs", "ENV 4" },
                                           GroupCase { "env5AttackMs", "Other" },
                                           GroupCase { "mseg2Time1", "MSEG 2" },
                                           GroupCase { "mseg3Time1", "Other" },
                                           GroupCase { "fm4Ratio1", "Cross Mod" },
                                           GroupCase { "osc3Gain", "OSC 3" },
                                           GroupCase { "filter34Input", "Filter Routing" },
                                           GroupCase { "filterRouting", "Filter Routing" },
                                           GroupCase { "filter2CutoffHz", "Filter 2" },
                                           GroupCase { "filter3DriveDb", "Filter 1" },
                                           GroupCase { "filterCutoffHz", "Filter 1" },
                                           GroupCase { "fxSlot9Type", "FX / Slot Rack" },
                                           GroupCase { "fxRackMode", "FX / Slot Rack" },
                                           GroupCase { "fxDelayMix", "FX / Delay" },
                                           GroupCase { "vectorAmount", "Vivera Vize" },
                                           GroupCase { "macro3Value", "Performance / Macros" },
                                           GroupCase { "arpEnabled", "Performance / Arpeggiator" },
                                           GroupCase { "chordMemory", "Performance / Chord" },
                                           GroupCase { "seq7Pitch", "Performance / Sequencer" },
                                           GroupCase { "performanceTempoBpm", "Performance / Clock" },
                                           GroupCase { "pitchBendRange", "Performance" },
                                           GroupCase { "fineCents", "OSC 1" },
                                           GroupCase { "unisonVoices", "Unison" },
                                           GroupCase { "randomUnisonDrift", "Unison" },
                                           GroupCase { "stereoSpread", "Unison" },
                                           GroupCase { "subGain", "Sub / Noise" },
                                           GroupCase { "noiseGain", "Sub / Noise" },
                                           GroupCase { "syncMode", "Cross Mod" },
                                           GroupCase { "releaseMs", "Amp" },
                                           GroupCase { "glideMs", "Voice" },
                                           GroupCase { "qualityMode", "Engine" },
                                           GroupCase { "masterGain", "Master" },
                                           GroupCase { "finishDrive", "Output / Finish" },
                                           GroupCase { "sceneOwnXY", "Other" }));

// Holds only the opening of the expected description, so the rest of a text can be reworded
// without touching the table.
struct DescriptionCase
{
    const char* id;
    const char* startsWith;
};

class Description : public testing::TestWithParam<DescriptionCase> {};

TEST_P (Description, FirstMatchingRuleWins)
{
    // The name passed in matters only for the fallback text, which repeats it; the other rows
    // expect texts chosen by id.
    EXPECT_TRUE (describeParameter (GetParam().id, "Some Name").startsWith (GetParam().startsWith))
        << GetParam().id << ": " << describeParameter (GetParam().id, "Some Name");
}

// Ids that share an ending or a beginning show which rule must come first. mod12Amount,
// lfo2Amount, ampEnvAmount and env3Amount all end in Amount yet expect four different texts.
// mod3CurveMode must not be caught by the rule that serves mod3Curve, nor osc1WarpMode by the one
// for qualityMode. The last row matches no specific rule and gets the fallback with the
// parameter's name.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    Description,
    testing::Values (DescriptionCase { "mod12Amount", "Controls bipolar modulation depth." },
                     DescriptionCase { "filterCutoffHz", "Controls filter cutoff frequency." },
                     DescriptionCase { "lfo5RateBaseV6", "Controls modulation rate." },
                     DescriptionCase { "lfo2Amount", "Scales the complete modulation source." },
                     DescriptionCase { "ampEnvAmount", "Base amplitude depth plus Amount modulation." },
                     DescriptionCase { "env3Amount", "Base envelope depth plus Amount modulation." },
                     DescriptionCase { "finishCeiling", "Controls the optional post-FX" },
                     DescriptionCase { "mod3SynthTargetCode", "Stores an extended synth destination" },
                     DescriptionCase { "mod3Enabled", "Enables or bypasses this modulation route" },
                     DescriptionCase { "mod3FxTarget", "Selects an append-only Global FX rack target" },
                     DescriptionCase { "mod3CurveMode", "Selects the route curve family" },
                     DescriptionCase { "mod3Curve", "Shapes the selected modulation curve" },
                     DescriptionCase { "mod3Source", "Selects the primary modulation source." },
                     DescriptionCase { "mod3SmoothingMs", "Applies per-routing lag/smoothing" },
                     DescriptionCase { "oscillatorGain", "Controls signal level." },
                     DescriptionCase { "qualityMode", "Selects internal DSP quality" },
                     DescriptionCase { "osc1WarpMode", "Controls oscillator phase-domain waveform warping." },
                     DescriptionCase { "fxSlot1Type", "Velmora parameter: Some Name" }));

// Parameters are added in an order that differs from the expected one, so a reference left in
// layout order would fail.
TEST (ParameterReference, SortsByGroupThenNaturalNameAndKeepsTies)
{
    AdderContext context;
    // A plain text comparison would put Mod 10 before Mod 2, because the character 1 sorts before
    // 2.
    addFloatParameter (context, "mod10Amount", "Mod 10 Amount", linearRange (-100.0f, 100.0f, 0.01f), 0.0f);
    addFloatParameter (context, "mod2Amount", "Mod 2 Amount", linearRange (-100.0f, 100.0f, 0.01f), 0.0f);
    addFloatParameter (context, "attackMs", "Attack", linearRange (0.0f, 1000.0f, 0.01f), 10.0f);
    // Differs from the parameter named Mod 2 Amount only in case. A comparison that respected case
    // would sort it after Mod 10 Amount, since lower-case letters follow capitals.
    addFloatParameter (context, "mod2AmountCopy", "mod 2 amount", linearRange (0.0f, 1.0f, 0.0f), 0.25f);
    addChoiceParameter (context, "subWaveform", "Sub Waveform", { "Sine", "Square" }, 1);
    LayoutHarness harness (context.takeLayout());

    ParameterReference reference;
    // A leftover entry that the build has to discard; if it were kept, the size below would be 6.
    reference.push_back ({});  // replaced, not appended to
    buildParameterReference (harness, reference);

    // Stops the test on a wrong size, as the fixed indices below would otherwise read past the
    // end.
    ASSERT_EQ (reference.size(), 5u);
    EXPECT_EQ (reference[0].id, "attackMs") << "Amp before Modulation Matrix";
    EXPECT_EQ (reference[1].id, "mod2Amount") << "2 before 10, digits by value";
    // The tie is settled by layout order, so the sort has to be stable or compare positions as
    // well.
    EXPECT_EQ (reference[2].id, "mod2AmountCopy") << "names equal ignoring case keep their order";
    EXPECT_EQ (reference[3].id, "mod10Amount");
    EXPECT_EQ (reference[4].id, "subWaveform");

    EXPECT_EQ (reference[4].group, "Sub / Noise");
    EXPECT_TRUE (reference[4].discrete);
    // One step for each choice, so two names give 2.
    EXPECT_EQ (reference[4].numSteps, 2);
    // With two choices, index 1 is also the 0..1 position 1 / (2 - 1) = 1. Likewise, 0.25 in a
    // linear range from 0 to 1 is the same number in plain and normalised form.
    EXPECT_FLOAT_EQ (reference[4].defaultValue, 1.0f);
    EXPECT_FLOAT_EQ (reference[2].defaultValue, 0.25f);
    // The description is worked out from the id attackMs, as the displayed name is only Attack.
    EXPECT_EQ (reference[0].description, "Controls envelope attack time.");
}

} // namespace
