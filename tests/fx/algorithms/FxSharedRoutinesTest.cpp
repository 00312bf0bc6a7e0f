#include "FxEngineTestSupport.h"

#include "fx/algorithms/FxDelayLine.h"
#include "fx/algorithms/FxSharedRoutines.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

using namespace velmor;

TEST (FxSharedRoutines, SanitiseBoundsAndZeroesNonFinite)
{
    struct Case
    {
        float in, out;
    };
    const Case cases[] = { { std::numeric_limits<float>::infinity(), 0.0f },
                           { -std::numeric_limits<float>::infinity(), 0.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           { 40.0f, 32.0f },
                           { -33.0f, -32.0f },
                           { 0.25f, 0.25f } };
    for (const auto& c : cases)
        EXPECT_EQ (sanitiseFxSample (c.in), c.out) << c.in;
}

TEST (FxSharedRoutines, DivisionLengths)
{
    struct Case
    {
        int index;
        float beats;
    };
    const Case cases[] = { { -1, 0.0625f }, { 0, 0.0625f }, { 4, 0.1875f }, { 5, 0.125f * 2.0f / 3.0f },
                           { 7, 0.375f },   { 12, 1.0f },   { 13, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (fxDivisionToNoteLength (c.index), c.beats, 1e-6f) << c.index;
    EXPECT_NEAR (fxDivisionToNoteLength (5), 0.0833f, 1e-4f);
}

TEST (FxSharedRoutines, SyncedNoteLength)
{
    EXPECT_FLOAT_EQ (fxSyncedNoteLengthMs (7, 120.0), 187.5f);
    EXPECT_FLOAT_EQ (fxSyncedNoteLengthMs (12, 10.0), 6000.0f);
}

TEST (FxSharedRoutines, ConvertFrom0to1Curves)
{
    const FxControlSpec logRow{ "F", " Hz", 20.0f, 20000.0f, 1000.0f, -1.0f };
    const FxControlSpec expRow{ "A", " %", 0.0f, 100.0f, 0.0f, 1.0f };
    EXPECT_NEAR (logRow.convertFrom0to1 (0.5f), 632.46f, 0.01f);
    EXPECT_NEAR (expRow.convertFrom0to1 (0.5f), 37.75f, 0.01f);
}

TEST (FxSharedRoutines, GraphFilterCachesAndCapsFeedback)
{
    FxGraphFilter filter;
    filter.update (1000.0, 1.0, false);
    EXPECT_DOUBLE_EQ (filter.feedback, 3.95);
    filter.g = -1.0; // a second identical call must not redesign
    filter.update (1000.0, 1.0, false);
    EXPECT_DOUBLE_EQ (filter.g, -1.0);
    filter.update (1000.0, 1.0, true);
    EXPECT_GT (filter.g, 0.0);
}

TEST (FxSharedRoutines, AntialiasedTanhMatchesTanhForCloseSamples)
{
    EXPECT_NEAR (fxAntialiasedTanh (0.5, 0.5, 0.0), std::tanh (0.5), 1e-12);
    // For distant samples the result is the mean of tanh over the interval.
    const double mean = (std::log (std::cosh (2.0)) - std::log (std::cosh (1.0))) / 1.0;
    EXPECT_NEAR (fxAntialiasedTanh (1.0, 2.0, 0.0), mean, 1e-9);
}

class HistoryReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto s = test::makeFxSettings (17);
        engine = test::makeFxEngine (17, s);
    }
    void feed (std::initializer_list<float> samples)
    {
        for (float x : samples)
        {
            float l = x, r = -x;
            engine->process (l, r);
        }
    }
    std::unique_ptr<FxSlotEngine> engine;
};

TEST_F (HistoryReaderTest, ReadsOnlyWrittenSamples)
{
    feed ({ 1.0f, 2.0f });
    // After two samples the filled count is 2: delay 2.5 reaches beyond it.
    EXPECT_EQ (engine->getHistoryFilledCount(), 2);
    EXPECT_EQ (engine->readHistory (0, 2.5), 0.0f);
    // The write position has moved past the last sample: delay 1 is the newest.
    // Between calls delay 0 is the next write position; only delays 0 and 1
    // lie inside the filled count.
    EXPECT_EQ (engine->readHistory (0, 1.0), 2.0f);
    EXPECT_EQ (engine->readHistory (0, 2.0), 0.0f);
    EXPECT_EQ (engine->readHistory (1, 1.5), -1.0f);
    EXPECT_EQ (engine->readHistory (0, std::numeric_limits<double>::quiet_NaN()), 0.0f);
    // A negative delay reads the sample at the write position (delay 0).
    EXPECT_EQ (engine->readHistory (0, -3.0), engine->readHistory (0, 0.0));
}

TEST (FxHighCut, BypassAtTopAndHalfMixAt19500)
{
    for (const float cutoff : { 20000.0f, 19500.0f })
    {
        auto s = test::makeFxSettings (14, 6);
        s.detailValues[21] = cutoff;
        auto engine = test::makeFxEngine (14, s);

        // A reference low-pass with the same design checks the mix weight.
        auto input = test::sineSignal (0.5f, 15000.0);
        double maxError = 0.0;
        double maxDryError = 0.0;
        float s1 = 0.0f, s2 = 0.0f;
        const float g = std::tan (static_cast<float> (cutoff * std::numbers::pi / 48000.0));
        const float a1 = 1.0f / (1.0f + g * (g + std::numbers::sqrt2_v<float>) );
        const float a2 = a1 * g, a3 = a2 * g;
        for (int n = 0; n < 2000; ++n)
        {
            const float x = input (n, 0);
            float l = x, r = x;
            engine->applyHighCut (l, r); // the output stage alone, at the configured "HIGH CUT"
            const float d = x - s2;
            const float b = a1 * s1 + a2 * d;
            const float low = s2 + a2 * s1 + a3 * d;
            s1 = 2.0f * b - s1;
            s2 = 2.0f * low - s2;
            maxError = std::max (maxError, std::fabs (static_cast<double> (l) - (0.5 * x + 0.5 * low)));
            maxDryError = std::max (maxDryError, std::fabs (static_cast<double> (l - x)));
        }
        if (cutoff == 20000.0f)
            EXPECT_EQ (maxDryError, 0.0);
        else
            EXPECT_LT (maxError, 1e-5);
    }
}

} // namespace

// The reverb network gathers its reads' taps and runs the cubics across
// lanes; a read that takes no cubic stands as four equal taps at t = 0.
TEST (FxDelayLineTaps, GatheredTapsGiveTheCubicReadExactly)
{
    std::vector<float> storage (64);
    FxDelayLine line;
    line.attach (storage.data(), static_cast<int32_t> (storage.size()));
    for (int n = 0; n < 90; ++n) // past one wrap, so some reads straddle it
    {
        line.write (std::sin (0.37f * static_cast<float> (n)) * (n % 7 == 0 ? 31.0f : 0.5f));
        for (const double delay : { -3.0,
                                    0.2,
                                    1.0,
                                    1.7,
                                    2.0,
                                    2.5,
                                    3.25,
                                    17.9,
                                    58.5,
                                    60.0,
                                    61.0,
                                    1.0e9,
                                    std::numeric_limits<double>::quiet_NaN() })
        {
            FxDelayLine::CubicTaps q;
            float direct = 0.0f;
            if (!line.cubicTaps (delay, q, direct))
                q = { direct, direct, direct, direct, 0.0f };
            const float gathered = FxDelayLine::cubicOf (q.a, q.b, q.c, q.e, q.t);
            const float read = line.readCubic (delay);
            EXPECT_EQ (std::bit_cast<uint32_t> (gathered), std::bit_cast<uint32_t> (read))
                << "after " << n << " writes at delay " << delay;
        }
    }
}
