/*
 * Tests a ladder filter from its parts up to the whole circuit. The first tests call the
 * interpolation, the drive table, the coefficient design, the saturators and the oversampling
 * low-pass directly and compare them with closed forms or stored numbers. The later ones run
 * samples through a FilterUnit with the ladder stage switched on and read the circuit's public
 * fields in between. There the design happens inside processSample, so a changed setting shows in
 * the coefficients only after a further sample has run.
 */
#include "engine/filters/FilterUnit.h"
#include "engine/filters/LadderModel.h"
#include "engine/filters/ShapePreservingInterpolation.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

namespace
{

using velmor::FilterUnit;
using velmor::LadderModel;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;

std::unique_ptr<FilterUnit> makeLadderChannel (float cutoffHz, float resonance)
{
    auto unit = std::make_unique<FilterUnit>();
    unit->prepare (rate, 0.0);
    unit->setModel (1);
    unit->setMode (0);
    unit->setStageEnabled (velmor::FilterStageSwitch::ladderCircuit, true);
    unit->setCutoffAndResonance (cutoffHz, resonance);
    return unit;
}

/** Gain at a frequency, from the settled output projected onto the sine. */
double sineGain (FilterUnit& unit, double frequencyHz, double amplitude, float drive = 1.0f)
{
    const double w = 2.0 * pi * frequencyHz / rate;
    std::complex<double> sum{};
    // 9600 samples let 0.2 s of transient die away. The 19200 measured samples are 0.4 s, so a
    // frequency that is a multiple of 2.5 Hz fits a whole number of cycles (100 Hz: 40) and the
    // other terms of the product cancel. A frequency off that grid would leak into the result.
    constexpr int settle = 9600;
    constexpr int measure = 19200;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double y = unit.processSample (static_cast<float> (amplitude * std::sin (w * n)), drive, 0);
        if (n >= settle)
            sum += y * std::polar (1.0, -w * n);
    }
    // A sine of amplitude A sums to A * measure / 2 against the complex exponential; the factor 2
    // undoes the half, and the last division turns the output amplitude into a gain.
    return 2.0 * std::abs (sum) / measure / amplitude;
}

// ---- interpolation and drive levels -------------------------------------------------

TEST (LadderInterpolation, PassesThroughItsPointsAndContinuesLinearlyOutside)
{
    const std::array<double, 6> x{ 300.0, 1000.0, 3642.0, 8000.0, 14000.0, 20000.0 };
    const std::array<double, 6> y{ 1.0, 3.0, 4.0, 9.0, 9.5, 20.0 };
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR (velmor::interpolateSixPoint (x, y, x[i], false), y[i], 1e-12);

    // Below x0 the curve follows the end slope (the first secant without correction).
    const double slope = (y[1] - y[0]) / (x[1] - x[0]);
    // With these points the slope is 2 / 700, so the value 200 Hz below the first point is 1 -
    // 0.5714 = 0.4286.
    EXPECT_NEAR (velmor::interpolateSixPoint (x, y, 100.0, false), y[0] - 200.0 * slope, 1e-12);

    // Monotone data stays monotone between the points.
    double previous = -1.0;
    // The scan runs with the end correction on, unlike the checks above, and takes in both end
    // points. The slack of 1e-12 lets rounding pass on the flat stretch from 9.0 to 9.5.
    for (double at = 300.0; at <= 20000.0; at += 50.0)
    {
        const double v = velmor::interpolateSixPoint (x, y, at, true);
        EXPECT_GE (v, previous - 1e-12) << at;
        previous = v;
    }
}

TEST (LadderInterpolation, DriveLevelsFollowTheTable)
{
    // Drive 1 sits at position 0 of the table and 10^0.6, about 3.98 or 12 dB, at its middle. NaN
    // has to land on the lower end instead of reaching the table lookup as an index.
    EXPECT_NEAR (velmor::ladderDriveLevel (1.0), 0.275306276845107, 1e-12);
    EXPECT_NEAR (velmor::ladderDriveLevel (0.5), 0.275306276845107, 1e-12);                 // position clamps at 0
    EXPECT_NEAR (velmor::ladderDriveLevel (std::pow (10.0, 0.6)), 2.011994556815276, 1e-9); // position 0.5
    EXPECT_NEAR (velmor::ladderDriveLevel (1000.0), 6.039988168027448, 1e-9);               // position clamps at 1
    EXPECT_NEAR (velmor::ladderDriveLevel (std::numeric_limits<double>::quiet_NaN()), 0.275306276845107, 1e-12);
}

// ---- design --------------------------------------------------------------------------

TEST (LadderDesign, CutoffWarpByTableAndSubSteps)
{
    LadderModel ladder;
    ladder.sampleRate = rate;
    ladder.oversamplingFactor = 2;
    ladder.warpEnabled = true;
    ladder.warpTableChoice = 0;
    ladder.design (300.0, 0.5, 1.0, 1.0);
    // The table moves 300 Hz to about 300.166 Hz. Two sub-steps per sample make the circuit run at
    // 96 kHz, hence 2 * rate in the denominator.
    EXPECT_NEAR (ladder.g, std::tan (pi * 300.1660985608837 / (2.0 * rate)), 1e-15);
    EXPECT_NEAR (ladder.w, 2.0 * pi * 300.1660985608837 / (2.0 * rate), 1e-15);
    EXPECT_NEAR (ladder.feedback, 0.5 * 5.333333333333333, 1e-15);

    ladder.warpEnabled = false;
    // With the warp off, g comes straight from the clamped 10 Hz, and full resonance gives the
    // largest feedback, 16 / 3.
    ladder.design (5.0, 2.0, 500.0, 20.0); // clamps: 10 Hz, resonance 1, drive 200, output gain 10
    EXPECT_NEAR (ladder.g, std::tan (pi * 10.0 / (2.0 * rate)), 1e-15);
    EXPECT_DOUBLE_EQ (ladder.feedback, 5.333333333333333);
    EXPECT_DOUBLE_EQ (ladder.saturationScale, 200.0);
    EXPECT_DOUBLE_EQ (ladder.outputGain, 10.0);
}

TEST (LadderDesign, ImplicitSolveWithoutFeedbackTakesTheInputAsLoopInput)
{
    LadderModel ladder;
    ladder.sampleRate = rate;
    ladder.loopMode = 0;
    ladder.warpTableChoice = 0;
    ladder.design (1000.0, 0.0, 1.0, 1.0);
    // At resonance 0 the feedback is 0, so the loop input cannot depend on the output and the
    // first estimate, 0.3, is already the solution.
    ladder.process (0.3);
    EXPECT_DOUBLE_EQ (ladder.solverEstimate, 0.3); // one outer iteration, no correction
    EXPECT_GT (ladder.states[0], 0.0);
}

TEST (LadderSaturators, SlopesAreTheDerivativesOfTheValues)
{
    LadderModel ladder;
    ladder.saturationScale = 1.7;
    ladder.shapeMix = 0.6;
    for (int kind = 0; kind <= 10; ++kind)
        for (int stage = 0; stage < 4; ++stage)
            for (const double x : { -2.0, -0.3, 0.0, 0.4, 1.5 })
            {
                ladder.saturatorKind = kind;
                double value = 0.0;
                double slope = 0.0;
                ladder.saturate (x, stage, value, slope);
                // A central difference also copes with the corner of |x| at 0: for x / (1 + |1.7
                // x|) it gives 1 / (1 + 1.7e-6), which is 1.7e-6 off the true slope 1 and within
                // the 1e-5 allowed. A much larger step would exceed the tolerance there.
                const double h = 1e-6;
                const double numeric = (ladder.saturated (x + h, stage) - ladder.saturated (x - h, stage)) / (2.0 * h);
                // Law 9's slope leaves out the derivative of its shaping denominator.
                const double tolerance = kind == 9 ? 0.5 : 1e-5;
                EXPECT_NEAR (slope, numeric, tolerance) << "law " << kind << ", stage " << stage << ", x " << x;
            }
}

TEST (LadderSaturators, LawSixDrivesTheLastStageHarder)
{
    LadderModel ladder;
    ladder.saturatorKind = 6;
    ladder.saturationScale = 2.0;
    const double x = 0.3;
    // Dividing by the same factor that multiplies x keeps the slope at 1 for small signals. Here
    // the last stage gives tanh (1.5) / 5 = 0.181, the others 0.3 / 1.6 = 0.1875.
    EXPECT_NEAR (ladder.saturated (x, 3), std::tanh (2.5 * 2.0 * x) / (2.5 * 2.0), 1e-15);
    for (const int stage : { 0, 1, 2 })
        EXPECT_NEAR (ladder.saturated (x, stage), x / (1.0 + std::abs (2.0 * x)), 1e-15) << stage;
}

TEST (LadderAntiAlias, SectionsHaveUnityDcGainAndTheirZeros)
{
    for (const int choice : { 0, 2 })
    {
        LadderModel ladder;
        ladder.sampleRate = rate;
        ladder.oversamplingFactor = 2;
        ladder.warpTableChoice = choice;
        velmor::OversamplingLowpass::design (ladder);
        const double zeroAngle = choice == 2 ? 2.3399838596072557 : pi;
        for (const auto& s : ladder.sections)
        {
            EXPECT_NEAR ((s.b0 + s.b1 + s.b2) / (1.0 + s.a1 + s.a2), 1.0, 1e-12);
        }
        // This stands for one sample of delay at the zero's angle, so the numerator below has to
        // vanish. At the 96 kHz of two sub-steps, pi is 48 kHz and 2.34 rad about 35.75 kHz.
        const auto z = std::polar (1.0, -zeroAngle);
        const auto& first = ladder.sections[0];
        EXPECT_LT (std::abs (first.b0 + first.b1 * z + first.b2 * z * z), 1e-9) << choice;
        EXPECT_EQ (ladder.sections[2].b0, ladder.sections[0].b0); // sections 3 and 4 repeat 1 and 2
    }
}

// ---- the circuit in the channel --------------------------------------------------------

TEST (LadderCircuit, RedesignsOnTheFirstSampleAndEverySixteenth)
{
    // The first sample designs and leaves 15 on the countdown; the next 15 samples use it up, and
    // the 17th designs again. A new cutoff can therefore wait up to 16 samples, which the exact
    // comparison of g below pins down.
    auto unit = makeLadderChannel (1000.0f, 0.3f);
    unit->processSample (0.1f, 1.0f, 0);
    EXPECT_EQ (unit->ladderCircuit.redesignCountdown, 15);
    const double designedG = unit->ladderCircuit.g;

    unit->setCutoffAndResonance (4000.0f, 0.3f);
    for (int n = 0; n < 15; ++n)
        unit->processSample (0.1f, 1.0f, 0);
    EXPECT_EQ (unit->ladderCircuit.g, designedG); // not yet
    unit->processSample (0.1f, 1.0f, 0);          // the 17th sample
    EXPECT_GT (unit->ladderCircuit.g, designedG);
    EXPECT_EQ (unit->ladderCircuit.redesignCountdown, 15);
}

TEST (LadderCircuit, IsALowPassWithAResonantPeak)
{
    auto unit = makeLadderChannel (1000.0f, 0.0f);
    const double pass = sineGain (*unit, 100.0, 0.05);
    // Clearing the states keeps the first tone's tail out of the second measurement. The low
    // amplitude keeps the saturators close to linear, so the two gains can be compared.
    unit->reset();
    const double stop = sineGain (*unit, 12000.0, 0.05);
    EXPECT_GT (20.0 * std::log10 (pass / stop), 50.0) << pass << " " << stop;

    auto resonant = makeLadderChannel (1000.0f, 0.8f);
    const double atCutoff = sineGain (*resonant, 1000.0, 0.01);
    resonant->reset();
    const double below = sineGain (*resonant, 200.0, 0.01);
    EXPECT_GT (atCutoff, below);
}

// One combination of loop method, saturator law and warp table. The label becomes part of the test
// name, so it must be unique and hold only letters, digits and underscores.
struct LoopCase
{
    std::string label;
    int loopMode;
    int saturatorKind;
    int warpTableChoice;
};

class LadderCircuitLoops : public ::testing::TestWithParam<LoopCase>
{
};

TEST_P (LadderCircuitLoops, StaysFiniteBoundedAndFilters)
{
    const auto& c = GetParam();
    auto unit = makeLadderChannel (800.0f, 1.0f);
    // These fields are set before the first sample, so the design made on that sample already uses
    // them.
    unit->ladderCircuit.loopMode = c.loopMode;
    unit->ladderCircuit.saturatorKind = c.saturatorKind;
    unit->ladderCircuit.warpTableChoice = c.warpTableChoice;
    for (int n = 0; n < 48000; ++n)
    {
        const float in = static_cast<float> ((n / 50) % 2 == 0 ? 0.9 : -0.9); // a loud 480 Hz square
        const float y = unit->processSample (in, 8.0f, 0);
        ASSERT_TRUE (std::isfinite (y)) << c.label << " at " << n;
        ASSERT_LT (std::abs (y), 40.0f) << c.label << " at " << n;
    }
    // The tone measurements need the resonance gone. The next redesign is at most 16 samples away,
    // far inside the 9600 samples that sineGain discards.
    unit->setCutoffAndResonance (800.0f, 0.0f);
    unit->reset();
    const double pass = sineGain (*unit, 100.0, 0.05);
    unit->reset();
    const double stop = sineGain (*unit, 10000.0, 0.05);
    EXPECT_GT (pass, 10.0 * stop) << c.label;
}

// The rows cover loop modes 0 to 4, the implicit one twice, with different saturators and with
// warp tables 0 and 2.
INSTANTIATE_TEST_SUITE_P (Methods,
                          LadderCircuitLoops,
                          ::testing::Values (LoopCase{ "implicit", 0, 0, 2 },
                                             LoopCase{ "runge_kutta", 1, 3, 0 },
                                             LoopCase{ "midpoint", 2, 9, 0 },
                                             LoopCase{ "euler_differences", 3, 6, 0 },
                                             LoopCase{ "exponential_euler", 4, 10, 2 },
                                             LoopCase{ "implicit_interpolated", 0, 10, 0 }),
                          [] (const auto& info) { return info.param.label; });

TEST (LadderCircuit, NanInputGivesZeroAndTheCircuitRecovers)
{
    auto unit = makeLadderChannel (1200.0f, 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (unit->processSample (nan, 1.0f, 0), 0.0f);
    // The last NaN falls on n = 1998 (54 * 37), so the final check comes after just one ordinary
    // sample. Output above 0.05 that soon means a NaN input must not throw away the built-up
    // states.
    for (int n = 0; n < 2000; ++n)
        ASSERT_TRUE (std::isfinite (unit->processSample (n % 37 == 0 ? nan : 0.5f, 4.0f, 0)));
    EXPECT_GT (std::abs (unit->processSample (0.5f, 1.0f, 0)), 0.05f);
}

TEST (LadderCircuit, SwitchClearsItsStates)
{
    auto unit = makeLadderChannel (1200.0f, 0.5f);
    for (int n = 0; n < 100; ++n)
        unit->processSample (0.5f, 1.0f, 0);
    EXPECT_NE (unit->ladderCircuit.states[3], 0.0);
    // Switching off clears the states at once, without another sample. The countdown of 0 makes
    // the circuit design afresh on its next sample.
    unit->setStageEnabled (velmor::FilterStageSwitch::ladderCircuit, false);
    EXPECT_EQ (unit->ladderCircuit.states[3], 0.0);
    EXPECT_EQ (unit->ladderCircuit.redesignCountdown, 0);
}

TEST (LadderCircuit, ProcessingDoesNotAllocate)
{
    auto unit = makeLadderChannel (900.0f, 0.7f);
    // Counting starts after the channel is built, so its setup may allocate. The 4096 samples
    // include 256 redesigns.
    velmor::test::ScopedAllocationCounter counter;
    for (int n = 0; n < 4096; ++n)
        unit->processSample (static_cast<float> (std::sin (0.05 * n)), 2.0f, 0);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
