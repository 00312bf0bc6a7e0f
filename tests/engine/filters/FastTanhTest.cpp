#include "engine/filters/FastTanh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{

using velmor::fastTanh;
using velmor::fastTanhPair;

constexpr double maximumError = 1.0e-6;

TEST (FastTanh, DenseSweepStaysWithinTheToleranceOfTanh)
{
    // Every 2^-16 over -12..12: the shapers' inputs reach about +-10 (drive 32 on a full-scale input).
    double worst = 0.0;
    float worstInput = 0.0f;
    for (double x = -12.0; x <= 12.0; x += 1.0 / 65536.0)
    {
        const auto input = static_cast<float> (x);
        const double error =
            std::abs (static_cast<double> (fastTanh (input)) - std::tanh (static_cast<double> (input)));
        if (error > worst)
        {
            worst = error;
            worstInput = input;
        }
    }
    EXPECT_LT (worst, maximumError) << "worst at " << worstInput;
}

TEST (FastTanh, EveryFloatMagnitudeStaysWithinTheTolerance)
{
    // A stride through the bit patterns of the positive floats covers the tiny
    // (denormal) and the huge inputs the sweep above does not reach.
    constexpr uint32_t largestFinite = 0x7f7fffffu;
    for (uint32_t bits = 0; bits <= largestFinite - 4099u; bits += 4099u)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        const float y = fastTanh (x);
        ASSERT_LT (std::abs (static_cast<double> (y) - std::tanh (static_cast<double> (x))), maximumError) << x;
        ASSERT_EQ (fastTanh (-x), -y) << "not odd at " << x;
        ASSERT_LE (std::abs (y), 1.0f) << x;
    }
}

TEST (FastTanh, KeepsZeroSmallSignalsAndNonFiniteInputs)
{
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    // Small signals keep their relative accuracy, so quiet tails stay clean.
    for (const float x : { 1.0e-30f, 1.0e-12f, 1.0e-7f, 1.0e-4f, 3.0e-3f })
        EXPECT_NEAR (fastTanh (x) / x, std::tanh (static_cast<double> (x)) / x, 1.0e-6) << x;
    EXPECT_EQ (fastTanh (std::numeric_limits<float>::infinity()), 1.0f);
    EXPECT_EQ (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));
}

uint32_t bitsOf (float x)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** The fit as written out in scalar float with std::clamp: the vector forms must match it bit for bit. */
float scalarFit (float x)
{
    using namespace velmor::fastTanhFit;
    const float v = std::clamp (x, -saturationInput, saturationInput);
    const float v2 = v * v;
    const float p = v * (((((((a13 * v2 + a11) * v2 + a9) * v2 + a7) * v2 + a5) * v2 + a3) * v2) + a1);
    const float q = ((b6 * v2 + b4) * v2 + b2) * v2 + b0;
    return p / q;
}

TEST (FastTanh, GivesTheBitsOfTheScalarFit)
{
    for (uint64_t k = 0; k <= 0xffffffffull; k += 4099u)
    {
        const auto bits = static_cast<uint32_t> (k);
        float x;
        std::memcpy (&x, &bits, sizeof x);
        if (std::isnan (x))
            ASSERT_TRUE (std::isnan (fastTanh (x))) << bits;
        else
            ASSERT_EQ (bitsOf (fastTanh (x)), bitsOf (scalarFit (x))) << x;
    }
}

TEST (FastTanhPair, GivesTheBitsOfTwoSingleEvaluations)
{
    // A stride through every float bit pattern (both signs, denormals, the
    // clamp edges, infinities and NaNs), paired with a second stride so that
    // the two lanes see different inputs.
    for (uint64_t k = 0; k <= 0xffffffffull; k += 65521u)
    {
        const auto bitsA = static_cast<uint32_t> (k);
        const auto bitsB = static_cast<uint32_t> (k * 2654435761u);
        float a, b;
        std::memcpy (&a, &bitsA, sizeof a);
        std::memcpy (&b, &bitsB, sizeof b);
        const auto pair = fastTanhPair (a, b);
        if (std::isnan (a))
            ASSERT_TRUE (std::isnan (pair[0])) << bitsA;
        else
            ASSERT_EQ (bitsOf (pair[0]), bitsOf (fastTanh (a))) << a;
        if (std::isnan (b))
            ASSERT_TRUE (std::isnan (pair[1])) << bitsB;
        else
            ASSERT_EQ (bitsOf (pair[1]), bitsOf (fastTanh (b))) << b;
    }
}

TEST (FastTanhPair, MatchesAtTheEdgesOfTheFit)
{
    constexpr float edge = 7.90531110763549805f;
    const float cases[] = { 0.0f,         -0.0f,  1.0e-38f,          -1.0e-45f,
                            0.5f,         -2.75f, std::nextafter (edge, 0.0f), edge,
                            -edge,        8.0f,   -1.0e30f,          std::numeric_limits<float>::infinity() };
    for (const float a : cases)
        for (const float b : cases)
        {
            const auto pair = fastTanhPair (a, b);
            EXPECT_EQ (bitsOf (pair[0]), bitsOf (fastTanh (a))) << a << " with " << b;
            EXPECT_EQ (bitsOf (pair[1]), bitsOf (fastTanh (b))) << b << " with " << a;
        }
}

} // namespace
