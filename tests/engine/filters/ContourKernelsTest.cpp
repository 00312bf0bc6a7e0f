/*
 * Checks three Contour kernels against closed formulas: Contour 24, the Contour shelf and Contour
 * State. Some tests drive a kernel directly through prepare(), design() and process() and read its
 * fields. Others pass a configuration from cleanKernel() to gainDb() and compare the measured gain
 * in decibels. Balance is an argument of process(), not of design(), so what it sets shows only
 * after a sample has been processed.
 */
#include "FilterSweepHarness.h"

#include "engine/filters/Contour24Kernel.h"
#include "engine/filters/ContourShelfKernel.h"
#include "engine/filters/ContourStateKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

// The Contour kernels: their resonance law, the balance that morphs Contour
// 24 and sets the shelf and the level of Contour State, and their guards.

namespace
{

using filtersweep::cleanKernel;

constexpr double rate = 48000.0;
constexpr float cutoffHz = 1000.0f;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

TEST (Contour24Design, ResonanceSetsTheFirstSectionAndTheSecondStaysDamped)
{
    velmor::Contour24Kernel kernel;
    kernel.prepare (rate);
    EXPECT_FLOAT_EQ (kernel.design (cutoffHz, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (kernel.quality, 0.5f);
    EXPECT_NEAR (kernel.design (cutoffHz, 0.995f), 1.0f, 0.0f);
    EXPECT_NEAR (kernel.quality, 400.0f, 1.0f);               // 0.5 / (1 - 0.995^0.25)
    // The limit keeps the quality finite: at a resonance of 1 the divisor 1 - 1^0.25 would be 0.
    // At 0.995 it is 0.001252, which gives about 399. The tolerance of 0.0f asks for a return
    // value of exactly 1.
    EXPECT_NEAR (kernel.design (cutoffHz, 1.0f), 1.0f, 0.0f); // resonance stops at 0.995
    EXPECT_NEAR (kernel.quality, 400.0f, 1.0f);
}

struct BalanceCase
{
    const char* label;
    float balance;
    double lowDb;    ///< at a quarter of the cutoff
    // For the notch this is an upper bound and not a target, because an ideal notch has no finite
    // depth at its centre.
    double cutoffDb; ///< at the cutoff
    double highDb;   ///< at four times the cutoff
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of its type. Failures then show the label in place of raw bytes.
void PrintTo (const BalanceCase& c, std::ostream* os)
{
    *os << c.label;
}

class Contour24Balance : public testing::TestWithParam<BalanceCase>
{
};

TEST_P (Contour24Balance, MorphsFromLowPassThroughANotchToHighPass)
{
    // Critically damped sections (resonance 0): each passes -6 dB at the cutoff.
    const auto& c = GetParam();
    // The first argument picks the kernel: 11 is Contour 24 here, and the shelf tests below use
    // 12. The gains are then read at 250, 1000 and 4000 Hz.
    const auto configure = cleanKernel (11, 0, false, cutoffHz, 0.0f, c.balance);
    EXPECT_NEAR (filtersweep::gainDb (configure, rate, cutoffHz / 4.0), c.lowDb, 1.0);
    EXPECT_NEAR (filtersweep::gainDb (configure, rate, cutoffHz * 4.0), c.highDb, 1.0);
    if (c.balance == 0.5f)
        EXPECT_LT (filtersweep::gainDb (configure, rate, cutoffHz), c.cutoffDb);
    else
        EXPECT_NEAR (filtersweep::gainDb (configure, rate, cutoffHz), c.cutoffDb, 0.5);
}

// A critically damped low-pass section has gain 1 / (1 + w^2) at w = f / fc,
// its high-pass w^2 / (1 + w^2) and its notch |1 - w^2| / (1 + w^2): two in
// series give -1.05 dB in the band and -49.2 dB beyond it at a quarter and four
// times the cutoff, -12 dB at the cutoff, and the notch -2.2 dB either side.
INSTANTIATE_TEST_SUITE_P (Balances,
                          Contour24Balance,
                          testing::Values (BalanceCase{ "lowPass", 0.0f, -1.05, -12.04, -49.2 },
                                           BalanceCase{ "notch", 0.5f, -2.2, -40.0, -2.2 },
                                           BalanceCase{ "highPass", 1.0f, -49.2, -12.04, -1.05 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (ContourShelf, TheCentreOfTheBalancePassesTheDrivenInput)
{
    velmor::ContourShelfKernel kernel;
    kernel.prepare (rate);
    kernel.design (cutoffHz, 0.4f);
    for (int n = 0; n < 300; ++n)
    {
        const float x = static_cast<float> (0.4 * std::sin (0.07 * n));
        // At the centre the section adds nothing, so the output depends on the current sample
        // alone, whatever the cutoff and resonance. For x = 0.4 and drive 8 it is 3 * tanh (2.133)
        // = 2.917.
        EXPECT_FLOAT_EQ (kernel.process (x, 8.0f, 0.5f), static_cast<float> (3.0 * std::tanh (16.0 * x / 3.0)));
    }
}

TEST (ContourShelf, FullBalanceAddsEightTimesTheHighPass)
{
    velmor::ContourShelfKernel shelf;
    velmor::ContourSection reference;
    shelf.prepare (rate);
    shelf.design (cutoffHz, 0.3f);
    // The reference is one bare section with the same tuning: tan (pi * 1000 / 48000) = 0.0655 as
    // its frequency coefficient, and the inverse of the quality as its damping.
    reference.setCoefficients (std::tan (std::numbers::pi * cutoffHz / rate),
                               1.0 / velmor::ContourSection::qualityFor (0.3f));
    for (int n = 0; n < 300; ++n)
    {
        const float x = static_cast<float> (0.4 * std::sin (0.11 * n));
        const double high = reference.step (x).high;
        EXPECT_NEAR (shelf.process (x, 1.0f, 1.0f), x + 8.0 * high, 1.0e-6);
    }
}

TEST (ContourShelf, ShelvesTheHighsFromSilenceToNineTimes)
{
    // Far above the cutoff the high-pass passes nearly all of x, so x + 8 * high approaches 9 * x,
    // which is 19.1 dB.
    EXPECT_NEAR (filtersweep::gainDb (cleanKernel (12, 0, false, cutoffHz, 0.0f, 1.0f), rate, 12000.0),
                 20.0 * std::log10 (9.0),
                 0.5);
    // Balance 0 removes the high-pass part: what is left above the cutoff is
    // the low-pass and the section's broad band (k = 2 at resonance 0).
    EXPECT_LT (filtersweep::gainDb (cleanKernel (12, 0, false, cutoffHz, 0.0f, 0.0f), rate, 12000.0), -15.0);
    // At 60 Hz the high-pass gain is about 0.06^2 = 0.0036. Eight times that takes roughly 0.25 dB
    // off the input, within the tolerance.
    EXPECT_NEAR (filtersweep::gainDb (cleanKernel (12, 0, false, cutoffHz, 0.0f, 1.0f), rate, 60.0), 0.0, 0.5);
}

TEST (ContourShelf, GuardsItsInputs)
{
    velmor::ContourShelfKernel kernel;
    kernel.prepare (rate);
    kernel.design (nan, nan);
    EXPECT_FLOAT_EQ (kernel.cachedCutoffHz, 1000.0f);
    EXPECT_FLOAT_EQ (kernel.cachedResonance, 0.0f);
    // This sample charges the section first, so that the check for rest after the NaN shows a real
    // clearing.
    kernel.process (0.5f, 1.0f, 1.0f);
    EXPECT_EQ (kernel.process (nan, 1.0f, 1.0f), 0.0f);
    EXPECT_TRUE (kernel.restsOnSilence()) << "a non-finite input clears the section";
    EXPECT_FLOAT_EQ (kernel.process (0.25f, nan, nan), 0.25f) << "no drive, and the driven input";
}

struct StateLevelCase
{
    const char* label;
    float resonance;
    float balance;
    double gain;
};

void PrintTo (const StateLevelCase& c, std::ostream* os)
{
    *os << c.label;
}

class ContourStateLevel : public testing::TestWithParam<StateLevelCase>
{
};

TEST_P (ContourStateLevel, TheBalanceSetsTheOutputGain)
{
    const auto& c = GetParam();
    velmor::ContourStateKernel kernel;
    kernel.prepare (rate);
    kernel.design (0, false, cutoffHz, c.resonance);
    // One sample is enough, and silence will do, because the gain follows from resonance and
    // balance and not from the signal.
    kernel.process (0.0f, 1.0f, c.balance);
    EXPECT_NEAR (kernel.outputGain, c.gain, 1.0e-6);
}

// The gain runs linearly from 1 / (4 * resonance + 1) at balance 0 up to 1 at balance 1. For
// resonance 0.5 and balance 0.5 it is halfway between 1/3 and 1, which is 2/3. A NaN balance
// counts as 0 here, while the shelf takes it as its centre.
INSTANTIATE_TEST_SUITE_P (Balances,
                          ContourStateLevel,
                          testing::Values (StateLevelCase{ "fullBalance", 0.8f, 1.0f, 1.0 },
                                           StateLevelCase{ "noBalance", 0.8f, 0.0f, 1.0 / (4.0 * 0.8 + 1.0) },
                                           StateLevelCase{ "halfBalance", 0.5f, 0.5f, 2.0 / 3.0 },
                                           StateLevelCase{ "notANumber", 0.8f, nan, 1.0 / (4.0 * 0.8 + 1.0) },
                                           StateLevelCase{ "noResonance", 0.0f, 0.0f, 1.0 }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST (ContourStateDesign, TheSecondSectionIsTheLessResonantOne)
{
    velmor::ContourStateKernel kernel;
    kernel.prepare (rate);
    kernel.design (2, true, cutoffHz, 0.7f);
    // 0.7^0.25 is 0.9147, which gives dampings of 0.1706 and 1.0073. The larger damping is the
    // weaker resonance.
    const double r4 = std::pow (0.7, 0.25);
    EXPECT_NEAR (kernel.damping1, 2.0 * (1.0 - r4), 1.0e-6);
    EXPECT_NEAR (kernel.damping2, (1.0 - r4) * (1.0 - r4) + 1.0, 1.0e-6);
    EXPECT_GT (kernel.damping2, kernel.damping1);
    kernel.design (5, true, cutoffHz, 0.7f);
    EXPECT_EQ (kernel.response, 0) << "responses above band-pass become low-pass";
}

TEST (ContourStateProcess, OneSectionLeavesTheSecondAlone)
{
    velmor::ContourStateKernel kernel;
    kernel.prepare (rate);
    kernel.design (0, false, cutoffHz, 0.5f);
    for (int n = 0; n < 200; ++n)
        kernel.process (static_cast<float> (std::sin (0.05 * n)), 1.0f, 1.0f);
    // The first section must have moved, or the zero in the second would prove nothing.
    EXPECT_NE (kernel.sections[0].low, 0.0);
    EXPECT_EQ (kernel.sections[1].low, 0.0);
}

TEST (ContourStateProcess, ANonFiniteStateClearsBothSections)
{
    velmor::ContourStateKernel kernel;
    kernel.prepare (rate);
    kernel.design (0, true, cutoffHz, 0.5f);
    kernel.process (0.3f, 1.0f, 1.0f);
    // The infinity is planted in the second section only, and the next input is finite, so the
    // check of the input cannot catch it. The first section holds a valid state from the sample
    // before and must be cleared as well.
    kernel.sections[1].band = std::numeric_limits<double>::infinity();
    EXPECT_EQ (kernel.process (0.3f, 1.0f, 1.0f), 0.0f);
    EXPECT_TRUE (kernel.restsOnSilence());
}

} // namespace
