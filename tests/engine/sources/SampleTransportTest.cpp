// The sample transport and the grain cloud on short in-memory samples: the
// loop modes, the region, the crossfade and the random start; the cloud's
// birth rate, normaliser, prime, freeze and gain; refused data and pitch;
// non-finite settings; the allocation guard.

#include "engine/sources/SampleTransport.h"
#include "engine/sources/GrainCloud.h"

#include "SampleClockFixture.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{

using sampletest::renderRate;
using sampletest::rootHz;
using velmor::GrainCloud;
using velmor::GrainCloudSettings;
using velmor::GrainCloudState;
using velmor::SamplePlaybackData;
using velmor::SampleSourceSettings;
using velmor::SampleTransport;
using velmor::SampleTransportState;

// Stands in for a bad setting, start or root frequency. Widening it to double keeps it NaN, so one
// constant serves both precisions.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr int length = 1001; ///< L = 1000: fractions of the sample are whole positions

/** The position a ramp sample tells (ramp = 1 + index / 1000). */
double positionOf (float value)
{
    // Silence decodes to -1000, so a transport that has stopped can't be mistaken for one at
    // position 0. Floats between 1 and 2 lie about 1.2e-7 apart, which is 1.2e-4 of a position
    // here and well inside the 1e-3 the tests allow.
    return (static_cast<double> (value) - 1.0) * 1000.0;
}

// The seed is written after reset(), so it stands whatever reset() does to the random state. Fixed
// seeds keep the random start test repeatable.
SampleTransportState freshTransport (uint32_t seed = 0x2545f491u)
{
    SampleTransportState s;
    s.reset();
    s.randomState = seed;
    return s;
}

// Renders one sample per call into the caller's state, so a second call carries on where the first
// one stopped. The start is handed over with every sample but counts only on the first one after a
// reset. At rootHz the tests expect the position to move by 1 per output sample, which lets them
// read an output index as a distance.
std::vector<float> playTransport (SampleTransportState& state,
                                  const SamplePlaybackData& data,
                                  const SampleSourceSettings& settings,
                                  int samples,
                                  float start,
                                  double hz = rootHz)
{
    std::vector<float> out;
    for (int i = 0; i < samples; ++i)
        out.push_back (SampleTransport::render (state, data, settings, hz, renderRate, start, 0.0));
    return out;
}

int countNonZero (const std::vector<float>& x)
{
    // The exact comparison with zero works because the ramp begins at 1, so a played position
    // never reads 0. A NaN would also count as non-zero, so this count alone doesn't show that the
    // output is finite.
    int n = 0;
    for (float v : x)
        n += v != 0.0f ? 1 : 0;
    return n;
}

// Sample transport facts ---------------------------------------------------------

struct TransportCase
{
    std::string name;
    SampleSourceSettings settings;
    // A fraction of the last position, not of the sample count: 0.5 gives 0.5 * 1000 = 500.
    float start;
    // Runs once after the whole render, so the state it gets is the final one. The finished flag
    // can't tell when the end came; the count of non-zero samples does.
    std::function<void (const std::vector<float>&, const SampleTransportState&)> check;
};

// Values go in as given, neither clamped nor put in order, so a case can pass NaN or a loop start
// above its end and leave the handling to the renderer.
SampleSourceSettings transport (int mode, float loopStart, float loopEnd, float crossfade = 0.0f)
{
    SampleSourceSettings s;
    s.transportOn = true;
    s.loopMode = mode;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.loopCrossfade = crossfade;
    return s;
}

std::vector<TransportCase> transportCases()
{
    return {
        { "oneShotFromHalfPlaysTheSecondHalfOnce",
          transport (SampleTransport::oneShot, 0.0f, 1.0f),
          0.5f,
          [] (const std::vector<float>& out, const SampleTransportState& st)
          {
              EXPECT_NEAR (positionOf (out[0]), 500.0, 1e-3);
              // Both ends are played, so the count is 1000 - 500 + 1 = 501, and the other 2,499 of
              // the 3,000 samples must be exact zeros.
              EXPECT_EQ (countNonZero (out), 501) << "positions 500 .. 1000, then the end";
              EXPECT_NEAR (positionOf (out[500]), 1000.0, 1e-3);
              EXPECT_TRUE (st.finished);
          } },
        { "loopStartAboveLoopEndPlaysOnce",
          transport (SampleTransport::forward, 0.8f, 0.2f),
          0.0f,
          [] (const std::vector<float>& out, const SampleTransportState& st)
          {
              // A loop from 800 back to 200 has no positive length, so forward mode plays the
              // whole sample without looping: 1,001 values, then silence.
              EXPECT_EQ (countNonZero (out), length);
              EXPECT_TRUE (st.finished);
          } },
        { "forwardLoopWrapsToItsStart",
          transport (SampleTransport::forward, 0.25f, 0.75f),
          0.0f,
          [] (const std::vector<float>& out, const SampleTransportState& st)
          {
              EXPECT_FALSE (st.finished);
              EXPECT_EQ (countNonZero (out), static_cast<int> (out.size()));
              // The loop runs from 250 up to but not including 750, so it is 500 positions long.
              // Output 749 is the last before the wrap, 750 lands on 250, and one loop later, at
              // 750 + 500 = 1250, the position is 250 again.
              EXPECT_NEAR (positionOf (out[749]), 749.0, 1e-3);
              EXPECT_NEAR (positionOf (out[750]), 250.0, 1e-3) << "750 is the loop end";
              EXPECT_NEAR (positionOf (out[1250]), 250.0, 1e-3);
          } },
        { "pingPongReversesAtBothEnds",
          transport (SampleTransport::pingPong, 0.25f, 0.75f),
          0.5f,
          [] (const std::vector<float>& out, const SampleTransportState&)
          {
              EXPECT_NEAR (positionOf (out[250]), 750.0, 1e-3);
              // Ten samples past the turn the unfolded position would be 760, which reflects to 2
              // * 750 - 760 = 740. The turning point itself is therefore played once, not twice.
              EXPECT_NEAR (positionOf (out[260]), 740.0, 1e-3) << "running back";
              EXPECT_NEAR (positionOf (out[750]), 250.0, 1e-3);
              EXPECT_NEAR (positionOf (out[760]), 260.0, 1e-3) << "and forward again";
          } },
        { "fullCrossfadeSpansHalfTheLoop",
          transport (SampleTransport::forward, 0.0f, 1.0f, 1.0f),
          0.0f,
          [] (const std::vector<float>& out, const SampleTransportState&)
          {
              // c = 500: positions up to 500 play as they are; past it each
              // position p blends toward p - 500 with weight (p - 500) / 500,
              // which on a ramp reads 500 throughout, up to the wrap.
              EXPECT_NEAR (positionOf (out[499]), 499.0, 1e-3);
              EXPECT_NEAR (positionOf (out[500]), 500.0, 1e-3);
              // The weight here is 250 / 500 = 0.5, so half of 750 plus half of 250 reads 500.
              EXPECT_NEAR (positionOf (out[750]), 500.0, 1e-3);
              EXPECT_NEAR (positionOf (out[999]), 500.0, 1e-3);
              EXPECT_NEAR (positionOf (out[1000]), 0.0, 1e-3) << "the loop starts again";
          } },
        { "nonFiniteRegionAndStartTakeTheirDefaults",
          transport (SampleTransport::forward, nan, nan, nan),
          nan,
          [] (const std::vector<float>& out, const SampleTransportState& st)
          {
              EXPECT_NEAR (positionOf (out[0]), 0.0, 1e-3) << "start 0, loop 0..1";
              // This also pins the crossfade's fallback to 0: with a full crossfade over the same
              // loop, output 999 would read 500, as in the case above.
              EXPECT_NEAR (positionOf (out[999]), 999.0, 1e-3);
              EXPECT_NEAR (positionOf (out[1000]), 0.0, 1e-3);
              EXPECT_FALSE (st.finished);
          } },
    };
}

class SampleTransportFacts : public ::testing::TestWithParam<TransportCase>
{
};

TEST_P (SampleTransportFacts, Hold)
{
    const auto& c = GetParam();
    const auto data = sampletest::sample (length, 1, sampletest::ramp);
    auto state = freshTransport();
    // 3,000 samples are almost three times the sample's length, enough for a one-shot to end and
    // for the longest loop, 1,000 positions, to wrap twice.
    const auto out = playTransport (state, *data, c.settings, 3000, c.start);
    c.check (out, state);
}

// GoogleTest builds the test names from the case names, so each must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases,
                          SampleTransportFacts,
                          ::testing::ValuesIn (transportCases()),
                          [] (const auto& info) { return info.param.name; });

TEST (SampleTransport, OneShotStaysSilentUntilReset)
{
    const auto data = sampletest::sample (length, 1, sampletest::ramp);
    auto state = freshTransport();
    const auto settings = transport (SampleTransport::oneShot, 0.0f, 1.0f);
    (void) playTransport (state, *data, settings, 1200, 0.5f);
    // The first run needs 501 samples to reach the end and gets 1,200, so the transport has
    // finished by now. Passing 0.5 again must not restart it.
    EXPECT_EQ (countNonZero (playTransport (state, *data, settings, 2000, 0.5f)), 0);

    // After reset() the start is read again, so the very next sample is position 500, with no
    // silent sample in between.
    state.reset();
    EXPECT_NEAR (positionOf (playTransport (state, *data, settings, 1, 0.5f)[0]), 500.0, 1e-3);
}

TEST (SampleTransport, RandomStartDrawsEvenAtZeroAndSpreadsStarts)
{
    const auto data = sampletest::sample (length, 1, sampletest::ramp);
    auto settings = transport (SampleTransport::forward, 0.0f, 1.0f);

    // One sample is enough to see the draw, because it belongs to the start of playback and not to
    // a later wrap.
    auto plain = freshTransport (7);
    (void) playTransport (plain, *data, settings, 1, 0.0f);
    EXPECT_NE (plain.randomState, 7u) << "the draw happens with a random start of 0";

    settings.randomStart = 1.0f;
    std::vector<double> starts;
    // Each seed needs a fresh state, since a transport that is already running no longer takes a
    // start. The seeds are fixed, so the inequality checks below can't fail by chance on some
    // runs.
    for (uint32_t seed : { 1u, 2u, 3u, 4u })
    {
        auto st = freshTransport (seed);
        starts.push_back (positionOf (playTransport (st, *data, settings, 1, 0.0f)[0]));
    }
    for (double s : starts)
    {
        // A silent first sample would decode to -1000 and fail here, so the lower bound also shows
        // that each drawn start makes sound.
        EXPECT_GE (s, 0.0);
        EXPECT_LE (s, 1000.0);
    }
    EXPECT_NE (starts[0], starts[1]);
    EXPECT_NE (starts[2], starts[3]);
}

TEST (SampleTransport, StereoRowsGiveMidAndSide)
{
    auto data = sampletest::sample (length, 1, sampletest::one);
    std::fill (data->channels[1].begin(), data->channels[1].end(), 0.5f);
    auto state = freshTransport();
    // The return value is half the sum of the rows, (1 + 0.5) / 2 = 0.75. Half their difference,
    // (1 - 0.5) / 2 = 0.25, is left in the state, so a caller has to read it before the next
    // render replaces it.
    const float mid = SampleTransport::render (
        state, *data, transport (SampleTransport::forward, 0.0f, 1.0f), rootHz, renderRate, 0.0f, 0.0);
    EXPECT_FLOAT_EQ (mid, 0.75f);
    EXPECT_FLOAT_EQ (state.sideOutput, 0.25f);
}

// Refused data and pitch, for both renderers ---------------------------------------

struct RefusedCase
{
    std::string name;
    // Changes a good sample in place. The two pitch cases leave the sample alone and put the fault
    // in hz, so each case has a single cause for the refusal.
    std::function<void (SamplePlaybackData&)> spoil;
    double hz;
};

std::vector<RefusedCase> refusedCases()
{
    return {
        { "rowsOfDifferentLength", [] (SamplePlaybackData& d) { d.channels[1].pop_back(); }, rootHz },
        { "oneSample",
          [] (SamplePlaybackData& d)
          {
              // Both rows shrink together, so their lengths still match and only the shortness can
              // cause the refusal.
              for (auto& row : d.channels)
                  row.resize (1);
          },
          rootHz },
        { "rootZero", [] (SamplePlaybackData& d) { d.rootFrequency = 0.0; }, rootHz },
        { "rootNaN", [] (SamplePlaybackData& d) { d.rootFrequency = nan; }, rootHz },
        { "pitchNaN", [] (SamplePlaybackData&) {}, std::numeric_limits<double>::quiet_NaN() },
        { "pitchInfinite", [] (SamplePlaybackData&) {}, std::numeric_limits<double>::infinity() },
    };
}

class RefusedSampleData : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P (RefusedSampleData, GiveSilenceAndLeaveTheStateAsItWas)
{
    const auto& c = GetParam();
    auto data = sampletest::sample (length, 2, sampletest::ramp);
    c.spoil (*data);

    auto st = freshTransport (99);
    // A non-zero value is planted so that the check for 0 proves the render cleared the side
    // output. It is the one field a refusal changes among those checked here.
    st.sideOutput = 0.5f;
    EXPECT_EQ (SampleTransport::render (
                   st, *data, transport (SampleTransport::forward, 0.0f, 1.0f), c.hz, renderRate, 0.3f, 0.0),
               0.0f);
    EXPECT_EQ (st.sideOutput, 0.0f);
    // With the position still at -1 and the seed still 99, the start and its random draw are not
    // used up, so a good sample given later begins as if the refused call had not happened.
    EXPECT_EQ (st.position, -1.0);
    EXPECT_EQ (st.randomState, 99u);

    GrainCloudState cloud;
    cloud.randomState = 99;
    cloud.sideOutput = 0.5f;
    GrainCloudSettings g;
    g.independentGrains = true;
    EXPECT_EQ (GrainCloud::render (cloud, *data, g, SampleSourceSettings{}, c.hz, renderRate, 0.3f, 0.0), 0.0f);
    EXPECT_EQ (cloud.sideOutput, 0.0f);
    // The same rule for the cloud: neither the prime, the seed nor the countdown to the next birth
    // is spent on a refused sample.
    EXPECT_FALSE (cloud.primed);
    EXPECT_EQ (cloud.randomState, 99u);
    EXPECT_EQ (cloud.countdown, 0.0);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          RefusedSampleData,
                          ::testing::ValuesIn (refusedCases()),
                          [] (const auto& info) { return info.param.name; });

// Grain cloud facts ----------------------------------------------------------------

int liveGrains (const GrainCloudState& st)
{
    int n = 0;
    for (const auto& g : st.grains)
        n += g.remaining > 0 ? 1 : 0;
    return n;
}

/** Births in a run: a grain whose remaining equals its length minus one was born this sample. */
int birthsDuring (GrainCloudState& st,
                  const SamplePlaybackData& data,
                  const GrainCloudSettings& g,
                  int samples,
                  double rate,
                  int* mostInOneSample = nullptr)
{
    int births = 0;
    int most = 0;
    for (int i = 0; i < samples; ++i)
    {
        (void) GrainCloud::render (st, data, g, SampleSourceSettings{}, rootHz, rate, 0.0f, 0.0);
        // The grains have to be scanned after every render, because a birth shows as length - 1
        // for one sample only. Primed grains begin part way through, with 4,499 of 6,000 left for
        // example, and are not counted. A one-sample grain would already be at 0 and be missed, so
        // the settings must give at least two samples per grain.
        int now = 0;
        for (const auto& grain : st.grains)
            now += grain.remaining > 0 && grain.remaining == grain.length - 1 ? 1 : 0;
        births += now;
        most = std::max (most, now);
    }
    if (mostInOneSample != nullptr)
        *mostInOneSample = most;
    return births;
}

// The flag decides how density is read: births per second when true, overlapping grains when
// false. With 0.125 s and a density of 4, overlap mode gives 4 / 0.125 = 32 births a second, while
// Hz mode gives 4.
GrainCloudSettings cloud (bool hz, float lengthSeconds, float density)
{
    GrainCloudSettings g;
    g.independentGrains = true;
    g.densityInHz = hz;
    g.grainLength = lengthSeconds;
    g.density = density;
    return g;
}

TEST (GrainCloud, OverlapFourOfAnEighthGivesThirtyTwoBirthsASecondAndNormaliserTwo)
{
    const auto data = sampletest::sample (48000, 2, sampletest::one);
    const auto g = cloud (false, 0.125f, 4.0f);
    EXPECT_DOUBLE_EQ (GrainCloud::birthRate (g), 32.0);
    EXPECT_DOUBLE_EQ (GrainCloud::normaliser (g), 2.0);

    GrainCloudState st;
    // One birth falls due every 48,000 / 32 = 1,500 samples. The first comes on sample 0 and the
    // last on sample 46,500, so one second holds exactly 32.
    EXPECT_EQ (birthsDuring (st, *data, g, 48000, renderRate), 32);
}

TEST (GrainCloud, HzModeAboveTheRenderRateBirthsAtMostOncePerSample)
{
    const auto data = sampletest::sample (48000, 2, sampletest::one);
    // Two-sample grains at a 1 kHz render rate: a free grain is always there.
    const auto g = cloud (true, 0.002f, 2000.0f);
    GrainCloudState st;
    int most = 0;
    // 2,000 births a second at 1,000 samples a second would ask for two per sample. The total
    // alone could hide a sample with two births next to one with none, so the maximum is checked
    // as well.
    EXPECT_EQ (birthsDuring (st, *data, g, 500, 1000.0, &most), 500);
    EXPECT_EQ (most, 1);
}

TEST (GrainCloud, NormaliserTable)
{
    struct Row
    {
        bool hz;
        float length;
        float density;
        double k;
    };
    // The factor is half the overlap, held between 1 and 32. In Hz mode the overlap is density
    // times length: 40 * 0.1 = 4, which gives 2. The tolerance is there because 0.1f is not
    // exactly 0.1.
    for (const auto& r : { Row{ false, 0.125f, 4.0f, 2.0 },
                           Row{ false, 0.125f, 1.0f, 1.0 },  // at least 1
                           Row{ false, 0.5f, 500.0f, 32.0 }, // at most 64 / 2
                           Row{ true, 0.1f, 40.0f, 2.0 },
                           Row{ false, nan, nan, 2.0 } }) // defaults 0.125 s and 4
        EXPECT_NEAR (GrainCloud::normaliser (cloud (r.hz, r.length, r.density)), r.k, 1.0e-6)
            << r.hz << " " << r.length << " " << r.density;
}

TEST (GrainCloud, PrimeWithOverlapFourSoundsThreeStaggeredGrainsOnTheFirstSample)
{
    const auto data = sampletest::sample (48000, 2, sampletest::one);
    auto g = cloud (false, 0.125f, 4.0f);
    g.prime = true;
    GrainCloudState st;
    const float first = GrainCloud::render (st, *data, g, SampleSourceSettings{}, rootHz, renderRate, 0.0f, 0.0);

    // The cloud starts at its full overlap of four: one grain born now and three older ones spaced
    // 6,000 / 4 = 1,500 samples apart.
    EXPECT_EQ (liveGrains (st), 4) << "three primed grains and the first birth";
    // 6,000-sample grains born 1,500, 3,000 and 4,500 samples ago, one sample on.
    EXPECT_EQ (st.grains[1].remaining, 4499);
    EXPECT_EQ (st.grains[2].remaining, 2999);
    EXPECT_EQ (st.grains[3].remaining, 1499);
    EXPECT_GT (first, 0.0f) << "the primed grains sound at once";

    // The unprimed start needs its own state, because the first one already holds live grains.
    GrainCloudState empty;
    g.prime = false;
    EXPECT_EQ (GrainCloud::render (empty, *data, g, SampleSourceSettings{}, rootHz, renderRate, 0.0f, 0.0), 0.0f)
        << "an empty start opens with one grain at window 0";
}

TEST (GrainCloud, FreezeHoldsTheScanOriginAtThePositionControl)
{
    const auto data = sampletest::sample (48000, 2, sampletest::ramp);
    auto g = cloud (true, 0.01f, 200.0f);
    SampleSourceSettings s;
    // The rate must not be 0, or the origin would stand still without the freeze and the first
    // half would prove nothing.
    s.scanRate = 2.0f;
    s.freeze = true;

    GrainCloudState st;
    for (int i = 0; i < 4800; ++i)
        (void) GrainCloud::render (st, *data, g, s, rootHz, renderRate, 0.25f, 0.0);
    // 0.25 of the last index, 47,999, is 11,999.75.
    EXPECT_DOUBLE_EQ (st.scanPosition, 0.25 * 47999.0);

    s.freeze = false;
    GrainCloudState moving;
    for (int i = 0; i < 4800; ++i)
        (void) GrainCloud::render (moving, *data, g, s, rootHz, renderRate, 0.25f, 0.0);
    // Two positions per sample over 4,800 samples add 9,600 and reach 21,599.75, still short of
    // the sample's end, so no wrap or stop comes into play.
    EXPECT_NEAR (moving.scanPosition, 0.25 * 47999.0 + 2.0 * 4800.0, 1e-6);
}

TEST (GrainCloud, GainOfExactlyOneIsThePlainNormalisedPathAndOthersClampToSixteen)
{
    const auto data = sampletest::sample (48000, 2, sampletest::one);
    const auto render = [&] (float gain)
    {
        // A new state for each gain makes the first samples comparable. Priming is needed because
        // an unprimed cloud opens at 0, where the gains could not be told apart.
        auto g = cloud (false, 0.125f, 4.0f);
        g.prime = true;
        g.gain = gain;
        GrainCloudState st;
        return GrainCloud::render (st, *data, g, SampleSourceSettings{}, rootHz, renderRate, 0.0f, 0.0);
    };
    const float unity = render (1.0f);
    ASSERT_GT (unity, 0.0f);
    EXPECT_FLOAT_EQ (render (2.0f), 2.0f * unity);
    EXPECT_FLOAT_EQ (render (100.0f), 16.0f * unity);
    EXPECT_EQ (render (-3.0f), 0.0f);
    // NaN is taken as a gain of 1, not pulled to either limit: 100 is held at 16 and -3 at 0.
    EXPECT_FLOAT_EQ (render (nan), unity);
}

TEST (GrainCloud, ScanOriginFoldsIntoTheLoopOncePassed)
{
    const auto data = sampletest::sample (length, 2, sampletest::ramp);
    // Grains of 48 samples at 48,000 births a second mean a birth on each sample, so the scan
    // origin is probed at every step.
    auto g = cloud (true, 0.001f, 48000.0f);
    SampleSourceSettings s;
    s.loopMode = 1;
    s.loopStart = 0.2f;
    s.loopEnd = 0.4f;
    s.scanRate = 1.0f;

    GrainCloudState st;
    double highest = 0.0;
    for (int i = 0; i < 2000; ++i)
    {
        (void) GrainCloud::render (st, *data, g, s, rootHz, renderRate, 0.0f, 0.0);
        // The origin starts at 0, moves one position per sample and passes the loop end, 400, near
        // sample 400. Waiting until after 500 leaves out the approach, so only folded births are
        // measured.
        for (const auto& grain : st.grains)
            if (grain.remaining == grain.length - 1 && i > 500)
                highest = std::max (highest, grain.position);
    }
    EXPECT_GT (st.scanPosition, 1000.0) << "the stored origin is not folded";
    // The extra 1 covers the step a newborn grain has already made by the time its position is
    // read.
    EXPECT_LE (highest, 400.0 + 1.0) << "births stay inside the loop once it was passed";
}

TEST (SampleScanRenderers, AllocateNothing)
{
    const auto data = sampletest::sample (4800, 2, sampletest::ramp);
    auto transportState = freshTransport();
    GrainCloudState cloudState;
    auto g = cloud (false, 0.05f, 8.0f);
    g.prime = true;
    g.pitchRandom = 12.0f;
    const auto s = transport (SampleTransport::pingPong, 0.1f, 0.9f, 0.5f);

    // Counting begins here, after the sample, states and settings have been built. Any new setup
    // that allocates has to stay above this line.
    velmor::test::ScopedAllocationCounter counter;
    // At 1.5 positions per sample the transport travels 30,000 positions over a loop of about
    // 3,839, so it turns and crossfades several times. The cloud births a grain every 2,400 / 8 =
    // 300 samples, so its grains are replaced many times too.
    for (int i = 0; i < 20000; ++i)
    {
        (void) SampleTransport::render (transportState, *data, s, rootHz * 1.5, renderRate, 0.2f, 0.1);
        (void) GrainCloud::render (cloudState, *data, g, s, rootHz * 1.5, renderRate, 0.2f, 0.1);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
