/*
 * Checks the waveform building blocks against values worked out by hand: the smoothed step, the
 * saw, the pulse, the harmonic sums, the shaped wave and the saturator. Most checks pass a phase
 * in cycles and a step per sample and compare the answer within a small tolerance, or exactly
 * where one function should hand straight over to another. The saturator's checks carry a memory
 * from call to call, so there the order of the calls decides the result.
 */
#include "engine/sources/ModelWavePrimitives.h"
#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/SourceReaders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace velmor::modelwave;

TEST (ModelWavePrimitives, ResidualSmoothsTheStepAtBothEdgesOnly)
{
    constexpr double dt = 0.01;
    struct Case
    {
        double t;
        double expected;
    };
    // The last case has u = -1.0e-12 / 0.01 = -1.0e-10, so u^2 + 2u + 1 is 1 - 2.0e-10, well
    // inside the tolerance.
    const Case cases[]{
        { 0.0, -1.0 },            // the step itself
        { 0.5 * dt, -0.25 },      // 2u - u^2 - 1 at u = 1/2
        { dt, 0.0 },              // the first sample past the edge
        { 0.5, 0.0 },             // away from the step
        { 1.0 - dt, 0.0 },        // the last sample before the tail
        { 1.0 - 0.5 * dt, 0.25 }, // u^2 + 2u + 1 at u = -1/2
        { 1.0 - 1.0e-12, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (residual (c.t, dt), c.expected, 1.0e-9) << "t = " << c.t;

    // Odd about the step: the tail before it mirrors the head after it.
    for (const double x : { 0.1, 0.37, 0.9 })
        EXPECT_NEAR (residual (1.0 - x * dt, dt), -residual (x * dt, dt), 1.0e-12) << x;
}

TEST (ModelWavePrimitives, SawAndPulseAreContinuousAcrossTheirSmoothedEdges)
{
    constexpr double dt = 0.02;
    // Phase 1 - 1.0e-12 stands just before the wrap to 0, so a jump left at the edge would part
    // these two values.
    EXPECT_NEAR (saw (0.0, dt), saw (1.0 - 1.0e-12, dt), 1.0e-9);
    EXPECT_NEAR (saw (0.5, dt), 0.0, 1.0e-12);

    // The pulse's mean is removed whatever its width.
    for (const double w : { 0.1, 0.27, 0.5, 0.9 })
    {
        constexpr int steps = 10000;
        double sum = 0.0;
        // Reads the middle of each of the 10000 steps, so sum / steps is the mean over one cycle.
        for (int i = 0; i < steps; ++i)
            sum += pulse ((i + 0.5) / steps, 1.0 / steps, w);
        EXPECT_NEAR (sum / steps, 0.0, 1.0e-3) << "width " << w;
    }
}

TEST (ModelWavePrimitives, HarmonicsAreGatedAtTheLimit)
{
    const HarmonicSource H{ 0.1, 0.1 };
    EXPECT_NEAR (H.harmonic (4, 0.05), std::sin (2.0 * M_PI * (0.4 + 0.05)), 1.0e-5) << "4 h = 0.4";
    EXPECT_EQ (H.harmonic (5, 0.05), 0.0) << "5 h = 0.5";

    // The limit itself is already outside: the harmonic must stay strictly below it.
    const HarmonicSource atLimit{ 0.3, harmonicLimit };
    EXPECT_EQ (atLimit.harmonic (1, 0.0), 0.0) << "even the fundamental at h = 0.45";
}

TEST (ModelWavePrimitives, TriangleKeepsTheOddHarmonicsBelowTheLimit)
{
    // At phase 0 the harmonics 1, 3, 5 and 7 all peak together, so their weights add up. Half a
    // cycle later each odd one has turned its sign, hence -all.
    const double all = triangleWeight * (1.0 + 1.0 / 9.0 + 1.0 / 25.0 + 1.0 / 49.0);
    EXPECT_NEAR (triangle (0.0, 0.001), all, 1.0e-5);
    EXPECT_NEAR (triangle (0.0, 0.1), triangleWeight * (1.0 + 1.0 / 9.0), 1.0e-5) << "5 h reaches the limit";
    EXPECT_NEAR (triangle (0.5, 0.001), -all, 1.0e-5);
}

TEST (ModelWavePrimitives, HarmonicFadeRunsFromFullToNone)
{
    EXPECT_EQ (harmonicFade (0.15 / 7.0), 1.0);
    // The fade follows seven times the step: 0.3 lies midway between 0.15 (full) and 0.45 (none).
    EXPECT_NEAR (harmonicFade (0.3 / 7.0), 0.5, 1.0e-12);
    EXPECT_EQ (harmonicFade (0.45 / 7.0), 0.0);
    EXPECT_EQ (harmonicFade (0.3), 0.0);
}

TEST (ModelWavePrimitives, ShapedWaveReadsTheBandThatFitsItsStep)
{
    struct Case
    {
        double dt;
        int level;
    };
    // The level is the whole part of log2 (0.48 / dt): 1000 gives 9, 3 gives 1, 1.6 gives 0. A
    // tiny step stops at 10.
    const Case cases[]{ { 0.48 / 1024.0, 10 }, { 0.48 / 1000.0, 9 }, { 0.48 / 3.0, 1 }, { 0.3, 0 }, { 1.0e-10, 10 } };
    for (const auto& c : cases)
        EXPECT_EQ (shapedWaveBandLevel (c.dt), c.level) << c.dt;

    const auto& core = *velmor::getFactoryCoreTables();
    constexpr double q = 0.3;
    constexpr double dt = 0.01;
    EXPECT_EQ (shapedWave (q, dt, 0.0, 3, core), sinCycle (q));
    EXPECT_EQ (shapedWave (q, dt, 0.0, 1, core), pulse (q, dt, 0.5));
    EXPECT_EQ (shapedWave (q, dt, 0.0, 0, core), saw (q, dt));
    EXPECT_EQ (shapedWave (q, dt, 0.0, 7, core), saw (q, dt)) << "any other type is the saw";
    EXPECT_EQ (shapedWave (q, dt, 0.0, 2, core),
               static_cast<double> (velmor::readTableRow (core.row (1, shapedWaveBandLevel (dt)), q)));

    // Past the fade the Shape only scales the sine.
    EXPECT_NEAR (shapedWave (q, 0.07, 1.0, 3, core), sinCycle (q) / 1.1, 1.0e-12);
    // The step is clamped: a zero step reads like the smallest one.
    EXPECT_EQ (shapedWave (q, 0.0, 0.5, 2, core), shapedWave (q, minimumStep, 0.5, 2, core));
}

TEST (ModelWavePrimitives, SaturatorPassesAtZeroAmountAndForgetsItsMemory)
{
    SaturatorMemory memory;
    // Primes the memory, so that the zero amount below has something to forget.
    saturate (memory, 0.3, 0.5, 0.1);
    ASSERT_TRUE (memory.primed);

    EXPECT_EQ (saturate (memory, 0.7, 0.0, 0.1), 0.7);
    EXPECT_FALSE (memory.primed);
    EXPECT_EQ (saturate (memory, -2.5, -1.0, 0.3), -2.5);
}

TEST (ModelWavePrimitives, SaturatorKeepsSilenceSilentAndBoundsLoudInput)
{
    for (const double bias : { 0.0, 0.08, 0.24 })
    {
        SaturatorMemory memory;
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR (saturate (memory, 0.0, 0.7, bias), 0.0, 1.0e-15) << "bias " << bias;
    }

    SaturatorMemory memory;
    const double e = 4.65 + 0.35;
    // At amount 1 the dry part cancels. The clip and the bias term taken from it are each below 1
    // in size, hence the 2; with e = 5 the bound is about 2.04.
    const double bound = 2.0 * std::sqrt (e * e + 1.0) / e;
    for (const double x : { 1.0e6, -1.0e6, 40.0, -40.0 })
        EXPECT_LE (std::abs (saturate (memory, x, 1.0, 0.1)), bound) << x;
}

TEST (ModelWavePrimitives, SaturatorOfAHeldInputIsTheClipOfIt)
{
    // With u equal to the previous u the antiderivative form is the clip itself.
    constexpr double a = 0.6;
    constexpr double b = 0.1;
    constexpr double x = 0.4;
    SaturatorMemory memory;
    // This call only leaves its u in the memory; the second call meets the same u. Here e = 3.14
    // and u = 1.356.
    saturate (memory, x, a, b);
    const double e = 4.65 * a + 0.35;
    const double u = e * x + b;
    const double clip = u / std::sqrt (u * u + 1.0);
    const double expected = ((clip - b / std::sqrt (b * b + 1.0)) * std::sqrt (e * e + 1.0) / e - x) * a + x;
    EXPECT_NEAR (saturate (memory, x, a, b), expected, 1.0e-12);
}

} // namespace
