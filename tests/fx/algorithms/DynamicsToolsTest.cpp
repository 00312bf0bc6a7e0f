#include "FxEngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace velmor;
using test::makeFxEngine;
using test::makeFxSettings;
using test::renderFx;

constexpr int kType = 27;
constexpr int kRate = 48000;
enum Mode
{
    gate,
    expander,
    multiband,
    dynamicEq,
    transientShaper
};
namespace control
{
constexpr int threshold = 0, ratio = 1, lowSplit = 4, highSplit = 5, makeup = 6;
}

float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
float toDb (float gain)
{
    return 20.0f * std::log10 (gain);
}

struct LevelCase
{
    const char* name;
    int mode;
    float ratio;
    float inputDb; ///< a constant (DC) input at this level; the threshold is -24 dB
    float lowGain; ///< the multiband low band's gain
    float makeupDb;
    float expectedGainDb;
};

class DynamicsToolsLevels : public ::testing::TestWithParam<LevelCase>
{
};

// A constant input lets every envelope settle on its level, so the gain is
// the static curve of the mode.
TEST_P (DynamicsToolsLevels, SettledGainFollowsTheModesCurve)
{
    const auto& c = GetParam();
    auto s = makeFxSettings (kType, c.mode);
    s.mainValues[control::threshold] = -24.0f;
    s.mainValues[control::ratio] = c.ratio;
    s.mainValues[control::makeup] = c.makeupDb;
    s.multibandGains[0] = c.lowGain;
    auto engine = makeFxEngine (kType, s);
    const float x = fromDb (c.inputDb);
    const auto out = renderFx (*engine, kRate, [x] (int64_t, int) { return x; });
    EXPECT_NEAR (toDb (out.left.back() / x), c.expectedGainDb, 0.01f) << c.name;
    EXPECT_NEAR (toDb (out.right.back() / x), c.expectedGainDb, 0.01f) << c.name;
    const float expectedMeter = std::max (0.0f, -(c.expectedGainDb - c.makeupDb - toDb (c.lowGain)));
    EXPECT_NEAR (engine->getReductionMeter(), expectedMeter, 0.01f) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Modes,
    DynamicsToolsLevels,
    ::testing::Values (LevelCase{ "gate 1 dB under closes 10 dB", gate, 4.0f, -25.0f, 1.0f, 0.0f, -10.0f },
                       LevelCase{ "gate 6 dB under closes 60 dB", gate, 4.0f, -30.0f, 1.0f, 0.0f, -60.0f },
                       LevelCase{ "gate stops at -90 dB", gate, 4.0f, -40.0f, 1.0f, 0.0f, -90.0f },
                       LevelCase{ "gate is open above", gate, 4.0f, -20.0f, 1.0f, 0.0f, 0.0f },
                       LevelCase{ "gate with makeup", gate, 4.0f, -20.0f, 1.0f, 6.0f, 6.0f },
                       LevelCase{ "gate ignores the ratio", gate, 1.0f, -30.0f, 1.0f, 0.0f, -60.0f },
                       LevelCase{ "expander slope ratio - 1", expander, 4.0f, -30.0f, 1.0f, 0.0f, -18.0f },
                       LevelCase{ "expander at ratio 1 does nothing", expander, 1.0f, -40.0f, 1.0f, 0.0f, 0.0f },
                       LevelCase{ "expander stops at -90 dB", expander, 20.0f, -40.0f, 1.0f, 0.0f, -90.0f },
                       LevelCase{ "multiband compresses the low band", multiband, 4.0f, -12.0f, 1.0f, 0.0f, -9.0f },
                       LevelCase{
                           "multiband applies the band gain", multiband, 4.0f, -12.0f, 0.5f, 0.0f, -9.0f - 6.0206f },
                       LevelCase{ "multiband at ratio 1 does nothing", multiband, 1.0f, -12.0f, 1.0f, 0.0f, 0.0f },
                       LevelCase{ "dynamic EQ leaves a band-free input", dynamicEq, 20.0f, -6.0f, 1.0f, 0.0f, 0.0f },
                       LevelCase{ "transient shaper is flat on DC", transientShaper, 20.0f, -6.0f, 1.0f, 0.0f, 0.0f }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (DynamicsTools, HighSplitBelowItsFloorSplitsAtOnePointTwoTimesTheLowSplit)
{
    // Dynamic EQ on noise: the mid band lies between the two splits, so the
    // upper split decides what is attenuated.
    const auto render = [] (float lowSplit, float highSplit)
    {
        auto s = makeFxSettings (kType, dynamicEq);
        s.mainValues[control::threshold] = -60.0f;
        s.mainValues[control::ratio] = 20.0f;
        s.mainValues[control::lowSplit] = lowSplit;
        s.mainValues[control::highSplit] = highSplit;
        auto engine = makeFxEngine (kType, s);
        return renderFx (*engine, kRate / 4, test::noiseSignal (0.5f));
    };
    const auto floored = render (2000.0f, 1000.0f);
    EXPECT_EQ (floored.left, render (2000.0f, 2400.0f).left);
    EXPECT_EQ (floored.right, render (2000.0f, 2400.0f).right);
    EXPECT_NE (render (500.0f, 1000.0f).left, render (500.0f, 2400.0f).left) << "above its floor the high split counts";
}

TEST (DynamicsTools, TransientShaperStaysWithinEighteenDecibels)
{
    auto s = makeFxSettings (kType, transientShaper);
    s.mainValues[control::ratio] = 20.0f;
    auto engine = makeFxEngine (kType, s);
    // Bursts of noise with sharp onsets and ends: the largest boosts and cuts.
    const auto noise = test::noiseSignal (0.8f);
    const auto bursts = [&] (int64_t n, int channel) { return (n / 2400) % 3 == 0 ? noise (n, channel) : 0.0f; };
    float largest = -100.0f, smallest = 100.0f;
    for (int64_t n = 0; n < kRate; ++n)
    {
        const float in = bursts (n, 0);
        float l = in, r = bursts (n, 1);
        engine->process (l, r);
        if (std::fabs (in) > 1.0e-3f)
        {
            const float db = toDb (std::fabs (l / in));
            largest = std::max (largest, db);
            smallest = std::min (smallest, db);
        }
    }
    EXPECT_LE (largest, 18.0f + 1.0e-3f);
    EXPECT_GE (smallest, -18.0f - 1.0e-3f);
    EXPECT_GT (largest, 12.0f) << "onsets are lifted";
    EXPECT_LT (smallest, -12.0f) << "decays are cut";
}

TEST (DynamicsTools, TransferMultibandRunsTheCurveBlockConfiguredFromTheSlot)
{
    auto s = makeFxSettings (kType, multiband);
    s.multibandTransfer = true;
    s.mainValues[control::lowSplit] = 300.0f;
    s.mainValues[control::highSplit] = 5000.0f;
    s.mainValues[control::makeup] = 24.0f; // not applied on this path
    s.multibandGains = { 0.1f, 0.1f, 0.1f };
    s.multibandCurve.fill (-6.0f);
    auto engine = makeFxEngine (kType, s);
    const auto& block = engine->getCurveDynamics();
    EXPECT_EQ (block.lastSplit1, 300.0f);
    EXPECT_EQ (block.lastSplit2, 5000.0f);
    EXPECT_EQ (block.points[23], -6.0f);

    const auto out = renderFx (*engine, kRate, test::sineSignal (0.5f, 1000.0));
    const double gainDb = 20.0 * std::log10 (test::rms (out.left, kRate / 2, kRate) / (0.5 / std::sqrt (2.0)));
    EXPECT_NEAR (gainDb, -6.0, 0.2) << "the curve's gain, without makeup or band gains";
    EXPECT_EQ (engine->getReductionMeter(), 0.0f);
}

TEST (DynamicsTools, ANonFiniteCurvePointCountsAsZeroDecibels)
{
    const auto render = [] (float firstPoint)
    {
        auto s = makeFxSettings (kType);
        s.multibandTransfer = true;
        s.multibandCurve[0] = firstPoint;
        auto engine = makeFxEngine (kType, s);
        return renderFx (*engine, kRate / 4, test::noiseSignal (0.3f)).left;
    };
    const auto reference = render (0.0f);
    EXPECT_GT (test::rms (reference, 0, reference.size()), 0.05);
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        EXPECT_EQ (render (bad), reference);
}

TEST (DynamicsTools, NonFiniteBandGainsTakeUnity)
{
    auto s = makeFxSettings (kType, multiband);
    s.multibandGains = { std::numeric_limits<float>::quiet_NaN(), 100.0f, -1.0f };
    auto engine = makeFxEngine (kType, s);
    const auto& g = engine->getSettings().multibandGains;
    EXPECT_EQ (g[0], 1.0f);
    EXPECT_NEAR (g[1], fromDb (24.0f), 1.0e-4f);
    EXPECT_NEAR (g[2], fromDb (-24.0f), 1.0e-6f);
}

} // namespace
