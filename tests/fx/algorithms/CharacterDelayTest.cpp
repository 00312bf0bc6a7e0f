/*
 * Renders impulses, noise and silence through an effect engine of type 15 and checks where the
 * repeats land, how the bloom level rises and falls, and that reverse playback stays bounded. Each
 * test starts from default settings or from the clean echo, changes a few values and builds an
 * engine from them. An engine keeps its state between renders and across configure, and the bloom
 * and tail tests depend on this: they feed it in one render and judge it in a later one.
 */
#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

constexpr int kRate = 48000;
// These index mainValues, while the two below index detailValues. Both are plain integers, so the
// compiler will not catch a mix-up.
constexpr int kTime = 0, kFeedback = 1, kTone = 2, kSpread = 4;
constexpr int kRegen = 8, kRise = 9;

// With no feedback and no spread an impulse gives one repeat at the same place in both channels,
// which lets the tests read a delay from the peak's position.
FxEngineSettings cleanEcho()
{
    auto s = makeFxSettings (15);
    s.echoVariant = 1;
    s.mainValues[kFeedback] = 0.0f;
    s.mainValues[kSpread] = 0.0f;
    s.mainValues[kTone] = 20000.0f;
    return s;
}

// Compares magnitudes, so a negative peak counts too. Among equal peaks the first wins.
std::size_t peakIndex (const std::vector<float>& x)
{
    return static_cast<std::size_t> (std::distance (x.begin(), std::max_element (x.begin(), x.end(), [] (float a, float b) {
        return std::fabs (a) < std::fabs (b);
    })));
}

TEST (CharacterDelay, TempoSyncedRepeatLandsAtDottedSixteenth)
{
    // At 120 BPM a beat lasts 500 ms and a sixteenth 125 ms; dotted, that is 187.5 ms.
    auto s = cleanEcho();
    s.tempoSync = true;
    s.divisionIndex = 7;
    s.tempoBpm = 120.0;
    auto engine = makeFxEngine (15, s);
    const auto out = renderFx (*engine, kRate / 2, test::impulseSignal);
    EXPECT_EQ (engine->getSettings().mode, 8);
    EXPECT_EQ (peakIndex (out.left), 9000u); // 187.5 ms at 48 kHz
    EXPECT_EQ (peakIndex (out.right), 9000u);
    EXPECT_FLOAT_EQ (out.left[9000], 1.0f);
    EXPECT_EQ (out.left[8999], 0.0f);
}

TEST (CharacterDelay, SpreadScalesTheChannelDelays)
{
    auto s = cleanEcho();
    s.mainValues[kTime] = 100.0f;
    // Half the spread is added to one side and taken from the other: -90 gives the left 1 + 0.45
    // and the right 1 - 0.45.
    s.mainValues[kSpread] = -90.0f;
    auto engine = makeFxEngine (15, s);
    const auto out = renderFx (*engine, kRate / 4, test::impulseSignal);
    EXPECT_NEAR (static_cast<double> (peakIndex (out.left)), 6960.0, 1.0);  // 1.45 x 4800
    EXPECT_NEAR (static_cast<double> (peakIndex (out.right)), 2640.0, 1.0); // 0.55 x 4800
}

TEST (CharacterDelay, TapCountRounding)
{
    struct Case { float taps; int count; };
    // Rounds to the nearest count with halves going up, then limits to 2 to 8: 1.4 rounds to 1 and
    // is raised to 2, 8.6 rounds to 9 and is cut to 8.
    const Case cases[] = { { 1.4f, 2 }, { 8.6f, 8 }, { 4.0f, 4 }, { 4.5f, 5 }, { 2.0f, 2 } };
    for (const auto& c : cases)
        EXPECT_EQ (FxSlotEngine::characterDelayTapCount (c.taps), c.count) << c.taps;
}

TEST (CharacterDelay, ZeroRegenKeepsBloomAtExactlyZero)
{
    auto s = makeFxSettings (15);
    auto engine = makeFxEngine (15, s);
    for (int n = 0; n < kRate / 2; ++n)
    {
        float l = 0.3f, r = -0.3f;
        engine->process (l, r);
        ASSERT_EQ (engine->getBloomLevel(), 0.0f);
    }

    s.detailValues[kRegen] = 60.0f;
    engine->configure (15, s);
    renderFx (*engine, kRate, test::noiseSignal (0.3f));
    EXPECT_GT (engine->getBloomLevel(), 0.3f);

    s.detailValues[kRegen] = 0.0f;
    engine->configure (15, s);
    renderFx (*engine, 2 * kRate, test::noiseSignal (0.3f));
    // The level has to reach exactly 0 within two seconds, not just come close to it.
    EXPECT_EQ (engine->getBloomLevel(), 0.0f);
}

TEST (CharacterDelay, FullBloomSustainsWithoutFeedback)
{
    const auto tailLevel = [] (float regen) {
        auto s = cleanEcho();
        s.mainValues[kTime] = 100.0f;
        s.detailValues[kRegen] = regen;
        s.detailValues[kRise] = 100.0f;
        auto engine = makeFxEngine (15, s);
        renderFx (*engine, kRate / 2, test::noiseSignal (0.3f));
        const auto tail = renderFx (*engine, 3 * kRate, test::silenceSignal);
        // Measures the last half second of the three, over two seconds after the noise ended.
        // Without regen the single 100 ms repeat is long gone, so exact silence is expected.
        return test::rms (tail.left, 5 * kRate / 2, 3 * kRate);
    };
    EXPECT_GT (tailLevel (100.0f), 0.05);
    EXPECT_EQ (tailLevel (0.0f), 0.0);
}

TEST (CharacterDelay, ReverseWithShortTimeUsesSixteenSampleCycle)
{
    auto s = makeFxSettings (15, 2);
    s.mainValues[kTime] = 1.0f;
    auto engine = makeFxEngine (15, s);
    const auto out = renderFx (*engine, 2000, test::noiseSignal (0.5f));
    for (float x : out.left)
        ASSERT_TRUE (std::isfinite (x));
    // Finite output alone would also be true of silence, so the level is checked too.
    EXPECT_GT (test::rms (out.left, 100, 2000), 1e-3);
}

} // namespace

namespace
{

TEST (CharacterDelay, ToneLowpassStaysInOutsideCleanEcho)
{
    auto s = cleanEcho();
    s.echoVariant = 0;
    // The cap is 0.45 x 48000 = 21600 Hz, so the 20000 Hz tone stays in force and spreads the
    // impulse, lowering its peak below 1.
    s.mode = 5; // "Ducked": no modulation, tone low-pass at most 0.45 fs
    auto engine = makeFxEngine (15, s);
    const auto out = renderFx (*engine, 20000, test::impulseSignal);
    const float peak = std::fabs (out.left[peakIndex (out.left)]);
    EXPECT_LT (peak, 0.99f);
    EXPECT_GT (peak, 0.5f);
}

TEST (CharacterDelay, LongReverseWithWideSpreadStaysInsideTheHistory)
{
    auto s = makeFxSettings (15, 2);
    s.mainValues[kTime] = 3000.0f;
    // The left delay becomes 1.45 x 3 s = 4.35 s, or 208800 samples, so the ten seconds rendered
    // span it more than twice.
    s.mainValues[kSpread] = -90.0f;
    s.mainValues[kFeedback] = 94.0f;
    auto engine = makeFxEngine (15, s);
    const auto out = renderFx (*engine, 10 * kRate, test::noiseSignal (0.5f));
    for (std::size_t n = 0; n < out.left.size(); ++n)
        ASSERT_TRUE (std::isfinite (out.left[n]) && std::fabs (out.left[n]) <= 32.0f) << n;
    EXPECT_GT (test::rms (out.left, 9 * kRate, 10 * kRate), 1e-3);
}

} // namespace
