#include "engine/sources/FactoryCoreTables.h"
#include "engine/sources/WavetableBankBuilder.h"
#include "library/VelmoraWavetableLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr int steps = velmor::WavetableFrame::length;

float peakOf (const float* row)
{
    float peak = 0.0f;
    for (int i = 0; i < steps; ++i)
        peak = std::max (peak, std::abs (row[i]));
    return peak;
}

/** Magnitude of harmonic h in a row, by correlation. */
double harmonicMagnitude (const float* row, int h)
{
    double re = 0.0;
    double im = 0.0;
    for (int i = 0; i < steps; ++i)
    {
        const double angle = 2.0 * std::numbers::pi * h * i / steps;
        re += row[i] * std::cos (angle);
        im += row[i] * std::sin (angle);
    }
    return 2.0 * std::hypot (re, im) / steps;
}

TEST (FactoryCoreTables, FourWavesOfElevenLevelsWithWrapSample)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    EXPECT_EQ (bank.name, "Rivezoz Erud");
    EXPECT_EQ (bank.sampleData, nullptr);
    ASSERT_EQ (bank.frameCount(), 4);
    static_assert (sizeof (velmor::WavetableFrame) == 11 * 2049 * sizeof (float));

    for (int w = 0; w < 4; ++w)
        for (int level = 0; level < 11; ++level)
        {
            const float* row = bank.row (w, level);
            EXPECT_EQ (row[steps], row[0]) << w << " " << level;
            EXPECT_NEAR (peakOf (row), 1.0f, 1.0e-6f) << w << " " << level;
        }
}

TEST (FactoryCoreTables, SameObjectOnEveryCall)
{
    EXPECT_EQ (velmor::getFactoryCoreTables(), velmor::getFactoryCoreTables());
}

TEST (FactoryCoreTables, LevelZeroIsTheSameSineForEveryWave)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    for (int w = 1; w < 4; ++w)
        for (int i = 0; i < steps; ++i)
            ASSERT_NEAR (bank.row (w, 0)[i], bank.row (0, 0)[i], 1.0e-6f) << w << " " << i;

    EXPECT_NEAR (bank.row (0, 0)[512], 1.0f, 1.0e-6f);
    EXPECT_NEAR (bank.row (0, 5)[256], std::sin (std::numbers::pi / 4.0), 1.0e-6);
}

TEST (FactoryCoreTables, LevelsAreBandLimitedSeriesOfTheirWave)
{
    const auto& bank = *velmor::getFactoryCoreTables();
    const float* saw = bank.row (static_cast<int> (velmor::CoreWave::saw), 4); // harmonics 1..16
    EXPECT_NEAR (harmonicMagnitude (saw, 2) / harmonicMagnitude (saw, 1), 0.5, 1.0e-6);
    EXPECT_NEAR (harmonicMagnitude (saw, 16) / harmonicMagnitude (saw, 1), 1.0 / 16.0, 1.0e-6);
    EXPECT_LT (harmonicMagnitude (saw, 17), 1.0e-6);

    const float* square = bank.row (static_cast<int> (velmor::CoreWave::square), 6);
    EXPECT_LT (harmonicMagnitude (square, 2), 1.0e-6);
    EXPECT_NEAR (harmonicMagnitude (square, 3) / harmonicMagnitude (square, 1), 1.0 / 3.0, 1.0e-6);

    const float* triangle = bank.row (static_cast<int> (velmor::CoreWave::triangle), 3);
    EXPECT_NEAR (harmonicMagnitude (triangle, 3) / harmonicMagnitude (triangle, 1), 1.0 / 9.0, 1.0e-6);
}

TEST (WavetableBankBuilder, NoFrameGivesNull)
{
    EXPECT_EQ (velmor::buildWavetableBank ({}, "x", false), nullptr);
}

TEST (WavetableBankBuilder, CosineOfHarmonicThreeStaysFromLevelTwo)
{
    std::vector<float> frame (steps);
    for (int i = 0; i < steps; ++i)
        frame[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::cos (2.0 * std::numbers::pi * 3.0 * i / steps));

    const auto bank = velmor::buildWavetableBank ({ frame }, "cos", false);
    ASSERT_NE (bank, nullptr);
    EXPECT_EQ (bank->name, "cos");

    for (int level = 0; level < 11; ++level)
    {
        const float* row = bank->row (0, level);
        for (int i = 0; i < steps; i += 97)
        {
            const float expected = level >= 2 ? 2.0f * frame[static_cast<size_t> (i)] : 0.0f;
            ASSERT_NEAR (row[i], expected, 1.0e-5f) << "level " << level << " i " << i;
        }
        EXPECT_EQ (row[steps], row[0]);
    }
}

TEST (WavetableBankBuilder, ConstantFrameBecomesSilent)
{
    const auto bank = velmor::buildWavetableBank ({ std::vector<float> (777, 0.4f) }, "dc", false);
    for (int level = 0; level < 11; ++level)
        EXPECT_LT (peakOf (bank->row (0, level)), 1.0e-6f);
}

TEST (WavetableBankBuilder, ThreeHundredFramesGiveTwoHundredFiftySix)
{
    std::vector<std::vector<float>> frames (300, std::vector<float> { 0.0f, 1.0f });
    EXPECT_EQ (velmor::buildWavetableBank (frames, "many", false)->frameCount(), 256);
}

TEST (WavetableBankBuilder, PreserveAmplitudeKeepsTheScale)
{
    std::vector<float> frame (steps);
    for (int i = 0; i < steps; ++i)
        frame[static_cast<size_t> (i)] = static_cast<float> (0.25 * std::sin (2.0 * std::numbers::pi * i / steps));

    const auto kept = velmor::buildWavetableBank ({ frame }, "kept", true);
    const auto normalised = velmor::buildWavetableBank ({ frame }, "norm", false);
    EXPECT_NEAR (peakOf (kept->row (0, 10)), 0.25f, 1.0e-5f);
    EXPECT_NEAR (peakOf (normalised->row (0, 10)), 1.0f, 1.0e-6f);
}

TEST (WavetableBankBuilder, ShortFrameIsResampledWithWrapAround)
{
    // A 600-sample ramp: the last output steps interpolate back toward the first input sample.
    std::vector<float> ramp (600);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float> (i);

    std::vector<double> expected (steps);
    double mean = 0.0;
    for (int j = 0; j < steps; ++j)
    {
        const double x = j * 600.0 / steps;
        const auto i = static_cast<size_t> (x) % 600;
        const auto k = (i + 1) % 600;
        expected[static_cast<size_t> (j)] = ramp[i] + (ramp[k] - ramp[i]) * (x - std::floor (x));
        mean += expected[static_cast<size_t> (j)] / steps;
    }

    const auto bank = velmor::buildWavetableBank ({ ramp }, "ramp", true);
    const float* full = bank->row (0, 10); // everything but the Nyquist bin
    for (const int j : { 0, 1000, 2040, 2047 })
        EXPECT_NEAR (full[j], expected[static_cast<size_t> (j)] - mean, 1.0) << j;
    EXPECT_LT (full[2047], full[2046] - 100.0f); // the wrap back toward sample 0
}

TEST (TransformFft, RoundTripAndKernelSign)
{
    std::vector<std::complex<double>> data (8);
    data[1] = 1.0;
    velmor::transformFft (data, false);
    EXPECT_NEAR (data[2].real(), 0.0, 1.0e-12);
    EXPECT_NEAR (data[2].imag(), -1.0, 1.0e-12); // e^(-2 pi i 2 / 8) = -i
    velmor::transformFft (data, true);
    EXPECT_NEAR (data[1].real(), 1.0, 1.0e-12);
    EXPECT_NEAR (std::abs (data[0]), 0.0, 1.0e-12);
}

TEST (WavetableLibraryCoreBank, FactoryCoreIsTheOneSharedCoreBank)
{
    VelmoraWavetableLibrary library;
    juce::String error;
    const auto first = library.loadBank ("factory:core", error, false);
    const auto second = library.loadBank ("factory:core", error, false);
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (first.get(), velmor::getFactoryCoreTables());
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->frameCount(), 4);
}

} // namespace
