/*
 * Checks a frequency shifter by what it does to known signals: which sideband a sine ends up in,
 * when fed-back sound returns, and how the input and output switches route the two channels. The
 * tests that render build a new engine for each group of settings, so no history or oscillator
 * phase carries over from one render to the next. Where a control must have no effect, two renders
 * are compared bit for bit; where it must have one, amplitudes or summed differences are measured.
 * The remaining tests check the Hilbert coefficient rows directly, without an engine.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/VectorShiftFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace velmor;
using test::makeEngineSetSettings;
using test::makeFxEngine;
using test::renderFx;

constexpr int kType = 46;
enum Row
{
    shift = 0,
    range = 1,
    width = 2,
    direction = 3,
    feedback = 4,
    time = 5,
    balance = 6,
    blur = 7,
    monoInput = 8,
    swapSides = 9
};

struct RowCase
{
    double rate;
    double referenceRate;
};

class VectorShiftHilbertRows : public ::testing::TestWithParam<RowCase>
{
};

TEST_P (VectorShiftHilbertRows, NearestRowInLogDistance)
{
    const auto& c = GetParam();
    // Distance is judged by ratio, so the border between two rows is their geometric mean. Between
    // 48000 and 88200 that is about 65066: 65000 takes the lower row and 66150 the upper one,
    // although 66150 lies below the arithmetic middle of 68100.
    const int row = nearestHilbertSet (c.rate);
    EXPECT_EQ (hilbertCoefficientSets()[static_cast<std::size_t> (row)].referenceRateHz, c.referenceRate) << c.rate;
    VectorShiftFx fx;
    // The effect has to pick the same row from prepare alone, so its choice cannot drift away from
    // the free function.
    fx.prepare (c.rate);
    EXPECT_EQ (fx.getHilbertSet(), row);
}

// Rates beyond the table take its first or last row. The cast to int keeps a decimal point out of
// the test names, where GoogleTest does not accept one.
INSTANTIATE_TEST_SUITE_P (Rates,
                          VectorShiftHilbertRows,
                          ::testing::Values (RowCase{ 8000.0, 44100.0 },
                                             RowCase{ 44100.0, 44100.0 },
                                             RowCase{ 48000.0, 48000.0 },
                                             RowCase{ 50000.0, 48000.0 },
                                             RowCase{ 65000.0, 48000.0 },
                                             RowCase{ 66150.0, 88200.0 },
                                             RowCase{ 96000.0, 96000.0 },
                                             RowCase{ 130000.0, 96000.0 },
                                             RowCase{ 131000.0, 176400.0 },
                                             RowCase{ 192000.0, 192000.0 },
                                             RowCase{ 384000.0, 384000.0 },
                                             RowCase{ 1.0e6, 384000.0 }),
                          [] (const auto& info) { return std::to_string (static_cast<int> (info.param.rate)); });

TEST (VectorShift, HilbertRowsHoldTwelveCoefficientsBelowOne)
{
    double previousRate = 0.0;
    for (const auto& set : hilbertCoefficientSets())
    {
        EXPECT_GT (set.referenceRateHz, previousRate);
        previousRate = set.referenceRateHz;
        // Coefficients between 0 and 1 keep the all-pass sections stable, and within a chain they
        // must rise strictly.
        for (const auto* chain : { &set.chainA, &set.chainB })
            for (std::size_t i = 0; i < chain->size(); ++i)
            {
                EXPECT_GT ((*chain)[i], 0.0);
                EXPECT_LT ((*chain)[i], 1.0);
                if (i > 0)
                    EXPECT_GT ((*chain)[i], (*chain)[i - 1]);
            }
    }
}

/** The amplitudes at f - 100 and f + 100 Hz of both channels for a sine at f. */
struct Sidebands
{
    double leftDown, leftUp, rightDown, rightUp;
};

Sidebands sidebandsOf (std::initializer_list<std::pair<int, float>> rows, double hz = 1000.0)
{
    // The sidebands are read at a fixed 100 Hz on either side, so the rows passed in have to
    // produce a shift of 100 Hz. The first 4800 samples are skipped to leave out the start.
    auto engine = makeFxEngine (kType, makeEngineSetSettings (kType, 0, rows));
    const auto out = renderFx (*engine, 48000, test::sineSignal (0.5f, hz));
    return { test::amplitudeAt (out.left, 4800, 48000, hz - 100.0),
             test::amplitudeAt (out.left, 4800, 48000, hz + 100.0),
             test::amplitudeAt (out.right, 4800, 48000, hz - 100.0),
             test::amplitudeAt (out.right, 4800, 48000, hz + 100.0) };
}

/** +1 when the channel's energy is in the upper sideband, -1 in the lower,
    0 when both are there (a double-sideband product). */
int sideOf (double down, double up)
{
    // One sideband has to be 30 times the other, about 29.5 dB, to count as the only one.
    if (up > 30.0 * down)
        return 1;
    if (down > 30.0 * up)
        return -1;
    // Nearly equal levels give 0: 0.25 and 0.22 differ by 0.03, less than 0.1 * 0.47. Anything
    // undecided gives 2, including silence in both bands, and since no case expects a 2 it makes
    // the test fail.
    return std::fabs (up - down) < 0.1 * (up + down) ? 0 : 2;
}

struct SidebandCase
{
    const char* name;
    float width, direction;
    int left, right; ///< the side per channel, relative to the left one at WIDTH 100, DIRECTION 0
};

class VectorShiftSidebands : public ::testing::TestWithParam<SidebandCase>
{
};

// SHIFT 100 % of RANGE 100 Hz: each channel's selector chooses its sideband.
TEST_P (VectorShiftSidebands, SelectorChoosesTheSideband)
{
    const auto& c = GetParam();
    // The side of the left channel is measured first, at full WIDTH, and the expected sides are
    // multiplied by it. The cases thus hold whichever sideband a positive selector means.
    const auto reference =
        sidebandsOf ({ { shift, 100.0f }, { range, 100.0f }, { width, 100.0f }, { direction, 0.0f } });
    const int positive = sideOf (reference.leftDown, reference.leftUp);
    ASSERT_NE (positive, 0);
    ASSERT_EQ (sideOf (reference.rightDown, reference.rightUp), -positive) << "opposite sidebands";

    const auto b =
        sidebandsOf ({ { shift, 100.0f }, { range, 100.0f }, { width, c.width }, { direction, c.direction } });
    EXPECT_EQ (sideOf (b.leftDown, b.leftUp), c.left * positive);
    EXPECT_EQ (sideOf (b.rightDown, b.rightUp), c.right * positive);
    EXPECT_GT (b.leftDown + b.leftUp, 0.2) << "the shifted sine keeps its level";
}

// The expected sides are the signs of the selectors: DIRECTION 100 makes both -1, DIRECTION -100
// makes both +1, and at zero WIDTH and DIRECTION both are 0, which leaves both sidebands.
INSTANTIATE_TEST_SUITE_P (Selectors,
                          VectorShiftSidebands,
                          ::testing::Values (SidebandCase{ "OppositeAtFullWidth", 100.0f, 0.0f, 1, -1 },
                                             SidebandCase{ "DirectionUpBothOnTheRightsSide", 100.0f, 100.0f, -1, -1 },
                                             SidebandCase{ "DirectionDownBothOnTheLeftsSide", 100.0f, -100.0f, 1, 1 },
                                             SidebandCase{ "DirectionRulesAtZeroWidth", 0.0f, 100.0f, -1, -1 },
                                             SidebandCase{ "ZeroWidthGivesBothSidebands", 0.0f, 0.0f, 0, 0 }),
                          [] (const auto& info) { return info.param.name; });

TEST (VectorShift, SelectorsFollowWidthAndDirection)
{
    auto engine = makeFxEngine (kType, makeEngineSetSettings (kType, 0, { { width, 50.0f }, { direction, 20.0f } }));
    renderFx (*engine, 16, test::silenceSignal);
    // WIDTH opens the channels to either side, DIRECTION narrows that opening and moves both the
    // same way: 0.5 * (1 - 0.2) - 0.2 = 0.2 on the left and -0.4 - 0.2 = -0.6 on the right.
    EXPECT_NEAR (engine->getVectorShift().getSelector (0), 0.5f * 0.8f - 0.2f, 1e-6f);
    EXPECT_NEAR (engine->getVectorShift().getSelector (1), -0.5f * 0.8f - 0.2f, 1e-6f);
}

// SHIFT 0: the oscillator stands at phase 0 and each channel outputs its
// chain-B signal one sample late: an all-pass copy of the input, whatever
// WIDTH and DIRECTION say.
TEST (VectorShift, ShiftZeroOutputsTheDelayedChainB)
{
    const auto plain = [] (float w, float d)
    {
        auto engine =
            makeFxEngine (kType, makeEngineSetSettings (kType, 0, { { shift, 0.0f }, { width, w }, { direction, d } }));
        return renderFx (*engine, 24000, test::sineSignal (0.5f, 440.0));
    };
    const auto a = plain (100.0f, 0.0f);
    // Full WIDTH gives the channels the selectors 1 and -1, yet without a shift they have to match
    // exactly.
    EXPECT_EQ (a.left, a.right);
    EXPECT_NEAR (test::amplitudeAt (a.left, 4800, 24000, 440.0), 0.5, 0.01);
    const auto b = plain (30.0f, -70.0f);
    EXPECT_EQ (b.left, a.left);
}

// BALANCE and BLUR shape only what goes back into the loop: the first pass,
// before the feedback delay has come round, is the same bit for bit.
TEST (VectorShift, BalanceAndBlurChangeOnlyTheFeedback)
{
    const auto render = [] (float fb, float bal, float bl)
    {
        auto s = makeEngineSetSettings (
            kType, 0, { { shift, 60.0f }, { feedback, fb }, { time, 50.0f }, { balance, bal }, { blur, bl } });
        auto engine = makeFxEngine (kType, s);
        return renderFx (*engine, 12000, test::noiseSignal (0.5f));
    };
    const auto plain = render (0.0f, 0.0f, 0.0f);
    const auto shaped = render (0.0f, -100.0f, 100.0f);
    EXPECT_EQ (plain.left, shaped.left);
    EXPECT_EQ (plain.right, shaped.right);

    const auto loopPlain = render (70.0f, 0.0f, 0.0f);
    const auto loopShaped = render (70.0f, 80.0f, 100.0f);
    // TIME 50 ms at 48 samples per millisecond makes 2400 samples.
    const std::size_t delay = 50 * 48;
    for (std::size_t n = 0; n < delay; ++n)
        ASSERT_EQ (loopPlain.left[n], loopShaped.left[n]) << n;
    double difference = 0.0;
    for (std::size_t n = delay; n < loopPlain.left.size(); ++n)
        difference += std::fabs (loopPlain.left[n] - loopShaped.left[n]);
    // A sum over the remaining 9600 samples, so an average difference of about 0.0001 is enough.
    EXPECT_GT (difference, 1.0) << "the fed-back copy differs";
}

struct TimeCase
{
    const char* name;
    int mode;
    float time;
    double tempo;
    float delaySamples;
};

class VectorShiftTimes : public ::testing::TestWithParam<TimeCase>
{
};

TEST_P (VectorShiftTimes, FeedbackDelay)
{
    const auto& c = GetParam();
    auto s = makeEngineSetSettings (kType, c.mode, { { time, c.time } });
    s.tempoBpm = c.tempo;
    auto engine = makeFxEngine (kType, s);
    renderFx (*engine, 16, test::silenceSignal);
    EXPECT_NEAR (engine->getVectorShift().getFeedbackDelaySamples(), c.delaySamples, c.delaySamples * 1e-5f);
}

// In mode 1 TIME counts beats: one beat at 120 BPM lasts 0.5 s, or 24000 samples. Eight beats at
// 20 BPM would need 1152000 samples, so the delay stops three short of the history's length. In
// mode 0 TIME is in milliseconds, and 250 * 48 gives 12000.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorShiftTimes,
                          ::testing::Values (TimeCase{ "ClockQuarterAt120IsHalfASecond", 1, 1.0f, 120.0, 24000.0f },
                                             TimeCase{ "ClockQuarterAt60", 1, 1.0f, 60.0, 48000.0f },
                                             TimeCase{
                                                 "ClockEightAt20StopsAtTheHistory", 1, 8.0f, 20.0, 331208.0f - 3.0f },
                                             TimeCase{ "Milliseconds", 0, 250.0f, 120.0, 12000.0f }),
                          [] (const auto& info) { return info.param.name; });

// The feedback returns through the history at TIME: against the same
// impulse without feedback the output first differs 10 ms (480 samples) on.
TEST (VectorShift, FeedbackReturnsThroughTheHistoryAtTime)
{
    const auto render = [] (float fb)
    {
        auto engine = makeFxEngine (
            kType, makeEngineSetSettings (kType, 0, { { shift, 0.0f }, { feedback, fb }, { time, 10.0f } }));
        return renderFx (*engine, 4000, [] (int64_t n, int) { return n == 1 ? 1.0f : 0.0f; });
    };
    const auto dry = render (0.0f), looped = render (50.0f);
    std::size_t first = 0;
    // If the renders never differ, the search stops at the end with 4000, and the upper bound
    // below fails.
    while (first < dry.left.size() && dry.left[first] == looped.left[first])
        ++first;
    // The impulse enters at sample 1, so its return is due around 481; the bounds leave a few
    // samples on either side.
    EXPECT_GE (first, 478u);
    EXPECT_LE (first, 486u);
}

TEST (VectorShift, MonoInputAndSwapSides)
{
    const auto render = [] (float mono, float swap)
    {
        auto engine = makeFxEngine (
            kType, makeEngineSetSettings (kType, 0, { { shift, 100.0f }, { monoInput, mono }, { swapSides, swap } }));
        // Only the left channel carries a signal, so whatever appears on the right shows how the
        // switches route it: nothing in the plain render, the left output after a swap, and the
        // shared input in mono.
        return renderFx (*engine,
                         9600,
                         [] (int64_t n, int ch)
                         { return ch == 0 ? 0.5f * static_cast<float> (std::sin (0.05 * n)) : 0.0f; });
    };
    const auto plain = render (0.0f, 0.0f);
    const auto swapped = render (0.0f, 1.0f);
    const auto mono = render (1.0f, 0.0f);
    EXPECT_EQ (test::rms (plain.right, 0, 9600), 0.0) << "nothing on the right goes in";
    EXPECT_EQ (swapped.left, plain.right);
    EXPECT_EQ (swapped.right, plain.left);
    EXPECT_GT (test::rms (mono.right, 4800, 9600), 0.1);
}

} // namespace
