/*
 * Checks the input drive stage and four filter kernels by designing a kernel and comparing its
 * public fields with table values or with formulas worked out in the test. Other tests feed
 * samples through process and look at the output, the states left behind and the recovery from
 * non-finite values. The calls go prepare, then design (setFrequency for the ring), then process,
 * because the later steps rely on the sample rate and coefficients set before them. Parameterised
 * suites take their cases from plain structs whose labels become test names. The ladder and the
 * resonant kernel also share one template that holds process against stepOf.
 */
#include "engine/filters/FilterKernelDrive.h"
#include "engine/filters/VectorLadderKernel.h"
#include "engine/filters/VectorResonantKernel.h"
#include "engine/filters/VectorRingKernel.h"
#include "engine/filters/VectorSvfKernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>

// Designs and sample steps of the Vector kernels, against the values of their
// measured tables and the laws they are built on.

namespace
{

using velmor::FilterKernelDrive;
using velmor::VectorLadderKernel;
using velmor::VectorResonantKernel;
using velmor::VectorRingKernel;
using velmor::VectorSvfKernel;

constexpr double rate = 48000.0;
constexpr double pi = std::numbers::pi;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

double fromDb (double db)
{
    // Amplitude ratio, hence the division by 20 and not by 10: -6.9931736 dB gives about 0.447.
    return std::pow (10.0, db / 20.0);
}

// ---- the shared input stage -------------------------------------------------

struct DriveCase
{
    // Also the suffix of the generated test name, so it must be unique in its suite and hold only
    // characters GoogleTest allows there.
    const char* label;
    float drive;
    // Expected result of follow; 1.0 for drives at or below unity and for non-finite ones.
    double preGain;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the struct's
// namespace. Without it a failing case would be printed as raw bytes.
void PrintTo (const DriveCase& c, std::ostream* os)
{
    *os << c.label;
}

class KernelDrive : public testing::TestWithParam<DriveCase>
{
};

TEST_P (KernelDrive, GivesThePreGainOfTheDriveLaw)
{
    const auto& c = GetParam();
    FilterKernelDrive drive;
    drive.follow (c.drive);
    // The tolerance is relative, so a pre-gain of 16 is held to 1.6e-5 and one of 1 to 1e-6.
    EXPECT_NEAR (drive.preGain, c.preGain, 1.0e-6 * c.preGain);
    const double x = 0.2;
    // Above unity the expected curve saturates towards 3: a pre-gain of 16 takes 0.2 to 3 *
    // tanh(1.0667), about 2.365. At unity the input must come back unbent; the curve itself would
    // give about 0.1997 there, far outside the tolerance below.
    const double expected = c.preGain > 1.000001 ? 3.0 * std::tanh (c.preGain * x / 3.0) : x;
    EXPECT_NEAR (drive.shape (x), expected, 1.0e-7);
}

// The law is (1 + dB / 18) to the fourth power, held at 16 from 18 dB up. Drive 2 is 6.02 dB and
// gives 1.3345 to the fourth, about 3.17. Drive 8 is 18.06 dB, where the bare formula would give
// about 16.11, so that case already meets the limit.
INSTANTIATE_TEST_SUITE_P (Drives,
                          KernelDrive,
                          testing::Values (DriveCase{ "unity", 1.0f, 1.0 },
                                           DriveCase{ "belowUnity", 0.3f, 1.0 },
                                           DriveCase{ "zero", 0.0f, 1.0 },
                                           DriveCase{ "notANumber", nan, 1.0 },
                                           DriveCase{ "infinite", std::numeric_limits<float>::infinity(), 1.0 },
                                           DriveCase{
                                               "sixDb", 2.0f, std::pow (1.0 + 20.0 * std::log10 (2.0) / 18.0, 4.0) },
                                           DriveCase{ "eighteenDb", 8.0f, 16.0 },
                                           DriveCase{ "thirtyDb", 31.6f, 16.0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (KernelDrive, UnityIsTransparentAndTheCacheFollowsChanges)
{
    FilterKernelDrive drive;
    drive.follow (1.0f);
    // An exact comparison: at unity the sample must pass through without even a rounding error.
    EXPECT_EQ (drive.shape (0.7f), 0.7f);
    drive.follow (8.0f);
    EXPECT_DOUBLE_EQ (drive.preGain, 16.0);
    // Going back down shows that the stored pre-gain is replaced in both directions and not kept
    // at the largest drive seen.
    drive.follow (1.0f);
    EXPECT_DOUBLE_EQ (drive.preGain, 1.0);
}

// ---- Vector SVF ----------------------------------------------------------------

struct SvfCase
{
    const char* label;
    // 0 is low-pass, 1 high-pass and 2 band-pass; the sections must carry the same number as their
    // mode.
    int response;
    bool twoSections;
    float resonance;
    double q;       ///< the table point's Q ratio: at a point the correction gives it exactly
    double levelDb; ///< the table point's level
};

void PrintTo (const SvfCase& c, std::ostream* os)
{
    *os << c.label;
}

class VectorSvfDesign : public testing::TestWithParam<SvfCase>
{
};

TEST_P (VectorSvfDesign, AtATablePointTakesItsQAndLevel)
{
    const auto& c = GetParam();
    VectorSvfKernel kernel;
    kernel.prepare (rate);
    kernel.design (c.response, c.twoSections, 1000.0f, c.resonance);
    // The section Q is limited to 50. The largest Q among the cases is 19.83, so here the minimum
    // leaves the table value as it is.
    EXPECT_NEAR (kernel.sectionQ, std::min (c.q, 50.0), 1.0e-5 * c.q);
    EXPECT_NEAR (kernel.outputGain, fromDb (c.levelDb), 1.0e-5);
    // Both sections must receive the design even when twoSections is false; that flag shows in
    // process and in the table row chosen, not in which sections are filled.
    for (const auto& section : kernel.sections)
    {
        EXPECT_EQ (section.mode, c.response);
        EXPECT_FLOAT_EQ (section.q, kernel.sectionQ);
        EXPECT_FLOAT_EQ (section.cutoff, 1000.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (TablePoints,
                          VectorSvfDesign,
                          testing::Values (SvfCase{ "lowPassAtZero", 0, false, 0.0f, 0.5016287, -0.122581415 },
                                           SvfCase{ "lowPassAtPointOne", 0, false, 0.3f, 1.949249, -6.9931736 },
                                           SvfCase{ "lowPassTwoAtZero", 0, true, 0.0f, 0.50073177, -0.19599262 },
                                           SvfCase{ "lowPassTwoAtPointNine", 0, true, 0.9f, 2.6589215, -13.70767 },
                                           SvfCase{ "highPassAtPointSix", 1, false, 0.6f, 4.430769, -10.962921 },
                                           SvfCase{ "highPassTwoAtPointSix", 1, true, 0.6f, 1.9202243, -11.300604 },
                                           SvfCase{ "bandPassAtPointNine", 2, false, 0.9f, 19.831522, -13.514592 },
                                           SvfCase{ "bandPassTwoAtPointThree", 2, true, 0.3f, 1.3535022, -7.2536926 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (VectorSvfDesign, BetweenPointsTheQRisesAndTheLevelFalls)
{
    VectorSvfKernel kernel;
    kernel.prepare (rate);
    // Starting values outside the expected range, so that the first step passes both comparisons
    // and the real checks begin with the second.
    float previousQ = 0.0f;
    float previousGain = 10.0f;
    // Covers resonance 0 to 1 in steps of 0.05. The comparisons are strict, so a flat stretch
    // between two table points would fail as well as a reversal.
    for (int step = 0; step <= 20; ++step)
    {
        kernel.design (0, false, 1000.0f, 0.05f * static_cast<float> (step));
        EXPECT_GT (kernel.sectionQ, previousQ) << "resonance " << 0.05 * step;
        EXPECT_LT (kernel.outputGain, previousGain) << "resonance " << 0.05 * step;
        previousQ = kernel.sectionQ;
        previousGain = kernel.outputGain;
    }
}

TEST (VectorSvfDesign, ClampsItsInputs)
{
    VectorSvfKernel kernel;
    kernel.prepare (rate);
    kernel.design (0, false, 30000.0f, 2.0f);
    // 0.44 * 48000 is 21120 Hz, the ceiling that 30000 Hz is brought down to.
    EXPECT_FLOAT_EQ (kernel.cachedCutoffHz, static_cast<float> (0.44 * rate));
    EXPECT_FLOAT_EQ (kernel.cachedResonance, 1.0f);
    // The kernel still holds 21120 Hz and resonance 1 from the design above, so this also shows
    // that NaN selects fixed defaults and does not keep the previous values.
    kernel.design (0, false, nan, nan);
    EXPECT_FLOAT_EQ (kernel.cachedCutoffHz, 1000.0f);
    EXPECT_FLOAT_EQ (kernel.cachedResonance, 0.0f);
}

TEST (VectorSvfProcess, RunsTheSecondSectionOnlyWithTwoSections)
{
    VectorSvfKernel one;
    VectorSvfKernel two;
    one.prepare (rate);
    two.prepare (rate);
    one.design (0, false, 800.0f, 0.4f);
    two.design (0, true, 800.0f, 0.4f);
    for (int n = 0; n < 200; ++n)
    {
        const float x = static_cast<float> (std::sin (0.05 * n));
        one.process (x, 1.0f);
        two.process (x, 1.0f);
    }
    // Exact zero is meant: the second section's state must never have been written, which a merely
    // small value would not prove.
    EXPECT_EQ (one.sections[1].ic1eq, 0.0f);
    EXPECT_NE (two.sections[1].ic1eq, 0.0f);
}

// ---- Vector ladder ---------------------------------------------------------------

class VectorLadderPoles : public testing::TestWithParam<int>
{
};

TEST_P (VectorLadderPoles, ReachesTheSelfOscillatingFeedbackAtFullResonance)
{
    VectorLadderKernel kernel;
    kernel.prepare (rate);
    kernel.design (GetParam(), 1000.0f, 1.0f);
    EXPECT_EQ (kernel.poles, GetParam());
    // The expected feedback is the same for all four pole counts, because the loop runs through
    // four stages whichever one is tapped. It sits just below 4, the gain at which a loop of four
    // equal one-pole stages oscillates.
    EXPECT_NEAR (kernel.feedback, 3.995, 1.0e-12);
    // The feedback loop has no delay, so it is solved in closed form: stageGain to the fourth is
    // the immediate gain through the four stages, and the factor is 1 / (1 + feedback * that
    // gain).
    EXPECT_NEAR (kernel.solveFactor, 1.0 / (3.995 * std::pow (kernel.stageGain, 4.0) + 1.0), 1.0e-12);
}

TEST_P (VectorLadderPoles, AtZeroResonanceTakesTheFirstPoint)
{
    const int n = GetParam();
    // The table is indexed by pole count minus one, then by resonance point; point 0 belongs to
    // resonance 0.
    const auto& point = velmor::vectorLadderTuning[static_cast<size_t> (n - 1)][0];
    VectorLadderKernel kernel;
    kernel.prepare (rate);
    kernel.design (n, 1000.0f, 0.0f);
    // The warp scales the cutoff before the tangent, and g / (1 + g) is the gain of one
    // trapezoidal stage. With a warp of 1, 1000 Hz at 48 kHz gives g of about 0.0655 and a stage
    // gain of about 0.0615.
    const double g = std::tan (point.warp * 1000.0 * pi / rate);
    EXPECT_NEAR (kernel.stageGain, g / (1.0 + g), 1.0e-12);
    EXPECT_NEAR (kernel.feedback, point.feedback, 1.0e-12);
    EXPECT_NEAR (kernel.outputGain, std::pow (10.0, point.levelDb * 0.05), 1.0e-12);
}

INSTANTIATE_TEST_SUITE_P (PoleCounts, VectorLadderPoles, testing::Values (1, 2, 3, 4));

TEST (VectorLadderDesign, TransfersTheMeasuredRowOfEachPoleCount)
{
    // Spot checks of the table as measured: warp, feedback and level.
    const auto& table = velmor::vectorLadderTuning;
    // Literals repeated from the table on purpose: the other ladder tests read their expected
    // values from the table itself and would follow a mistaken edit of it.
    EXPECT_DOUBLE_EQ (table[0][1].feedback, 1.249799433);
    EXPECT_DOUBLE_EQ (table[1][3].warp, 1.00016437683);
    EXPECT_DOUBLE_EQ (table[2][2].levelDb, -0.0405302331515);
    EXPECT_DOUBLE_EQ (table[3][0].feedback, 0.0186767050084);
    EXPECT_DOUBLE_EQ (table[3][3].levelDb, -0.17605860684);
}

TEST (VectorLadderProcess, OnePoleTapsTheFirstStageOfTheFourStageLoop)
{
    // The one-pole kernel runs all four stages and feeds back the fourth:
    // its output is the first stage's trapezoidal output, (s1 new + s1 old) / 2.
    VectorLadderKernel kernel;
    kernel.prepare (rate);
    kernel.design (1, 700.0f, 0.8f);
    for (int n = 0; n < 500; ++n)
    {
        // Must be read before process, which overwrites the state that the trapezoidal average
        // needs.
        const double before = kernel.states[0];
        const float y = kernel.process (static_cast<float> (std::sin (0.03 * n)), 1.0f);
        EXPECT_NEAR (y, 0.5 * (kernel.states[0] + before) * kernel.outputGain, 1.0e-6);
    }
    // The output comes from stage one, so a filled fourth state is what shows that the remaining
    // stages ran.
    EXPECT_NE (kernel.states[3], 0.0);
}

TEST (VectorLadderDesign, ThePoleCountIsClamped)
{
    VectorLadderKernel kernel;
    kernel.prepare (rate);
    // The count minus one picks the table row, so 0 and 9 have to be brought to 1 and 4 before the
    // lookup.
    kernel.design (0, 1000.0f, 0.5f);
    EXPECT_EQ (kernel.poles, 1);
    kernel.design (9, 1000.0f, 0.5f);
    EXPECT_EQ (kernel.poles, 4);
}

// ---- Vector Resonant -----------------------------------------------------------

class VectorResonantVariants : public testing::TestWithParam<int>
{
};

TEST_P (VectorResonantVariants, AboveTheLastBreakpointUsesItsRow)
{
    // Resonance 0.99 lies past 0.95: the last interval with t clamped to 1.
    const int variant = GetParam();
    VectorResonantKernel kernel;
    kernel.prepare (rate);
    kernel.design (variant, 1000.0f, 0.99f);
    // Row 6 belongs to the last breakpoint, 0.95.
    const auto& row = velmor::vectorResonantTable[static_cast<size_t> (variant)][6];
    for (size_t i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ (kernel.coefficients[i], row[i]) << "c" << i;
}

TEST_P (VectorResonantVariants, AtABreakpointTakesItsRowAndBetweenBlends)
{
    const int variant = GetParam();
    const auto& rows = velmor::vectorResonantTable[static_cast<size_t> (variant)];
    VectorResonantKernel kernel;
    kernel.prepare (rate);
    // 0.3 is breakpoint 3. The float 0.3f is not exactly the table's breakpoint, so a trace of the
    // neighbouring row may blend in, hence the relative tolerance.
    kernel.design (variant, 1000.0f, 0.3f);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (kernel.coefficients[i], rows[3][i], 1.0e-6 * std::abs (rows[3][i]));
    kernel.design (variant, 1000.0f, 0.45f); // halfway from 0.3 to 0.6
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (kernel.coefficients[i], 0.5 * (rows[3][i] + rows[4][i]), 1.0e-6 * std::abs (rows[4][i]));
}

TEST_P (VectorResonantVariants, KeepsTheFeedbackInsideTheStableRegion)
{
    VectorResonantKernel kernel;
    kernel.prepare (rate);
    for (int step = 0; step <= 100; ++step)
    {
        kernel.design (GetParam(), 1000.0f, 0.01f * static_cast<float> (step));
        const auto& c = kernel.coefficients;
        EXPECT_LE (c[3], 0.999 * (c[1] * c[0] * c[2] - c[2] * c[2]) / (c[0] * c[0]) * (1.0 + 1.0e-12));
    }
}

INSTANTIATE_TEST_SUITE_P (Variants, VectorResonantVariants, testing::Values (0, 1, 2));

TEST (VectorResonantDesign, TransfersTheMeasuredTable)
{
    // Indexed by variant, then breakpoint, then coefficient.
    const auto& t = velmor::vectorResonantTable;
    EXPECT_DOUBLE_EQ (t[0][0][0], 4.60164289638);
    EXPECT_DOUBLE_EQ (t[0][6][5], -8.1563403443725);
    EXPECT_DOUBLE_EQ (t[1][3][3], 3.7544154224975);
    EXPECT_DOUBLE_EQ (t[2][5][4], 0.098492708136418);
    EXPECT_DOUBLE_EQ (velmor::vectorResonantBreakpoints[5], 0.85);
}

TEST (VectorResonantProcess, FlushesTinyStatesAndRecoversFromANonFiniteOne)
{
    VectorResonantKernel kernel;
    kernel.prepare (rate);
    kernel.design (0, 1000.0f, 0.5f);
    // 1e-35 is below the 1e-30 flush level, so one silent sample must leave exact zeros and not a
    // denormal-bound tail.
    kernel.states = { 1.0e-35, 0.0, 0.0, 0.0 };
    kernel.process (0.0f, 1.0f);
    for (const double s : kernel.states)
        EXPECT_EQ (s, 0.0);

    // One infinite state would spread through the feedback to the others. The call that meets it
    // must return 0 and clear the four states, and the next call must filter normally again.
    kernel.states[2] = std::numeric_limits<double>::infinity();
    EXPECT_EQ (kernel.process (0.5f, 1.0f), 0.0f);
    for (const double s : kernel.states)
        EXPECT_EQ (s, 0.0);
    EXPECT_NE (kernel.process (0.5f, 1.0f), 0.0f);
}

// ---- the linear kernels' state-space maps ----------------------------------

struct LinearMapCase
{
    const char* name;
    bool ladder; ///< else the resonant chain
    int shape;   ///< the pole count, or the resonant variant
    float cutoffHz;
    float resonance;
    double rate;
};

class LinearKernelMaps : public testing::TestWithParam<LinearMapCase>
{
};

/** Runs a kernel's process and its written-out step side by side on a
    driven, noisy input and compares output and states at every sample. */
template <typename Kernel>
void expectProcessFollowsItsStep (Kernel& kernel)
{
    constexpr int samples = 4000;
    constexpr double relativeTolerance = 1.0e-9; // rounding of the two orders of sums, grown over the run
    // The states of the written-out step. stepOf advances them, they are compared, and then they
    // are overwritten from the kernel, so that both sides enter the next sample from the same
    // values.
    std::array<double, 4> stepped{};
    // Any non-zero seed works; the xorshift below would stay at zero for ever if started there. A
    // fixed one makes each run identical.
    uint32_t noise = 0x1234567u;
    // A small floor that keeps the state tolerance above zero while the states are still empty.
    double largest = 1.0e-12;
    for (int n = 0; n < samples; ++n)
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        // The top 24 bits fit a float exactly and give a value in [-0.5, 0.5): 8388608 / 16777216
        // - 0.5 is 0. The second half of the run is silent, so the free decay or ringing is
        // compared too.
        const float input = n < samples / 2 ? static_cast<float> (noise >> 8) / 16777216.0f - 0.5f : 0.0f;
        const double expected = kernel.stepOf (stepped, static_cast<double> (input));
        const float y = kernel.process (input, 1.0f);
        for (std::size_t i = 0; i < 4; ++i)
        {
            // The peak so far, not the present size, sets the tolerance, so states passing through
            // zero are not held to an impossible precision.
            largest = std::max (largest, std::abs (stepped[i]));
            ASSERT_NEAR (kernel.states[i], stepped[i], relativeTolerance * largest) << "sample " << n;
            stepped[i] = kernel.states[i]; // the flush below 1e-30 is the process's own
        }
        // Looser than the state check because y has been rounded to float; absolute up to 1 and
        // relative above.
        ASSERT_NEAR (y, expected, 1.0e-6 * std::max (1.0, std::abs (expected))) << "sample " << n;
    }
}

TEST_P (LinearKernelMaps, ProcessFollowsTheKernelsOwnEquations)
{
    const auto& c = GetParam();
    // The kernels are separate types without a common base in use here, so each branch builds its
    // own and instantiates the template for it.
    if (c.ladder)
    {
        VectorLadderKernel kernel;
        kernel.prepare (c.rate);
        kernel.design (c.shape, c.cutoffHz, c.resonance);
        expectProcessFollowsItsStep (kernel);
    }
    else
    {
        VectorResonantKernel kernel;
        kernel.prepare (c.rate);
        kernel.design (c.shape, c.cutoffHz, c.resonance);
        expectProcessFollowsItsStep (kernel);
    }
}

// Chosen to reach the corners of the design: resonance 0 and 1, a 20 Hz cutoff, two sample rates,
// and 30 kHz requests that lie above half of the 48 kHz rate.
INSTANTIATE_TEST_SUITE_P (
    Designs,
    LinearKernelMaps,
    testing::Values (LinearMapCase{ "LadderOnePoleOpen", true, 1, 500.0f, 0.0f, 48000.0 },
                     LinearMapCase{ "LadderTwoPolesMiddle", true, 2, 2000.0f, 0.5f, 48000.0 },
                     LinearMapCase{ "LadderThreePolesHigh", true, 3, 8000.0f, 0.95f, 96000.0 },
                     LinearMapCase{ "LadderFourPolesSelfOscillating", true, 4, 1000.0f, 1.0f, 48000.0 },
                     LinearMapCase{ "LadderFourPolesAtTheTopCutoff", true, 4, 30000.0f, 0.7f, 48000.0 },
                     LinearMapCase{ "LadderFourPolesLowCutoff", true, 4, 20.0f, 0.3f, 96000.0 },
                     LinearMapCase{ "ResonantAOpen", false, 0, 1000.0f, 0.0f, 48000.0 },
                     LinearMapCase{ "ResonantEHigh", false, 1, 3000.0f, 0.9f, 48000.0 },
                     LinearMapCase{ "ResonantMFull", false, 2, 500.0f, 1.0f, 96000.0 },
                     LinearMapCase{ "ResonantAAtTheTopCutoff", false, 0, 30000.0f, 0.5f, 48000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// ---- Vector Ring -------------------------------------------------------------

TEST (VectorRing, MultipliesByTheCarrierFromItsStartPhase)
{
    VectorRingKernel kernel;
    kernel.prepare (rate);
    // 1200 / 48000 is 0.025 cycles a sample, so the 100 samples span 2.5 carrier periods and the
    // phase wraps on the way.
    kernel.setFrequency (1200.0f);
    double phase = 0.123;
    for (int n = 0; n < 100; ++n)
    {
        const float x = 0.25f + 0.001f * static_cast<float> (n);
        // The phase is used before it advances. The first sample is sin(2 pi * 0.123) * 0.25 *
        // 1.03175, about 0.180.
        EXPECT_NEAR (kernel.process (x, 1.0f), std::sin (2.0 * pi * phase) * x * 1.03175, 1.0e-6) << "sample " << n;
        phase += 1200.0 / rate;
        phase -= std::floor (phase);
    }
    kernel.clearStates();
    EXPECT_DOUBLE_EQ (kernel.phase, 0.123);
}

struct RingFrequencyCase
{
    const char* label;
    float frequencyHz;
    double expectedHz;
};

void PrintTo (const RingFrequencyCase& c, std::ostream* os)
{
    *os << c.label;
}

class VectorRingFrequency : public testing::TestWithParam<RingFrequencyCase>
{
};

TEST_P (VectorRingFrequency, IsClampedOrFallsBack)
{
    VectorRingKernel kernel;
    kernel.prepare (rate);
    kernel.setFrequency (GetParam().frequencyHz);
    // The increment is in cycles per sample, so multiplying by the rate gives Hz back: 440 Hz is
    // stored as about 0.00917.
    EXPECT_NEAR (kernel.increment * rate, GetParam().expectedHz, 1.0e-3);
}

// The limits are 1 Hz and 0.44 * 48000 = 21120 Hz. The infinite case is negative infinity: it must
// fall back to 1000 Hz, so finiteness has to be decided before the clamp, which would turn it into
// 1 Hz.
INSTANTIATE_TEST_SUITE_P (Frequencies,
                          VectorRingFrequency,
                          testing::Values (RingFrequencyCase{ "inRange", 440.0f, 440.0 },
                                           RingFrequencyCase{ "aboveTheCeiling", 30000.0f, 0.44 * rate },
                                           RingFrequencyCase{ "belowOneHertz", 0.01f, 1.0 },
                                           RingFrequencyCase{ "notANumber", nan, 1000.0 },
                                           RingFrequencyCase{
                                               "infinite", -std::numeric_limits<float>::infinity(), 1000.0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (VectorRing, ANonFinitePhaseStartsTheCarrierAgain)
{
    VectorRingKernel kernel;
    kernel.prepare (rate);
    kernel.setFrequency (500.0f);
    kernel.phase = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ (kernel.process (0.5f, 1.0f), 0.0f);
    // The phase equals the start value exactly, so the recovering call does not also advance it by
    // 500 / 48000.
    EXPECT_DOUBLE_EQ (kernel.phase, 0.123);
}

} // namespace
