#include "FxEngineTestSupport.h"

#include "fx/algorithms/VectorEchoFx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

using namespace velmor;
using test::makeEngineSetSettings;
using test::makeFxEngine;
using test::renderFx;

constexpr int kType = 45;
constexpr double kRate = 48000.0;

/** A Vector Echo on storage of its own: first segments as long as the
    slot's history lines, filled with stale samples, and the extension. */
struct StandaloneEcho
{
    explicit StandaloneEcho (double rate = kRate)
    {
        echo.prepare (rate);
        const auto history = static_cast<int32_t> (6.9 * rate) + 8;
        left.assign (static_cast<std::size_t> (history), 0.75f);
        right.assign (static_cast<std::size_t> (history), -0.75f);
        extension.assign (VectorEchoFx::extensionFloatsFor (rate, history), 0.5f);
        echo.attach (left.data(), right.data(), history, extension.data());
    }

    std::vector<float> left, right, extension;
    VectorEchoFx echo;
};

/** A control vector: the type's defaults in a mode, some rows set. */
std::array<float, 32> controls (int mode, std::initializer_list<std::pair<int, float>> rows = {})
{
    std::array<float, 32> v{};
    const auto d = describeEngineSetFx (kType, mode);
    for (int i = 0; i < d.count; ++i)
        v[static_cast<std::size_t> (i)] = d.rows[static_cast<std::size_t> (i)].defaultValue;
    for (const auto& [row, value] : rows)
        v[static_cast<std::size_t> (row)] = value;
    return v;
}

TEST (VectorEcho, LinesTakeTheHistoryAndAnExtensionEach)
{
    StandaloneEcho e;
    EXPECT_EQ (e.echo.getLineLength(), 768008);
    EXPECT_EQ (e.echo.getFirstSegmentLength(), 331208);
    EXPECT_EQ (e.extension.size(), 2u * 436800u);
}

// Stale samples in both segments stay unheard after a reset: a read gives 0
// until the line has been written d times, then the first sample written.
TEST (VectorEcho, ReadAfterResetWaitsUntilTheLineHoldsTheDelay)
{
    StandaloneEcho e;
    e.echo.configure (controls (0, { { 0, 10.0f }, { 1, 5000.0f }, { 2, 60.0f } }), 0, 120.0);
    const auto delay = static_cast<int> (e.echo.getDelaySamples (0));
    ASSERT_EQ (delay, 480);
    for (int pass = 0; pass < 2; ++pass)
    {
        e.echo.reset();
        for (int n = 0; n <= delay; ++n)
        {
            if (n < delay)
                ASSERT_EQ (e.echo.readLine (0), 0.0f) << "pass " << pass << " at " << n;
            else
                EXPECT_EQ (e.echo.readLine (0), 0.25f) << "the first sample of this run";
            float l = n == 0 ? 0.25f : 0.0f, r = 0.0f;
            e.echo.processSample (l, r);
        }
        // Fill the line with other samples for the next pass.
        for (int n = 0; n < 2000; ++n)
        {
            float l = 1.0f, r = 1.0f;
            e.echo.processSample (l, r);
        }
    }
}

struct DelayCase
{
    const char* name;
    int mode;
    float time, offset;
    double tempo;
    double expectedSamples; ///< negative: the line length - 3
};

class VectorEchoDelays : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P (VectorEchoDelays, TimesSnapAndStayInTheLine)
{
    const auto& c = GetParam();
    StandaloneEcho e;
    e.echo.configure (
        controls (c.mode, { { 0, c.time }, { 1, c.time }, { 5, c.offset }, { 6, c.offset } }), c.mode, c.tempo);
    const double expected = c.expectedSamples < 0.0 ? e.echo.getLineLength() - 3.0 : c.expectedSamples;
    EXPECT_DOUBLE_EQ (e.echo.getDelaySamples (0), expected);
    EXPECT_DOUBLE_EQ (e.echo.getDelaySamples (1), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Cases,
    VectorEchoDelays,
    ::testing::Values (DelayCase{ "QuarterNoteAt120IsHalfASecond", 1, 1.0f, 1.0f, 120.0, 24000.0 },
                       DelayCase{ "ThreeQuartersSnapToOne", 1, 0.75f, 1.0f, 120.0, 24000.0 },
                       DelayCase{ "SevenTenthsSnapToAHalf", 3, 0.7f, 1.0f, 120.0, 12000.0 },
                       DelayCase{ "EightAt20BpmOffsetFourStopsAtTheLine", 5, 8.0f, 4.0f, 20.0, -1.0 },
                       DelayCase{ "MillisecondsTimesTheOffset", 0, 250.0f, 2.0f, 120.0, 24000.0 },
                       DelayCase{ "TempoBelow20CountsAs20", 1, 1.0f, 1.0f, 5.0, 144000.0 },
                       DelayCase{ "ShortestTimeAtTheSmallestOffset", 2, 1.0f, 0.125f, 120.0, 6.0 }),
    [] (const auto& info) { return info.param.name; });

/** |H| of the tone band-pass b0 (1 - z^-2) / (1 + a1 z^-1 + a2 z^-2) at hz. */
double toneGainAt (const EchoToneFilter& f, double hz, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * std::numbers::pi * hz / rate);
    return std::abs (f.b0 * (1.0 - z1 * z1) / (1.0 + f.a1 * z1 + f.a2 * z1 * z1));
}

// The band-pass peaks at TONE at every engine rate (designing it at a fixed
// 44.1 kHz would put the peak at 1.09 x TONE at 48 kHz and 2.18 x at 96 kHz).
TEST (VectorEcho, ToneFilterPeaksAtToneAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float tone : { 300.0f, 1200.0f, 5000.0f })
        {
            StandaloneEcho e (rate);
            e.echo.configure (controls (0, { { 3, tone }, { 4, 0.75f } }), 0, 120.0);
            const auto& f = e.echo.getToneFilter (0);
            EXPECT_NEAR (toneGainAt (f, tone, rate), 1.0, 1e-6) << rate << " Hz, tone " << tone;
            EXPECT_LT (toneGainAt (f, 2.18 * tone, rate), 0.9) << rate << " Hz, tone " << tone;
            EXPECT_LT (toneGainAt (f, tone / 2.18, rate), 0.9) << rate << " Hz, tone " << tone;
        }
}

TEST (VectorEcho, ToneAbove19845HzIsDesignedAt19845Hz)
{
    StandaloneEcho at, above, highest;
    at.echo.configure (controls (0, { { 3, 19845.0f } }), 0, 120.0);
    above.echo.configure (controls (0, { { 3, 20500.0f } }), 0, 120.0);
    highest.echo.configure (controls (0, { { 3, 22000.0f } }), 0, 120.0);
    for (const auto* other : { &above, &highest })
    {
        EXPECT_EQ (other->echo.getToneFilter (0).b0, at.echo.getToneFilter (0).b0);
        EXPECT_EQ (other->echo.getToneFilter (0).a1, at.echo.getToneFilter (0).a1);
        EXPECT_EQ (other->echo.getToneFilter (1).a2, at.echo.getToneFilter (1).a2);
    }
    EXPECT_DOUBLE_EQ (VectorEchoFx::toneCentreHz (22000.0f, 8000.0), 3600.0) << "and below the rate's Nyquist limit";
}

/** The first sample index at which a channel is not 0. */
int firstSound (const std::vector<float>& x, int from = 0)
{
    for (int n = from; n < static_cast<int> (x.size()); ++n)
        if (x[static_cast<std::size_t> (n)] != 0.0f)
            return n;
    return -1;
}

struct RoutingCase
{
    const char* name;
    int mode;
    float leftIn, rightIn;
    int leftFirst, rightFirst; ///< first non-zero output sample per channel, -1 for none
};

class VectorEchoRouting : public ::testing::TestWithParam<RoutingCase>
{
};

// LEFT 10 ms (480 samples), RIGHT 15 ms (720), FEEDBACK 0: an impulse on
// one side arrives where the routing sends it.
TEST_P (VectorEchoRouting, ImpulseArrivesWhereTheRoutingSendsIt)
{
    const auto& c = GetParam();
    auto s = makeEngineSetSettings (kType, c.mode, { { 0, 10.0f }, { 1, 15.0f }, { 2, 0.0f } });
    auto engine = makeFxEngine (kType, s);
    const auto out =
        renderFx (*engine, 4000, [&c] (int64_t n, int ch) { return n == 0 ? (ch == 0 ? c.leftIn : c.rightIn) : 0.0f; });
    // The times pass through their curved rows: within a sample per line.
    const auto near = [] (int measured, int expected)
    { return expected < 0 ? measured == -1 : std::abs (measured - expected) <= 2; };
    EXPECT_PRED2 (near, firstSound (out.left), c.leftFirst);
    EXPECT_PRED2 (near, firstSound (out.right), c.rightFirst);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorEchoRouting,
                          ::testing::Values (RoutingCase{ "StereoLeftStaysLeft", 0, 1.0f, 0.0f, 480, -1 },
                                             RoutingCase{ "StereoRightStaysRight", 0, 0.0f, 1.0f, -1, 720 },
                                             RoutingCase{ "BounceLeftThenRight", 2, 1.0f, 0.0f, 480, 1200 },
                                             RoutingCase{ "BounceRightEntersOnTheLeft", 2, 0.0f, 1.0f, 480, 1200 },
                                             RoutingCase{ "SerialThroughBothLines", 4, 1.0f, 0.0f, 1200, 1200 }),
                          [] (const auto& info) { return info.param.name; });

TEST (VectorEcho, SerialRoutingOutputsOneSignalOnBothChannels)
{
    for (const int mode : { 4, 5 })
    {
        auto engine = makeFxEngine (kType, makeEngineSetSettings (kType, mode, { { 2, 70.0f } }));
        const auto out = renderFx (*engine, 3 * 48000, test::noiseSignal (0.5f));
        EXPECT_GT (test::rms (out.left, 48000, out.left.size()), 1e-3) << mode;
        EXPECT_EQ (out.left, out.right) << mode;
    }
}

// FEEDBACK 100 % returns each repeat at full level before the tone filter:
// with the widest band the repeats of a low sine barely fall.
TEST (VectorEcho, FullFeedbackKeepsTheRepeatsUp)
{
    auto s =
        makeEngineSetSettings (kType, 0, { { 0, 100.0f }, { 1, 100.0f }, { 2, 100.0f }, { 3, 1000.0f }, { 4, 6.75f } });
    auto engine = makeFxEngine (kType, s);
    const auto burst = [] (int64_t n, int)
    { return n < 4800 ? 0.5f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 1000.0 * n / kRate)) : 0.0f; };
    const auto out = renderFx (*engine, 60000, burst);
    const double first = test::rms (out.left, 4800, 9600);
    const double tenth = test::rms (out.left, 10 * 4800, 11 * 4800);
    EXPECT_GT (first, 0.3);
    EXPECT_GT (tenth, 0.9 * first);
    EXPECT_LT (tenth, 1.05 * first);
}

} // namespace
