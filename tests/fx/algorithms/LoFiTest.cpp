#include "FxEngineTestSupport.h"

#include "fx/algorithms/LoFi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kLoFiType = 20;

/** Lo-Fi without noise and with the tone filter fully open, so the output
    is the filtered signal path alone. */
FxEngineSettings quietSettings (int mode)
{
    auto s = test::makeFxSettings (kLoFiType, mode);
    s.mainValues[loFi::control::noise] = 0.0f;
    s.mainValues[loFi::control::tone] = 20000.0f;
    return s;
}

/** The effect's one-pole tone low-pass, written out: step 1 - exp(-2 pi fc / fs). */
std::vector<double> toneFiltered (const std::vector<double>& x, double cornerHz)
{
    const double a = 1.0 - std::exp (-2.0 * std::numbers::pi * cornerHz / kRate);
    std::vector<double> y (x.size());
    double state = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n)
        y[n] = state += a * (x[n] - state);
    return y;
}

TEST (LoFiHoldPeriod, IsTheWholePartOfTheRateRatioAndOneAboveHalfTheRate)
{
    struct Case
    {
        double fs;
        float heldHz;
        int32_t period;
    };
    const Case cases[] = { { 48000.0, 48000.0f, 1 }, { 48000.0, 30000.0f, 1 }, { 48000.0, 24001.0f, 1 },
                           { 48000.0, 24000.0f, 2 }, { 48000.0, 12000.0f, 4 }, { 48000.0, 1000.0f, 48 },
                           { 44100.0, 12000.0f, 3 }, { 96000.0, 48000.0f, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (loFi::holdPeriod (c.fs, c.heldHz), c.period) << c.fs << " / " << c.heldHz;
}

TEST (LoFiQuantise, ClampsThenRoundsHalvesAwayFromZero)
{
    struct Case
    {
        float x, bits, held;
    };
    const Case cases[] = {
        { 0.3f, 2.0f, 0.5f },                          // two steps per unit: 0.6 rounds to 1
        { -0.25f, 2.0f, -0.5f },                       // -0.5 steps rounds away from zero
        { 0.25f, 2.0f, 0.5f },   { 0.1f, 2.4f, 0.0f }, // BITS rounds to 2
        { 0.1f, 2.5f, 0.0f },                          // BITS rounds to 3: four steps, 0.4 rounds to 0
        { 0.13f, 2.5f, 0.25f },                        // 0.52 rounds to 1
        { 1.7f, 8.0f, 1.0f },                          // clamped to 1 first
        { -3.0f, 8.0f, -1.0f },  { 0.3f, 24.0f, std::round (0.3f * 8388608.0f) / 8388608.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (loFi::quantise (c.x, c.bits), c.held) << c.x << " at " << c.bits << " bits";
}

/** A held-sample case: the mode, its BITS and SAMPLE RATE, the input's
    amplitude and what the signal path holds before the tone filter. */
struct HeldCase
{
    const char* name;
    int mode;
    float bits;
    float heldRateHz;
    float amplitude;
    int period;  ///< samples each held value lasts
    bool clamps; ///< the input is clamped to +-1
    float steps; ///< quantiser steps per unit, 0 for none
};

class LoFiHeldSamples : public ::testing::TestWithParam<HeldCase>
{
};

TEST_P (LoFiHeldSamples, MatchTheHeldAndFilteredInput)
{
    const auto& c = GetParam();
    auto s = quietSettings (c.mode);
    s.mainValues[loFi::control::bits] = c.bits;
    s.mainValues[loFi::control::sampleRate] = c.heldRateHz;
    auto engine = makeFxEngine (kLoFiType, s);
    const auto input = test::sineSignal (c.amplitude, 997.0);
    const auto out = renderFx (*engine, 4800, input);

    std::vector<double> held (out.left.size());
    for (std::size_t n = 0; n < held.size(); ++n)
    {
        double x = input (static_cast<int64_t> (n - n % static_cast<std::size_t> (c.period)), 0);
        if (c.clamps)
            x = std::clamp (x, -1.0, 1.0);
        if (c.steps > 0.0f)
            x = std::round (c.steps * x) / c.steps;
        held[n] = x;
    }
    const auto expected = toneFiltered (held, 20000.0);
    for (std::size_t n = 0; n < expected.size(); ++n)
        ASSERT_NEAR (out.left[n], expected[n], 2.0e-6) << c.name << " at " << n;
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    LoFiHeldSamples,
    ::testing::Values (
        HeldCase{ "bitcrusher at 24 bits and the slot rate is transparent but for the clamp",
                  0,
                  24.0f,
                  48000.0f,
                  1.5f,
                  1,
                  true,
                  0.0f },
        HeldCase{ "a rate above half the slot's renews every sample", 0, 24.0f, 30000.0f, 1.5f, 1, true, 0.0f },
        HeldCase{ "the sample reducer does not clamp", 1, 8.0f, 30000.0f, 1.5f, 1, false, 0.0f },
        HeldCase{ "the sample reducer holds four samples at 12 kHz", 1, 8.0f, 12000.0f, 1.5f, 4, false, 0.0f },
        HeldCase{ "four bits at 16 kHz: eight steps held three samples", 0, 4.0f, 16000.0f, 0.9f, 3, true, 8.0f }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (LoFiTape, NoiselessCassetteKeepsSilenceSilentAndNoiseScalesTheHiss)
{
    auto s = quietSettings (loFi::cassette);
    auto engine = makeFxEngine (kLoFiType, s);
    const auto silent = renderFx (*engine, kRate, test::silenceSignal);
    EXPECT_EQ (test::rms (silent.left, 0, silent.left.size()) + test::rms (silent.right, 0, silent.right.size()), 0.0);

    std::vector<double> levels;
    for (const float noise : { 50.0f, 100.0f })
    {
        s.mainValues[loFi::control::noise] = noise;
        engine = makeFxEngine (kLoFiType, s);
        const auto hiss = renderFx (*engine, kRate, test::silenceSignal);
        levels.push_back (test::rms (hiss.left, 0, hiss.left.size()));
    }
    EXPECT_NEAR (levels[1] / levels[0], 2.0, 1.0e-3);
    // Uniform noise of +-0.03 (RMS 0.0173) through the open tone filter.
    EXPECT_NEAR (levels[1], 0.0161, 0.001);
}

TEST (LoFiTape, CassetteReadsFourMillisecondsBackThroughTheSaturation)
{
    auto s = quietSettings (loFi::cassette);
    s.mainValues[loFi::control::wow] = 0.0f;
    auto engine = makeFxEngine (kLoFiType, s);
    const auto out = renderFx (*engine, 2000, [] (int64_t n, int) { return n >= 1000 ? 0.5f : 0.0f; });
    const int tapeDelay = 4 * kRate / 1000;
    EXPECT_EQ (out.left[999 + tapeDelay], 0.0f);
    EXPECT_GT (out.left[1000 + tapeDelay], 0.4f) << "the step arrives 4 ms late";
    EXPECT_NEAR (out.left[1999], 0.85 * std::tanh (1.2 * 0.5), 1.0e-5);
}

struct DropoutCase
{
    float dropout;
    double share; ///< of each 0.37 Hz cycle that lies above the threshold
};

class LoFiVhsDropout : public ::testing::TestWithParam<DropoutCase>
{
};

TEST_P (LoFiVhsDropout, DropsTheLevelWhileTheSlowSineExceedsItsThreshold)
{
    const auto& c = GetParam();
    auto s = quietSettings (loFi::vhs);
    s.mainValues[loFi::control::wow] = 0.0f;
    s.mainValues[loFi::control::dropout] = c.dropout;
    auto engine = makeFxEngine (kLoFiType, s);
    const auto cycle = static_cast<int64_t> (kRate / 0.37);
    const auto out = renderFx (*engine, cycle, [] (int64_t, int) { return 0.5f; });

    const double full = 0.85 * std::tanh (1.6 * 0.5);
    int64_t dropped = 0, firstDropped = -1;
    for (int64_t n = kRate / 10; n < cycle; ++n)
        if (out.left[static_cast<std::size_t> (n)] < 0.5 * full)
        {
            ++dropped;
            if (firstDropped < 0)
                firstDropped = n;
        }
    EXPECT_NEAR (static_cast<double> (dropped) / static_cast<double> (cycle), c.share, 0.002) << c.dropout;
    const double threshold = 0.99 - 0.001 * c.dropout;
    const double onset = std::asin (threshold) / (2.0 * std::numbers::pi * 0.37) * kRate;
    EXPECT_NEAR (static_cast<double> (firstDropped), onset, 3.0) << "the tone filter takes a sample to fall";
    EXPECT_NEAR (out.left[static_cast<std::size_t> (onset) + 200], 0.15 * full, 1.0e-4);

    EXPECT_TRUE (loFi::inDropout (static_cast<uint64_t> (onset) + 1, kRate, c.dropout));
    EXPECT_FALSE (loFi::inDropout (static_cast<uint64_t> (onset) - 1, kRate, c.dropout));
}

INSTANTIATE_TEST_SUITE_P (
    Thresholds,
    LoFiVhsDropout,
    ::testing::Values (DropoutCase{ 0.0f, 0.0450 }, DropoutCase{ 15.0f, 0.0713 }, DropoutCase{ 100.0f, 0.1507 }),
    [] (const auto& info) { return "Dropout" + std::to_string (static_cast<int> (info.param.dropout)); });

/** New clicks, counted where the output jumps instead of decaying. */
int clicksIn (const std::vector<float>& x)
{
    int clicks = 0;
    for (std::size_t n = 1; n < x.size(); ++n)
        if (std::fabs (x[n]) > 1.2f * std::fabs (x[n - 1]) + 1.0e-4f)
            ++clicks;
    return clicks;
}

TEST (LoFiVinyl, ClicksEvenAtCrackleZeroAndMoreOftenAtFullCrackle)
{
    std::vector<int> counts;
    for (const float crackle : { 0.0f, 100.0f })
    {
        auto s = quietSettings (loFi::vinyl);
        s.mainValues[loFi::control::crackle] = crackle;
        auto engine = makeFxEngine (kLoFiType, s);
        const auto out = renderFx (*engine, 10 * kRate, test::silenceSignal);
        counts.push_back (clicksIn (out.left));
        EXPECT_EQ (out.left, out.right) << "one click value serves both channels";
    }
    // A click starts when a uniform draw in -1..1 passes 0.9998 (1e-4 of the
    // samples, 48 in 10 s) or 0.9993 at full crackle (168 in 10 s); a few
    // start too small to see.
    EXPECT_GT (counts[0], 25);
    EXPECT_LT (counts[0], 70);
    EXPECT_GT (counts[1], 110);
    EXPECT_LT (counts[1], 200);
}

TEST (LoFiVinyl, OtherModesNeverClick)
{
    for (const int mode : { loFi::bitcrusher, loFi::sampleReducer, loFi::cassette, loFi::vhs })
    {
        auto s = quietSettings (mode);
        s.mainValues[loFi::control::crackle] = 100.0f;
        auto engine = makeFxEngine (kLoFiType, s);
        const auto out = renderFx (*engine, kRate, test::silenceSignal);
        EXPECT_EQ (test::rms (out.left, 0, out.left.size()), 0.0) << mode;
    }
}

} // namespace
