#include "FxEngineTestSupport.h"

#include "fx/algorithms/TapField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace
{

using namespace velmor;
using namespace velmor::tapField;
using test::makeFxEngine;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kTapFieldType = 31;

TEST (TapFieldTaps, CountRoundsHalvesAwayFromZeroWithinOneToSixtyFour)
{
    EXPECT_EQ (tapCount (1.0f), 1);
    EXPECT_EQ (tapCount (4.49f), 4);
    EXPECT_EQ (tapCount (4.5f), 5);
    EXPECT_EQ (tapCount (0.2f), 1);
    EXPECT_EQ (tapCount (64.0f), 64);
    EXPECT_EQ (tapCount (90.0f), 64);
}

/** A tap table's controls and the delays (ms, left channel) it must give. */
struct TableCase
{
    const char* name;
    TapControls controls;
    std::vector<double> leftMs;
};

class TapFieldTable : public ::testing::TestWithParam<TableCase>
{
};

TapControls tapControls (float lengthMs, float taps, float spacing = 0.0f, bool grid = false, float predelayMs = 0.0f)
{
    TapControls c;
    c.lengthMs = lengthMs;
    c.taps = taps;
    c.spacingPercent = spacing;
    c.grid = grid;
    c.predelayMs = predelayMs;
    c.spreadPercent = 0.0f;
    return c;
}

TEST_P (TapFieldTable, PlacesTheTaps)
{
    const auto& c = GetParam();
    TapTable table;
    computeTapTable (table, c.controls, kRate);
    ASSERT_EQ (table.count, static_cast<int> (c.leftMs.size())) << c.name;
    for (std::size_t m = 0; m < c.leftMs.size(); ++m)
        EXPECT_NEAR (table.delays[0][m], c.leftMs[m] * 48.0, 1.0e-2) << c.name << " tap " << m;
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const float sum = std::accumulate (table.gains[ch].begin(), table.gains[ch].begin() + table.count, 0.0f);
        EXPECT_NEAR (sum, 1.0f, 1.0e-5) << c.name << ": the gains of a channel add up to one";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    TapFieldTable,
    ::testing::Values (
        TableCase{ "one tap at LENGTH plus PREDELAY", tapControls (500.0f, 1.0f, 0.0f, false, 100.0f), { 600.0 } },
        TableCase{
            "SPACING 0 spaces evenly from 0", tapControls (1000.0f, 5.0f), { 0.0, 250.0, 500.0, 750.0, 1000.0 } },
        TableCase{ "SPACING 100 bunches early: b to the fourth",
                   tapControls (1000.0f, 5.0f, 100.0f),
                   { 0.0, 1000.0 / 256.0, 1000.0 / 16.0, 1000.0 * 81.0 / 256.0, 1000.0 } },
        TableCase{ "SPACING -100 bunches late: the fourth root of b",
                   tapControls (1000.0f, 5.0f, -100.0f),
                   { 0.0,
                     1000.0 * std::pow (0.25, 0.25),
                     1000.0 * std::pow (0.5, 0.25),
                     1000.0 * std::pow (0.75, 0.25),
                     1000.0 } },
        TableCase{ "the grid puts bunched taps on sixteenths",
                   tapControls (1600.0f, 5.0f, 100.0f, true),
                   { 0.0, 0.0, 100.0, 500.0, 1600.0 } },
        TableCase{ "the grid with late taps",
                   tapControls (1600.0f, 5.0f, -100.0f, true),
                   { 0.0, 1100.0, 1300.0, 1500.0, 1600.0 } },
        TableCase{ "PREDELAY moves every tap",
                   tapControls (300.0f, 4.0f, 0.0f, false, 50.0f),
                   { 50.0, 150.0, 250.0, 350.0 } }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (TapFieldTable, GridWithManyTapsSharesSixteenths)
{
    TapTable table;
    computeTapTable (table, tapControls (1600.0f, 33.0f, 0.0f, true), kRate);
    std::vector<float> delays (table.delays[0].begin(), table.delays[0].begin() + table.count);
    for (const float d : delays)
        EXPECT_NEAR (std::fmod (d, 100.0f * 48.0f), 0.0f, 1.0e-2f) << d;
    std::sort (delays.begin(), delays.end());
    EXPECT_EQ (std::unique (delays.begin(), delays.end()) - delays.begin(), 17) << "33 taps on 17 sixteenths";
}

TEST (TapFieldTable, SpreadStretchesTheRightChannelAndTaperTiltsTheLevels)
{
    auto c = tapControls (1000.0f, 3.0f);
    c.spreadPercent = 40.0f;
    c.taperPercent = 100.0f;
    c.widthPercent = 0.0f;
    TapTable table;
    computeTapTable (table, c, kRate);
    EXPECT_NEAR (table.delays[0][2], 0.8 * 1000.0 * 48.0, 1.0e-2);
    EXPECT_NEAR (table.delays[1][2], 1.2 * 1000.0 * 48.0, 1.0e-2);
    // Level exp(-0.035 TAPER (b - 0.5)): the first tap exp(3.5) times the last.
    EXPECT_NEAR (table.gains[0][0] / table.gains[0][2], std::exp (3.5), 1.0e-3);
    EXPECT_EQ (table.gains[0][1], table.gains[1][1]) << "no pan without WIDTH";
}

TEST (TapFieldTable, WidthPansTapsByTheGoldenAngle)
{
    auto c = tapControls (1000.0f, 2.0f);
    c.widthPercent = 100.0f;
    TapTable table;
    computeTapTable (table, c, kRate);
    // The first tap sits in the middle (pan sin 0); the second leans right by
    // sin(2.3999631), the gains then normalised per channel.
    const double w = std::sin (2.3999631);
    const double first = table.gains[1][0] / table.gains[0][0];
    const double second = table.gains[1][1] / table.gains[0][1];
    EXPECT_NEAR (second / first, (1.0 + 0.6 * w) / (1.0 - 0.6 * w), 1.0e-5);
    EXPECT_NEAR (first, (2.0 - 0.6 * w) / (2.0 + 0.6 * w), 1.0e-5);
}

FxEngineSettings plainTaps (float lengthMs, float taps)
{
    auto s = test::makeFxSettings (kTapFieldType);
    s.mainValues[control::length] = lengthMs;
    s.mainValues[control::taps] = taps;
    s.mainValues[control::feedback] = 0.0f;
    s.mainValues[control::diffusion] = 0.0f;
    s.mainValues[control::spread] = 0.0f;
    s.mainValues[control::tone] = 20000.0f;
    return s;
}

TEST (TapFieldEngine, OneTapRepeatsAnImpulseAtLengthPlusPredelay)
{
    auto s = plainTaps (500.0f, 1.0f);
    s.mainValues[control::predelay] = 100.0f;
    auto engine = makeFxEngine (kTapFieldType, s);
    const auto out = renderFx (*engine, kRate, test::impulseSignal);
    const auto loudest = std::max_element (out.left.begin(), out.left.end());
    EXPECT_EQ (loudest - out.left.begin(), 600 * 48);
    EXPECT_GT (*loudest, 0.9f);
    EXPECT_EQ (out.left[600 * 48 - 1], 0.0f);
}

/** A tap field whose output is its taps' sum through the tone filter, with
    feedback into the history (so reads must see it where it was written). */
struct ReadCase
{
    const char* name;
    float lengthMs, spread, predelayMs, taps;
    bool quality;
    int seconds;
    int flipQualityEvery; ///< samples between quality changes, 0 for none
};

class TapFieldReads : public ::testing::TestWithParam<ReadCase>
{
};

/** The history as the model sees it at sample n: the samples stored so far
    (with their feedback) and the current input, read by the history read's
    definition: delay 0 is the current input, unwritten samples are 0, the
    read is cubic with the quality switch where four written samples surround
    it, else linear. */
struct MirroredHistory
{
    std::vector<float> stored;
    int32_t length = 0;

    float at (int64_t n, float current, int64_t j) const
    {
        const int64_t filled = std::min<int64_t> (n + 1, length - 1);
        if (j >= filled)
            return 0.0f;
        return j == 0 ? current : stored[static_cast<std::size_t> (n - j)];
    }

    float read (int64_t n, float current, double delay, bool cubic) const
    {
        const double d = std::clamp (delay, 0.0, static_cast<double> (length - 3));
        const auto i = static_cast<int64_t> (d);
        const auto t = static_cast<float> (d - static_cast<double> (i));
        const int64_t filled = std::min<int64_t> (n + 1, length - 1);
        const float e = at (n, current, i), f = at (n, current, i + 1);
        if (cubic && i >= 1 && i + 2 < filled)
        {
            const float h = at (n, current, i - 1), l = at (n, current, i + 2);
            return e + 0.5f * t * ((f - h) + t * ((2.0f * h - 5.0f * e + 4.0f * f - l) + t * (3.0f * (e - f) + l - h)));
        }
        return e + (f - e) * t;
    }
};

// Every tap is read as the history read would read it at that moment: its
// delays from the tap table, unwritten samples as 0, linear or cubic by the
// quality switch, across the line's wrap and through the feedback writes.
TEST_P (TapFieldReads, MatchTheHistoryReadOfEveryTap)
{
    const auto& c = GetParam();
    auto s = plainTaps (c.lengthMs, c.taps);
    s.mainValues[control::spread] = c.spread;
    s.mainValues[control::predelay] = c.predelayMs;
    s.mainValues[control::feedback] = 50.0f;
    s.quality = c.quality;
    auto engine = makeFxEngine (kTapFieldType, s);

    TapControls controls = tapControls (c.lengthMs, c.taps, 0.0f, false, c.predelayMs);
    controls.spreadPercent = c.spread;
    TapTable table;
    computeTapTable (table, controls, kRate);

    const float tone = fxOnePoleCoefficient (20000.0f, kRate);
    std::array<float, 2> toneState{};
    std::array<MirroredHistory, 2> history;
    for (auto& h : history)
        h.length = engine->getHistoryLength();
    const auto noise = test::noiseSignal (0.5f);
    for (int64_t n = 0; n < c.seconds * kRate; ++n)
    {
        if (c.flipQualityEvery > 0 && n % c.flipQualityEvery == 0 && n > 0)
        {
            s.quality = !s.quality;
            engine->configure (kTapFieldType, s);
        }
        const std::array<float, 2> input{ noise (n, 0), noise (n, 1) };
        std::array<float, 2> expected{};
        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            float sum = 0.0f;
            for (std::size_t m = 0; m < static_cast<std::size_t> (table.count); ++m)
                sum += table.gains[ch][m] * history[ch].read (n, input[ch], table.delays[ch][m], s.quality);
            expected[ch] = fxOnePoleStep (sum, tone, toneState[ch]);
        }
        float l = input[0], r = input[1];
        engine->process (l, r);
        ASSERT_NEAR (l, expected[0], 2.0e-5) << c.name << " at " << n;
        ASSERT_NEAR (r, expected[1], 2.0e-5) << c.name << " at " << n;
        // What was stored, with its feedback (the first sample has none: the
        // taps found nothing written yet, and it is too new to be read back).
        for (std::size_t ch = 0; ch < 2; ++ch)
            history[ch].stored.push_back (n == 0 ? input[ch] : engine->readHistory (static_cast<int> (ch), 1.0));
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    TapFieldReads,
    ::testing::Values (ReadCase{ "64 taps over a second, through the wrap", 900.0f, 25.0f, 0.1f, 64.0f, false, 8, 0 },
                       ReadCase{ "the same read cubic", 900.0f, 25.0f, 0.1f, 64.0f, true, 8, 0 },
                       ReadCase{ "dense taps on both sides of a block length", 2.0f, 0.0f, 0.05f, 64.0f, true, 1, 0 },
                       ReadCase{ "every tap within a block", 1.0f, 0.0f, 0.05f, 64.0f, false, 1, 0 },
                       ReadCase{ "taps within and beyond a block", 20.0f, 50.0f, 0.1f, 16.0f, false, 1, 0 },
                       ReadCase{
                           "the longest field while the history fills", 4000.0f, 90.0f, 1000.0f, 64.0f, true, 8, 0 },
                       ReadCase{ "quality switched within blocks", 300.0f, -40.0f, 0.5f, 33.0f, false, 2, 1000 }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (TapFieldEngine, RefreshesTheTapsEverySixtyFourSamples)
{
    auto s = plainTaps (500.0f, 1.0f);
    auto engine = makeFxEngine (kTapFieldType, s);
    renderFx (*engine, 100, test::silenceSignal);
    s.mainValues[control::taps] = 9.0f;
    engine->configure (kTapFieldType, s);
    // The TAPS ramp glides for 30 ms; the table follows at its 64-sample grid.
    int changes = 0, last = engine->getTapFieldState().table.count;
    for (int n = 0; n < kRate / 20; ++n)
    {
        renderFx (*engine, 1, test::silenceSignal);
        const int count = engine->getTapFieldState().table.count;
        if (count != last)
        {
            EXPECT_EQ ((100 + n) % 64, 0) << "a change at sample " << 100 + n;
            ++changes;
            last = count;
        }
    }
    EXPECT_EQ (last, 9);
    EXPECT_GT (changes, 1);
}

/** What the history holds of a constant 0.5 input: the gate's gain. */
float gateGain (const FxSlotEngine& engine)
{
    return engine.readHistory (0, 1.0) / 0.5f;
}

struct SwellCase
{
    const char* name;
    float swellMs;
    int silenceSamples; ///< silence between a first and a second onset
    float firstGain;    ///< the second onset's first sample
};

class TapFieldSwell : public ::testing::TestWithParam<SwellCase>
{
};

TEST_P (TapFieldSwell, OpensAndRestartsTheGate)
{
    const auto& c = GetParam();
    auto s = plainTaps (500.0f, 4.0f);
    s.mainValues[control::swell] = c.swellMs;
    auto engine = makeFxEngine (kTapFieldType, s);
    renderFx (*engine, kRate / 2, [] (int64_t, int) { return 0.5f; });
    // The 32-bit envelope's last steps round away below 1 - 4e-5 for a
    // 100 ms swell (each step is then less than half a unit in the last place).
    constexpr float kEnvelopeResolution = 5.0e-5f;
    ASSERT_NEAR (gateGain (*engine), 1.0f, kEnvelopeResolution) << "open after half a second";
    renderFx (*engine, c.silenceSamples, test::silenceSignal);
    renderFx (*engine, 1, [] (int64_t, int) { return 0.5f; });
    EXPECT_NEAR (gateGain (*engine), c.firstGain, kEnvelopeResolution) << c.name;
}

// 20 ms of silence (960 samples) closes the swell; the next onset rises by
// the swell coefficient 1 - exp(-1 / (fs SWELL / 4000)).
INSTANTIATE_TEST_SUITE_P (
    Gaps,
    TapFieldSwell,
    ::testing::Values (SwellCase{ "SWELL 0 opens at once", 0.0f, 2000, 1.0f },
                       SwellCase{ "a short gap keeps the swell open", 100.0f, 959, 1.0f },
                       SwellCase{ "20 ms of silence restarts the swell",
                                  100.0f,
                                  960,
                                  static_cast<float> (1.0 - std::exp (-1.0 / (48000.0 * 0.1 * 0.25))) },
                       SwellCase{ "a long gap too",
                                  100.0f,
                                  kRate,
                                  static_cast<float> (1.0 - std::exp (-1.0 / (48000.0 * 0.1 * 0.25))) }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (TapFieldSwell, RisesWithAQuarterOfSwellAsItsTimeConstant)
{
    auto s = plainTaps (500.0f, 4.0f);
    s.mainValues[control::swell] = 400.0f;
    auto engine = makeFxEngine (kTapFieldType, s);
    renderFx (*engine, 100 * 48, [] (int64_t, int) { return 0.5f; });
    EXPECT_NEAR (gateGain (*engine), 1.0 - std::exp (-1.0), 2.0e-3);
}

struct ChopCase
{
    float depth;
    float lowest; ///< the gate's lowest gain over a cycle
};

class TapFieldChop : public ::testing::TestWithParam<ChopCase>
{
};

TEST_P (TapFieldChop, DipsOncePerCycle)
{
    const auto& c = GetParam();
    auto s = plainTaps (500.0f, 4.0f);
    s.mainValues[control::chopDepth] = c.depth;
    s.mainValues[control::chopRate] = 4.0f;
    auto engine = makeFxEngine (kTapFieldType, s);
    std::vector<float> gains;
    for (int n = 0; n < kRate; ++n)
    {
        renderFx (*engine, 1, [] (int64_t, int) { return 0.5f; });
        gains.push_back (gateGain (*engine));
    }
    // A cycle of 4 Hz is 12000 samples; the gate is lowest a quarter cycle
    // in, where the chop sine peaks.
    int dips = 0;
    for (std::size_t n = 1; n + 1 < gains.size(); ++n)
        if (gains[n] < gains[n - 1] && gains[n] <= gains[n + 1])
        {
            ++dips;
            EXPECT_NEAR (gains[n], c.lowest, 1.0e-5) << c.depth;
            EXPECT_NEAR (static_cast<double> (n % 12000), 3000.0, 2.0) << c.depth;
        }
    EXPECT_EQ (dips, 4) << c.depth;
    EXPECT_NEAR (*std::max_element (gains.begin(), gains.end()), 1.0f, 1.0e-6);
}

INSTANTIATE_TEST_SUITE_P (
    Depths,
    TapFieldChop,
    ::testing::Values (ChopCase{ 100.0f, 0.0f }, ChopCase{ 50.0f, 0.5f }, ChopCase{ 20.0f, 0.8f }),
    [] (const auto& info) { return "Depth" + std::to_string (static_cast<int> (info.param.depth)); });

TEST (TapFieldEngine, DuckLowersTheWetSignalWhileInputPlays)
{
    std::vector<double> levels;
    for (const float duck : { 0.0f, 100.0f })
    {
        auto s = plainTaps (20.0f, 2.0f);
        s.mainValues[control::duck] = duck;
        auto engine = makeFxEngine (kTapFieldType, s);
        const auto out = renderFx (*engine, kRate / 2, test::sineSignal (0.5f, 440.0));
        levels.push_back (test::rms (out.left, kRate / 4, kRate / 2));
    }
    // The level envelope of a 0.5 sine settles near its peak: 1 / (0.5 x 20 + 1).
    EXPECT_NEAR (levels[1] / levels[0], 1.0 / 11.0, 0.01);
}

} // namespace
