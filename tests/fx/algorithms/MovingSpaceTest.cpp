#include "FxEngineTestSupport.h"

#include "fx/algorithms/LoopReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using namespace velmor;

constexpr double kRate = 48000.0;
constexpr double kScale = kRate / 44100.0;

/** A prepared loop reverb with its own storage. */
struct LoopFixture
{
    std::vector<float> storage = std::vector<float> (LoopReverb::floatsNeeded (kRate));
    LoopReverb reverb;

    LoopFixture() { reverb.prepare (kRate, storage.data()); }

    static LoopReverbControls
    controls (double size = 0.6, double depthMs = 0.18, double dampingHz = 7500.0, double predelayMs = 12.0)
    {
        LoopReverbControls c;
        c.size = size;
        c.depthMs = depthMs;
        c.rateHz = 0.17;
        c.dampingHz = dampingHz;
        c.predelayMs = predelayMs;
        c.offsetSamples = depthMs * 43.0 / 0.928798;
        return c;
    }

    /** Runs n samples with the controls configured before each, as Space Reverb does. */
    std::vector<float> run (const LoopReverbControls& c, int n, const std::function<float (int)>& input)
    {
        std::vector<float> out ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            reverb.configure (c);
            float l = input (i), r = input (i);
            reverb.processSample (l, r);
            EXPECT_EQ (l, r);
            out[(size_t) i] = l;
        }
        return out;
    }
};

float impulseAt0 (int i)
{
    return i == 0 ? 1.0f : 0.0f;
}
float silence (int)
{
    return 0.0f;
}

int firstAudible (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs (x[i]) > 1.0e-6f)
            return (int) i;
    return -1;
}

TEST (LoopSincTable, RowsSumToOneAndMirrorEachOther)
{
    const auto& table = getLoopSincTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        double sum = 0.0;
        int nonZero = 0;
        for (float w : table[i])
        {
            sum += w;
            nonZero += w != 0.0f ? 1 : 0;
        }
        EXPECT_NEAR (sum, 1.0, 1.0e-6) << "phase " << i;
        EXPECT_LE (nonZero, 16) << "phase " << i;
        if (i > 0)
            for (size_t j = 0; j < 32; ++j)
                EXPECT_NEAR (table[i][j], table[128 - i][31 - j], 1.0e-6f) << i << "/" << j;
    }
    // Phase 0 peaks on the centre tap.
    EXPECT_GT (table[0][15], 0.8f);
}

TEST (LoopDelayLine, CatmullRomIsExactAtWholeDelaysAndWrapsByOneNominalLength)
{
    std::vector<float> storage (64);
    LoopDelayLine line;
    line.line.attach (storage.data(), 64);
    line.nominal = 40.0;
    for (int i = 1; i <= 100; ++i)
        line.write ((float) i);

    EXPECT_EQ (line.line.writtenCount, 63); // one below the size
    for (int k : { 2, 5, 17, 30 })
    {
        EXPECT_FLOAT_EQ (line.read (k, LoopDelayLine::Kind::catmullRom, 0.0), line.at (k)) << k;
        EXPECT_FLOAT_EQ (line.at (k), 101.0f - (float) k);
        // A delay one nominal length further reads the same place.
        EXPECT_FLOAT_EQ (line.read (k + 40.0, LoopDelayLine::Kind::catmullRom, 0.0), line.at (k)) << k;
        EXPECT_FLOAT_EQ (line.read (k - 40.0, LoopDelayLine::Kind::catmullRom, 0.0), line.at (k)) << k;
    }
    // Whole samples back at or below 0 move one nominal length back; what stays out of range reads 0.
    EXPECT_FLOAT_EQ (line.at (0), line.at (40));
    EXPECT_FLOAT_EQ (line.at (-5), line.at (35));
    EXPECT_EQ (line.at (-40), 0.0f);
    EXPECT_EQ (line.at (64), 0.0f);
    // A delay at the window's start wraps to its end.
    EXPECT_FLOAT_EQ (line.read (10.0, LoopDelayLine::Kind::catmullRom, 10.0), line.at (50));
}

TEST (LoopDelayLine, SincReadFollowsARampAtFractionalDelays)
{
    std::vector<float> storage (256);
    LoopDelayLine line;
    line.line.attach (storage.data(), 256);
    line.nominal = 200.0;
    for (int i = 1; i <= 255; ++i)
        line.write ((float) i);
    for (double d : { 40.0, 40.25, 40.5, 77.875 })
        EXPECT_NEAR (line.read (d, LoopDelayLine::Kind::sinc, 0.0), 255.0 + 1.0 - d, 0.05) << d;
}

TEST (LoopReverb, StaysSilentWithoutInputAndKeepsItsLfoStill)
{
    LoopFixture f;
    const auto out = f.run (LoopFixture::controls(), 4000, silence);
    for (float x : out)
        ASSERT_EQ (x, 0.0f);
    EXPECT_FALSE (f.reverb.isActive());
    EXPECT_EQ (f.reverb.getSampleCount(), 0u);

    f.run (LoopFixture::controls(), 10, impulseAt0);
    EXPECT_TRUE (f.reverb.isActive());
    EXPECT_EQ (f.reverb.getSampleCount(), 10u);
}

TEST (LoopReverb, PositionsStartAtZeroBeforeAnyControlsAndAtTheStartValuesAfter)
{
    LoopFixture f;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (f.reverb.getPosition (i), 0.0);

    f.reverb.configure (LoopFixture::controls());
    f.reverb.reset();
    EXPECT_DOUBLE_EQ (f.reverb.getPosition (0), 1601.3378717051735);
    EXPECT_DOUBLE_EQ (f.reverb.getPosition (1), 2581.0372529225583);
    EXPECT_DOUBLE_EQ (f.reverb.getPosition (2), 5618.748666815547);
}

TEST (LoopReverb, PositionsGlideAtOneThirtySecondSampleTowardsStillTargetsWithoutDepth)
{
    LoopFixture f;
    const auto c = LoopFixture::controls (0.6, 0.0);
    f.reverb.configure (c);
    f.reverb.reset();
    const double start = f.reverb.getPosition (2);
    const double target = 8192.0 * 0.6 * kScale;
    ASSERT_GT (start - target, 100.0);

    f.run (c, 320, impulseAt0);
    EXPECT_NEAR (f.reverb.getPosition (2), start - 10.0, 1.0e-9);

    f.run (c, 12000, silence);
    EXPECT_NEAR (f.reverb.getPosition (0), 2352.0 * 0.6 * kScale, 1.0e-9);
    EXPECT_NEAR (f.reverb.getPosition (1), 3792.0 * 0.6 * kScale, 1.0e-9);
    EXPECT_NEAR (f.reverb.getPosition (2), target, 1.0e-9);
    f.run (c, 5000, silence);
    EXPECT_NEAR (f.reverb.getPosition (2), target, 1.0e-9);
}

TEST (LoopReverb, DampingLimits)
{
    struct Case
    {
        double dampingHz;
        double expectedPole;
    };
    const double pole200 = std::exp (-2.0 * 3.141592653589793 * 200.0 / kRate);
    for (const auto& c : { Case{ 0.49 * kRate, 0.0 },
                           Case{ 30000.0, 0.0 },
                           Case{ 100.0, pole200 },
                           Case{ 200.0, pole200 },
                           Case{ 5000.0, std::exp (-2.0 * 3.141592653589793 * 5000.0 / kRate) } })
    {
        LoopFixture f;
        f.reverb.configure (LoopFixture::controls (0.6, 0.18, c.dampingHz));
        EXPECT_NEAR (f.reverb.getDampingPole(), c.expectedPole, 1.0e-12) << c.dampingHz;
    }
}

TEST (LoopReverb, PredelayDelaysTheOnsetAndZeroReadsOneSampleBack)
{
    const auto onset = [] (double predelayMs)
    {
        LoopFixture f;
        const auto c = LoopFixture::controls (0.6, 0.0, 30000.0, predelayMs);
        f.reverb.configure (c);
        f.reverb.reset();
        return firstAudible (f.run (c, 20000, impulseAt0));
    };
    const int none = onset (0.0);
    const int fifty = onset (50.0);
    ASSERT_GT (none, 0);
    EXPECT_NEAR (fifty - none, 0.05 * kRate - 1.0, 16.0);
}

TEST (LoopReverb, TailRingsAndDecays)
{
    LoopFixture f;
    const auto c = LoopFixture::controls();
    f.reverb.configure (c);
    f.reverb.reset();
    const auto out = f.run (c, 4 * (int) kRate, [] (int i) { return i < 2000 ? 0.5f * std::sin (0.05f * i) : 0.0f; });
    const double early = test::rms (out, 2000, 26000);
    const double late = test::rms (out, 3 * (size_t) kRate, 4 * (size_t) kRate);
    EXPECT_GT (early, 1.0e-3);
    EXPECT_LT (late, 0.2 * early);
    for (float x : out)
        ASSERT_TRUE (std::isfinite (x) && std::fabs (x) <= 32.0f);
}

TEST (MovingSpace, SpaceReverbPlaysTheLoopReverbInMonoInEveryMode)
{
    for (int mode : { 0, 1, 3, 7, 9 })
    {
        SCOPED_TRACE (mode);
        auto s = test::makeFxSettings (14, mode);
        s.movingSpace = true;
        auto engine = test::makeFxEngine (14, s);
        // A fresh slot's read positions glide up from 0, so the loop answers
        // a steady input rather than a short burst.
        const auto out =
            test::renderFx (*engine,
                            24000,
                            [] (int64_t n, int ch)
                            { return n < 12000 ? (ch == 0 ? 0.5f : -0.2f) * std::sin (0.03f * (float) n) : 0.0f; });
        EXPECT_TRUE (engine->getLoopReverb().isActive());
        EXPECT_GT (test::rms (out.left, 12000, 24000), 1.0e-4);
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_EQ (out.left[i], out.right[i]) << i;
    }
}

TEST (MovingSpace, SwitchingOffReturnsToTheNetwork)
{
    auto s = test::makeFxSettings (14, 1);
    s.movingSpace = true;
    auto engine = test::makeFxEngine (14, s);
    test::renderFx (*engine, 2000, test::noiseSignal (0.3f));
    s.movingSpace = false;
    engine->configure (14, s);
    const auto out = test::renderFx (*engine, 4000, test::noiseSignal (0.3f, 4242u));
    bool stereo = false;
    for (size_t i = 0; i < out.left.size(); ++i)
        stereo = stereo || out.left[i] != out.right[i];
    EXPECT_TRUE (stereo);
}

TEST (MovingSpace, SilentInputFromResetGivesExactSilence)
{
    auto s = test::makeFxSettings (14, 2);
    s.movingSpace = true;
    auto engine = test::makeFxEngine (14, s);
    const auto out = test::renderFx (*engine, 6000, test::silenceSignal);
    for (float x : out.left)
        ASSERT_EQ (x, 0.0f);
    EXPECT_EQ (engine->getLoopReverb().getSampleCount(), 0u);
}

} // namespace
