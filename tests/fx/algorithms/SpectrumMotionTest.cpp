// Spectrum Motion (type 37): the all-pass interpolated chorus of two lines
// per channel, and its inverse mode.

#include "FxEngineTestSupport.h"

#include "fx/algorithms/PhaseChorusFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace velmor;

// Type number for the descriptor and the engine helpers. Mode 0 is the normal chorus and mode 1
// the inverse.
constexpr int kSpectrumMotion = 37;
constexpr double kRate = 48000.0;
// Row positions in the array that configure reads, unscoped so that they serve as plain indices in
// the lists below.
enum Row
{
    delay = 0,
    depth = 1,
    rate = 2,
    feedback = 3,
    stereo = 4,
    triangle = 5,
    startPhase = 6
};

/** A chorus on its own storage, configured from the descriptor defaults with some rows changed. */
struct ChorusFixture
{
    PhaseChorusFx chorus;
    // Holds the delay lines behind the pointer given to attach, so it must not be resized later,
    // and a copied fixture would still point into the first one's memory.
    std::vector<double> storage;
    // Kept as a member so that a test can change rows and call configure again.
    std::array<float, 32> v{};

    explicit ChorusFixture (std::initializer_list<std::pair<int, float>> rows = {})
    {
        const auto d = describeEngineSetFx (kSpectrumMotion, 0);
        for (int i = 0; i < d.count; ++i)
            v[static_cast<std::size_t> (i)] = d.rows[static_cast<std::size_t> (i)].defaultValue;
        for (const auto& [row, value] : rows)
            v[static_cast<std::size_t> (row)] = value;
        // The rate comes first, because it sets the size of the storage. The lines are attached
        // before clear so that it has memory to work on, and the rows are applied last.
        chorus.prepare (kRate);
        storage.resize (PhaseChorusFx::doublesNeeded (kRate));
        chorus.attach (storage.data());
        chorus.clear();
        chorus.configure (v);
    }
};

// The defaults turn into samples and cycles per sample: 13.1 ms * 48 is 628.8, 2.2 ms * 48 is
// 105.6, and 0.58 Hz advances the LFO by 0.58 / 48000 per sample.
TEST (PhaseChorusLayout, LinesAndDefaultsAtFortyEightKilohertz)
{
    EXPECT_EQ (PhaseChorusFx::samplesPerLine (kRate), 2408u);
    ChorusFixture f;
    EXPECT_NEAR (f.chorus.baseDelay, 628.8, 1e-3);
    EXPECT_NEAR (f.chorus.depth, 105.6, 1e-3);
    EXPECT_NEAR (f.chorus.lfoIncrement, 0.58 / kRate, 1e-12);
}

/** With DEPTH 0 the impulse response of a channel is two taps: DELAY and
    DELAY + floor(5 ms) + 1 samples, each spread only by the interpolation
    and the 10 kHz smoother. */
TEST (PhaseChorusModel, DepthZeroGivesTwoFixedDelays)
{
    // Feedback is 0 because repeats would add further taps to the response. A delay of 10 ms puts
    // the first tap on a round 480 samples.
    ChorusFixture f ({ { depth, 0.0f }, { feedback, 0.0f }, { delay, 10.0f } });
    std::vector<double> response (2000);
    for (std::size_t n = 0; n < response.size(); ++n)
    {
        float l = n == 0 ? 1.0f : 0.0f, r = 0.0f;
        f.chorus.processSample (l, r);
        response[n] = l;
    }
    // Sums nine samples around a tap, enough to catch what the interpolation and the smoother
    // spread. The position must be at least 4, or the unsigned start would wrap.
    const auto energyAround = [&] (std::size_t at)
    {
        double e = 0.0;
        for (std::size_t n = at - 4; n <= at + 4; ++n)
            e += response[n] * response[n];
        return e;
    };
    double total = 0.0;
    for (const double x : response)
        total += x * x;
    // The second tap follows from floor (5 ms * 48) + 1 = 241 samples.
    const std::size_t first = 480, second = 480 + 241;
    // Each tap must carry more than 40 percent of the energy, so neither may dominate, and the two
    // together leave less than 1 percent for anything else.
    EXPECT_GT (energyAround (first), 0.4 * total);
    EXPECT_GT (energyAround (second), 0.4 * total);
    EXPECT_GT (energyAround (first) + energyAround (second), 0.99 * total);
}

/** The right channel's LFO runs a quarter cycle ahead with STEREO on: the
    right output then equals the left output of a chorus started 90 degrees on. */
TEST (PhaseChorusModel, StereoPutsTheRightChannelAQuarterCycleAhead)
{
    ChorusFixture stereoOn ({ { stereo, 1.0f }, { rate, 5.0f } });
    ChorusFixture ahead ({ { stereo, 0.0f }, { rate, 5.0f }, { startPhase, 90.0f } });
    ChorusFixture mono ({ { stereo, 0.0f }, { rate, 5.0f } });
    const auto noise = test::noiseSignal (0.5f);
    double difference = 0.0;
    for (int n = 0; n < 12000; ++n)
    {
        // Both channels get the same sample, so any difference between left and right comes from
        // the LFO. At 5 Hz the 12000 samples cover one and a quarter cycles.
        const float x = noise (n, 0);
        float l1 = x, r1 = x, l2 = x, r2 = x, l3 = x, r3 = x;
        stereoOn.chorus.processSample (l1, r1);
        ahead.chorus.processSample (l2, r2);
        mono.chorus.processSample (l3, r3);
        ASSERT_NEAR (r1, l2, 1e-6f) << n;
        ASSERT_EQ (l3, r3) << "STEREO off: both channels on one LFO, at " << n;
        difference += std::fabs (l1 - r1);
    }
    // Shows that STEREO really separates the channels. The comparison above could not tell this if
    // the start phase had no effect either.
    EXPECT_GT (difference, 1.0);
}

TEST (PhaseChorusModel, ConfigureClampsAndTakesDefaultsForNonFiniteRows)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The row is a percentage: 500 would be a factor of 5 and stops at 0.9, below the point where
    // the loop would grow without end.
    ChorusFixture f ({ { feedback, 500.0f } });
    EXPECT_EQ (f.chorus.feedback, 0.9) << "feedback stops at 0.9";
    // Clears the rows first so that the descriptor defaults loaded by the fixture cannot hide a
    // missing fallback. The expected values then have to come from the model itself.
    f.v = {};
    f.v[delay] = nan;
    f.v[depth] = nan;
    f.v[rate] = nan;
    f.v[feedback] = nan;
    f.v[startPhase] = nan;
    f.chorus.configure (f.v);
    EXPECT_NEAR (f.chorus.baseDelay, 13.1 * 48.0, 1e-9);
    EXPECT_NEAR (f.chorus.depth, 2.2 * 48.0, 1e-9);
    EXPECT_NEAR (f.chorus.lfoIncrement, 0.58 / kRate, 1e-15);
    EXPECT_EQ (f.chorus.feedback, 0.0);
    EXPECT_EQ (f.chorus.startPhase, 0.0);
}

/** Feedback at its 90 % maximum stays bounded on a loud input. */
TEST (PhaseChorusModel, FullFeedbackStaysBounded)
{
    // Two seconds of full-scale noise gives the loop time to build up. The limit of 30 is a loose
    // ceiling that catches growth, not a measured peak.
    ChorusFixture f ({ { feedback, 90.0f } });
    const auto noise = test::noiseSignal (1.0f);
    float peak = 0.0f;
    for (int n = 0; n < 96000; ++n)
    {
        float l = noise (n, 0), r = noise (n, 1);
        f.chorus.processSample (l, r);
        peak = std::max ({ peak, std::fabs (l), std::fabs (r) });
    }
    EXPECT_LT (peak, 30.0f);
}

TEST (PhaseChorusModel, ARunawayValueClearsTheModelAndOutputsSilence)
{
    // One value is finite but far beyond any audio level and the other is infinite, so a check
    // that looked just for non-finite values would fail the first round.
    for (const double runaway : { 1.0e13, std::numeric_limits<double>::infinity() })
    {
        // With depth 0 the read positions stand still, and the feedback carries what is read back
        // into the lines.
        ChorusFixture f ({ { depth, 0.0f }, { feedback, 90.0f } });
        const auto noise = test::noiseSignal (0.5f);
        for (int n = 0; n < 2000; ++n)
        {
            float l = noise (n, 0), r = noise (n, 1);
            f.chorus.processSample (l, r);
        }
        // The samples every read of the left lines touches.
        std::fill (f.storage.begin(),
                   f.storage.begin() + 2 * static_cast<std::ptrdiff_t> (PhaseChorusFx::samplesPerLine (kRate)),
                   runaway);
        float l = 0.25f, r = 0.25f;
        f.chorus.processSample (l, r);
        // Just the left lines were filled, yet both channels must be silent: the model is cleared
        // as a whole and the sample that triggered it is dropped.
        EXPECT_EQ (l, 0.0f) << runaway;
        EXPECT_EQ (r, 0.0f) << runaway;
        EXPECT_TRUE (std::all_of (f.storage.begin(), f.storage.end(), [] (double x) { return x == 0.0; })) << runaway;
        // The LFO restarts as well, so the model is back in the state that clear gives at the
        // default start phase.
        EXPECT_EQ (f.chorus.lfoPhase, 0.0);
        // It resumes from silence.
        l = r = 0.0f;
        f.chorus.processSample (l, r);
        EXPECT_EQ (l, 0.0f);
    }
}

TEST (SpectrumMotionEngine, InverseChorusIsTheExactNegation)
{
    auto normal =
        test::makeFxEngine (kSpectrumMotion, test::makeEngineSetSettings (kSpectrumMotion, 0, { { feedback, 60.0f } }));
    auto inverse =
        test::makeFxEngine (kSpectrumMotion, test::makeEngineSetSettings (kSpectrumMotion, 1, { { feedback, 60.0f } }));
    const auto a = test::renderFx (*normal, 24000, test::noiseSignal (0.5f));
    const auto b = test::renderFx (*inverse, 24000, test::noiseSignal (0.5f));
    double level = 0.0;
    for (std::size_t n = 0; n < a.left.size(); ++n)
    {
        // Negating a float loses nothing, so the match must be exact. Feedback at 60 percent also
        // shows that the sign is applied to the output, since flipping it inside the loop would
        // change the repeats.
        ASSERT_EQ (b.left[n], -a.left[n]) << n;
        ASSERT_EQ (b.right[n], -a.right[n]) << n;
        level += std::fabs (a.left[n]);
    }
    // Two silent engines would pass the comparison, so the output must also have a real level.
    EXPECT_GT (level, 100.0);
}

TEST (SpectrumMotionEngine, ResetZeroesTheLinesInTheSharedBlock)
{
    auto engine = test::makeFxEngine (kSpectrumMotion, test::makeEngineSetSettings (kSpectrumMotion, 0));
    test::renderFx (*engine, 4800, test::noiseSignal (0.5f));
    engine->reset();
    // 4800 samples are about twice the length of a line, 2408 at this rate, so anything left in
    // the lines would have time to come out.
    const auto tail = test::renderFx (*engine, 4800, test::silenceSignal);
    for (std::size_t n = 0; n < tail.left.size(); ++n)
        ASSERT_TRUE (tail.left[n] == 0.0f && tail.right[n] == 0.0f) << n;
}

} // namespace
