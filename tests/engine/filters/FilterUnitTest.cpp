/*
 * Each test builds a FilterUnit, picks a model and a mode, calls the coefficient update through
 * setCutoffAndResonance where a cutoff matters, then feeds samples and checks outputs or fields
 * read straight from the unit. Expected values are worked out in the tests from closed formulas,
 * so a changed constant or clamp shows up as a number. The change-over tests rely on order: a
 * structural change arms the bridge only once a sample has been played, and the next sample uses
 * it. Several tests write fields directly, either to plant a marker that a later call must keep or
 * clear, or to get round a setter's clamp.
 */
#include "engine/filters/FilterUnit.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

namespace
{

using velmor::FilterUnit;

// Many expected numbers follow from this rate, such as the cutoff ceiling 0.45 * 48000 = 21600 Hz,
// so changing it means working those out again.
constexpr double rate48k = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The mode is written here for the first time in the unit's life, which sets the dry mix at once;
// a unit made with mode 3 is therefore fully dry from its first sample. A host rate of 0 stands
// for unset. No cutoff is chosen, so a test that depends on one has to set it afterwards.
std::unique_ptr<FilterUnit> preparedUnit (int model, int mode, double rate = rate48k, double hostRate = 0.0)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, hostRate);
    unit->setModel (model);
    unit->setMode (mode);
    return unit;
}

// The phase comes from the index alone, so a caller must keep counting n across a switch; starting
// again at 0 would put a jump into the input itself and spoil any test for clicks.
float sineSample (int n, double frequencyHz = 440.0, double rate = rate48k)
{
    return static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * frequencyHz * n / rate));
}

// The last enumerator of each enum is checked against its count (20 with 21, 14 with 15), so a new
// entry added at the end without raising the count, or the reverse, fails here.
TEST (FilterUnit, HasTwentyOneModelsFifteenKernelsAndFiveVowels)
{
    EXPECT_EQ (velmor::filterModelCount, 21);
    EXPECT_EQ (static_cast<int> (velmor::FilterModel::fourPoleLoop), 20);
    EXPECT_EQ (velmor::filterKernelCount, 15);
    EXPECT_EQ (static_cast<int> (velmor::FilterKernel::contourOne), 14);
    ASSERT_EQ (velmor::vowelTable.size(), 5u);
    EXPECT_FLOAT_EQ (velmor::vowelTable[2].frequenciesHz[1], 2200.0f);
    EXPECT_FLOAT_EQ (velmor::vowelTable[4].levels[1], 0.60f);
}

// The direction is 1 when the render rate lies above the internal rate (192000 to 96000), -1 when
// it lies below (44100 to 88200) and 0 when the two are equal.
struct RateCase
{
    std::string label;
    double renderRate;
    double hostRate;
    double internalRate;
    int direction;
};

class FilterUnitRates : public testing::TestWithParam<RateCase>
{
};

// The doubling holds when a host rate is given: 48000 leads to 96000. With the host rate unset, a
// render rate of 48000 is expected to be the internal rate itself. Both resampled circuits must
// agree on rate and direction.
TEST_P (FilterUnitRates, InternalRateIsTwiceTheHostRateWithItsDirection)
{
    const auto& c = GetParam();
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (c.renderRate, c.hostRate);
    EXPECT_DOUBLE_EQ (unit->combCircuit.internalRate, c.internalRate);
    EXPECT_EQ (unit->combCircuit.rateDirection, c.direction);
    EXPECT_DOUBLE_EQ (unit->spectrumCascade.internalRate, c.internalRate);
    EXPECT_EQ (unit->spectrumCascade.rateDirection, c.direction);
}

// The label becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores; GoogleTest accepts nothing else there.
INSTANTIATE_TEST_SUITE_P (Prepare,
                          FilterUnitRates,
                          testing::Values (RateCase{ "hostUnset48k", 48000.0, 0.0, 48000.0, 0 },
                                           RateCase{ "oversampled192k", 192000.0, 48000.0, 96000.0, 1 },
                                           RateCase{ "plain44k", 44100.0, 44100.0, 88200.0, -1 }),
                          [] (const auto& info) { return info.param.label; });

// The internal rate has a floor of its own: it is 16000 even though the sample rate is only 1. The
// sample at the end shows that coefficients designed at so odd a rate still give a finite output.
TEST (FilterUnit, NanRenderRateFallsToOneHertz)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (std::numeric_limits<double>::quiet_NaN(), 0.0);
    EXPECT_DOUBLE_EQ (unit->sampleRate, 1.0);
    EXPECT_DOUBLE_EQ (unit->combCircuit.internalRate, 16000.0);
    EXPECT_TRUE (std::isfinite (unit->processSample (0.5f, 1.0f, 0)));
}

// ---- change-over ---------------------------------------------------------

TEST (FilterUnitChangeOver, SameModelChangesNothing)
{
    // The samples come first on purpose. On a unit that has played nothing no model change arms
    // the bridge, so the check of the pending flag would prove nothing.
    auto unit = preparedUnit (1, 0);
    unit->setCutoffAndResonance (800.0f, 0.3f);
    for (int n = 0; n < 64; ++n)
        unit->processSample (sineSample (n), 1.0f, 0);
    // This is a copy by value, taken while the ladder holds a tail, so a clear inside setModel
    // would show as a difference.
    const auto states = unit->ladderStates;
    unit->setModel (1);
    EXPECT_FALSE (unit->changeOverPending);
    EXPECT_EQ (unit->ladderStates, states);
}

TEST (FilterUnitChangeOver, NoChangeOverRightAfterReset)
{
    auto unit = preparedUnit (0, 0);
    for (int n = 0; n < 64; ++n)
        unit->processSample (sineSample (n), 1.0f, 0);
    // The reset drops hasOutput along with the states. Without a last output there is nothing to
    // continue from, so the model change below arms nothing although 64 samples were played
    // before.
    unit->reset();
    unit->setModel (2);
    EXPECT_FALSE (unit->changeOverPending);
    EXPECT_FALSE (unit->hasOutput);
}

// The first sample after the switch must equal the last one before it. From then on the remaining
// offset is multiplied by mixSmoothing once per sample, so the output slides from the old level
// onto that of the new model.
TEST (FilterUnitChangeOver, ModelChangeContinuesFromTheLastOutputAndDecays)
{
    auto unit = preparedUnit (0, 0);
    unit->setCutoffAndResonance (2000.0f, 0.2f);
    int n = 0;
    for (; n < 500; ++n)
        unit->processSample (sineSample (n), 1.0f, 0);
    const float before = unit->lastOutput;

    unit->setModel (13);
    unit->setCutoffAndResonance (2000.0f, 0.2f);
    // The flag has to survive the coefficient call just above, because it is the next processed
    // sample that uses it.
    ASSERT_TRUE (unit->changeOverPending);

    const float first = unit->processSample (sineSample (n++), 1.0f, 0);
    EXPECT_NEAR (first, before, 1.0e-6f);

    // Read after the first new sample, so that the ten samples that follow stand for exactly ten
    // multiplications, hence the tenth power below.
    const float offset = unit->changeOverOffset;
    for (int k = 0; k < 10; ++k)
        unit->processSample (sineSample (n++), 1.0f, 0);
    EXPECT_NEAR (unit->changeOverOffset, offset * std::pow (unit->mixSmoothing, 10.0f), 1.0e-6f);

    for (int k = 0; k < 48000; ++k)
        unit->processSample (sineSample (n++), 1.0f, 0);
    // An exact zero is asked for, not a small value: the decay has to come to an end instead of
    // trailing on through ever smaller numbers.
    EXPECT_EQ (unit->changeOverOffset, 0.0f);
}

TEST (FilterUnitChangeOver, StructuralChangeDoesNotJump)
{
    // Jump at the switch of a low-pass into a high-pass, compared with the
    // largest step of the steady high-pass output itself.
    auto unit = preparedUnit (0, 0);
    unit->setCutoffAndResonance (300.0f, 0.0f);
    int n = 0;
    for (; n < 4800; ++n)
        unit->processSample (sineSample (n, 200.0), 1.0f, 0);
    // Starting from the last low-pass output makes the first pass of the loop below measure the
    // switch itself, not only the steps after it.
    float previous = unit->lastOutput;

    unit->setMode (1);
    unit->setCutoffAndResonance (300.0f, 0.0f);
    float largestStep = 0.0f;
    for (int k = 0; k < 480; ++k)
    {
        const float y = unit->processSample (sineSample (n++, 200.0), 1.0f, 0);
        largestStep = std::max (largestStep, std::abs (y - previous));
        previous = y;
    }
    // The steepest step of a 0.5 sine at 200 Hz is 0.5 * 2 pi * 200 / 48000, about 0.0131, so the
    // limit is about 0.0196. The factor 1.5 leaves room for the decaying offset that rides on the
    // output.
    const float sineStep = static_cast<float> (0.5 * 2.0 * std::numbers::pi * 200.0 / rate48k);
    EXPECT_LT (largestStep, 1.5f * sineStep);
}

// Three things must come together to arm a change-over: a sample has been played, the value really
// changes, and the setting belongs to the current model. Each check that expects false takes one
// of them away.
TEST (FilterUnitChangeOver, StageSwitchesAndHeardCircuitSettingsArmIt)
{
    auto unit = preparedUnit (10, 0);
    unit->processSample (0.5f, 1.0f, 0);
    unit->setCircuitSettings (0, 2); // the DC high-pass is not part of model 10
    EXPECT_FALSE (unit->changeOverPending);
    unit->setCircuitSettings (1, 2);
    EXPECT_TRUE (unit->changeOverPending);

    auto clean = preparedUnit (0, 1);
    clean->setStageEnabled (velmor::FilterStageSwitch::nonlinearSvf, true); // nothing played yet
    EXPECT_FALSE (clean->changeOverPending);
    clean->setCutoffAndResonance (1000.0f, 0.5f);
    clean->processSample (0.5f, 1.0f, 0);
    // This proves that the stage ran and holds a state; otherwise the zero found after switching
    // it off would say nothing about clearing.
    EXPECT_NE (clean->nonlinearSvf.s1, 0.0);
    clean->setStageEnabled (velmor::FilterStageSwitch::nonlinearSvf, true);
    EXPECT_FALSE (clean->changeOverPending);
    clean->setStageEnabled (velmor::FilterStageSwitch::nonlinearSvf, false);
    EXPECT_TRUE (clean->changeOverPending);
    EXPECT_EQ (clean->nonlinearSvf.s1, 0.0);
}

TEST (FilterUnitChangeOver, CombCircuitSwitchResetsTheCircuit)
{
    auto unit = preparedUnit (3, 7);
    unit->setStageEnabled (velmor::FilterStageSwitch::combCircuit, true);
    unit->combCircuitLength = 0.5f;
    unit->setCutoffAndResonance (1000.0f, 0.5f);
    const int length = unit->combCircuit.delays[0].delayLength;
    // A marker in the delay line. Switching the circuit off must wipe it while the delay length
    // stays.
    unit->combCircuit.delays[0].states[0] = 0.25;
    unit->setStageEnabled (velmor::FilterStageSwitch::combCircuit, false);
    EXPECT_EQ (unit->combCircuit.delays[0].states[0], 0.0);
    EXPECT_EQ (unit->combCircuit.delays[0].delayLength, length); // the length survives
    // No length setting from 0 to 1 can equal -1, so the next coefficient update cannot mistake
    // the length for an unchanged one.
    EXPECT_FLOAT_EQ (unit->combCircuit.cachedLength, -1.0f);
}

// Mode 3 is the dry signal, and entering or leaving it is bridged by the gliding dry mix. Arming
// the change-over as well would bridge the same step twice.
TEST (FilterUnitChangeOver, BypassUsesTheDryGlideNotAChangeOver)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate48k, 0.0);
    unit->setMode (3);
    EXPECT_FLOAT_EQ (unit->dryTarget, 1.0f);
    EXPECT_FLOAT_EQ (unit->dryCurrent, 1.0f); // the first write ever sets the mix at once

    for (int n = 0; n < 32; ++n)
        unit->processSample (sineSample (n), 1.0f, 0);
    unit->setMode (0);
    EXPECT_FALSE (unit->changeOverPending);
    EXPECT_FLOAT_EQ (unit->dryCurrent, 1.0f); // later writes glide
    unit->processSample (0.0f, 1.0f, 0);
    // One sample of the glide from 1 towards 0 leaves 1 * mixSmoothing, the same factor that the
    // change-over offset decays with.
    EXPECT_NEAR (unit->dryCurrent, unit->mixSmoothing, 1.0e-7f);

    unit->setMode (1);
    EXPECT_TRUE (unit->changeOverPending); // two filtering modes: the change-over bridges the step
}

// Equality is exact: with the mix fully dry, neither the drive of 8 nor the tanh style may touch
// the signal, and the input 3.0 shows that nothing limits it to 1.
TEST (FilterUnitChangeOver, SettledBypassOfCircuitModelsReturnsTheInput)
{
    auto unit = preparedUnit (7, 3);
    for (const float x : { 0.25f, -0.75f, 3.0f })
        EXPECT_EQ (unit->processSample (x, 8.0f, 2), x);
}

// ---- setters -------------------------------------------------------------

TEST (FilterUnitSetters, VowelsAreClamped)
{
    auto unit = preparedUnit (5, 6);
    // Each argument is out of range: 9 falls to 4, the last of five vowels, -1 rises to 0, the
    // morph stops at 1 and the shift at 24 semitones. At morph 1 vowel B alone counts, which is
    // why the gain below is 0.62 and not the 0.60 of vowel 4.
    unit->setVowels (9, -1, 2.0f, 30.0f);
    EXPECT_EQ (unit->vowelA, 4);
    EXPECT_EQ (unit->vowelB, 0);
    EXPECT_FLOAT_EQ (unit->vowelMorph, 1.0f);
    EXPECT_FLOAT_EQ (unit->formantShift, 24.0f);
    EXPECT_FLOAT_EQ (unit->formantGains[1], 0.62f);
    // A shift of 24 semitones is two octaves, so 800 Hz becomes 3200 Hz.
    EXPECT_FLOAT_EQ (unit->formantFilters[0].cutoff, 800.0f * std::exp2 (2.0f));
}

struct VowelShapeCase
{
    const char* name;
    float position;
    float structure;
    float expectedPosition;
    float expectedStructure;
};

class FilterUnitVowelShape : public testing::TestWithParam<VowelShapeCase>
{
};

// The two values are treated separately, and an infinity counts as non-finite rather than as very
// large: minus infinity gives the middle 0.5, while the finite -0.5 is clamped to 0.
TEST_P (FilterUnitVowelShape, TakesTheMiddleForNonFiniteAndClampsTheRest)
{
    const auto& c = GetParam();
    auto unit = preparedUnit (0, 0);
    unit->setVowelShape (0.1f, 0.9f); // a value apart from every expectation
    unit->setVowelShape (c.position, c.structure);
    EXPECT_EQ (unit->vectorVowelPosition, c.expectedPosition);
    EXPECT_EQ (unit->vectorVowelStructure, c.expectedStructure);
}

constexpr float infinity = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (Setters,
                          FilterUnitVowelShape,
                          testing::Values (VowelShapeCase{ "NanBoth", nan, nan, 0.5f, 0.5f },
                                           VowelShapeCase{ "NanPositionOnly", nan, 0.25f, 0.5f, 0.25f },
                                           VowelShapeCase{ "InfiniteStructure", 0.75f, -infinity, 0.75f, 0.5f },
                                           VowelShapeCase{ "OutOfRange", 1.5f, -0.5f, 1.0f, 0.0f },
                                           VowelShapeCase{ "InRange", 0.3f, 0.6f, 0.3f, 0.6f }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The mode written by hand serves as a marker: 5 survives the identical call, and moving the morph
// from 0.5 to 0.25 brings the 2 back.
TEST (FilterUnitSetters, RepeatedVowelsRecomputeNothing)
{
    auto unit = preparedUnit (5, 6);
    unit->setVowels (1, 2, 0.5f, 0.0f);
    unit->formantFilters[0].mode = 5; // a recompute would make it a band-pass again
    unit->setVowels (1, 2, 0.5f, 0.0f);
    EXPECT_EQ (unit->formantFilters[0].mode, 5);
    unit->setVowels (1, 2, 0.25f, 0.0f);
    EXPECT_EQ (unit->formantFilters[0].mode, 2);
}

TEST (FilterUnitSetters, OnePoleCoefficientClamps)
{
    auto unit = preparedUnit (2, 0);
    // Written straight to the field because setCutoffAndResonance would lift 0 Hz to its floor.
    // The formula then yields 1 - exp(0) = 0, which the update raises to 0.00001 so that the
    // filter still moves.
    unit->cutoffHz = 0.0f;
    unit->updateOnePoleCoefficient();
    EXPECT_FLOAT_EQ (unit->onePoleCoefficient, 0.00001f);

    unit->cutoffHz = static_cast<float> (0.45 * rate48k);
    unit->updateOnePoleCoefficient();
    // At 0.45 of the sample rate the exponent is -2 pi * 0.45 = -0.9 pi, which makes the
    // coefficient about 0.941.
    EXPECT_FLOAT_EQ (unit->onePoleCoefficient, static_cast<float> (1.0 - std::exp (-0.9 * std::numbers::pi)));
}

TEST (FilterUnitSetters, FourPoleLoopClearsItsStatesOnlyWhenSwitched)
{
    auto unit = preparedUnit (20, 0);
    unit->setCutoffAndResonance (1000.0f, 0.5f);
    unit->setFourPoleLoopEnabled (true);
    // The feedback runs from 1 to 4 but not in a straight line: resonance 0.5 gives 3.25, not 2.5.
    // The compensation follows from it as (3.25 + 1) / sqrt 3, about 2.45.
    EXPECT_DOUBLE_EQ (unit->fourPoleLoop.feedback, 3.25);
    EXPECT_DOUBLE_EQ (unit->fourPoleLoop.outputCompensation, 4.25 / std::sqrt (3.0));
    unit->fourPoleLoop.stageStates[0] = 0.5;
    unit->setFourPoleLoopEnabled (true);
    EXPECT_DOUBLE_EQ (unit->fourPoleLoop.stageStates[0], 0.5);
    unit->setFourPoleLoopEnabled (false);
    EXPECT_DOUBLE_EQ (unit->fourPoleLoop.stageStates[0], 0.0);
}

TEST (FilterUnitProcess, SolvedFourPoleLoopHasResonanceIndependentDcGain)
{
    // With loop drive 1 the saturation scale equals the output compensation
    // (k + 1) / sqrt 3, so small signals see a DC gain of 1 / sqrt 3 whatever k.
    for (const float r : { 0.0f, 0.5f, 0.9f })
    {
        auto unit = preparedUnit (20, 0);
        unit->setCutoffAndResonance (2000.0f, r);
        unit->setFourPoleLoopEnabled (true);
        float y = 0.0f;
        // The long run lets the ringing at resonance 0.9 die away before the level is read. The
        // expected output is about 5.77e-4, so the tolerance of 2e-6 is about a third of a
        // percent.
        for (int n = 0; n < 20000; ++n)
            y = unit->processSample (1.0e-3f, 20.0f, 0); // the channel's drive is not used by this path
        EXPECT_NEAR (y, 1.0e-3f / std::sqrt (3.0f), 2.0e-6f) << "resonance " << r;
    }
}

TEST (FilterUnitProcess, SolvedFourPoleLoopStaysBoundedWhenOverdriven)
{
    auto unit = preparedUnit (20, 0);
    unit->setCutoffAndResonance (500.0f, 1.0f);
    unit->setFourPoleLoopEnabled (true);
    unit->fourPoleLoopDrive = 33.0f;
    for (int n = 0; n < 4800; ++n)
    {
        // A square wave with a period of 100 samples, 480 Hz, so the huge input hits the loop
        // close to its 500 Hz cutoff at full resonance.
        const float y = unit->processSample (n % 100 < 50 ? 1.0e6f : -1.0e6f, 1.0f, 0);
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_LE (std::abs (y), 1.0f);
    }
}

// The loop is used without a unit here, so its rate must be set before design. The cutoff is held
// between 10 Hz and 0.45 of the rate: 5 Hz is designed as 10 Hz, and 40000 Hz as 21600 Hz.
TEST (FilterUnitSetters, FourPoleLoopDesignClampsItsInputs)
{
    velmor::FourPoleLoop loop;
    loop.sampleRate = rate48k;
    loop.design (5.0f, -1.0f);
    EXPECT_DOUBLE_EQ (loop.feedback, 1.0);
    const double t = std::tan (std::numbers::pi * 10.0 / rate48k);
    EXPECT_DOUBLE_EQ (loop.g, t / (t + 1.0));
    loop.design (40000.0f, 2.0f);
    EXPECT_DOUBLE_EQ (loop.feedback, 4.0);
    const double top = std::tan (std::numbers::pi * 0.45);
    EXPECT_DOUBLE_EQ (loop.g, top / (top + 1.0));
}

// ---- coefficient update --------------------------------------------------

struct CutoffCase
{
    std::string label;
    int kernel;
    float cutoff;
    float expected;
};

class FilterUnitCutoffBounds : public testing::TestWithParam<CutoffCase>
{
};

// The floor depends on the kernel, so the kernel is set before the cutoff: without one 5 Hz rises
// to 10 Hz, while kernel 1 keeps 5 Hz and kernel 14 goes down to 1 Hz.
TEST_P (FilterUnitCutoffBounds, ClampsByKernel)
{
    const auto& c = GetParam();
    auto unit = preparedUnit (0, 0);
    unit->setKernel (c.kernel);
    unit->setCutoffAndResonance (c.cutoff, 0.0f);
    EXPECT_FLOAT_EQ (unit->cutoffHz, c.expected);
}

INSTANTIATE_TEST_SUITE_P (Update,
                          FilterUnitCutoffBounds,
                          testing::Values (CutoffCase{ "noKernelLowFloor", 0, 5.0f, 10.0f },
                                           CutoffCase{ "kernelKeepsFiveHertz", 1, 5.0f, 5.0f },
                                           CutoffCase{ "kernelFloorOneHertz", 14, 0.1f, 1.0f },
                                           CutoffCase{ "ceilingAt48k", 0, 30000.0f, 21600.0f }),
                          [] (const auto& info) { return info.param.label; });

TEST (FilterUnitUpdate, NonFiniteCutoffAndResonanceTakeTheFallbacks)
{
    for (const int model : { 0, 1, 3, 12, 18, 20 })
    {
        auto unit = preparedUnit (model, 0);
        unit->setCutoffAndResonance (nan, nan);
        EXPECT_FLOAT_EQ (unit->cutoffHz, 1000.0f) << "model " << model;
        EXPECT_FLOAT_EQ (unit->resonance, 0.0f) << "model " << model;
        EXPECT_TRUE (std::isfinite (unit->postFilterA.a1)) << "model " << model;
        EXPECT_TRUE (std::isfinite (unit->onePoleCoefficient)) << "model " << model;

        // An infinite cutoff takes the same fallback as NaN, 1000 Hz, and is not clamped to the
        // ceiling of 21600 Hz.
        unit->setCutoffAndResonance (std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
        EXPECT_FLOAT_EQ (unit->cutoffHz, 1000.0f) << "model " << model;
        EXPECT_FLOAT_EQ (unit->resonance, 0.0f) << "model " << model;
    }
}

TEST (FilterUnitUpdate, BandPassPairAtFullResonanceHasQFifty)
{
    auto unit = preparedUnit (18, 0);
    unit->extraAmount = 0.5f;
    unit->setCutoffAndResonance (1200.0f, 1.0f);
    EXPECT_EQ (unit->postFilterA.mode, 2);
    EXPECT_FLOAT_EQ (unit->postFilterA.q, 50.0f);
    EXPECT_EQ (unit->postFilterB.mode, 4);
    // The second filter is tuned by extraAmount, not by the cutoff: 10.666667 * 0.5 is 5.33
    // octaves above 8.1758 Hz, about 329.6 Hz, although the cutoff is 1200 Hz.
    EXPECT_NEAR (unit->postFilterB.cutoff, 8.175799369812012 * std::exp2 (10.666667 * 0.5), 1.0e-3);
}

TEST (FilterUnitUpdate, DampedNegativeCombIgnoresTheCutoff)
{
    auto unit = preparedUnit (19, 0);
    // The damping sits at a fixed 9409 Hz, giving a coefficient of about 0.414 at 48 kHz. The form
    // t / (t + 1) also differs from the exponential one that model 2 uses.
    const double t = std::tan (std::numbers::pi * 9409.0 / rate48k);
    for (const float cutoff : { 100.0f, 5000.0f, 20000.0f })
    {
        unit->setCutoffAndResonance (cutoff, 0.4f);
        EXPECT_FLOAT_EQ (unit->onePoleCoefficient, static_cast<float> (t / (t + 1.0)));
    }
}

struct CombLengthCase
{
    std::string label;
    double renderRate;
    double hostRate;
    float lengthParameter;
    int expectedLength;
};

class FilterUnitCombCircuitLength : public testing::TestWithParam<CombLengthCase>
{
};

// The length is a whole number of samples at the internal rate. Setting 0 gives 5871 samples at 48
// kHz, a pitch of about 8.18 Hz; setting 1 gives 8 samples at 96 kHz, which is 12 kHz. The cutoff
// has no say in it.
TEST_P (FilterUnitCombCircuitLength, IsThePeriodOfTheChosenPitch)
{
    const auto& c = GetParam();
    auto unit = preparedUnit (3, 7, c.renderRate, c.hostRate);
    unit->combCircuitEnabled = true;
    unit->combCircuitLength = c.lengthParameter;
    unit->setCutoffAndResonance (2000.0f, 0.5f);
    EXPECT_EQ (unit->combCircuit.targetLength, c.expectedLength);
    EXPECT_EQ (unit->combCircuit.delays[0].delayLength, c.expectedLength); // an empty record takes it at once
    EXPECT_EQ (unit->combCircuit.lengthChangeCounter, 1);

    unit->setCutoffAndResonance (3000.0f, 0.5f);
    EXPECT_EQ (unit->combCircuit.lengthChangeCounter, 1); // an unchanged length is not recomputed
}

INSTANTIATE_TEST_SUITE_P (Update,
                          FilterUnitCombCircuitLength,
                          testing::Values (CombLengthCase{ "topAt96k", 96000.0, 48000.0, 1.0f, 8 },
                                           CombLengthCase{ "bottomAt48k", 48000.0, 0.0, 0.0f, 5871 }),
                          [] (const auto& info) { return info.param.label; });

TEST (FilterUnitUpdate, CompensationFollowsTheResponse)
{
    auto unit = preparedUnit (0, 2);
    unit->resonanceCompensation = true;
    unit->setCutoffAndResonance (1000.0f, 0.7f);
    EXPECT_FLOAT_EQ (unit->compensationGain, 1.0f);

    unit->setMode (0);
    unit->setCutoffAndResonance (1000.0f, 0.0f);
    // At resonance 0 only the constant term of the first cubic is left. It is in decibels, and
    // 0.05 is 1/20, the step from decibels to a gain.
    EXPECT_FLOAT_EQ (unit->compensationGain, static_cast<float> (std::pow (10.0, 0.05 * 0.000041272417765056)));
    EXPECT_FLOAT_EQ (unit->postFilterA.q, 0.5f);

    unit->setCutoffAndResonance (1000.0f, 1.0f);
    EXPECT_FLOAT_EQ (unit->postFilterA.q, 15.0f);
    // Segments are 0.05 wide, so full resonance is the end of segment 19, at x = 0.05, and not the
    // start of another one. The cubic then comes to about -6.0 dB, a gain of about 0.501.
    const double x = 1.0 - 0.05 * 19; // the last segment of the single-filter rows
    const double db = ((0.10923972035073 * x + 1.1796650582814) * x - 12.975796727222) * x - 5.3541695220537;
    EXPECT_NEAR (unit->compensationGain, std::pow (10.0, 0.05 * db), 1.0e-6);

    // The second stage has rows of its own, so the constant at resonance 0 is a different one.
    unit->setSecondStage (true);
    unit->setCutoffAndResonance (1000.0f, 0.0f);
    EXPECT_FLOAT_EQ (unit->compensationGain, static_cast<float> (std::pow (10.0, 0.05 * 5.3485340834966e-05)));
}

TEST (FilterUnitUpdate, CircuitParameterStepSkipsOtherModels)
{
    // Prepare designs the circuit record for its own cutoff; a channel on
    // another model leaves it there.
    auto unit = preparedUnit (5, 0);
    const float preparedCutoffHz = unit->circuitModel.cachedCutoffHz;
    unit->setCutoffAndResonance (2500.0f, 0.5f);
    unit->updateCoefficients();
    EXPECT_FLOAT_EQ (unit->circuitModel.cachedCutoffHz, preparedCutoffHz);
    EXPECT_NE (unit->circuitModel.cachedCutoffHz, 2500.0f);

    auto circuit = preparedUnit (9, 0);
    circuit->circuitModel.rawControls = { 0.3f, 0.5f };
    circuit->setCutoffAndResonance (2500.0f, 0.5f);
    EXPECT_FLOAT_EQ (circuit->circuitModel.cachedCutoffHz, 2500.0f);
    EXPECT_EQ (circuit->circuitModel.oversamplingFactor, 2);
    // With an oversampling factor of 2 the circuit runs at 96 kHz, hence the divisor. The
    // high-pass below lands at 8 * 2^3 = 64 Hz.
    EXPECT_DOUBLE_EQ (circuit->circuitModel.g, std::tan (std::numbers::pi * 2500.0 / 96000.0));
    EXPECT_DOUBLE_EQ (circuit->circuitModel.highPassCoefficient,
                      std::tan (std::numbers::pi * 8.0 * std::exp2 (3.0) / 96000.0));
}

// The outputs must match exactly, sample by sample, which shows that kernel 2 adds nothing of its
// own in mode 1.
TEST (FilterUnitUpdate, LadderKernelWithHighPassFallsToThePostFilters)
{
    auto plain = preparedUnit (0, 1);
    auto kernelled = preparedUnit (0, 1);
    kernelled->setKernel (2);
    plain->setCutoffAndResonance (900.0f, 0.3f);
    kernelled->setCutoffAndResonance (900.0f, 0.3f);
    for (int n = 0; n < 256; ++n)
        ASSERT_EQ (kernelled->processSample (sineSample (n), 1.0f, 0), plain->processSample (sineSample (n), 1.0f, 0));
}

TEST (FilterUnitUpdate, ContourOneCoefficientIsTheHalfAngleSine)
{
    auto unit = preparedUnit (0, 1);
    unit->setKernel (14);
    unit->setCutoffAndResonance (3000.0f, 0.0f);
    EXPECT_TRUE (unit->kernels.contourOne.highPass);
    // The angle is half of pi * f / rate: for 3000 Hz it is about 0.098, so the coefficient is
    // about 0.196.
    EXPECT_DOUBLE_EQ (unit->kernels.contourOne.coefficient,
                      2.0 * std::sin (std::numbers::pi * 3000.0 / (2.0 * rate48k)));
}

// ---- sample processing -----------------------------------------------------

struct DriveCase
{
    std::string label;
    int style;
    float drive;
    float input;
    float expected;
};

class FilterUnitDrive : public testing::TestWithParam<DriveCase>
{
};

TEST_P (FilterUnitDrive, ShapesTheInput)
{
    // The Formant model without its bank passes the driven input on for LP.
    const auto& c = GetParam();
    auto unit = preparedUnit (5, 0);
    EXPECT_NEAR (unit->processSample (c.input, c.drive, c.style), c.expected, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Process,
    FilterUnitDrive,
    testing::Values (DriveCase{ "linearDriveFourDoubles", 0, 4.0f, 0.1f, 0.2f },
                     DriveCase{ "driveBelowOneIsOne", 0, 0.5f, 0.1f, 0.1f },
                     DriveCase{ "driveAboveThirtyTwoIsThirtyTwo", 0, 100.0f, 0.1f, 0.1f * std::sqrt (32.0f) },
                     DriveCase{ "softClip", 1, 4.0f, 0.5f, 2.0f / 3.0f * 1.25f / 2.0f },
                     DriveCase{ "tanh", 2, 4.0f, 0.25f, std::tanh (1.0f) / 2.0f },
                     DriveCase{ "asymmetricPositive", 3, 4.0f, 0.25f, std::tanh (1.35f) / 2.0f },
                     DriveCase{ "asymmetricNegative", 3, 4.0f, -0.25f, std::tanh (-0.72f) / 2.0f },
                     DriveCase{ "otherStyleIsClean", 5, 16.0f, 0.3f, 0.3f },
                     DriveCase{ "nonFiniteDriveIsOne", 0, nan, 0.3f, 0.3f }),
    [] (const auto& info) { return info.param.label; });

// The unit starts fully dry, so the output is the input as the mix receives it. The cleaning must
// therefore come before the dry path too, not only before the filter.
TEST (FilterUnitProcess, NonFiniteOrSubnormalInputBecomesZeroInTheDryMix)
{
    auto unit = preparedUnit (0, 3);
    for (const float x : { nan, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min() })
        EXPECT_EQ (unit->processSample (x, 1.0f, 0), 0.0f);
}

class FilterUnitEveryModel : public testing::TestWithParam<int>
{
};

TEST_P (FilterUnitEveryModel, NanInputActsAsSilenceAndRecovers)
{
    // Twin channels: one receives NaN where the other receives 0; afterwards
    // both must produce the same output, finite throughout.
    const int model = GetParam();
    // Models 3 and 5 get modes 7 and 6, the ones used with the comb circuit and the vowels above;
    // the rest run in mode 0.
    auto withNan = preparedUnit (model, model == 3 ? 7 : (model == 5 ? 6 : 0));
    auto withZero = preparedUnit (model, withNan->mode);
    for (auto* unit : { withNan.get(), withZero.get() })
    {
        unit->setVowels (0, 3, 0.5f, 0.0f);
        unit->setCutoffAndResonance (1500.0f, 0.6f);
    }

    for (int n = 0; n < 2000; ++n)
    {
        const float x = sineSample (n, 330.0);
        // Ten samples out of 2000 are hit, the first at 100, when the states already hold a
        // signal. A NaN that reached a feedback state would stay there, so the samples after each
        // hit matter as much as the hit itself.
        const bool poisoned = n % 200 == 100;
        const float a = withNan->processSample (poisoned ? nan : x, 2.0f, 2);
        const float b = withZero->processSample (poisoned ? 0.0f : x, 2.0f, 2);
        ASSERT_TRUE (std::isfinite (a)) << "sample " << n;
        ASSERT_EQ (a, b) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Process, FilterUnitEveryModel, testing::Range (0, velmor::filterModelCount));

TEST (FilterUnitProcess, CombLineDelayFollowsTheCutoff)
{
    auto unit = preparedUnit (3, 0);
    unit->setCutoffAndResonance (10.0f, 0.0f); // the line reads max(cutoff, 20 Hz): 2400 samples
    float echo = 0.0f;
    int echoAt = -1;
    for (int n = 0; n < 3000; ++n)
    {
        const float y = unit->processSample (n == 0 ? 0.5f : 0.0f, 1.0f, 0);
        // Sample 0 is left out so that only what returns from the line counts, and 3000 samples
        // end before a second echo at 4800 could appear.
        if (n > 0 && std::abs (y) > std::abs (echo))
        {
            echo = y;
            echoAt = n;
        }
    }
    EXPECT_EQ (echoAt, 2400);
    // The echo is the impulse passed through one tanh, about 0.462 instead of 0.5.
    EXPECT_FLOAT_EQ (echo, std::tanh (0.5f));
}

TEST (FilterUnitProcess, CombLineDelayIsLimitedToTheLine)
{
    // 1 Hz at 384 kHz would ask for far more than the line holds: 8191 samples.
    auto unit = preparedUnit (3, 0, 384000.0);
    unit->setCutoffAndResonance (1.0f, 0.0f);
    int echoAt = -1;
    for (int n = 0; n < 9000 && echoAt < 0; ++n)
        if (unit->processSample (n == 0 ? 0.5f : 0.0f, 1.0f, 0) != 0.0f)
            echoAt = n;
    // The line's floor of 20 Hz still asks for 384000 / 20 = 19200 samples. As the search starts
    // at sample 0, the result also shows that the impulse is not heard directly.
    EXPECT_EQ (echoAt, 8191);
}

TEST (FilterUnitProcess, ContourShelfRunsWhateverTheResponse)
{
    // Kernels 9 to 12 take every response, even 3. At balance 0.5 the shelf
    // hands on its own driven input: neither the channel's shaper nor a post
    // filter shows, only the kernel's input stage.
    auto unit = preparedUnit (0, 3);
    unit->setMode (1);
    // Written straight to the field after setMode(1), because setMode(3) would send the dry signal
    // out instead of the shelf.
    unit->response = 3;
    unit->setKernel (12);
    unit->setCutoffAndResonance (500.0f, 0.0f);
    for (int n = 1; n < 6000; ++n)
        unit->processSample (sineSample (n), 1.0f, 0); // let the dry glide settle
    // A drive of 4 is about 12.04 dB, so the gain is (1 + 12.04 / 18)^4, about 7.76. The input
    // 0.25 then leaves the stage as 3 * tanh(0.647), about 1.71.
    const double preGain = std::pow (1.0 + 20.0 * std::log10 (4.0) / 18.0, 4.0);
    EXPECT_NEAR (unit->processSample (0.25f, 4.0f, 0), 3.0 * std::tanh (preGain * 0.25 / 3.0), 1.0e-5);
}

// With one stage, no feedback and empty delays the first output can be worked out by hand: (1 + c)
// / 2 for models 15 and 17, (1 - c) / 2 for model 16, each times the delay output gain.
TEST (FilterUnitProcess, AllPassDelayModeSumsExceptForModelSixteen)
{
    for (const int model : { 15, 16, 17 })
    {
        auto unit = preparedUnit (model, 0);
        unit->allPass.stageCount = 1;
        unit->setAllPassFeedback (0.0f);
        unit->setAllPassDelay (true, 4);
        unit->setCutoffAndResonance (1000.0f, 0.0f);
        const float c = unit->allPass.coefficient;
        const float y = unit->processSample (1.0f, 1.0f, 0);
        const float t = c; // one stage, empty state: out = c * in
        const float expected = (model == 16 ? (1.0f - t) : (t + 1.0f)) * 0.5f * unit->allPass.delayOutputGain;
        EXPECT_NEAR (y, expected, 1.0e-6f) << "model " << model;
    }
}

TEST (FilterUnitProcess, SettersAndSamplesAllocateNothing)
{
    auto unit = preparedUnit (0, 0);
    // Counting starts after the unit is built and prepared, since make_unique itself allocates.
    // From here on every model and kernel is visited with changing settings, as a heap call could
    // stall the audio thread.
    velmor::test::ScopedAllocationCounter counter;
    for (int model = 0; model < velmor::filterModelCount; ++model)
    {
        unit->setModel (model);
        unit->setMode (model % 3);
        unit->setKernel (model % velmor::filterKernelCount);
        unit->setVowels (model % 5, 3, 0.3f, 2.0f);
        unit->setFourPoleLoopEnabled (model % 2 == 0);
        unit->setAllPassDelay (model % 2 == 1, 1 + model);
        unit->setCombDamping (model % 2 == 0 ? 3000.0f : 0.0f);
        unit->setCutoffAndResonance (200.0f + 300.0f * static_cast<float> (model), 0.5f);
        for (int n = 0; n < 256; ++n)
            unit->processSample (sineSample (n), 2.0f, n % 4);
        unit->reset();
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
