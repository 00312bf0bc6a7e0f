/*
 * Checks how resolveFilterSetup turns several generations of stored filter parameters into one
 * model, response, slope and code, and which responses a given setup accepts. In the table a
 * nonzero modelV4 wins over the voltage switch and modelV2, and the legacy fields decide when all
 * three are off. Separate tests cover the circuit values, which reach the result only through the
 * modelV4 path. The second half builds FilterResponseInputs records through small helpers and asks
 * two functions the same validity question.
 */
#include "engine/filters/FilterSetupResolution.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using velmor::resolveFilterSetup;

struct SetupCase
{
    std::string label;
    // The legacy pair is clamped, not rejected: model 7 and mode 9 both resolve to 3.
    int legacyModel;
    int legacyMode;
    int modelV2;
    // This does not share the numbering of expectedResponse. Choice 3 gives response 2 and choice
    // 9 gives 3 (Bypass), while 4, 5 and 8 keep their number. Zero or a negative choice takes the
    // model's default, which is 0 for clean, 6 for formant and 7 for comb.
    int responseChoice;
    // Not every model obeys the switch: the rows expect a steep slope with it off for models 6, 7
    // and 8, and a gentle one with it on for model 2.
    bool slopeSwitch;
    bool voltageSwitch;
    // Selects a circuit by its own numbering, not the engine's: 1 resolves to model 7, 2 to model
    // 8, 6 to model 2, and both 5 and 9 to model 11.
    int modelV4;
    int expectedModel;
    int expectedResponse;
    bool expectedSteep;
    // The code also depends on the path taken, not on the model alone: model 3 has code 105 when
    // reached through modelV2 and 4 when reached through the legacy fields.
    int expectedCode;
    bool expectedLegacy;
};

class FilterSetupResolutionCases : public testing::TestWithParam<SetupCase>
{
};

TEST_P (FilterSetupResolutionCases, ResolvesModelResponseSlopeAndCode)
{
    const auto& c = GetParam();
    // The last four arguments are the revision, the high-pass setting and the two circuit
    // controls. They stay fixed here because the table does not check them; the tests below do.
    const auto result = resolveFilterSetup (c.legacyModel,
                                            c.legacyMode,
                                            c.modelV2,
                                            c.responseChoice,
                                            c.slopeSwitch,
                                            c.voltageSwitch,
                                            c.modelV4,
                                            0,
                                            1,
                                            0.0f,
                                            0.0f);
    EXPECT_EQ (result.model, c.expectedModel);
    EXPECT_EQ (result.response, c.expectedResponse);
    EXPECT_EQ (result.steepSlope, c.expectedSteep);
    EXPECT_EQ (result.modelCode, c.expectedCode);
    EXPECT_EQ (result.legacyModel, c.expectedLegacy);
}

// Responses: 0 LP, 1 HP, 2 BP, 3 Bypass, 4 Notch, 5 Peak, 6 Vowel Morph, 7 Comb +, 8 Comb -.
INSTANTIATE_TEST_SUITE_P (
    Generations,
    FilterSetupResolutionCases,
    testing::Values (
        SetupCase{ "circuitOtaNeverSteep", 0, 0, 0, 0, true, false, 6, 2, 0, false, 3, false },
        SetupCase{ "circuitNineIsPrism", 0, 0, 0, 0, false, false, 9, 11, 0, false, 111, false },
        SetupCase{ "prismSlopeFollowsSwitch", 0, 0, 0, 3, true, false, 5, 11, 2, true, 111, false },
        SetupCase{ "palisadeRefusesHighPass", 0, 0, 0, 2, false, false, 1, 7, 0, true, 107, false },
        SetupCase{ "palisadeBypass", 0, 0, 0, 9, false, false, 1, 7, 3, true, 107, false },
        SetupCase{ "circuitWinsOverVoltage", 0, 0, 3, 0, false, true, 2, 8, 0, true, 108, false },
        SetupCase{ "voltagePeakBecomesLowPass", 0, 0, 0, 5, false, true, 0, 6, 0, true, 106, false },
        SetupCase{ "voltageBypass", 0, 0, 0, 9, false, true, 0, 6, 3, true, 106, false },
        SetupCase{ "formantDefaultIsVowelMorph", 0, 0, 4, 0, false, false, 0, 5, 6, false, 104, false },
        SetupCase{ "formantHighPassFallsBackToVowelMorph", 0, 0, 4, 2, false, false, 0, 5, 6, false, 104, false },
        SetupCase{ "combDefaultIsCombPlus", 0, 0, 5, 0, true, false, 0, 3, 7, true, 105, false },
        SetupCase{ "combMinus", 0, 0, 5, 8, false, false, 0, 3, 8, false, 105, false },
        SetupCase{ "cleanPeak", 0, 0, 1, 5, false, false, 0, 0, 5, false, 101, false },
        SetupCase{ "negativeChoiceOnCombFallsToDefault", 0, 0, 5, -4, false, false, 0, 3, 7, false, 105, false },
        SetupCase{ "negativeChoiceOnCleanIsLowPass", 0, 0, 1, -4, false, false, 0, 0, 0, false, 101, false },
        SetupCase{ "stateVariableNotch", 0, 0, 3, 4, false, false, 0, 4, 4, false, 103, false },
        SetupCase{ "ladderOnlyLowPass", 0, 0, 2, 2, true, false, 0, 1, 0, true, 102, false },
        SetupCase{ "legacyCombKeepsLowPass", 3, 0, 0, 0, false, false, 0, 3, 0, false, 4, true },
        SetupCase{ "legacyLadderIsSteep", 1, 1, 0, 0, false, false, 0, 1, 1, true, 2, true },
        SetupCase{ "legacyClampsModelAndMode", 7, 9, 0, 0, true, false, 0, 3, 3, false, 4, true }),
    [] (const auto& info) { return info.param.label; });

TEST (FilterSetupResolution, CircuitGenerationCarriesClampedCircuitValues)
{
    // Revision 7 is clamped to 2 and high-pass -2 to 0, while the two controls pass through
    // unchanged. The slope switch is off, so the steep result comes from the revision.
    const auto result = resolveFilterSetup (0, 0, 0, 1, false, false, 4, 7, -2, 0.25f, 0.75f);
    EXPECT_EQ (result.model, 10);
    EXPECT_FLOAT_EQ (result.circuitP1, 0.25f);
    EXPECT_FLOAT_EQ (result.circuitP2, 0.75f);
    EXPECT_EQ (result.duoRevision, 2);
    EXPECT_EQ (result.dcoHighPass, 0);
    EXPECT_TRUE (result.steepSlope); // revision 2 of the Compass circuit is the 24 dB one
}

TEST (FilterSetupResolution, CompassRevisionZeroIsTwoPole)
{
    // The counterpart of the test above: the slope switch is on, yet revision 0 keeps the gentle
    // slope. For this circuit the revision decides, not the switch.
    EXPECT_FALSE (resolveFilterSetup (0, 0, 0, 1, true, false, 4, 0, 1, 0.0f, 0.0f).steepSlope);
}

TEST (FilterSetupResolution, OtherGenerationsLeaveCircuitDefaults)
{
    // Here modelV2 selects the clean model, so revision 2 and high-pass 3 are not carried over and
    // the result keeps 0 and 1.
    const auto result = resolveFilterSetup (0, 0, 1, 1, false, false, 0, 2, 3, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ (result.circuitP1, 0.0f);
    EXPECT_EQ (result.duoRevision, 0);
    EXPECT_EQ (result.dcoHighPass, 1);
    EXPECT_EQ (result.allpassStages, 6);
    EXPECT_FLOAT_EQ (result.steepSpread, 0.5f);
}

struct ValidityCase
{
    std::string label;
    velmor::ui::FilterResponseInputs inputs;
    // Uses the response numbering listed above the first table, not that of responseChoice.
    int response;
    bool expected;
};

// Sets only the model and the legacy flag. The other fields keep their defaults, so a row tests
// one rule at a time.
velmor::ui::FilterResponseInputs recordFor (int model, bool legacy)
{
    velmor::ui::FilterResponseInputs inputs;
    inputs.model = model;
    inputs.legacyModel = legacy;
    return inputs;
}

velmor::ui::FilterResponseInputs withKernel (int kernel)
{
    // Model 0 takes even Peak by its own rule, so a refusal in a kernel row points to the kernel.
    auto inputs = recordFor (0, false);
    inputs.kernel = kernel;
    return inputs;
}

velmor::ui::FilterResponseInputs withFeedbackDrive()
{
    auto inputs = recordFor (0, false);
    inputs.feedbackDrive = true;
    return inputs;
}

velmor::ui::FilterResponseInputs withSteepSplit (bool legacy)
{
    // Model 1 is the base because its own rule refuses Notch. Acceptance then proves that the
    // split overrides that rule, and the legacy row proves that it does not do so for legacy
    // setups.
    auto inputs = recordFor (1, legacy);
    inputs.steepSplit = true;
    return inputs;
}

class ResponseValidityCases : public testing::TestWithParam<ValidityCase>
{
};

TEST_P (ResponseValidityCases, FollowsTheEditorRule)
{
    const auto& c = GetParam();
    EXPECT_EQ (velmor::isResponseValidForModel (c.inputs, c.response), c.expected);
    // The free function and the member must agree on every row, so a rule changed in one has to
    // hold in the other.
    EXPECT_EQ (c.inputs.isResponseAvailable (c.response), c.expected);
}

// Bypass passes even for model 17, whereas model 12 refuses plain low-pass. Response 9 lies just
// past the last valid number, 8, and is refused although model 0 is permissive.
INSTANTIATE_TEST_SUITE_P (Rules,
                          ResponseValidityCases,
                          testing::Values (ValidityCase{ "bypassAlwaysAccepted", recordFor (17, false), 3, true },
                                           ValidityCase{ "aboveElevenNothingElse", recordFor (12, false), 0, false },
                                           ValidityCase{ "feedbackDriveOnlyLowPass", withFeedbackDrive(), 1, false },
                                           ValidityCase{ "contourOneTakesHighPass", withKernel (14), 1, true },
                                           ValidityCase{ "contourOneRefusesBandPass", withKernel (14), 2, false },
                                           ValidityCase{ "ladderKernelOnlyLowPass", withKernel (3), 1, false },
                                           ValidityCase{ "vectorSvfTakesBandPass", withKernel (1), 2, true },
                                           ValidityCase{ "steepSplitTakesNotch", withSteepSplit (false), 4, true },
                                           ValidityCase{
                                               "legacySteepSplitFallsToModelRule", withSteepSplit (true), 4, false },
                                           ValidityCase{ "legacyCleanRefusesPeak", recordFor (0, true), 5, false },
                                           ValidityCase{ "cleanTakesPeak", recordFor (0, false), 5, true },
                                           ValidityCase{ "prismTakesNotch", recordFor (11, false), 4, true },
                                           ValidityCase{ "outOfRangeResponse", recordFor (0, false), 9, false }),
                          [] (const auto& info) { return info.param.label; });

} // namespace
