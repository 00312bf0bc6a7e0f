/*
 * Holds a sine that takes its phase in cycles against std::sin, against its own symmetries and
 * against its own multi-lane form. largestError supplies the accuracy figures, with exactSine as
 * the reference; the other two tests compare sinCycle with known values or with itself, so most of
 * their checks can ask for far tighter agreement.
 */
#include "engine/sources/CycleSine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

using namespace velmor::modelwave;

double exactSine (double x)
{
    return std::sin (2.0 * std::numbers::pi * x);
}

/** The largest error against the library sine over [start, start + span], sampled densely. */
double largestError (double start, double span)
{
    constexpr int points = 400000;
    double worst = 0.0;
    // Both ends count, hence points + 1 samples; over a span of 1.0 they lie 2.5e-6 cycles apart.
    for (int i = 0; i <= points; ++i)
    {
        const double x = start + span * static_cast<double> (i) / points;
        worst = std::max (worst, std::abs (sinCycle (x) - exactSine (x)));
    }
    return worst;
}

TEST (CycleSine, StaysWithinMinus120DecibelsOverEveryCycle)
{
    // -120 dB is 1e-6; the fit reaches 6.7e-9 on the reduced phase.
    constexpr double bound = 1.0e-8;
    EXPECT_LT (largestError (0.0, 1.0), bound) << "one cycle";
    EXPECT_LT (largestError (-3.0, 2.0), bound) << "negative phases";
    EXPECT_LT (largestError (7.0, 1.0), bound) << "the multiples the harmonics read";
    EXPECT_LT (largestError (100000.5, 1.0), 1.0e-7) << "far phases lose only the digits of their whole part";
}

TEST (CycleSine, KeepsTheSymmetriesAndZeros)
{
    EXPECT_EQ (sinCycle (0.0), 0.0);
    EXPECT_EQ (sinCycle (0.5), 0.0) << "the mirrored phase is exactly 0";
    EXPECT_EQ (sinCycle (1.0), 0.0);
    EXPECT_NEAR (sinCycle (0.25), 1.0, 1.0e-8);
    EXPECT_NEAR (sinCycle (-0.25), -1.0, 1.0e-8);
    for (const double x : { 0.0371, 0.19, 0.2499, 0.31, 0.77 })
    {
        EXPECT_EQ (sinCycle (-x), -sinCycle (x)) << "odd at " << x;
        // Adding 3.0 can round away low bits of x, so the two phases may differ slightly and exact
        // equality cannot be asked for.
        EXPECT_NEAR (sinCycle (x + 3.0), sinCycle (x), 1.0e-14) << "periodic at " << x;
    }
    // At most the fit's error past full scale, so a sum of weighted sines keeps its bound.
    for (int i = 0; i <= 100000; ++i)
        ASSERT_LE (std::abs (sinCycle (static_cast<double> (i) / 100000.0)), 1.0 + 1.0e-8);
}

TEST (CycleSine, FourLanesGiveTheOneSampleValuesBitForBit)
{
    const double xs[]{ 0.0, 0.2500001, 0.74999, -0.6, 3.3, 12.125, 0.5, 2.0e4 + 0.1 };
    // laneCount has to divide 8, or the last batch would read past the end of xs.
    for (int j = 0; j < 8; j += laneCount)
    {
        Lanes x{};
        for (int k = 0; k < laneCount; ++k)
            x[k] = xs[j + k];
        const Lanes y = sinCycle (x);
        for (int k = 0; k < laneCount; ++k)
        {
            const double one = sinCycle (xs[j + k]);
            // Comparing bytes also tells 0.0 from -0.0, which == treats as equal.
            EXPECT_EQ (std::memcmp (&y[k], &one, sizeof one), 0) << xs[j + k];
        }
    }
}

} // namespace
