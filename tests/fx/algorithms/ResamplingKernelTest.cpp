#include "fx/algorithms/ResamplingKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;
using Table = ResamplingKernelTable;

/** A line of `count` floats of storage with `written` samples of x(n) written, oldest first. */
struct TestLine
{
    std::vector<float> storage;
    FxDelayLine line;

    TestLine (int32_t count, int written, double (*x) (int))
        : storage (static_cast<std::size_t> (count))
    {
        line.attach (storage.data(), count);
        for (int n = 0; n < written; ++n)
            line.write (static_cast<float> (x (n)));
    }
};

TEST (ResamplingKernel, EveryRowPassesDcAtUnity)
{
    const auto& table = *getResamplingKernelTable();
    for (int c = 0; c < Table::classCount; ++c)
        for (int j = 0; j < Table::phaseCount; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < Table::tapCount; ++k)
                sum += table.row (c, j)[k];
            ASSERT_NEAR (sum, 1.0, 1.0e-6) << "class " << c << " phase " << j;
        }
}

TEST (ResamplingKernel, IsBuiltOnceAndSharedByEveryCaller)
{
    EXPECT_EQ (getResamplingKernelTable(), getResamplingKernelTable());
}

TEST (ResamplingKernel, ClassFollowsTheRatio)
{
    struct Case
    {
        double ratio;
        int kernelClass;
    };
    // The class holds the largest cutoff below 0.45 / max (ratio, 1): even
    // reads at or below real speed keep 0.05 cycles per sample of room under
    // Nyquist (cutoff 0.4), so the widest kernel serves no ratio.
    const Case cases[] = {
        { 0.5, 1 },
        { 1.0, 1 },
        { 1.2, 2 },                                      // b = 0.375
        { 2.0, 4 },                                      // +12 st: b = 0.225, cutoff 0.2
        { std::exp2 (19.0 / 12.0), 6 },                  // +19 st: b = 0.150, cutoff 0.12
        { 4.0, 7 },                                      // +24 st: b = 0.1125, cutoff 0.1
        { 10.0, 8 },                                     // below every cutoff but the last
        { std::numeric_limits<double>::quiet_NaN(), 1 }, // as ratio 1
    };
    for (const auto& c : cases)
        EXPECT_EQ (resamplingKernelClass (c.ratio), c.kernelClass) << c.ratio;
}

double slowSine (int n)
{
    return std::sin (2.0 * std::numbers::pi * 0.01 * n);
}

// The kernel's centre falls on the fractional delay: a slow sine read at
// delay d gives its value d samples before the newest, for every phase.
TEST (ResamplingKernel, ReadAtAFractionalDelayLandsOnThatDelay)
{
    constexpr int written = 400;
    const TestLine t (512, written, slowSine);
    for (const double ratio : { 1.0, 2.0 })
        for (const double delay : { 20.0, 20.25, 20.5, 20.984375, 33.7, 100.015625 })
        {
            const double expected = std::sin (2.0 * std::numbers::pi * 0.01 * (written - delay));
            EXPECT_NEAR (readWindowedSinc (delay, ratio, t.line), expected, 2.0e-3) << delay << " ratio " << ratio;
        }
}

double amplitudeThrough (int kernelClass, double cyclesPerSample)
{
    const auto& table = *getResamplingKernelTable();
    double re = 0.0, im = 0.0;
    for (int k = 0; k < Table::tapCount; ++k)
    {
        re += table.row (kernelClass, 0)[k] * std::cos (2.0 * std::numbers::pi * cyclesPerSample * k);
        im += table.row (kernelClass, 0)[k] * std::sin (2.0 * std::numbers::pi * cyclesPerSample * k);
    }
    return std::hypot (re, im);
}

TEST (ResamplingKernel, HigherClassesRemoveWhatAFastReadWouldFoldBack)
{
    // The +24 st class keeps the band below its cutoff and removes what a
    // read at four times the speed would fold below Nyquist.
    EXPECT_GT (amplitudeThrough (7, 0.02), 0.97);
    EXPECT_LT (amplitudeThrough (7, 0.3), 0.01);
    // The class of plain-speed reads passes nearly the whole band.
    EXPECT_GT (amplitudeThrough (1, 0.3), 0.9);
}

double ramp (int n)
{
    return 1.0 + n;
}

TEST (ResamplingKernel, TapsBeyondTheWrittenSamplesReadZero)
{
    const auto& table = *getResamplingKernelTable();
    const TestLine t (64, 3, ramp); // delays 1, 2, 3 hold 3, 2, 1
    // At delay 2 (phase 0) tap k reads delay 9 - k: only taps 6, 7 and 8 are written.
    const float* row = table.row (resamplingKernelClass (1.0), 0);
    const float expected = row[6] * 1.0f + row[7] * 2.0f + row[8] * 3.0f;
    EXPECT_FLOAT_EQ (readWindowedSinc (2.0, 1.0, t.line), expected);

    EXPECT_EQ (readWindowedSinc (40.0, 1.0, t.line), 0.0f) << "every tap before the first write";
    EXPECT_EQ (readWindowedSinc (std::numeric_limits<double>::infinity(), 1.0, t.line), 0.0f);
    EXPECT_EQ (readWindowedSinc (std::numeric_limits<double>::quiet_NaN(), 1.0, t.line), 0.0f);
    EXPECT_EQ (readWindowedSinc (2.0, 1.0, FxDelayLine{}), 0.0f) << "an empty line";
}

// Reads across the line's wrap take the same samples as reads that do not wrap.
TEST (ResamplingKernel, ReadAcrossTheWrapMatchesTheSignal)
{
    const TestLine t (64, 64 + 37, slowSine);
    for (const double delay : { 8.5, 30.25, 45.0 })
        EXPECT_NEAR (
            readWindowedSinc (delay, 1.0, t.line), std::sin (2.0 * std::numbers::pi * 0.01 * (101 - delay)), 2.0e-3)
            << delay;
}

} // namespace

namespace
{

/** A distinct, non-repeating value for sample n, well inside the line bound. */
float distinctSample (int n)
{
    return std::sin (0.7f * static_cast<float> (n)) * 0.9f + 0.001f * static_cast<float> (n % 13);
}

// The reads take their samples straight from storage whenever they lie side
// by side in it, wherever the read sits against the storage's end. At every
// write position over two wraps, at delays up to the line's length (where
// nearly every read is wrapped), each read must equal the one built from the
// samples one by one.
TEST (DelayLineReads, SideBySideReadsEqualTheSampleBySampleReads)
{
    constexpr int32_t kSize = 48;
    const auto& table = *getResamplingKernelTable();
    std::vector<float> storage (kSize);
    FxDelayLine line;
    line.attach (storage.data(), kSize);
    for (int n = 0; n < 2 * kSize + 7; ++n)
    {
        line.write (distinctSample (n));
        for (int32_t k = 1; k <= kSize - 3; ++k)
            for (const float t : { 0.0f, 0.3f, 0.75f })
            {
                const double delay = k + static_cast<double> (t);
                const float linear = line.read (k) + (line.read (k + 1) - line.read (k)) * t;
                if (k < kSize - 3) // the linear read holds delays at size - 3
                    EXPECT_EQ (line.readLinear (delay), linear) << n << " writes, delay " << delay;
                EXPECT_EQ (line.readLinearAt (k, t), linear) << n << " writes, delay " << delay;
                if (k >= 2 && k <= kSize - 5) // the cubic holds delays below size - 4
                {
                    const float cubic = FxDelayLine::cubicOf (
                        line.read (k - 1), line.read (k), line.read (k + 1), line.read (k + 2), t);
                    EXPECT_EQ (line.readCubic (delay), cubic) << n << " writes, delay " << delay;
                }
                const auto at = windowedSincPosition (table, delay, 4);
                float x[Table::tapCount];
                for (int j = 0; j < Table::tapCount; ++j)
                    x[j] = line.read (at.delay + Table::centreTap - j);
                EXPECT_EQ (readWindowedSinc (delay, 4, line, table), applyResamplingKernel (at.row, x))
                    << n << " writes, delay " << delay;
            }
    }
}

} // namespace
