#include "fx/algorithms/OversamplingFilter.h"

#include <gtest/gtest.h>

#include <bit>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>

namespace
{

using namespace velmor;

/** The filter's magnitude at a frequency, from its stored coefficients. */
double magnitudeAt (const OversamplingFilter& f, double frequencyHz, double oversampledRate)
{
    const std::complex<double> z = std::polar (1.0, -2.0 * std::numbers::pi * frequencyHz / oversampledRate); // z^-1
    const auto section = [&] (const OversamplingFilter::Section& s)
    {
        const double b0 = s.b0, b1 = s.b1, b2 = s.b2, a1 = s.a1, a2 = s.a2;
        return (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    };
    return std::abs (section (f.first) * section (f.second));
}

TEST (OversamplingFilter, QualityChoosesTheFactor)
{
    struct Case
    {
        int quality, factor;
    };
    for (const auto& c :
         { Case{ -2, 1 }, Case{ 0, 1 }, Case{ 1, 1 }, Case{ 2, 2 }, Case{ 3, 2 }, Case{ 4, 4 }, Case{ 7, 4 } })
    {
        OversamplingFilter f;
        f.prepare (48000.0, c.quality);
        EXPECT_EQ (f.factor, c.factor) << "quality " << c.quality;
    }
}

TEST (OversamplingFilter, FactorOnePassesEveryValueBitForBit)
{
    for (const int quality : { 0, 1 })
    {
        OversamplingFilter f;
        f.prepare (48000.0, quality);
        for (const float x : { 0.3f,
                               -0.0f,
                               1.0e-40f,
                               1.0e30f,
                               std::numeric_limits<float>::quiet_NaN(),
                               -std::numeric_limits<float>::infinity() })
            EXPECT_EQ (std::bit_cast<uint32_t> (f.process (x)), std::bit_cast<uint32_t> (x)) << quality;
    }
}

TEST (OversamplingFilter, CornerIsAt045OfTheBaseRate)
{
    struct Case
    {
        double rate;
        int quality;
        double cornerHz;
    };
    // At 10 Hz the corner would be 0.45 x 10 = 4.5 Hz but is at least 10 Hz,
    // then limited to 0.45 of the oversampled 20 Hz: 9 Hz.
    for (const auto& c : { Case{ 48000.0, 4, 21600.0 }, Case{ 44100.0, 2, 19845.0 }, Case{ 10.0, 2, 9.0 } })
    {
        OversamplingFilter f;
        f.prepare (c.rate, c.quality);
        const double rate = c.rate * f.factor;
        EXPECT_NEAR (magnitudeAt (f, c.cornerHz, rate), std::sqrt (0.5), 1.0e-3) << c.rate;
        EXPECT_NEAR (magnitudeAt (f, 0.1 * c.cornerHz, rate), 1.0, 1.0e-3) << c.rate;
    }

    OversamplingFilter f;
    f.prepare (48000.0, 4);
    EXPECT_LT (magnitudeAt (f, 43200.0, 192000.0), 0.08) << "an octave above: about -24 dB";
}

TEST (OversamplingFilter, DcSettlesToItsOwnValue)
{
    OversamplingFilter f;
    f.prepare (48000.0, 4);
    float y = 0.0f;
    for (int n = 0; n < 4000; ++n)
        y = f.process (0.37f);
    EXPECT_NEAR (y, 0.37f, 1.0e-6f);
}

TEST (OversamplingFilter, SubnormalAndNonFiniteInputsActAsZero)
{
    OversamplingFilter a, b;
    a.prepare (48000.0, 4);
    b.prepare (48000.0, 4);
    const float odd[] = {
        1.0e-39f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e-42f
    };
    for (int n = 0; n < 64; ++n)
    {
        const float x = n % 5 == 0 ? 0.5f : 0.0f;
        const float bad = n % 5 == 0 ? 0.5f : odd[n % 5 - 1];
        const float ya = a.process (x), yb = b.process (bad);
        ASSERT_EQ (std::bit_cast<uint32_t> (ya), std::bit_cast<uint32_t> (yb)) << n;
    }
}

TEST (OversamplingFilter, PrepareClearsTheState)
{
    OversamplingFilter f;
    f.prepare (48000.0, 4);
    for (int n = 0; n < 10; ++n)
        f.process (1.0f);
    f.prepare (48000.0, 4);
    OversamplingFilter fresh;
    fresh.prepare (48000.0, 4);
    EXPECT_EQ (f.process (0.25f), fresh.process (0.25f));
}

} // namespace
