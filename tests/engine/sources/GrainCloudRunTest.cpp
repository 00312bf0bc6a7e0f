// The grain cloud's runs against its calls: a run finds the clock's births
// ahead and then renders each grain over the frames it sounds in, and must
// give the same mid and side samples and the same lasting state (every
// grain, the countdown, the scan, the live limit, the random state) as one
// call per sample: both density modes, both windows, prime, freeze, scans
// through the loop region, a full cloud, reversed grains and gains, with
// births, ends and run chunks falling inside blocks. Each passage plays
// with the Hann window row the engine's clouds share and without one.

#include "RunAgainstCalls.h"
#include "SampleClockFixture.h"
#include "engine/sources/GrainCloud.h"
#include "engine/sources/GrainWindowRow.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using velmor::GrainCloud;
using velmor::GrainCloudSettings;
using velmor::GrainCloudState;
using velmor::GrainWindowRow;
using velmor::SamplePlaybackData;
using velmor::SampleSourceSettings;

constexpr double rate = 48000.0;

using sampletest::bitsOf;

/** The stereo grain sample with panned, offset grains, so that the side sounds. */
std::shared_ptr<SamplePlaybackData> cloudSample()
{
    auto data = sampletest::stereoGrainSample (4800);
    data->settings.grainPanRandom = 0.7f;
    data->settings.grainOffsetRandom = 0.2f;
    return data;
}

struct CloudCase
{
    const char* label;
    std::function<void (SamplePlaybackData&, GrainCloudSettings&, SampleSourceSettings&)> edit;
    double hz = 440.0;
    float position = 0.3f;
    double phaseOffset = 0.0;
    bool sounds = true;
};

GrainCloudSettings baseCloud()
{
    GrainCloudSettings g;
    g.independentGrains = true;
    g.grainLength = 0.005f;
    g.density = 4.0f;
    return g;
}

const std::vector<CloudCase>& cloudCases()
{
    static const std::vector<CloudCase> cases{
        { "Overlap 4 of 5 ms grains, Hann", [] (auto&, auto&, auto&) {} },
        { "Hz mode above the render rate: a birth every sample, the cloud full",
          [] (auto&, GrainCloudSettings& g, auto&)
          {
              g.densityInHz = true;
              g.density = 2000.0f;
              g.grainLength = 0.05f;
          } },
        { "filled start, skewed triangle, pitch random and reversed grains",
          [] (SamplePlaybackData& d, GrainCloudSettings& g, auto&)
          {
              g.prime = true;
              g.density = 6.0f;
              g.window = 1;
              g.skew = -40.0f;
              g.pitchRandom = 7.0f;
              d.settings.grainReverseChance = 0.4f;
              d.settings.grainLengthRandom = 0.6f;
          } },
        { "a Ping Pong scan through the loop region with key track, a gain and an offset",
          [] (auto&, GrainCloudSettings& g, SampleSourceSettings& s)
          {
              g.keyTrack = true;
              g.gain = 2.5f;
              s.loopMode = 2;
              s.loopStart = 0.2f;
              s.loopEnd = 0.4f;
              s.scanRate = 3.0f;
          },
          330.0,
          0.3f,
          0.37 },
        { "a backward scan in One Shot pins at the start; grains read past the sample's ends",
          [] (SamplePlaybackData& d, GrainCloudSettings& g, SampleSourceSettings& s)
          {
              for (auto& row : d.channels)
                  row.resize (300);
              g.grainLength = 0.02f;
              g.pitchRandom = 12.0f;
              s.scanRate = -2.0f;
              d.settings.grainReverseChance = 0.5f;
          },
          880.0,
          0.1f },
        { "a forward scan in One Shot pins at the last sample",
          [] (SamplePlaybackData& d, GrainCloudSettings& g, SampleSourceSettings& s)
          {
              for (auto& row : d.channels)
                  row.resize (300);
              g.grainLength = 0.002f;
              s.scanRate = 3.3f;
          },
          440.0,
          0.8f },
        { "freeze holds the origin at the position control",
          [] (auto&, GrainCloudSettings& g, SampleSourceSettings& s)
          {
              g.prime = true;
              g.density = 12.0f;
              s.freeze = true;
              s.scanRate = 1.0f;
          },
          440.0,
          0.8f },
        { "a mono sample: one read serves both rows, the pans still part them",
          [] (SamplePlaybackData& d, GrainCloudSettings& g, auto&)
          {
              d.channels[1] = d.channels[0];
              d.identicalChannels = true;
              g.density = 8.0f;
              g.pitchRandom = 3.0f;
          } },
        { "a key-tracked scan whose step rounds on every frame, Pinned in One Shot",
          [] (auto&, GrainCloudSettings& g, SampleSourceSettings& s)
          {
              g.keyTrack = true;
              s.scanRate = 0.37f;
          },
          261.63,
          0.05f },
        { "a non-finite gain takes unity", [] (auto&, GrainCloudSettings& g, auto&) { g.gain = std::nanf (""); } },
        { "a pitch that is not a number is silent",
          [] (auto&, auto&, auto&) {},
          std::numeric_limits<double>::quiet_NaN(),
          0.3f,
          0.0,
          false },
    };
    return cases;
}

/** The first lasting field where the two clouds differ, or empty. */
std::string firstDifference (const GrainCloudState& a, const GrainCloudState& b)
{
    const auto same = [] (const auto& x, const auto& y) { return std::memcmp (&x, &y, sizeof (x)) == 0; };
    for (size_t i = 0; i < a.grains.size(); ++i)
    {
        const auto& x = a.grains[i];
        const auto& y = b.grains[i];
        if (!same (x.position, y.position) || !same (x.ratio, y.ratio) || x.remaining != y.remaining ||
            x.length != y.length || !same (x.pan, y.pan))
            return "grain " + std::to_string (i);
    }
    if (!same (a.countdown, b.countdown) || !same (a.scanPosition, b.scanPosition))
        return "the countdown or the scan";
    if (a.primed != b.primed || a.randomState != b.randomState || a.liveLimit != b.liveLimit)
        return "the prime, the generator or the live limit";
    if (bitsOf (a.sideOutput) != bitsOf (b.sideOutput))
        return "the side output";
    return {};
}

/** A passage, and whether the run's cloud has a window row. */
class GrainCloudRun : public ::testing::TestWithParam<std::tuple<size_t, bool>>
{
};

TEST_P (GrainCloudRun, TheRunPlaysWhatItsCallsPlay)
{
    const auto& c = cloudCases()[std::get<0> (GetParam())];
    SCOPED_TRACE (c.label);
    auto data = cloudSample();
    GrainCloudSettings g = baseCloud();
    SampleSourceSettings s;
    c.edit (*data, g, s);
    GrainCloudState byRun;
    GrainCloudState byCall;
    byRun.randomState = byCall.randomState = 0x9e3779b9u;
    const auto row = std::make_unique<GrainWindowRow>();
    if (std::get<1> (GetParam()))
        byRun.windowRow = row.get();

    const sampletest::RunAgainstCalls<GrainCloudState> twins{
        [&] (GrainCloudState& st, float* mid, float* side, int frames)
        { GrainCloud::renderRun (st, *data, g, s, c.hz, rate, c.position, c.phaseOffset, mid, side, frames); },
        [&] (GrainCloudState& st)
        { return GrainCloud::render (st, *data, g, s, c.hz, rate, c.position, c.phaseOffset); },
        [] (const GrainCloudState& st) { return st.sideOutput; },
        firstDifference,
        {}
    };

    // Blocks across the run's chunks of 64 frames, with a stretch of calls
    // on both clouds after some of them.
    float peak = 0.0f, sidePeak = 0.0f;
    sampletest::playRunAgainstCalls (
        byRun, byCall, twins, { 1, 7, 64, 65, 2, 129, 33, 256, 5, 300, 3, 128, 511, 1024 }, peak, sidePeak);
    if (HasFatalFailure())
        return;
    if (c.sounds)
    {
        EXPECT_GT (peak, 1.0e-3f) << "the passage should sound";
        EXPECT_GT (sidePeak, 1.0e-3f) << "the rows and pans differ, so the side should sound";
    }
    else
        EXPECT_EQ (peak, 0.0f) << "the passage should be silent";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          GrainCloudRun,
                          ::testing::Combine (::testing::Range<size_t> (0, cloudCases().size()), ::testing::Bool()));

TEST (GrainCloudRun, CloudsOfOtherLengthsSharingAWindowRowPlayWhatTheirCallsPlay)
{
    // Three clouds on one row, played in turn block by block: grains of 5 ms
    // and of 7 ms, whose births keep taking the row from each other, and
    // grains of 5 ms whose lengths are drawn at random, each cloud against
    // its own calls. A grain must only read entries its own length left.
    auto data = cloudSample();
    const auto row = std::make_unique<GrainWindowRow>();
    struct Cloud
    {
        GrainCloudSettings g = baseCloud();
        GrainCloudState byRun;
        GrainCloudState byCall;
    };
    std::array<Cloud, 3> clouds;
    clouds[1].g.grainLength = 0.007f;
    clouds[1].g.density = 6.0f;
    clouds[2].g.prime = true;
    auto randomLengths = cloudSample();
    randomLengths->settings.grainLengthRandom = 0.5f;
    for (size_t i = 0; i < clouds.size(); ++i)
    {
        clouds[i].byRun.windowRow = row.get();
        clouds[i].byRun.randomState = clouds[i].byCall.randomState = 0x51ed27u + static_cast<uint32_t> (i);
    }

    const int blocks[] = { 64, 100, 37, 256, 64, 5, 190, 512, 71, 128 };
    std::vector<float> mid, side;
    float peak = 0.0f;
    for (size_t b = 0; b < std::size (blocks); ++b)
        for (size_t i = 0; i < clouds.size(); ++i)
        {
            auto& cloud = clouds[i];
            const auto& sample = i == 2 ? *randomLengths : *data;
            const auto frames = static_cast<size_t> (blocks[b]);
            mid.assign (frames, 99.0f);
            side.assign (frames, 99.0f);
            GrainCloud::renderRun (
                cloud.byRun, sample, cloud.g, {}, 440.0, rate, 0.3f, 0.0, mid.data(), side.data(), blocks[b]);
            for (size_t k = 0; k < frames; ++k)
            {
                const float y = GrainCloud::render (cloud.byCall, sample, cloud.g, {}, 440.0, rate, 0.3f, 0.0);
                ASSERT_EQ (bitsOf (mid[k]), bitsOf (y)) << "cloud " << i << ", block " << b << ", sample " << k;
                ASSERT_EQ (bitsOf (side[k]), bitsOf (cloud.byCall.sideOutput))
                    << "cloud " << i << ", block " << b << ", side " << k;
                peak = std::max (peak, std::abs (y));
            }
            ASSERT_EQ (firstDifference (cloud.byRun, cloud.byCall), "") << "cloud " << i << " after block " << b;
        }
    EXPECT_GT (peak, 1.0e-3f) << "the clouds sound";
    EXPECT_GT (row->filled, 0) << "the row holds the windows of the last length to take it";
}

TEST (GrainCloudRun, AFullCloudTurnsBirthsAwayAsItsCallsDo)
{
    // 64 grains of 10 ms born every sample fill the cloud after 64 samples;
    // from then on a birth finds a grain only in the sample another ends.
    auto data = cloudSample();
    GrainCloudSettings g = baseCloud();
    g.densityInHz = true;
    g.density = 2000.0f;
    g.grainLength = 0.01f;
    const double fastRate = 2000.0;
    GrainCloudState byRun;
    GrainCloudState byCall;
    std::vector<float> mid (700), side (700);
    GrainCloud::renderRun (byRun, *data, g, {}, 440.0, fastRate, 0.5f, 0.0, mid.data(), side.data(), 700);
    for (int k = 0; k < 700; ++k)
        ASSERT_EQ (bitsOf (mid[static_cast<size_t> (k)]),
                   bitsOf (GrainCloud::render (byCall, *data, g, {}, 440.0, fastRate, 0.5f, 0.0)))
            << "sample " << k;
    EXPECT_EQ (firstDifference (byRun, byCall), "");
    int live = 0;
    for (const auto& grain : byCall.grains)
        live += grain.remaining > 0 ? 1 : 0;
    EXPECT_GT (live, 0);
}

TEST (GrainCloudRun, GrainsLongerThanTheWindowRowLeaveItAlone)
{
    // Grains of a second at 48 kHz are longer than the row holds: they work
    // out their own windows, as their calls do, and never take the row.
    auto data = cloudSample();
    GrainCloudSettings g = baseCloud();
    g.grainLength = 1.0f;
    g.prime = true;
    ASSERT_GT (rate * g.grainLength, GrainWindowRow::capacity);
    const auto row = std::make_unique<GrainWindowRow>();
    GrainCloudState byRun;
    byRun.windowRow = row.get();
    GrainCloudState byCall;
    std::vector<float> mid (2000), side (2000);
    GrainCloud::renderRun (byRun, *data, g, {}, 440.0, rate, 0.3f, 0.0, mid.data(), side.data(), 2000);
    for (size_t k = 0; k < mid.size(); ++k)
        ASSERT_EQ (bitsOf (mid[k]), bitsOf (GrainCloud::render (byCall, *data, g, {}, 440.0, rate, 0.3f, 0.0)))
            << "sample " << k;
    EXPECT_EQ (firstDifference (byRun, byCall), "");
    EXPECT_EQ (row->length, 0);
    EXPECT_EQ (row->filled, 0);
}

TEST (GrainCloudRun, GrainsCountingFromAboveTheirLengthPlayWhatTheirCallsPlay)
{
    // Births count a grain down from its length, but a state may hold a
    // grain counting from above it (its window point below 0 until the count
    // comes down to the length, where the window's clamp holds it at 0):
    // the run must give what the calls give whatever the count.
    auto data = cloudSample();
    GrainCloudSettings g = baseCloud();
    g.density = 0.5f;
    GrainCloudState byRun;
    const auto row = std::make_unique<GrainWindowRow>();
    byRun.windowRow = row.get();
    byRun.primed = true;
    byRun.countdown = 1.0e9; // no births: only the grains set here sound
    byRun.scanPosition = 100.0;
    const int32_t counts[][2] = { { 300, 200 }, { 203, 200 }, { 200, 200 }, { 150, 149 }, { 90, 97 }, { 5, 4 } };
    for (size_t k = 0; k < std::size (counts); ++k)
    {
        auto& grain = byRun.grains[k * 3];
        grain.remaining = counts[k][0];
        grain.length = counts[k][1];
        grain.position = 100.0 + 300.0 * static_cast<double> (k);
        grain.pan = 0.25f * static_cast<float> (k) - 0.5f;
    }
    byRun.liveLimit = 16;
    GrainCloudState byCall = byRun;

    std::vector<float> mid (400), side (400);
    GrainCloud::renderRun (byRun, *data, g, {}, 440.0, rate, 0.3f, 0.0, mid.data(), side.data(), 400);
    float peak = 0.0f;
    for (size_t k = 0; k < mid.size(); ++k)
    {
        const float y = GrainCloud::render (byCall, *data, g, {}, 440.0, rate, 0.3f, 0.0);
        ASSERT_EQ (bitsOf (mid[k]), bitsOf (y)) << "sample " << k;
        ASSERT_EQ (bitsOf (side[k]), bitsOf (byCall.sideOutput)) << "side " << k;
        peak = std::max (peak, std::abs (y));
    }
    EXPECT_EQ (firstDifference (byRun, byCall), "");
    EXPECT_GT (peak, 1.0e-3f) << "the grains sound";
}

TEST (GrainCloudRun, RunsAllocateNothing)
{
    auto data = cloudSample();
    GrainCloudSettings g = baseCloud();
    g.prime = true;
    GrainCloudState st;
    const auto row = std::make_unique<GrainWindowRow>();
    st.windowRow = row.get();
    std::vector<float> mid (256), side (256);
    velmor::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 8; ++b)
        GrainCloud::renderRun (st, *data, g, {}, 440.0, rate, 0.3f, 0.0, mid.data(), side.data(), 256);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
