// Vector Dynamics (type 40): the static curve, the crossover rule, the
// below-expansion mask, the gain after a reset and the reduction meter.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/LinkedBandDynamicsFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace
{

using namespace velmor;

constexpr int kVectorDynamics = 40;
constexpr double kRate = 48000.0;
/** Rows of the low band; the mid band's are 5 further, the high band's 10. */
enum Row
{
    lowBelow = 0,
    lowAbove = 1,
    lowUp = 2,
    lowRatio = 3,
    lowGain = 4,
    amount = 15,
    gainAttack = 27,
};

test::SignalFunction sine (float amplitude, double hz)
{
    return test::sineSignal (amplitude, hz, kRate);
}

std::array<float, 32> defaultRows()
{
    std::array<float, 32> v{};
    const auto d = describeEngineSetFx (kVectorDynamics, 0);
    for (int i = 0; i < d.count; ++i)
        v[static_cast<std::size_t> (i)] = d.rows[static_cast<std::size_t> (i)].defaultValue;
    return v;
}

TEST (LinkedBandCurve, FlatWithoutUpAndRatio)
{
    LinkedBandDynamicsFx::Band band;
    band.up = 0.0;
    band.ratioFactor = 0.0;
    for (double e = -200.0; e <= 40.0; e += 7.5)
        EXPECT_EQ (LinkedBandDynamicsFx::curveGainDb (band, e, 40.0, 40.0), 0.0) << e;
}

TEST (LinkedBandCurve, AMaskedBandAtFullUpExpandsDownwardOneToTwo)
{
    LinkedBandDynamicsFx d;
    d.prepare (kRate);
    auto v = defaultRows();
    for (int b = 0; b < 3; ++b)
        v[static_cast<std::size_t> (5 * b + 2)] = 100.0f;
    d.belowExpansionMask = 0b010; // the mid band
    d.configure (v);
    EXPECT_EQ (d.bands[0].up, 1.0);
    EXPECT_EQ (d.bands[1].up, -1.0);
    EXPECT_EQ (d.bands[2].up, 1.0);
    const double below = d.bands[1].belowDb;
    EXPECT_NEAR (LinkedBandDynamicsFx::curveGainDb (d.bands[1], below - 10.0, 40.0, 40.0), -10.0, 1e-12);
    EXPECT_NEAR (LinkedBandDynamicsFx::curveGainDb (d.bands[0], below - 10.0, 40.0, 40.0), 10.0, 1e-12);
    EXPECT_EQ (LinkedBandDynamicsFx::curveGainDb (d.bands[1], below - 100.0, 40.0, 25.0), -25.0) << "MAX CUT limits it";
}

TEST (LinkedBandCurve, AboveBelowBelowIsRaisedAndRatioCompresses)
{
    LinkedBandDynamicsFx d;
    d.prepare (kRate);
    auto v = defaultRows();
    v[lowBelow] = -20.0f;
    v[lowAbove] = -40.0f;
    v[lowRatio] = 4.0f;
    d.configure (v);
    EXPECT_EQ (d.bands[0].aboveDb, -20.0);
    EXPECT_NEAR (LinkedBandDynamicsFx::curveGainDb (d.bands[0], -8.0, 40.0, 40.0), -9.0, 1e-12);
}

TEST (LinkedBandCrossover, HighIsAtLeastOnePointTwoTimesLow)
{
    const auto a = LinkedBandDynamicsFx::crossoverFrequencies (1000.0f, 500.0f, kRate);
    EXPECT_DOUBLE_EQ (a[0], 1000.0);
    EXPECT_DOUBLE_EQ (a[1], 1200.0);
    const auto b = LinkedBandDynamicsFx::crossoverFrequencies (4000.0f, 18000.0f, 32000.0);
    EXPECT_DOUBLE_EQ (b[0], 3200.0) << "low at most 0.1 x rate";
    EXPECT_DOUBLE_EQ (b[1], 12800.0) << "high at most 0.4 x rate";
    const auto c = LinkedBandDynamicsFx::crossoverFrequencies (std::numeric_limits<float>::quiet_NaN(), 2500.0f, kRate);
    EXPECT_DOUBLE_EQ (c[0], 128.0);
}

/** The band mask comes from the slot's below-expansion setting, bits 0..2. */
TEST (VectorDynamicsEngine, TheSettingsMaskReachesTheModel)
{
    auto s = test::makeEngineSetSettings (kVectorDynamics, 1, { { lowUp, 100.0f } });
    s.belowExpansion = 13; // 8 + 5: low and high
    auto engine = test::makeFxEngine (kVectorDynamics, s);
    test::renderFx (*engine, 1, test::silenceSignal);
    EXPECT_EQ (engine->getLinkedBands().belowExpansionMask, 5);
    EXPECT_TRUE (engine->getLinkedBands().levelDetector) << "mode 1 is the level detector";
    EXPECT_EQ (engine->getLinkedBands().bands[0].up, -1.0);
}

/** With the default (empty) mask a reset starts every band's gain at its
    target, so the first samples come out at the level of a flat curve and
    are not lifted by the 40 dB starting gain, whatever GAIN ATTACK is. */
TEST (VectorDynamicsEngine, NoBoostAfterPrepareOrReset)
{
    for (const int mode : { 0, 1 })
    {
        auto engine = test::makeFxEngine (
            kVectorDynamics,
            test::makeEngineSetSettings (kVectorDynamics, mode, { { gainAttack, 1000.0f }, { amount, 100.0f } }));
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto out = test::renderFx (*engine, 9600, sine (0.1f, 1000.0));
            float peak = 0.0f;
            for (const float x : out.left)
                peak = std::max (peak, std::fabs (x));
            EXPECT_LT (peak, 0.15f) << "mode " << mode << (pass == 0 ? " after prepare" : " after reset");
            EXPECT_GT (peak, 0.05f);
            engine->reset();
        }
    }
}

/** A compressing low band: a loud bass note is turned down by the curve,
    and the slot's reduction meter shows it. */
TEST (VectorDynamicsEngine, CompressionShowsOnTheReductionMeter)
{
    auto engine = test::makeFxEngine (
        kVectorDynamics,
        test::makeEngineSetSettings (kVectorDynamics, 0, { { lowAbove, -30.0f }, { lowRatio, 10.0f } }));
    const auto out = test::renderFx (*engine, 48000, sine (0.5f, 60.0));
    // About -9 dB at this level: 0.5 amplitude has a power level near -9 dB, 21 dB over, 90 % of it taken.
    EXPECT_GT (engine->getReductionMeter(), 12.0f);
    EXPECT_LT (engine->getReductionMeter(), 25.0f);
    EXPECT_LT (test::rms (out.left, 24000, 48000), 0.5 * 0.5 / std::sqrt (2.0));
}

TEST (VectorDynamicsEngine, FlatCurveKeepsTheLevelOfABandCentre)
{
    auto engine = test::makeFxEngine (kVectorDynamics, test::makeEngineSetSettings (kVectorDynamics, 0));
    const auto out = test::renderFx (*engine, 48000, sine (0.25f, 600.0));
    EXPECT_NEAR (test::rms (out.left, 24000, 48000) / (0.25 / std::sqrt (2.0)), 1.0, 0.1);
    EXPECT_EQ (engine->getReductionMeter(), 0.0f);
}

} // namespace
