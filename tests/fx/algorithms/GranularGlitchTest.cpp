/*
 * Checks the granular effect at two levels: the length, interval and edge-window functions
 * directly, and the slice and grain modes through a whole effect engine. Most tests build
 * settings, let the support helpers make an engine from them, feed it a signal whose output is
 * easy to predict (a ramp, noise or a constant) and compare samples. Tests on grains step the
 * engine one sample at a time and look at its grain state between steps. An engine carries its
 * history and running grains from one call to the next, so the warm-up runs and the moment of a
 * reconfiguration are part of what is tested.
 */
#include "FxEngineTestSupport.h"

#include "fx/algorithms/GranularGlitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{

using namespace velmor;
using namespace velmor::granular;
using test::makeFxEngine;
using test::renderFx;

constexpr int kRate = 48000;
constexpr int kGranularType = 21;

// Feedback is set to zero so that the history holds the input alone and expected outputs can be
// worked out from it. The default size of 100 ms is 4800 samples at the test rate, the figure
// behind the intervals and run lengths below.
FxEngineSettings granularSettings (int mode, float sizeMs = 100.0f)
{
    auto s = test::makeFxSettings (kGranularType, mode);
    s.mainValues[control::size] = sizeMs;
    s.mainValues[control::feedback] = 0.0f;
    return s;
}

// Advances the engine by exactly one sample with the same value on both channels. The processed
// values stay in the locals and are dropped, since callers look at the grain state instead.
void step (FxSlotEngine& engine, float x)
{
    float l = x, r = x;
    engine.process (l, r);
}

TEST (GranularLengths, GrainLengthIntervalAndEdgeWindow)
{
    EXPECT_EQ (grainLength (100.0f, 48000.0), 4800);
    EXPECT_EQ (grainLength (5.0f, 48000.0), 240);
    // 0.5 ms would be 24 samples, so the floor applies.
    EXPECT_EQ (grainLength (0.5f, 48000.0), 32) << "at least 32 samples";
    EXPECT_EQ (grainLength (3000.0f, 48000.0), 144000);
    EXPECT_EQ (grainLength (5000.0f, 48000.0), 144000) << "at most 3 s";
    EXPECT_EQ (grainLength (3000.0f, 8000.0), 24000);

    EXPECT_EQ (grainInterval (4800, 0.0f), 4800) << "DENSITY 0: one grain per length";
    EXPECT_EQ (grainInterval (4800, 100.0f), 1200) << "DENSITY 100: four per length";
    EXPECT_EQ (grainInterval (32, 100.0f), 8);
    EXPECT_EQ (grainInterval (20, 100.0f), 8) << "never closer than 8 samples";
    // The length is divided by 1 + 3 x density / 100 and the fraction dropped: 4800 / 3.1 = 1548.4
    // gives 1548. The same rule gives 4800 / 4 = 1200 at full density.
    EXPECT_EQ (grainInterval (4800, 70.0f), 1548);

    // 3 % of 1000 samples is a 30-sample ramp at both ends; short slices ramp over 8.
    EXPECT_FLOAT_EQ (sliceEdgeWindow (0, 1000), 1.0f / 30.0f);
    // The ramp counts from one, so position k weighs (k + 1) / 30: position 0 is already above
    // zero and position 29 reaches full level. The far end mirrors it, with position 999 equal to
    // position 0.
    EXPECT_FLOAT_EQ (sliceEdgeWindow (29, 1000), 1.0f);
    EXPECT_FLOAT_EQ (sliceEdgeWindow (500, 1000), 1.0f);
    EXPECT_FLOAT_EQ (sliceEdgeWindow (999, 1000), 1.0f / 30.0f);
    EXPECT_FLOAT_EQ (sliceEdgeWindow (0, 100), 1.0f / 8.0f);
}

/** A slice mode and how fast it plays its slice, in input samples per sample. */
struct SliceCase
{
    const char* name;
    int mode;
    float pitch;
    double slope;
};

class GranularSlices : public ::testing::TestWithParam<SliceCase>
{
};

// A rising ramp shows each slice's direction and speed: inside a slice, away
// from its edge fades, the output climbs (or falls) by the playback speed
// times the ramp's rise per sample.
TEST_P (GranularSlices, PlayTheSliceAtTheirSpeed)
{
    const auto& c = GetParam();
    // A size of 10 ms makes slices of 480 samples, the m used further down.
    auto s = granularSettings (c.mode, 10.0f);
    s.mainValues[control::pitch] = c.pitch;
    auto engine = makeFxEngine (kGranularType, s);
    // The ramp is this shallow so that half a second of it ends near 0.24, well inside the range
    // of the signal, while one step is still fifty times the tolerance used below.
    constexpr double rise = 1.0e-5;
    const auto out = renderFx (
        *engine, kRate / 2, [] (int64_t n, int) { return static_cast<float> (rise * static_cast<double> (n)); });

    // Away from the edge fades the output follows the ramp, but for the
    // turns where a faster slice wraps back to its start.
    const int m = 480;
    int checked = 0, following = 0;
    for (int n = 8 * m; n + 1 < static_cast<int> (out.left.size()); ++n)
    {
        // Slices start on multiples of m, so k is the position inside the current one. The 3 %
        // fade covers about 14 samples at each end; leaving out 20 keeps clear of it, and also of
        // the difference taken across a slice boundary.
        const int k = n % m;
        if (k < 20 || k > m - 21)
            continue;
        const double difference = out.left[static_cast<std::size_t> (n + 1)] - out.left[static_cast<std::size_t> (n)];
        following += std::fabs (difference - c.slope * rise) < 2.0e-7 ? 1 : 0;
        ++checked;
    }
    // Guards against a loop that compares next to nothing: 440 of each 480 positions are kept over
    // about 42 slices, some 18000 comparisons.
    EXPECT_GT (checked, 10000);
    // The 5 % allowance is for slices played faster than the input. They run out before m samples
    // have passed and wrap to their start, and the step across that wrap does not match the slope.
    EXPECT_GT (following, checked * 95 / 100) << c.name;
}

INSTANTIATE_TEST_SUITE_P (Modes,
                          GranularSlices,
                          ::testing::Values (SliceCase{ "Stutter", stutter, 0.0f, 1.0 },
                                             SliceCase{ "Stutter an octave up", stutter, 12.0f, 2.0 },
                                             SliceCase{ "Retrigger", retrigger, 0.0f, 2.0 },
                                             SliceCase{ "Reverse", reverse, 0.0f, -1.0 },
                                             SliceCase{ "Reverse a fifth up", reverse, 7.0f, -std::exp2 (7.0 / 12.0) },
                                             SliceCase{ "Buffer Freeze", bufferFreeze, 0.0f, 1.0 }),
                          [] (const auto& info) { return test::caseName (info.param.name); });

TEST (GranularSlices, StutterPlaysOneSliceFourTimesThenTakesTheNext)
{
    auto engine = makeFxEngine (kGranularType, granularSettings (stutter, 10.0f));
    const auto out = renderFx (
        *engine, kRate / 2, [] (int64_t n, int) { return static_cast<float> (1.0e-5 * static_cast<double> (n)); });
    // One cycle is four plays of a slice, 1920 samples. The comparison starts at the fourth cycle,
    // sample 5760, when the history already holds earlier input.
    const std::size_t m = 480, cycle = 4 * m, first = 3 * cycle;
    // The comparison is exact, since a repeat reads the same stored samples with the same edge
    // window. Position j = 500, for example, must equal position 20.
    for (std::size_t j = 0; j < cycle; ++j)
        ASSERT_EQ (out.left[first + j], out.left[first + j % m]) << j;
    // Compared at the middle of a slice, where the edge window is 1, so the difference is the
    // ramp's rise alone: 1920 x 0.00001 = 0.0192.
    EXPECT_NEAR (
        out.left[first + cycle + m / 2] - out.left[first + m / 2], 1.0e-5 * static_cast<double> (cycle), 1.0e-6)
        << "the next cycle's slice is one cycle later";
}

TEST (GranularSlices, BufferFreezeLoopsTheFrozenSliceAfterTheInputEnds)
{
    auto s = granularSettings (bufferFreeze, 10.0f);
    // Hold has to be on while the noise is still arriving, so that there is a filled slice to keep
    // once the input falls silent.
    s.mainValues[control::hold] = 1.0f;
    auto engine = makeFxEngine (kGranularType, s);
    renderFx (*engine, kRate / 2, test::noiseSignal (0.5f));
    ASSERT_TRUE (engine->isHoldActive());
    const auto out = renderFx (*engine, kRate, test::silenceSignal);
    const std::size_t m = 480;
    for (std::size_t n = 0; n + m < out.left.size(); ++n)
        ASSERT_EQ (out.left[n], out.left[n + m]) << n;
    // Silence would also repeat every 480 samples and satisfy the loop above, so the level shows
    // that the noise itself is still playing.
    EXPECT_GT (test::rms (out.left, 0, out.left.size()), 0.1);
}

// One second of a 3 s synced slice: "Stutter" then reads up to 18 s back,
// beyond the 6.9 s history; the reads stay on the oldest written sample.
TEST (GranularSlices, SyncedThreeSecondStutterReadsStayInTheHistory)
{
    auto s = granularSettings (stutter);
    s.tempoSync = true;
    s.tempoBpm = 20.0;
    s.divisionIndex = 12; // one beat: 3000 ms
    auto engine = makeFxEngine (kGranularType, s);
    // Seven seconds fill the 6.9 s history with the constant. From then on a read of written
    // samples gives 0.5 wherever it lands, and only the edge window can lower the output.
    renderFx (*engine, 7 * kRate, [] (int64_t, int) { return 0.5f; });
    // Twelve seconds are as long as one full cycle, four plays of the 3 s slice, so the reads that
    // lie furthest back are included.
    const auto out = renderFx (*engine, 12 * kRate, [] (int64_t, int) { return 0.5f; });
    int full = 0;
    for (const float x : out.left)
    {
        // Zero is excluded because the edge window never falls to zero; a zero here would mean a
        // read outside the written samples.
        ASSERT_TRUE (x > 0.0f && x <= 0.5f);
        full += x == 0.5f ? 1 : 0;
    }
    // The two 3 % fades take about 6 % of each slice, which leaves 94 % at full level against the
    // 90 % asked for.
    EXPECT_GT (full, static_cast<int> (0.9 * static_cast<double> (out.left.size())));
}

/** Grain starts seen after a sample: grains of age 1. */
int startsAfterStep (const FxSlotEngine& engine)
{
    // A grain has age 1 only after the very sample it started on, so calling this once after each
    // step counts each start once. Skipping a step would miss starts.
    const auto& grains = engine.getGranularState().grains;
    return static_cast<int> (
        std::count_if (grains.begin(), grains.end(), [] (const Grain& g) { return g.active && g.age == 1; }));
}

struct DensityCase
{
    float density;
    bool quality;
    int interval;
};

class GranularDensity : public ::testing::TestWithParam<DensityCase>
{
};

TEST_P (GranularDensity, StartsAGrainEveryInterval)
{
    const auto& c = GetParam();
    auto s = granularSettings (granularDelay);
    s.mainValues[control::density] = c.density;
    s.quality = c.quality;
    auto engine = makeFxEngine (kGranularType, s);
    std::vector<int> startedAt;
    // Quality decides how many grains may run together. At density 100 a grain lasts four
    // intervals, so without quality the four slots are just enough and a fifth start has to wait
    // for the first grain to end.
    const int slots = c.quality ? kGrainCount : kPlainGrainCount;
    for (int n = 0; n < 5 * 4800; ++n)
    {
        step (*engine, 0.1f);
        for (int i = 0; i < startsAfterStep (*engine); ++i)
            startedAt.push_back (n);
        const auto& grains = engine->getGranularState().grains;
        ASSERT_LE (std::count_if (grains.begin(), grains.end(), [] (const Grain& g) { return g.active; }), slots);
    }
    ASSERT_GT (startedAt.size(), 3u);
    // The first grain must not wait for an interval to pass: it starts on the first sample.
    EXPECT_EQ (startedAt[0], 0);
    for (std::size_t i = 1; i < startedAt.size(); ++i)
        EXPECT_EQ (startedAt[i] - startedAt[i - 1], c.interval) << i;
}

INSTANTIATE_TEST_SUITE_P (Densities,
                          GranularDensity,
                          ::testing::Values (DensityCase{ 0.0f, false, 4800 },
                                             DensityCase{ 100.0f, false, 1200 },
                                             DensityCase{ 100.0f, true, 1200 },
                                             DensityCase{ 50.0f, true, 1920 }),
                          [] (const auto& info) {
                              return "Density" + std::to_string (static_cast<int> (info.param.density)) +
                                     (info.param.quality ? "Quality" : "");
                          });

TEST (GranularDensity, NoGrainStartsWhileEveryGrainIsBusy)
{
    auto s = granularSettings (granularDelay, 500.0f);
    s.mainValues[control::density] = 100.0f;
    auto engine = makeFxEngine (kGranularType, s);
    // Grains start every 6000 samples and last 24000: between two starts all four are busy.
    for (int n = 0; n < kRate + 2000; ++n)
        step (*engine, 0.1f);
    // Now a grain is due every 60 samples, but the four running grains keep
    // their 24000 samples: the next one starts only as the first one ends.
    int32_t firstEnd = std::numeric_limits<int32_t>::max();
    // After 50000 samples the oldest running grain is the one started at 30000. Its age is 20000
    // of 24000, so the first slot frees after 4000 more steps.
    for (const auto& g : engine->getGranularState().grains)
        if (g.active)
            firstEnd = std::min (firstEnd, g.length - g.age);
    s.mainValues[control::size] = 5.0f;
    // Only the settings change here; the engine keeps running with its grains. The new size of 240
    // samples at density 100 gives the interval of 60.
    engine->configure (kGranularType, s);
    int firstStart = -1;
    for (int n = 0; n < kRate / 2 && firstStart < 0; ++n)
    {
        step (*engine, 0.1f);
        if (startsAfterStep (*engine) > 0)
            firstStart = n;
    }
    // With the first slot free after 4000 steps, the start must fall between steps 4000 and 4060.
    // An earlier one would mean that a running grain was cut short or replaced.
    EXPECT_GE (firstStart, firstEnd);
    EXPECT_LE (firstStart, firstEnd + 60) << "the next grain due after the slot freed, 60 samples apart";
}

/** How a grain's delay moves per sample: +1 holds its place in the buffer. */
struct DriftCase
{
    const char* name;
    int mode;
    float speed;
    float pitch;
    // One minus the scan rate, where Time Stretch scans at speed times pitch ratio and Granular
    // Delay at the pitch ratio alone. Half speed an octave up scans at 0.5 x 2 = 1, so the delay
    // stands still.
    double drift;
};

class GranularDrift : public ::testing::TestWithParam<DriftCase>
{
};

TEST_P (GranularDrift, GrainDelaysMoveByOneLessTheScanRate)
{
    const auto& c = GetParam();
    auto s = granularSettings (c.mode);
    s.mainValues[control::speed] = c.speed;
    s.mainValues[control::pitch] = c.pitch;
    auto engine = makeFxEngine (kGranularType, s);
    for (int n = 0; n < kRate; ++n)
        step (*engine, 0.1f);
    // The delays are copied because the reference below shows the engine's live state, which the
    // next step changes.
    std::array<double, kGrainCount> before{};
    const auto& grains = engine->getGranularState().grains;
    for (std::size_t i = 0; i < grains.size(); ++i)
        before[i] = grains[i].delay;
    step (*engine, 0.1f);
    int compared = 0;
    // Age 1 is left out: such a grain started in this very step, so the delay noted for its slot
    // belongs to whatever was there before.
    for (std::size_t i = 0; i < grains.size(); ++i)
        if (grains[i].active && grains[i].age > 1)
        {
            EXPECT_NEAR (grains[i].delay - before[i], c.drift, 1.0e-9) << c.name;
            ++compared;
        }
    // Without this the test would pass when no grain was running to be compared.
    EXPECT_GT (compared, 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    Speeds,
    GranularDrift,
    ::testing::Values (DriftCase{ "Time Stretch frozen in place", timeStretch, 0.0f, 0.0f, 1.0 },
                       DriftCase{ "Time Stretch forwards", timeStretch, 1.0f, 0.0f, 0.0 },
                       DriftCase{ "Time Stretch backwards", timeStretch, -1.0f, 0.0f, 2.0 },
                       DriftCase{ "Time Stretch frozen at any pitch", timeStretch, 0.0f, 12.0f, 1.0 },
                       DriftCase{ "Time Stretch half speed an octave up", timeStretch, 0.5f, 12.0f, 0.0 },
                       DriftCase{ "Granular Delay ignores SPEED", granularDelay, -2.0f, 0.0f, 0.0 },
                       DriftCase{ "Granular Delay an octave up", granularDelay, 1.0f, 12.0f, -1.0 }),
    [] (const auto& info) { return test::caseName (info.param.name); });

TEST (GranularDrift, DelaysStayWithinTheHistory)
{
    for (const float speed : { -2.0f, 2.0f })
    {
        // Three-second grains (SIZE synced to a beat at 20 BPM) scanning at 8x.
        auto s = granularSettings (timeStretch);
        s.tempoSync = true;
        s.tempoBpm = 20.0;
        s.divisionIndex = 12;
        s.mainValues[control::speed] = speed;
        // Two octaves up is a ratio of 4, which with a speed of 2 gives the 8x scan. Delays then
        // move by -7 or +9 a sample, so an unbounded 3 s grain would travel over a million
        // samples, far more than the history holds.
        s.mainValues[control::pitch] = 24.0f;
        s.mainValues[control::spray] = 100.0f;
        auto engine = makeFxEngine (kGranularType, s);
        const double longest = engine->getHistoryLength() - 2;
        // Each extreme starts at the opposite limit, so that the grains' own delays have to move
        // it.
        double lowest = longest, highest = 1.0;
        for (int n = 0; n < 3 * kRate; ++n)
        {
            step (*engine, 0.1f);
            for (const auto& g : engine->getGranularState().grains)
                if (g.active)
                {
                    lowest = std::min (lowest, g.delay);
                    highest = std::max (highest, g.delay);
                }
        }
        if (speed > 0.0f)
            EXPECT_EQ (lowest, 1.0)
                << "scanning forwards at 8x reaches the write position and stays one sample behind it";
        else
            EXPECT_EQ (highest, longest) << "scanning backwards at 8x reaches the line's end";
        EXPECT_GE (lowest, 1.0);
        EXPECT_LE (highest, longest);
    }
}

TEST (GranularQuality, ChangingItStopsEveryGrain)
{
    auto s = granularSettings (granularDelay);
    s.mainValues[control::density] = 100.0f;
    auto engine = makeFxEngine (kGranularType, s);
    // This is 12600 samples. Starts come every 1200 and grains last 4800, so those begun at 8400,
    // 9600, 10800 and 12000 are running.
    for (int n = 0; n < kRate / 4 + 600; ++n) // between two starts, all four grains running
        step (*engine, 0.1f);
    const auto active = [&]
    {
        const auto& grains = engine->getGranularState().grains;
        return std::count_if (grains.begin(), grains.end(), [] (const Grain& g) { return g.active; });
    };
    ASSERT_EQ (active(), kPlainGrainCount);
    // The count is taken after the engine was made, so only a reset caused by the change of
    // quality would show.
    const int resets = engine->getResetCount();
    s.quality = true;
    engine->configure (kGranularType, s);
    EXPECT_EQ (active(), 0);
    EXPECT_EQ (engine->getResetCount(), resets) << "stopping the grains is not a reset";
}

TEST (GranularFeedback, ZeroLeavesTheHistoryDryAndMoreAddsTheOutput)
{
    for (const float feedback : { 0.0f, 50.0f })
        for (const int mode : { granularDelay, stutter })
        {
            auto s = granularSettings (mode);
            s.mainValues[control::feedback] = feedback;
            auto engine = makeFxEngine (kGranularType, s);
            const auto noise = test::noiseSignal (0.5f);
            std::vector<float> input;
            for (int n = 0; n < kRate; ++n)
            {
                float l = noise (n, 0), r = noise (n, 1);
                input.push_back (l);
                engine->process (l, r);
            }
            int differing = 0;
            // A delay of 1 is the newest sample, so delay k matches input index kRate - k.
            // Equality is exact because without feedback the input is stored unaltered.
            for (int k = 1; k < kRate / 2; ++k)
                differing += engine->readHistory (0, k) != input[static_cast<std::size_t> (kRate - k)] ? 1 : 0;
            if (feedback == 0.0f)
                EXPECT_EQ (differing, 0) << mode;
            else
                EXPECT_GT (differing, kRate / 4) << mode;
        }
}

} // namespace
