/*
 * Checks a three-band dynamics block that takes each band's gain from a curve of eight points per
 * band. One helper prepares and configures a block, and another drives it with a sine and measures
 * the settled gain in decibels. Other tests read the block's fields directly: the limited splits,
 * the stored points and the current band gains. The silent start test sends tone, silence and tone
 * through one block, so its steps depend on their order.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/ThreeBandCurveDynamics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using namespace velmor;
using Curve = std::array<float, ThreeBandCurveDynamics::curvePointCount>;

constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a ready block with its splits at 250 and 4000 Hz. prepare comes before configure because
// the upper limits of the splits scale with the sample rate.
ThreeBandCurveDynamics makeBlock (const Curve& curve, bool silentStart = false, double rate = kRate)
{
    ThreeBandCurveDynamics block;
    block.prepare (rate);
    block.configure (250.0f, 4000.0f, 5.0f, 150.0f, curve);
    block.silentStart = silentStart;
    return block;
}

/** The RMS gain (dB) of a sine through the block over its second half second. */
double sineGainDb (ThreeBandCurveDynamics& block, float amplitude, double hz)
{
    const auto sine = test::sineSignal (amplitude, hz, kRate);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < static_cast<int> (kRate); ++n)
    {
        const float x = sine (n, 0);
        float l = x, r = x;
        block.process (l, r);
        // Only the second half second counts, which keeps the settling of filters and gain, and
        // the tail of an earlier tone on the same block, out of the ratio.
        if (n >= static_cast<int> (kRate) / 2)
        {
            in += static_cast<double> (x) * x;
            out += static_cast<double> (l) * l;
        }
    }
    // The sums hold squares, hence 10 and not 20 times the logarithm. A zero amplitude would make
    // the divisor zero.
    return 10.0 * std::log10 (out / in);
}

TEST (ThreeBandCurveDynamics, LevelBreakpoints)
{
    // These are the amplitudes 0.0001, 0.001, 0.003, 0.01, 0.03, 0.1, 0.3 and 1 in decibels: 20
    // log10(0.3) = -10.4576.
    const std::array<float, 8> expected{ -80.0f, -60.0f, -50.457577f, -40.0f, -30.457575f, -20.0f, -10.457575f, 0.0f };
    const auto& levels = ThreeBandCurveDynamics::levelBreakpoints();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (levels[i], expected[i], 1.0e-5f) << i;
}

struct SplitCase
{
    double rate;
    float split1, split2;
    float expected1, expected2;
};

class CurveDynamicsSplits : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P (CurveDynamicsSplits, SplitsStayInTheirRanges)
{
    const auto& c = GetParam();
    ThreeBandCurveDynamics block;
    block.prepare (c.rate);
    block.configure (c.split1, c.split2, 5.0f, 150.0f, {});
    EXPECT_FLOAT_EQ (block.lastSplit1, c.expected1);
    EXPECT_FLOAT_EQ (block.lastSplit2, c.expected2);
}

// The first split stays between 20 Hz and a tenth of the rate, the second between 1.2 times the
// first and 0.4 times the rate. At 48 kHz, 10000 and 30000 Hz become 4800 and 19200 Hz; a second
// split of 1100 Hz over a first of 1000 Hz rises to 1200 Hz. NaN ends at the lower limits, 20 and
// 24 Hz.
INSTANTIATE_TEST_SUITE_P (Cases,
                          CurveDynamicsSplits,
                          ::testing::Values (SplitCase{ kRate, 250.0f, 4000.0f, 250.0f, 4000.0f },
                                             SplitCase{ kRate, 5.0f, 1.0f, 20.0f, 24.0f },
                                             SplitCase{ kRate, 1000.0f, 1100.0f, 1000.0f, 1200.0f },
                                             SplitCase{ kRate, 10000.0f, 30000.0f, 4800.0f, 19200.0f },
                                             SplitCase{ 8000.0, 2000.0f, 100.0f, 800.0f, 960.0f },
                                             SplitCase{ kRate, kNaN, kNaN, 20.0f, 24.0f }));

TEST (ThreeBandCurveDynamics, FlatCurveSumsTheBandsFlat)
{
    auto block = makeBlock ({});
    for (const double hz : { 60.0, 250.0, 1000.0, 4000.0, 12000.0 })
        EXPECT_NEAR (sineGainDb (block, 0.5f, hz), 0.0, 0.05) << hz << " Hz";
}

TEST (ThreeBandCurveDynamics, GainFollowsTheCurveAtTheBandsLevel)
{
    // The mid band's point at -20 dB is -10 dB, its neighbours 0 dB: a 1 kHz
    // sine peaking at -20 dBFS reads -20 dB and gets -10 dB.
    Curve curve{};
    // The mid band's points start at index 8, and the sixth breakpoint is -20 dB. The curve
    // changes by about 1 dB per dB on both sides, so the 0.3 dB tolerance also bounds the error of
    // the level reading.
    curve[8 + 5] = -10.0f;
    auto block = makeBlock (curve);
    EXPECT_NEAR (sineGainDb (block, 0.1f, 1000.0), -10.0, 0.3);
}

struct CurvePointCase
{
    float level, expected;
};

class CurveDynamicsInterpolation : public ::testing::TestWithParam<CurvePointCase>
{
};

TEST_P (CurveDynamicsInterpolation, StraightLinesThroughThePoints)
{
    // Low band points 0, -6, -12 .. -42 dB at -80, -60, .. 0 dB.
    Curve curve{};
    for (int k = 0; k < 8; ++k)
        curve[static_cast<std::size_t> (k)] = -6.0f * static_cast<float> (k);
    const auto block = makeBlock (curve);
    EXPECT_NEAR (block.curveGainDb (0, GetParam().level), GetParam().expected, 1.0e-4f) << GetParam().level;
}

// Segments differ in width, so the slope does too: -15 dB lies 5 dB into the 9.54 dB segment that
// starts at -20 dB, which gives -30 - 3.14 = -33.14 dB. At 60 dB the extended last segment would
// reach about -76.4 dB, below the floor of -60 dB.
INSTANTIATE_TEST_SUITE_P (Levels,
                          CurveDynamicsInterpolation,
                          ::testing::Values (CurvePointCase{ -80.0f, 0.0f },
                                             CurvePointCase{ -70.0f, -3.0f },
                                             CurvePointCase{ -60.0f, -6.0f },
                                             CurvePointCase{ -40.0f, -18.0f },
                                             CurvePointCase{ -15.0f, -30.0f - 6.0f * 5.0f / 9.542425f },
                                             CurvePointCase{ 0.0f, -42.0f },
                                             CurvePointCase{ -100.0f, 6.0f }, // the first segment extended
                                             CurvePointCase{ 10.0f, -42.0f - 6.0f * 10.0f / 10.457575f },
                                             CurvePointCase{ 60.0f, -60.0f })); // clamped

TEST (ThreeBandCurveDynamics, CurveGainsAreClampedToTheirRange)
{
    Curve curve{};
    curve.fill (48.0f);
    curve[7] = 200.0f; // past the range at 0 dB
    const auto block = makeBlock (curve);
    EXPECT_EQ (block.curveGainDb (0, 0.0f), 48.0f);
}

TEST (ThreeBandCurveDynamics, SilentStartMutesASilentBandAndRestartsAtZeroDecibels)
{
    Curve curve{};
    curve.fill (-20.0f);
    const auto tone = test::sineSignal (0.3f, 1000.0, kRate);
    for (const bool silentStart : { false, true })
    {
        auto block = makeBlock (curve, silentStart);
        for (int n = 0; n < 24000; ++n)
        {
            float l = tone (n, 0), r = l;
            block.process (l, r);
        }
        EXPECT_LT (block.bandGainDb[1], -19.0f);
        // Declared outside the loop so that the last processed sample can be checked after it.
        float quietL = 0.0f, quietR = 0.0f;
        for (int n = 0; n < 24000; ++n)
        {
            quietL = quietR = 0.0f;
            block.process (quietL, quietR);
        }
        EXPECT_EQ (quietL, 0.0f) << "the crossover's ringing has ended";
        if (silentStart)
            for (const float g : block.bandGainDb)
                EXPECT_EQ (g, 0.0f);
        else
            EXPECT_LT (block.bandGainDb[1], -19.0f) << "without silent start the gain waits where it was";

        // The next onset: its first eight samples come through close to 0 dB
        // with silent start, 20 dB down without.
        auto reference = makeBlock ({}, silentStart);
        // The reference has a flat curve and gets the same samples, so the crossover's own onset
        // cancels in the ratio and only the curve's gain remains.
        double onset = 0.0, unity = 0.0;
        for (int n = 0; n < 8; ++n)
        {
            float l = tone (n, 0), r = l, refL = l, refR = l;
            block.process (l, r);
            reference.process (refL, refR);
            onset += static_cast<double> (l) * l;
            unity += static_cast<double> (refL) * refL;
        }
        const double onsetDb = 10.0 * std::log10 (onset / unity);
        if (silentStart)
            EXPECT_GT (onsetDb, -3.0);
        else
            EXPECT_NEAR (onsetDb, -20.0, 1.0);
    }
}

TEST (ThreeBandCurveDynamics, NonFiniteCurvePointsCountAsZeroDecibels)
{
    Curve curve{};
    curve[3] = kNaN;
    curve[12] = std::numeric_limits<float>::infinity();
    auto block = makeBlock (curve);
    EXPECT_EQ (block.points[3], 0.0f);
    EXPECT_EQ (block.points[12], 0.0f);
    // A NaN that reached the output would fail here too, since no comparison with NaN holds.
    EXPECT_NEAR (sineGainDb (block, 0.5f, 1000.0), 0.0, 0.05) << "the band keeps sounding";
}

} // namespace
