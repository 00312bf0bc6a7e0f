// Spectral playback on the analysis of short in-memory samples: the pitch of
// a held resynthesis, the scan against the pitch ratio, the one-shot end,
// the band filter and the mask as bin weights, mono data, refused data and
// settings, a hop below one sample, and the allocation guard.

#include "engine/sources/SpectralPlayback.h"
#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/SpectralTransformTables.h"

#include "SpectralFixtures.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{

using velmor::OscillatorSpectralState;
using velmor::SamplePlaybackData;
using velmor::SampleSourceSettings;
using velmor::SpectralPlayback;

using spectraltest::rate;
using spectraltest::rootHz;
constexpr double sineHz = 500.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

using spectraltest::analysed;
using spectraltest::sine;

// Both channels get the same row, and that is what makes the data mono: the channel test needs it
// for a side output of exactly zero. The length is cut to whole samples, so 0.25 seconds gives
// 12,000 at 48 kHz.
std::shared_ptr<SamplePlaybackData> monoSine (double seconds = 1.0)
{
    const auto x = sine (static_cast<int> (seconds * rate), sineHz);
    return analysed (x, x);
}

/** A state as the processor builds one: its tables and a synthesis buffer. */
struct SpectralFixture
{
    // Declared before the state so that it is destroyed after it: the state holds a plain pointer
    // to this buffer. A copied or moved fixture would leave that pointer on the old buffer, so
    // build fixtures in place.
    velmor::SpectralSynthesisBuffer buffer;
    std::unique_ptr<OscillatorSpectralState> state = std::make_unique<OscillatorSpectralState>();

    SpectralFixture()
    {
        // Both pointers are borrowed and must be set before the first render. A state without them
        // gives silence and never primes, as a test further down checks.
        state->tables = &velmor::getSpectralTransformTables();
        state->synthesis = &buffer;
    }
};

// Loop mode 0 is the one-shot, which ends with the sample, and 1 loops forward. The scan rate is
// signed, and 0 holds a single frame.
SampleSourceSettings spectral (float scanRate, int loopMode = 0)
{
    SampleSourceSettings s;
    s.transportOn = true;
    s.spectralPlayback = true;
    s.scanRate = scanRate;
    s.loopMode = loopMode;
    return s;
}

// Renders sample by sample on the caller's state, so a second call goes on from where the first
// stopped, with its rings and scan as they were. A test that needs a fresh start needs a new state
// or a reset.
std::vector<float> play (OscillatorSpectralState& st,
                         const SamplePlaybackData& data,
                         const SampleSourceSettings& s,
                         int samples,
                         double hz = rootHz,
                         float position = 0.0f,
                         std::vector<float>* side = nullptr)
{
    std::vector<float> out;
    out.reserve (static_cast<size_t> (samples));
    for (int i = 0; i < samples; ++i)
    {
        out.push_back (SpectralPlayback::render (st, data, s, hz, rate, position));
        // The side value is left in the state, not returned, so it has to be collected before the
        // next render replaces it. Values are appended: a caller that reuses the vector must clear
        // it first.
        if (side != nullptr)
            side->push_back (st.sideOutput);
    }
    return out;
}

/** Frequency from the rising zero crossings (interpolated) of a steady run. */
double measuredHz (const std::vector<float>& x, size_t from)
{
    // Crossing times are never negative, so -1 can stand for no crossing found yet.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Straight-line interpolation between the two samples: -0.2 followed by 0.6 puts the
            // crossing at -0.2 / -0.8 = 0.25 of the way from i - 1. The difference is never zero,
            // because the first value is below zero and the second is not.
            const double t = static_cast<double> (i - 1) + x[i - 1] / static_cast<double> (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    // The first crossing only marks the start, so the count is of whole periods. Crossings at 10,
    // 106 and 202 give 2 periods in 192 samples, 500 Hz at 48 kHz. With fewer than two crossings
    // the result is 0, which fails the pitch check.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

// Level over the half-open range [from, to). The range must not be empty, as that divides by zero,
// and must end within the vector.
double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (to - from));
}

// Pitch and scan -------------------------------------------------------------------

struct PitchCase
{
    // Becomes part of the test's name, so GoogleTest accepts only letters, digits and underscores
    // here, and no two cases of a suite may share it.
    std::string name;
    double pitchRatio;
    double expectedHz;
};

class HeldResynthesis : public ::testing::TestWithParam<PitchCase>
{
};

TEST_P (HeldResynthesis, KeepsTheSinePitchTimesTheRatio)
{
    const auto& c = GetParam();
    const auto data = monoSine();
    SpectralFixture f;
    const auto out = play (*f.state, *data, spectral (0.0f), 48000, rootHz * c.pitchRatio, 0.5f);

    // The first 8,192 samples are left out, so the frames that build up at the start don't affect
    // the measurement. The tolerance is one percent, 5 Hz at the root.
    EXPECT_NEAR (measuredHz (out, 8192), c.expectedHz, 0.01 * c.expectedHz);
    const double early = rms (out, 8192, 20000);
    const double late = rms (out, 36000, 48000);
    // Must come before the ratio below: a silent run stops here and doesn't reach a division by
    // zero.
    ASSERT_GT (early, 0.05);
    EXPECT_NEAR (late / early, 1.0, 0.05) << "scan rate 0 holds one frame";
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          HeldResynthesis,
                          ::testing::Values (PitchCase{ "atTheRoot", 1.0, sineHz },
                                             PitchCase{ "anOctaveUp", 2.0, 2.0 * sineHz },
                                             PitchCase{ "aFifthDown", 2.0 / 3.0, sineHz * 2.0 / 3.0 }),
                          [] (const auto& info) { return info.param.name; });

TEST (SpectralPlayback, ScanRateZeroHoldsTheFrameAndFreezeFollowsThePosition)
{
    const auto data = monoSine();
    // Positions from 0 to 1 span the first to the last sample, so the factor is the count minus
    // one: 0.3 of 48,000 samples is about 14,399.7, not 14,400.
    const double last = static_cast<double> (data->sampleCount() - 1);

    SpectralFixture held;
    (void) play (*held.state, *data, spectral (0.0f), 10000, rootHz, 0.3f);
    // The position is passed as a float, so the expected value has to start from 0.3f as well. The
    // double 0.3 differs from it by about 1e-8, far more than this comparison allows.
    EXPECT_DOUBLE_EQ (held.state->framePosition, static_cast<double> (0.3f) * last);

    // A scan rate of 2 would carry the position well away if the freeze didn't override it. Both
    // plays share one state, so the second shows a frozen frame following a changed position while
    // it runs.
    auto frozen = spectral (2.0f);
    frozen.freeze = true;
    SpectralFixture f;
    (void) play (*f.state, *data, frozen, 4000, rootHz, 0.3f);
    (void) play (*f.state, *data, frozen, 4000, rootHz, 0.7f);
    EXPECT_DOUBLE_EQ (f.state->framePosition, static_cast<double> (0.7f) * last)
        << "the scan rate is not used while frozen";
}

struct RatioCase
{
    std::string name;
    // The pitch ratio before clamping. A factor of 1000 is held at 256, which gives a scan of 512
    // / 256 = 2 samples per hop, and 1e-6 is held at 0.0001, which gives 512 / 0.0001 = 5.12e6.
    double frequencyFactor;
    double hopScan;  ///< source samples the scan moves per hop at scan rate 1: 512 / clamped ratio
    double readStep; ///< ring samples per output sample
};

class RatioClamp : public ::testing::TestWithParam<RatioCase>
{
};

TEST_P (RatioClamp, ScanAndReadStepUseTheClampedRatio)
{
    const auto& c = GetParam();
    const auto data = monoSine();
    SpectralFixture f;
    (void) SpectralPlayback::render (*f.state, *data, spectral (1.0f, 1), rootHz * c.frequencyFactor, rate, 0.0f);
    // One render from position 0 must leave the scan exactly one hop further on. In the lowest
    // case that is far past the 48,000 samples of the source, so the position compared here is one
    // not yet wrapped into the loop.
    EXPECT_NEAR (f.state->framePosition, c.hopScan, 1e-6 * c.hopScan);
    // Reading starts at ring entry 1536, three hops of 512 in, and one output sample moves it by
    // one read step.
    EXPECT_NEAR (f.state->readPosition, 1536.0 + c.readStep, 1e-9 * c.readStep + 1e-12);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          RatioClamp,
                          ::testing::Values (RatioCase{ "unity", 1.0, 512.0, 1.0 },
                                             RatioCase{ "aboveTheTop", 1000.0, 2.0, 256.0 },
                                             RatioCase{ "belowTheBottom", 1.0e-6, 5.12e6, 0.0001 }),
                          [] (const auto& info) { return info.param.name; });

TEST (SpectralPlayback, TheScanThroughTheSampleDoesNotChangeWithPitch)
{
    // Four seconds of source keep the scan, which covers about half a second of it, clear of the
    // end, where a one-shot would stop.
    const auto data = monoSine (4.0);
    for (const double ratio : { 0.5, 1.0, 2.0 })
    {
        // Each ratio gets its own state, so each scan starts at 0. The tolerance below shrinks as
        // the ratio grows, to 8192, 4096 and 2048 source samples, because a hop of ring samples is
        // read in less time at a higher pitch.
        SpectralFixture f;
        (void) play (*f.state, *data, spectral (0.5f), 48000, rootHz * ratio, 0.0f);
        // Half speed for one second: 24,000 source samples, give or take the hop's lead.
        EXPECT_NEAR (f.state->framePosition, 24000.0, 2.0 * 2048.0 / ratio) << ratio;
    }
}

TEST (SpectralPlayback, OneShotStopsMakingFramesAndTheRingsPlayOut)
{
    const auto data = monoSine (0.25);
    SpectralFixture f;
    const auto out = play (*f.state, *data, spectral (1.0f), 40000);

    // Ends as the index of the last sample that isn't exactly zero. With a source of 12,000
    // samples it must lie between 10,976 and 16,608, both excluded.
    size_t lastSound = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] != 0.0f)
            lastSound = i;
    // Shows that there was sound at all before its end is judged.
    ASSERT_GT (rms (out, 4096, 8192), 0.05);
    const double end = static_cast<double> (data->sampleCount());
    EXPECT_GT (static_cast<double> (lastSound), end - 1024.0);
    EXPECT_LT (static_cast<double> (lastSound), end + 4096.0 + 512.0) << "at most the rings' 4,096 samples play out";
    EXPECT_FALSE (f.state->pendingFrame.pending);
}

TEST (SpectralPlayback, ForwardLoopKeepsSoundingPastTheEnd)
{
    const auto data = monoSine (0.25);
    SpectralFixture f;
    const auto out = play (*f.state, *data, spectral (1.0f, 1), 40000);
    // By sample 30,000 the scan has covered the 12,000-sample source two and a half times. A
    // one-shot is silent by then, so any level here comes from the loop.
    EXPECT_GT (rms (out, 30000, 40000), 0.5 * rms (out, 4096, 8192));
}

// Bin weights ---------------------------------------------------------------------

struct WeightCase
{
    std::string name;
    // Changes default settings in place, so a case states only what differs from them.
    std::function<void (SampleSourceSettings&)> set;
    double binHz;
    float weight;
};

std::vector<WeightCase> weightCases()
{
    // All points get the same value, which makes the mask flat: the expected weight doesn't depend
    // on where the bin falls among the points.
    const auto mask = [] (float point, float mix)
    {
        // Captures by value, since the returned function is called after point and mix have gone
        // out of scope.
        return [point, mix] (SampleSourceSettings& s)
        {
            s.maskOn = true;
            s.maskPoints.fill (point);
            s.maskMix = mix;
        };
    };
    const auto noChange = [] (SampleSourceSettings&) {};
    const auto mixZero = [] (SampleSourceSettings& s) { s.filterMix = 0.0f; };
    const auto mixHalf = [] (SampleSourceSettings& s) { s.filterMix = 0.5f; };
    // The edges belong to the band. Each mix blends from a weight of 1: a filter mix of 0.5
    // outside the band gives 0.5 * 1 + 0.5 * 0 = 0.5, and a mask gain of 8 at mix 0.5 gives 1 +
    // 0.5 * (8 - 1) = 4.5.
    return {
        { "belowTheLowEdge", noChange, 10.0, 0.0f },
        { "atTheLowEdge", noChange, 20.0, 1.0f },
        { "insideTheBand", noChange, 1000.0, 1.0f },
        { "atTheHighEdge", noChange, 20000.0, 1.0f },
        { "aboveTheHighEdge", noChange, 21000.0, 0.0f },
        { "mixZeroIgnoresTheEdges", mixZero, 21000.0, 1.0f },
        { "mixHalfHalvesOutside", mixHalf, 10.0, 0.5f },
        { "maskPointZeroGivesEight", mask (0.0f, 1.0f), 1000.0, 8.0f },
        { "maskPointOneSilences", mask (1.0f, 1.0f), 1000.0, 0.0f },
        { "maskPointHalfIsUnity", mask (0.5f, 1.0f), 1000.0, 1.0f },
        { "maskMixScalesTheGain", mask (0.0f, 0.5f), 1000.0, 4.5f },
        { "maskMixNaNCountsAsZero", mask (0.0f, nan), 1000.0, 1.0f },
        { "maskPointNaNCountsAsHalf", mask (nan, 1.0f), 1000.0, 1.0f },
        { "maskOffIgnoresThePoints", [] (SampleSourceSettings& s) { s.maskPoints.fill (0.0f); }, 1000.0, 1.0f },
    };
}

class BinWeights : public ::testing::TestWithParam<WeightCase>
{
};

TEST_P (BinWeights, FollowTheBandAndTheMask)
{
    const auto& c = GetParam();
    SampleSourceSettings s;
    c.set (s);
    EXPECT_NEAR (SpectralPlayback::binWeight (c.binHz, s), c.weight, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          BinWeights,
                          ::testing::ValuesIn (weightCases()),
                          [] (const auto& info) { return info.param.name; });

TEST (SpectralPlayback, MaskShiftMovesTheResponseAlongTheFrequencyAxis)
{
    SampleSourceSettings s;
    s.maskOn = true;
    // A point of 0.5 is unity gain, so the one point changed next is the only source of a weight
    // above 1.
    s.maskPoints.fill (0.5f);
    s.maskPoints[15] = 0.0f; // boost the top point only
    const float unshifted = SpectralPlayback::binWeight (19000.0, s);
    s.maskShift = 100.0f; // the response moves up by half its span: 19 kHz now reads a middle point
    EXPECT_GT (unshifted, 1.0f);
    EXPECT_LT (SpectralPlayback::binWeight (19000.0, s), unshifted);
    s.maskShift = nan;
    EXPECT_FLOAT_EQ (SpectralPlayback::binWeight (19000.0, s), unshifted);
}

// Channels ------------------------------------------------------------------------

TEST (SpectralPlayback, MonoDataGivesSideZeroAndStereoDataASide)
{
    std::vector<float> side;
    SpectralFixture mono;
    (void) play (*mono.state, *monoSine(), spectral (1.0f), 12000, rootHz, 0.0f, &side);
    // The comparison is exact: identical channels may not leave even a rounding residue in the
    // side.
    for (float v : side)
        ASSERT_EQ (v, 0.0f);

    const auto stereo = analysed (sine (48000, sineHz), sine (48000, 3.0 * sineHz));
    SpectralFixture f;
    // Without this the zeros of the mono run would stay at the front, and the level below would be
    // taken from them.
    side.clear();
    (void) play (*f.state, *stereo, spectral (1.0f), 12000, rootHz, 0.0f, &side);
    EXPECT_GT (rms (side, 4096, 12000), 0.05);
}

// Refused data, mended faults and non-finite settings ------------------------------

struct RefusedCase
{
    std::string name;
    std::function<void (SamplePlaybackData&, velmor::SpectralFrameData&)> spoil;
    // The pitch asked for. The non-finite pitch cases leave the data intact and spoil only this.
    double hz;
};

std::vector<RefusedCase> refusedCases()
{
    using D = SamplePlaybackData;
    using F = velmor::SpectralFrameData;
    return {
        { "hopZero", [] (D&, F& f) { f.hopSize = 0; }, rootHz },
        { "hopNegative", [] (D&, F& f) { f.hopSize = -512; }, rootHz },
        { "noFrames", [] (D&, F& f) { f.frames.clear(); }, rootHz },
        { "analysisRateZero", [] (D&, F& f) { f.sampleRate = 0.0; }, rootHz },
        { "rowsOfDifferentLength", [] (D& d, F&) { d.channels[1].pop_back(); }, rootHz },
        { "oneSample",
          [] (D& d, F&)
          {
              // Both rows are cut, so they stay equal in length and the case doesn't turn into the
              // one with rows of different length.
              for (auto& row : d.channels)
                  row.resize (1);
          },
          rootHz },
        { "rootZero", [] (D& d, F&) { d.rootFrequency = 0.0; }, rootHz },
        { "pitchNaN", [] (D&, F&) {}, std::numeric_limits<double>::quiet_NaN() },
        { "pitchInfinite", [] (D&, F&) {}, std::numeric_limits<double>::infinity() },
    };
}

class RefusedSpectralData : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P (RefusedSpectralData, GivesSilenceWithSideZeroAndLeavesTheStateAsItWas)
{
    const auto& c = GetParam();
    auto data = monoSine (0.25);
    // The spoiler works on a copy of the frames, which then replaces the original in the data, so
    // a change to either argument reaches the render.
    auto frames = std::make_shared<velmor::SpectralFrameData> (*data->spectralData);
    c.spoil (*data, *frames);
    data->spectralData = frames;

    SpectralFixture f;
    // Starting values other than zero make the outcome visible: the side must be written to zero,
    // while the random state must still be 77, which shows that a refused render draws no random
    // number.
    f.state->sideOutput = 0.5f;
    f.state->randomState = 77;
    // 3,000 calls span several hops of 512, so the refusal has to hold where new frames would fall
    // due, not just on the first call.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (SpectralPlayback::render (*f.state, *data, spectral (1.0f), c.hz, rate, 0.2f), 0.0f);
    EXPECT_EQ (f.state->sideOutput, 0.0f);
    EXPECT_FALSE (f.state->primed);
    EXPECT_EQ (f.state->writeCursor, 0u);
    EXPECT_EQ (f.state->randomState, 77u);
}

INSTANTIATE_TEST_SUITE_P (Cases,
                          RefusedSpectralData,
                          ::testing::ValuesIn (refusedCases()),
                          [] (const auto& info) { return info.param.name; });

TEST (SpectralPlayback, AStateWithoutItsSharedBuffersPlaysSilence)
{
    const auto data = monoSine (0.25);
    OscillatorSpectralState bare;
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ (SpectralPlayback::render (bare, *data, spectral (1.0f), rootHz, rate, 0.0f), 0.0f);
    EXPECT_FALSE (bare.primed);
}

TEST (SpectralPlayback, NonFiniteSettingsTakeTheirDefaults)
{
    const auto data = monoSine();
    // With the position passed to play, five inputs are NaN at once. None may reach the scan
    // position or the rings, where it would spoil later samples too.
    auto s = spectral (nan);
    s.randomStart = nan;
    s.loopStart = nan;
    s.loopEnd = nan;
    SpectralFixture f;
    const auto out = play (*f.state, *data, s, 30000, rootHz, nan);
    EXPECT_EQ (f.state->framePosition, 0.0) << "a NaN scan rate adds 0, a NaN position starts at 0";
    EXPECT_GT (rms (out, 20000, 30000), 0.05) << "the held frame keeps sounding";
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (SpectralPlayback, APendingFrameUsesTheSettingsItWasQueuedWith)
{
    const auto data = monoSine();
    SpectralFixture f;
    // The queued frame is filled in by hand, so it can be synthesised without a render call that
    // would queue frames of its own.
    auto& p = f.state->pendingFrame;
    p.settings = spectral (1.0f);
    p.settings.lowEdge = 30000.0f; // every bin outside the band: a silent frame
    p.settings.highEdge = 30000.0f;
    p.framePosition = 10000.0;
    p.writeCursor = 0;
    p.pending = true;

    // The flush is given only the state and the analysis frames, so the settings stored with the
    // queued frame are the ones it has to use.
    SpectralPlayback::flushPending (*f.state, *data->spectralData);
    EXPECT_FALSE (p.pending);
    float loudest = 0.0f;
    for (float v : f.state->ringLeft)
        loudest = std::max (loudest, std::abs (v));
    EXPECT_LT (loudest, 1.0e-6f);

    // The flush cleared the flag, so it is set again for a second frame. Position and cursor are
    // not set again, and only the band differs between the two frames.
    p.settings = spectral (1.0f);
    p.pending = true;
    SpectralPlayback::flushPending (*f.state, *data->spectralData);
    // The running peak isn't reset, but it is known to be below 1e-6 here, so only the second
    // frame can lift it past 0.01.
    for (float v : f.state->ringLeft)
        loudest = std::max (loudest, std::abs (v));
    EXPECT_GT (loudest, 0.01f);
}

TEST (SpectralPlayback, ResetClearsTheRingsAndPrimesAgain)
{
    const auto data = monoSine();
    SpectralFixture f;
    (void) play (*f.state, *data, spectral (1.0f), 5000);
    // The play after this supplies no new tables or buffer, so the reset has to keep those two
    // pointers for the state to prime again.
    f.state->reset();
    EXPECT_FALSE (f.state->primed);
    EXPECT_EQ (f.state->writeCursor, 0u);
    for (float v : f.state->ringLeft)
        ASSERT_EQ (v, 0.0f);
    (void) play (*f.state, *data, spectral (1.0f), 1);
    EXPECT_TRUE (f.state->primed);
}

TEST (SpectralPlayback, TheEntriesTheFirstFramesWriteBehindTheFirstReadAreNotHeardALapLater)
{
    // A held frame of a sine comes back to the same level every four hops. At
    // the root pitch the read moves one ring entry a sample from its first
    // entry, so samples [lap - firstRead, lap) read the entries behind it again.
    const auto data = monoSine();
    SpectralFixture f;
    const auto out = play (*f.state, *data, spectral (0.0f), 8192);

    constexpr int hop = SpectralPlayback::frameHop;
    constexpr int firstRead = (SpectralPlayback::primedFrames - 1) * hop;
    constexpr int lap = OscillatorSpectralState::ringSize;
    ASSERT_GT (rms (out, 0, 4 * hop), 0.05);
    // With a hop of 512, a first read at 1536 and a ring of 4096, the loop starts at 2560 and
    // compares samples [2560, 3072) with [512, 1024). Anything left behind the first read would
    // add to the new frames and change that level.
    for (int from = lap - firstRead; from + hop <= 8192; from += hop)
    {
        const double earlier = rms (out, static_cast<size_t> (from - 4 * hop), static_cast<size_t> (from - 3 * hop));
        EXPECT_NEAR (rms (out, static_cast<size_t> (from), static_cast<size_t> (from + hop)), earlier, 0.01 * earlier)
            << "the hop from sample " << from << " has the level of the hop four hops before";
    }
}

TEST (SpectralPlayback, RendersWithoutAllocating)
{
    const auto stereo = analysed (sine (24000, sineHz), sine (24000, 2.0 * sineHz));
    // A backward scan in loop mode 2, with loop points, a mask and stereo data, takes the render
    // through more of its paths than the plain settings would.
    auto s = spectral (-1.5f, 2);
    s.loopStart = 0.2f;
    s.loopEnd = 0.8f;
    s.maskOn = true;
    s.maskPoints[3] = 0.1f;
    SpectralFixture f;

    // Counting starts only after the sample, the state and the shared tables exist, because
    // building them may allocate. Keep any new setup above this line.
    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 20000; ++i)
    {
        s.maskShift = static_cast<float> (i % 100); // new weights every so often
        (void) SpectralPlayback::render (*f.state, *stereo, s, rootHz * 1.7, rate, 0.5f);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
