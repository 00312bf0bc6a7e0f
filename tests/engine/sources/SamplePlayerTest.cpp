// The sample player's plain modes, the Lumen grain clock and the output
// stage on a short in-memory sample with a seeded generator; the dispatch's
// sample-player row; hostile data past the library's checks; the allocation
// guard over births, drops and model switches.

#include "SampleClockFixture.h"
#include "ZoneInstrumentFixture.h"
#include "engine/sources/OscillatorUnit.h"
#include "engine/sources/SamplePlaybackBankBuilder.h"
#include "engine/sources/ZoneInstrumentPlayer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace
{

using namespace sampletest;
using velmor::SamplePlayerState;

// The last index is 99, so a start of 0.5 puts the head at 49.5 and a start of 1 puts it on sample
// 99. Several tests below depend on those numbers.
constexpr int shortLength = 100;

/** Births of one call: slots whose remaining count rose since the last look. */
struct BirthCounter
{
    // All zero at first, so a counter belongs beside a player that holds no live grains; slots
    // already busy at the first look would each count as a birth.
    std::array<int32_t, SamplePlayerState::grainSlotCount> before{};

    // Call it after every played sample. A grain's count falls with each step, so only a birth can
    // raise it, but births between two distant looks would merge into one. A grain of 48 samples
    // shows 47 after its first step, so a slot going from 0 to 47 counts once.
    int count (const SamplePlayerState& p)
    {
        int births = 0;
        for (size_t i = 0; i < before.size(); ++i)
        {
            births += p.grainSlots[i].remaining > before[i] ? 1 : 0;
            // Stored on every look, not just on a birth. If the old high value stayed, a reused
            // slot with a grain of the same length would never rise above it and its birth would
            // be missed.
            before[i] = p.grainSlots[i].remaining;
        }
        return births;
    }
};

int busySlots (const SamplePlayerState& p)
{
    int n = 0;
    for (const auto& g : p.grainSlots)
        n += g.remaining > 0 ? 1 : 0;
    return n;
}

/** The Lumen clock on, free running at the given rate, as the unit's settings would set it. */
void freeLumenClock (SamplePlayerState& p, double hz)
{
    p.controls.lumenClockPercent = 50.0f;
    // The births follow this rate. The percent stays at 50 for every caller, so tests can vary the
    // rate alone.
    p.controls.lumenFreeRate = hz;
}

// The counter starts afresh on each call, so pass a player that has not run yet, or its live
// grains are added to the total.
int birthsOver (SamplePlayerState& p, const velmor::SamplePlaybackData& data, int samples, float start = 0.0f)
{
    BirthCounter births;
    int total = 0;
    for (int i = 0; i < samples; ++i)
    {
        play (p, data, start);
        total += births.count (p);
    }
    return total;
}

// Plain playback ---------------------------------------------------------------

TEST (SamplePlayerPlain, OnceFromTheLastSampleIsSilentAfterOneStep)
{
    const auto data = sample (shortLength, 0, ramp);
    auto p = player();
    // The first call reads sample 99 and steps past the end, so each of the ten calls after it
    // must give exactly 0.
    EXPECT_FLOAT_EQ (play (p, *data, 1.0f), ramp (shortLength - 1));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (play (p, *data, 1.0f), 0.0f);
}

struct PlainCase
{
    int mode;
    bool holds;
};

class SamplePlayerModes : public testing::TestWithParam<PlainCase>
{
};

TEST_P (SamplePlayerModes, OncePlaysTheSampleThenSilenceLoopHolds)
{
    const auto data = sample (shortLength, GetParam().mode, ramp);
    auto p = player();
    // The first pass is the same for both kinds of mode. They part at call 101, where a loop reads
    // sample 0 again and the other modes have ended.
    for (int i = 0; i < shortLength; ++i)
        EXPECT_FLOAT_EQ (play (p, *data), ramp (i)) << i;
    for (int i = 0; i < 3 * shortLength; ++i)
    {
        const float y = play (p, *data);
        if (GetParam().holds)
            EXPECT_FLOAT_EQ (y, ramp (i % shortLength)) << i;
        else
            EXPECT_EQ (y, 0.0f) << i;
    }
}

// Mode 7 is no mode: it plays once, as mode 0.
INSTANTIATE_TEST_SUITE_P (
    Modes,
    SamplePlayerModes,
    testing::Values (PlainCase{ 0, false }, PlainCase{ 1, false }, PlainCase{ 3, true }, PlainCase{ 7, false }));

TEST (SamplePlayerPlain, LoopFromTheMiddleLoopsTheSecondHalfOnly)
{
    const auto data = sample (shortLength, velmor::loopSampleMode, ramp);
    auto p = player();
    // Start 49.5: the head reads 49.5 .. 99.5, then folds back to 50.
    for (int k = 0; k <= 50; ++k)
        play (p, *data, 0.5f);
    EXPECT_DOUBLE_EQ (p.position, 50.0);
    float lowest = 10.0f;
    for (int k = 0; k < 1000; ++k)
        lowest = std::min (lowest, play (p, *data, 0.5f));
    // Later laps also come round to 49.5, when the head reaches 100 and folds by 50.5. The bound
    // therefore lies a little above sample 49 and not at sample 50.
    EXPECT_GE (lowest, ramp (49) + 0.0004f);
}

TEST (SamplePlayerPlain, LoopFromTheLastSampleLoopsOneSample)
{
    const auto data = sample (shortLength, velmor::loopSampleMode, ramp);
    auto p = player();
    for (int k = 0; k < 50; ++k)
        ASSERT_FLOAT_EQ (play (p, *data, 1.0f), ramp (shortLength - 1)) << k;
    // The span is 100 - 99 = 1, so the step to 100 folds back to 99 on every call and the position
    // never drifts.
    EXPECT_DOUBLE_EQ (p.position, shortLength - 1.0);
}

TEST (SamplePlayerPlain, APitchOctaveUpStepsTwoSourceSamples)
{
    const auto data = sample (shortLength, 0, ramp);
    auto p = player();
    play (p, *data, 0.0f, 2.0 * rootHz);
    // The first call reads sample 0 and moves the head by 2, so the second call must read sample
    // 2.
    EXPECT_FLOAT_EQ (play (p, *data, 0.0f, 2.0 * rootHz), ramp (2));
}

// Level and sample gains of the plain modes: the Lumen level only for a Lumen source.
TEST (SamplePlayerPlain, LevelAppliesToALumenSourceAndTheSampleGainWhenAsked)
{
    auto data = sample (shortLength, 0, one);
    data->gain = 3.0f;
    struct Case
    {
        bool lumen, sampleGain;
        float expected;
    };
    // The sample is a constant 1 with a gain of 3. The first case leaves it at 1 although a level
    // is set, the second gives 1 x 0.5, and the third gives 1 x 0.5 x 3 = 1.5.
    for (const auto c : { Case{ false, false, 1.0f }, Case{ true, false, 0.5f }, Case{ true, true, 1.5f } })
    {
        auto p = player();
        p.controls.lumenPercent[1] = 50.0f;
        p.controls.levelGain = 0.5;
        p.controls.lumenActive = c.lumen;
        p.controls.applySampleGain = c.sampleGain;
        EXPECT_FLOAT_EQ (play (p, *data), c.expected);
    }
}

// Hostile data ----------------------------------------------------------------

TEST (SamplePlayerHostile, AnEmptyRowIsSilentWithAFinitePosition)
{
    // Mode 0 plays once, 2 is the grain clock and 3 loops, so each way of reading a row meets a
    // length of zero.
    for (const int mode : { 0, 2, 3 })
    {
        const auto data = sample (0, mode, one);
        auto p = player();
        // A nonzero side is planted so that the test notices a player that returns early and
        // leaves the last side value standing.
        p.sideOutput = 0.7f;
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (play (p, *data, 0.5f), 0.0f);
        EXPECT_EQ (p.sideOutput, 0.0f);
        EXPECT_TRUE (std::isfinite (p.position));
        for (const auto& g : p.grainSlots)
            EXPECT_TRUE (std::isfinite (g.position) && std::isfinite (g.secondPosition));
    }
}

TEST (SamplePlayerHostile, RowsOfUnequalLengthAreEachBoundedByTheirOwnRow)
{
    auto data = sample (shortLength, 0, one);
    // The right row now ends after sample 9 while the left has 100. The eleventh call reads 1 and
    // 0, so mid is (1 + 0) / 2 and side is (1 - 0) / 2.
    data->channels[1].resize (10);
    auto p = player();
    for (int i = 0; i < 10; ++i)
        play (p, *data);
    // Left still plays, right has ended: mid and side are both half.
    EXPECT_FLOAT_EQ (play (p, *data), 0.5f);
    EXPECT_FLOAT_EQ (p.sideOutput, 0.5f);

    data->settings.sampleMode = velmor::grainClockSampleMode;
    // A birth every 24 samples gives about 200 grains over the 5000 calls, each of them reading
    // two rows of different lengths.
    data->settings.grainsPerSecond = 2000.0f;
    auto q = player();
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE (std::isfinite (play (q, *data, 0.5f)));
}

TEST (SamplePlayerHostile, AGrainSlotWithoutARangeBearsNoGrain)
{
    auto data = sample (shortLength, velmor::grainClockSampleMode, one);
    data->settings.grainSlotCount = 1;
    // Start and end are both 40, so the region holds no sample to read or to wrap into.
    data->settings.grainSlots[0] = { 40, 40, 1.0f, 1.0f, 0.0f };
    data->settings.grainsPerSecond = 4800.0f;
    auto p = player();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (play (p, *data), 0.0f);
    EXPECT_EQ (busySlots (p), 0);
    // At 4800 a second there is a try every 10 samples, about 100 over the run. The counter must
    // advance on a refused birth too, which tells a refusal from a clock that has stopped.
    EXPECT_GT (p.slotCounter, 50u) << "the clock still tried every birth";
}

TEST (SamplePlayerHostile, AClockRateNotAbove0BearsNothing)
{
    auto data = sample (shortLength, velmor::grainClockSampleMode, one);
    data->settings.grainsPerSecond = 0.0f;
    auto p = player();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (play (p, *data), 0.0f);
    // Dividing the sample rate by 0 would put infinity into the countdown, and no number of steps
    // would bring it down again.
    EXPECT_TRUE (std::isfinite (p.grainCountdown));
}

// The grain clock -----------------------------------------------------------------

TEST (LumenGrainClock, WithNoFreeSlotTheBirthIsLostButTheCountdownReloads)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainsPerSecond = 4800.0f; // a birth every 10 samples
    // A grain lasts 48000 samples, so none ends during the test and no slot comes free.
    data->settings.grainLengthMs = 1000.0f;
    auto p = player();
    // Births at calls 1, 11, .., 71 fill the 8 slots; the attempt of call 201 finds none free.
    for (int i = 0; i < 200; ++i)
        play (p, *data);
    EXPECT_EQ (busySlots (p), 8) << "a plain cloud holds 8 grains";
    // Call 191 reloads the countdown to 10 and takes 1 off, and the nine calls after it bring it
    // to exactly 0. The next call is therefore due for a birth.
    EXPECT_EQ (p.grainCountdown, 0.0);
    play (p, *data);
    EXPECT_EQ (busySlots (p), 8);
    EXPECT_EQ (p.grainCountdown, 9.0) << "reloaded by 10, less this sample's 1";
}

TEST (LumenGrainClock, AResetAfterTheClockRanRestoresEverySlotEachTime)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainsPerSecond = 4800.0f;
    data->settings.grainLengthMs = 1000.0f;
    auto p = player();
    // Taken before the first sample, this copy is what a reset has to bring back.
    const auto fresh = p.grainSlots;
    // The second round shows that a reset still restores the slots after an earlier reset and a
    // new run.
    for (int round = 0; round < 2; ++round)
    {
        for (int i = 0; i < 200; ++i)
            play (p, *data);
        ASSERT_EQ (busySlots (p), 8) << round;

        p.reset();
        for (size_t k = 0; k < fresh.size(); ++k)
        {
            EXPECT_EQ (p.grainSlots[k].remaining, 0) << round << " slot " << k;
            // Comparing bits is stricter than comparing values: 0.0 and -0.0 count as different,
            // and a NaN would match only the same NaN.
            EXPECT_EQ (std::bit_cast<uint64_t> (p.grainSlots[k].position), std::bit_cast<uint64_t> (fresh[k].position));
            EXPECT_EQ (p.grainSlots[k].length, fresh[k].length);
            EXPECT_EQ (p.grainSlots[k].envelope, fresh[k].envelope);
        }
    }

    // A reset with no grain born since the last one leaves the default slots.
    p.reset();
    EXPECT_EQ (busySlots (p), 0);
}

TEST (LumenGrainClock, TheFreeClockBearsItsRateOverOneSecond)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    // A grain of 48 samples is gone long before the next birth, which even at 200 a second comes
    // 240 samples later. No birth is lost for want of a slot, so the count measures the clock
    // alone.
    data->settings.grainLengthMs = 1.0f;
    for (const double hz : { 10.0, 37.0, 200.0 })
    {
        auto p = player();
        freeLumenClock (p, hz);
        EXPECT_NEAR (birthsOver (p, *data, 48000), hz, 1.0) << hz;
    }
}

TEST (LumenGrainClock, WithTheClockOffTheSavedRateApplies)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainLengthMs = 1.0f;
    // Here the saved rate has to drive the clock, because nothing sets the Lumen percent or the
    // free rate on this player.
    data->settings.grainsPerSecond = 25.0f;
    auto p = player();
    EXPECT_NEAR (birthsOver (p, *data, 48000), 25.0, 1.0);
}

TEST (LumenGrainClock, DecayWindowWithFullJitterDropsAbout95PercentAfterTheFirst)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainLengthMs = 1.0f;
    data->settings.lumenWindow = 3;
    data->settings.lumenClockJitter = 1.0f;
    auto p = player (12345u);
    freeLumenClock (p, 200.0);
    // Five seconds: 1000 attempts, the first always born, about 5 % of the rest.
    const int births = birthsOver (p, *data, 5 * 48000);
    // The mean is about 1 + 0.05 x 999, or 51 births. The limits of 31 and 76 leave room for the
    // spread of the random draws.
    EXPECT_GE (births, 1 + 30);
    EXPECT_LE (births, 1 + 75);

    data->settings.lumenClockJitter = 0.0f;
    // The same seed, window and rate with the jitter at 0 bear nearly every attempt, which pins
    // the losses above on the jitter.
    auto q = player (12345u);
    freeLumenClock (q, 200.0);
    EXPECT_NEAR (birthsOver (q, *data, 5 * 48000), 1000, 1);
}

struct SyncCase
{
    int32_t mode;
    // Multiplies the straight rate of 8 grains a second: 1.5 gives 12 and 2/3 gives 5.33, so four
    // seconds bear about 32, 48 and 21 grains.
    double factor;
};

class SyncedClock : public testing::TestWithParam<SyncCase>
{
};

TEST_P (SyncedClock, ModeScalesTheStraightRate)
{
    // 120 BPM, 50 % of 10 steps: round(4.5) = 5, 120 / 480 x 32 = 8 grains/s straight.
    EXPECT_DOUBLE_EQ (velmor::syncedGrainClockRate (120.0f, 50.0f, 10, GetParam().mode), 8.0 * GetParam().factor);

    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainLengthMs = 1.0f;
    data->settings.lumenClockMode = GetParam().mode;
    data->settings.lumenSyncSteps = 10;
    auto p = player();
    p.controls.lumenClockPercent = 50.0f;
    p.controls.tempoBpm = 120.0f;
    EXPECT_NEAR (birthsOver (p, *data, 4 * 48000), 32.0 * GetParam().factor, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Modes,
                          SyncedClock,
                          testing::Values (SyncCase{ 1, 1.0 }, SyncCase{ 2, 1.5 }, SyncCase{ 3, 2.0 / 3.0 }));

TEST (LumenGrainClock, TheSyncedRateIsCachedUntilTheUnitClearsTheSteps)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.lumenClockMode = 1;
    auto p = player();
    p.controls.lumenClockPercent = 50.0f;
    play (p, *data);
    const double straight = p.cachedClockRate;
    // The tempo is not among the things the cache compares, so this change alone goes unnoticed.
    // Whoever changes the tempo must also clear the cached steps.
    p.controls.tempoBpm = 240.0f;
    play (p, *data);
    EXPECT_EQ (p.cachedClockRate, straight) << "reused while steps and mode are unchanged";
    // Zero no longer matches the steps in use, which forces the rate to be worked out again on the
    // next sample.
    p.cachedSyncSteps = 0;
    play (p, *data);
    EXPECT_DOUBLE_EQ (p.cachedClockRate, 2.0 * straight);
}

/** Birth positions relative to the base, from the newborn slots (one step after birth). */
std::vector<double> birthPositions (int direction, float start)
{
    // With 10001 samples the last index is 10000, so a start of 0.9 has its base at 9000 and a
    // random offset of 0.5 reaches up to 5000 samples.
    auto data = sample (10001, velmor::grainClockSampleMode, one);
    data->settings.grainLengthMs = 0.5f;
    data->settings.grainsPerSecond = 2400.0f;
    data->settings.grainOffsetRandom = 0.5f;
    data->settings.grainOffsetDirection = direction;
    auto p = player (777u);
    std::vector<double> out;
    BirthCounter births;
    for (int i = 0; i < 48000; ++i)
    {
        play (p, *data, start);
        births.count (p);
        for (const auto& g : p.grainSlots)
            if (g.remaining == g.length - 1)
                out.push_back (g.position - 1.0 - start * 10000.0);
    }
    return out;
}

TEST (LumenGrainClock, ANegativeOffsetDirectionMovesOffsetsBackwards)
{
    const auto back = birthPositions (-1, 0.9f);
    ASSERT_GT (back.size(), 1000u);
    EXPECT_LE (*std::max_element (back.begin(), back.end()), 1.0e-6);
    EXPECT_GE (*std::min_element (back.begin(), back.end()), -5000.0 - 1.0e-6);
    // The limits above prove that no offset goes too far; this one proves that the offsets use
    // nearly the whole range, which needs the many births asserted first.
    EXPECT_LT (*std::min_element (back.begin(), back.end()), -4500.0);

    const auto forward = birthPositions (1, 0.1f);
    EXPECT_GE (*std::min_element (forward.begin(), forward.end()), -1.0e-6);
    EXPECT_GT (*std::max_element (forward.begin(), forward.end()), 4500.0);

    // Direction 0 goes both ways. From the middle, 5000, an offset of 5000 either way still lies
    // inside the sample, so no wrap disturbs the result.
    const auto both = birthPositions (0, 0.5f);
    EXPECT_LT (*std::min_element (both.begin(), both.end()), -4500.0);
    EXPECT_GT (*std::max_element (both.begin(), both.end()), 4500.0);
}

TEST (LumenGrainClock, ReverseGrainsWrapInTheSampleOrTheirRegion)
{
    auto data = sample (shortLength, velmor::grainClockSampleMode, ramp);
    data->settings.grainReverseChance = 1.0f;
    // The grain lasts 4800 samples, so slot 0 holds the same grain through all the steps below,
    // while it wraps in its 20-sample region about 25 times.
    data->settings.grainLengthMs = 100.0f;
    auto p = player();
    play (p, *data);
    EXPECT_LT (p.grainSlots[0].pitch, 0.0f);
    EXPECT_DOUBLE_EQ (p.grainSlots[0].position, shortLength - 1.0) << "0 - 1 wraps to the end";

    data->settings.grainSlotCount = 1;
    data->settings.grainSlots[0] = { 20, 40, 1.0f, 1.0f, 0.0f };
    auto q = player();
    play (q, *data);
    EXPECT_DOUBLE_EQ (q.grainSlots[0].position, 39.0) << "20 - 1 wraps into [20, 40)";
    for (int i = 0; i < 500; ++i)
    {
        play (q, *data);
        ASSERT_GE (q.grainSlots[0].position, 20.0);
        ASSERT_LT (q.grainSlots[0].position, 40.0);
    }
}

TEST (LumenGrainClock, PhaseLockKeepsEveryGrainOnTheRootCycle)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainsPerSecond = 400.0f;
    data->settings.grainLengthMs = 20.0f;
    data->settings.grainOffsetRandom = 0.3f;
    data->settings.grainPhaseLock = true;
    // One root cycle is 48000 / 440, or about 109.09 samples.
    const double period = renderRate / rootHz;

    // From the middle, so that no offset reaches below 0 where the lock cannot follow.
    const double start = 0.5 * 47999.0;
    // The lock's second field says whether the override applies and the first gives its value: an
    // empty one leaves the choice to the data, { false, true } forces the lock off and { true,
    // true } forces it on.
    const auto spread = [&] (velmor::SamplePhaseLock lock)
    {
        auto p = player (99u);
        double worst = 0.0;
        for (int i = 0; i < 2000; ++i)
        {
            velmor::renderSamplePlayer (p, *data, rootHz, renderRate, 0.5f, 1.0f, -1, lock, 0.0, false, false);
            for (const auto& g : p.grainSlots)
                if (g.remaining > 0)
                    worst = std::max (worst, std::abs (std::remainder (g.position - start - p.periodPhase, period)));
        }
        return worst;
    };

    EXPECT_LT (spread ({}), 1.0e-6) << "the data's lock";
    EXPECT_GT (spread ({ false, true }), 10.0) << "the override switches it off";
    EXPECT_LT (spread ({ true, true }), 1.0e-6);
}

TEST (LumenGrainClock, QuantisedPitchKeepsToTheScale)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainsPerSecond = 2000.0f;
    data->settings.grainLengthMs = 1.0f;
    auto p = player (4242u);
    p.controls.pitchRandomSemitones = 12.0f;
    p.controls.quantizePitch = true;
    p.controls.scaleMask = 0b000010010001; // C, E, G
    std::set<int> seen;
    for (int i = 0; i < 24000; ++i)
    {
        play (p, *data);
        for (const auto& g : p.grainSlots)
            if (g.remaining == g.length - 1)
            {
                // Pitch is a ratio of speeds, so 12 x log2 turns it into semitones: 1.5 gives
                // about 7.02, while the tempered fifth the scale asks for gives 7.
                const double semitones = 12.0 * std::log2 (g.pitch);
                const int q = static_cast<int> (std::lround (semitones));
                ASSERT_NEAR (semitones, q, 1.0e-4);
                // The remainder of a negative number is negative in C++, so 12 is added before the
                // second remainder. For q = -5, -5 + 12 = 7, which is the G below.
                ASSERT_TRUE (((q % 12) + 12) % 12 == 0 || ((q % 12) + 12) % 12 == 4 || ((q % 12) + 12) % 12 == 7) << q;
                seen.insert (q);
            }
    }
    // The mask has three notes, so five different results show that the grains also reach into
    // other octaves.
    EXPECT_GE (seen.size(), 5u);
}

TEST (LumenGrainClock, DecayWindowGrainsLastAtMostTwoSeconds)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.grainLengthMs = 5000.0f;
    data->settings.lumenWindow = 3;
    auto p = player();
    play (p, *data);
    // The 5000 ms asked for would be 240000 samples; two seconds at 48 kHz is 96000.
    EXPECT_EQ (p.grainSlots[0].length, 96000);
}

TEST (LumenGrainClock, StartWidthGivesTheRightChannelASecondHeadInsideTheSpan)
{
    auto data = sample (1001, velmor::grainClockSampleMode, ramp);
    data->settings.grainsPerSecond = 1000.0f;
    data->settings.grainLengthMs = 2.0f;
    data->settings.grainOffsetRandom = 1.0f;
    auto p = player (5u);
    p.controls.startWidth = 1.0f;
    int apart = 0;
    for (int i = 0; i < 4800; ++i)
    {
        play (p, *data, 0.5f);
        for (const auto& g : p.grainSlots)
            if (g.remaining > 0)
            {
                ASSERT_TRUE (g.secondHead);
                ASSERT_GE (g.secondPosition, 0.0);
                ASSERT_LT (g.secondPosition, 1001.0);
                // This counts samples of live grains, not grains, so one grain with its heads
                // apart adds to it on each step of its life.
                apart += std::abs (g.secondPosition - g.position) > 1.0 ? 1 : 0;
            }
    }
    EXPECT_GT (apart, 100);
}

// Envelope windows: each grain's weight over its life starts and ends near 0 and peaks where its shape says.
struct WindowCase
{
    int32_t window;
    // At -1 the window keeps its own shape. A value from 0 up reshapes it: with window 1, a decay
    // of 0 moves the triangle's peak from the middle to 5 % of the grain.
    float decay;   ///< the unit's decay shape, -1 = not set
    double peakAt; ///< where in the grain the weight peaks, 0..1
    float peak;
};

class GrainWindows : public testing::TestWithParam<WindowCase>
{
};

TEST_P (GrainWindows, OneGrainTracesItsWindow)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.lumenWindow = GetParam().window;
    data->settings.lumenTukeyShape = 0.5f;
    data->settings.grainLengthMs = 10.0f; // 480 samples
    // One birth a second keeps a second grain out of the 480 samples, so the output is the weight
    // of a single grain.
    data->settings.grainsPerSecond = 1.0f;
    auto p = player();
    p.controls.lumenActive = true; // no weight normalisation: the output is the window
    p.controls.decayShape = GetParam().decay;
    std::vector<float> w;
    for (int i = 0; i < 480; ++i)
        w.push_back (play (p, *data));
    const auto peak = std::max_element (w.begin(), w.end());
    // The tolerance of 0.02 is about 10 samples of the 480. In the second case the rise ends at
    // sample 24, or 0.05, where the weight is e^(-5.5 x 0.05) = 0.7596.
    EXPECT_NEAR (static_cast<double> (peak - w.begin()) / 480.0, GetParam().peakAt, 0.02);
    EXPECT_NEAR (*peak, GetParam().peak, 0.02f);
    EXPECT_LT (w.back(), 0.05f);
}

INSTANTIATE_TEST_SUITE_P (
    Windows,
    GrainWindows,
    testing::Values (WindowCase{ 0, -1.0f, 0.5, 1.0f }, // Hann
                                                        // The exponential fall of decay 0.5, e^-5.5 over the grain,
                                                        // peaks at the end of its 0.5 ms (24-sample) rise.
                     WindowCase{ 0, 0.5f, 0.05, 0.7596f },
                     WindowCase{ 1, -1.0f, 0.5, 1.0f },   // triangle peak at 0.5 x 0.9 + 0.05
                     WindowCase{ 1, 0.0f, 0.05, 1.0f },   // triangle peak at 5 %
                     WindowCase{ 3, 0.5f, 0.0, 1.0f },    // decay from the start
                     WindowCase{ 9, -1.0f, 0.5, 1.0f })); // unknown: Hann

TEST (LumenGrainClock, TukeyWindowIsFlatInItsMiddle)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.lumenWindow = 2;
    data->settings.lumenTukeyShape = 0.5f;
    data->settings.grainLengthMs = 10.0f;
    data->settings.grainsPerSecond = 1.0f;
    auto p = player();
    p.controls.lumenActive = true;
    for (int i = 0; i < 480; ++i)
    {
        const float y = play (p, *data);
        // A shape of 0.5 spends a quarter of the grain, 120 samples, on each taper. The flat part
        // runs from about 120 to 360, and the check keeps some 10 samples clear of both edges.
        if (i > 130 && i < 350)
            ASSERT_FLOAT_EQ (y, 1.0f) << i;
    }
}

TEST (LumenGrainClock, LevelGainTimesSlotGainAndNormalisationWithoutLumen)
{
    auto data = sample (48000, velmor::grainClockSampleMode, one);
    data->settings.lumenSlotGain = 2.0f;
    data->settings.grainLengthMs = 100.0f;
    data->settings.grainsPerSecond = 1.0f;
    auto plain = player();
    auto levelled = player();
    levelled.controls.lumenPercent[2] = 50.0f;
    levelled.controls.levelGain = 0.25;
    for (int i = 0; i < 1000; ++i)
    {
        const float a = play (plain, *data);
        const float b = play (levelled, *data);
        // The level of 0.25 times the slot gain of 2 gives 0.5. The plain player must leave the
        // slot gain out, or the ratio would be 0.25.
        ASSERT_NEAR (b, 0.5f * a, 1.0e-6f);
    }
    // Normalised by the weight sum (at least 1): one grain of a constant sample gives its window.
    EXPECT_LE (play (plain, *data), 1.0f);
}

// The aux oscillator ---------------------------------------------------------------

TEST (LumenGrainClock, TheAuxIsSilentFromHalfTheRateWhileItsPhaseRuns)
{
    // A sample of zeros leaves the aux oscillator as the only thing heard.
    auto data = sample (shortLength, velmor::grainClockSampleMode, [] (int) { return 0.0f; });
    data->settings.lumenAuxFrequency = 30000.0f; // inc 0.625
    auto p = player();
    p.controls.auxLevel = 0.5;
    EXPECT_EQ (play (p, *data), 0.0f);
    EXPECT_DOUBLE_EQ (p.auxPhase, 0.625);
    EXPECT_EQ (play (p, *data), 0.0f);
    // 0.625 + 0.625 = 1.25 wraps to 0.25, so the phase keeps turning although nothing sounds.
    EXPECT_DOUBLE_EQ (p.auxPhase, 0.25);

    // With a fixed frequency of 0 the ratio to the played note takes over.
    data->settings.lumenAuxFrequency = 0.0f;
    data->settings.lumenAuxRatio = 0.5f; // 220 Hz from the played 440 Hz
    auto q = player();
    q.controls.auxLevel = 0.5;
    const double inc = 220.0 / renderRate;
    for (int k = 0; k < 500; ++k)
        ASSERT_NEAR (play (q, *data), 0.5 * std::sin (2.0 * std::numbers::pi * k * inc), 1.0e-5) << k;
}

TEST (LumenGrainClock, AuxTriangleAndSaw)
{
    auto data = sample (shortLength, velmor::grainClockSampleMode, [] (int) { return 0.0f; });
    data->settings.lumenAuxFrequency = 480.0f; // inc 0.01
    for (const int wave : { 1, 2 })
    {
        data->settings.lumenAuxWave = wave;
        auto p = player();
        p.controls.auxLevel = 1.0;
        for (int k = 0; k < 100; ++k)
        {
            const double phi = k * 0.01;
            const double expected = wave == 1 ? 1.0 - 4.0 * std::abs (phi - 0.5) : 2.0 * phi - 1.0;
            const float y = play (p, *data);
            // The saw is not compared at k = 0, 1 and 99, next to its jump from 1 to -1, because
            // the plain formula is not expected to hold there. The triangle has no jump and is
            // compared everywhere.
            if (wave == 1 || (k > 1 && k < 99))
                ASSERT_NEAR (y, expected, 1.0e-5) << wave << " " << k;
        }
    }
}

// The zone instrument through the resonator ------------------------------------------

TEST (SamplePlayerZones, MixZeroReturnsTheZoneMidUnchangedAndAMixResonatesIt)
{
    const auto data = zonetest::instrument (4000, zonetest::ramp, { zonetest::plainZone (0, 4000) });
    for (const float mix : { 0.0f, 1.0f })
    {
        // Both players start alike and get the same arguments, so any difference comes from the
        // resonator path.
        auto direct = player();
        auto resonated = player();
        resonated.resonator.setModel (true);
        resonated.resonator.mix = mix;
        double difference = 0.0;
        for (int i = 0; i < 2000; ++i)
        {
            const float zone = velmor::renderZoneInstrument (
                direct, *data, zonetest::rootHz, zonetest::renderRate, 0.0f, 1.0f, 69, 0.0, false, false);
            const float y = velmor::renderSamplePlayer (
                resonated, *data, zonetest::rootHz, zonetest::renderRate, 0.0f, 1.0f, 69, {}, 0.0, false, false);
            ASSERT_TRUE (std::isfinite (y));
            // Equal bits mean that a mix of 0 has to hand back the dry value itself; even a
            // rounding error from a blend would fail here.
            if (mix == 0.0f)
                ASSERT_EQ (std::bit_cast<uint32_t> (y), std::bit_cast<uint32_t> (zone)) << i;
            difference += std::abs (y - zone);
        }
        if (mix > 0.0f)
            EXPECT_GT (difference, 1.0);
    }
}

// The unit's dispatch --------------------------------------------------------------

velmor::WavetableBankPtr sampleBank (int mode, int length)
{
    velmor::SampleSourceData data;
    data.settings.sampleMode = mode;
    data.sampleRate = renderRate;
    data.rootFrequency = rootHz;
    for (auto& row : data.channels)
    {
        row.resize (static_cast<size_t> (length));
        // A sine with a period of 64 samples has a mean square of one half, so 1000 samples hold
        // an energy of about 500 at full level. The test's limit of 100 leaves room for gains on
        // the way.
        for (int i = 0; i < length; ++i)
            row[static_cast<size_t> (i)] = static_cast<float> (std::sin (2.0 * std::numbers::pi * i / 64.0));
    }
    return velmor::buildSamplePlaybackBank (std::move (data), "sample");
}

TEST (SamplePlayerDispatch, EngineZeroPlaysTheSampleOnceAndALumenSampleSourceToo)
{
    for (const int kind : { 0, 2 })
    {
        // The unit is given a bare pointer to the bank. Declaring the bank first keeps it alive
        // until after the unit is destroyed.
        const auto bank = sampleBank (0, 1000);
        ASSERT_NE (bank, nullptr);
        velmor::OscillatorUnit unit;
        unit.prepare (renderRate, bank.get(), 0.0);
        auto settings = velmor::SourceModelSettings::defaults();
        settings.head.sourceKind = kind;
        settings.head.lumenSample = kind == 2;
        unit.applyModelSettings (settings, {});
        unit.setFrequency (rootHz);
        unit.setNoteAndVelocity (1.0f, false, 69);
        unit.startNote (true);

        double early = 0.0;
        double late = 0.0;
        for (int i = 0; i < 2000; ++i)
        {
            const float y = unit.renderSample (0.0f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false);
            ASSERT_TRUE (std::isfinite (y));
            (i < 1000 ? early : late) += static_cast<double> (y) * y;
        }
        EXPECT_GT (early, 100.0) << kind;
        EXPECT_EQ (late, 0.0) << kind;
    }
}

// The allocation guard ---------------------------------------------------------------

TEST (SamplePlayerAllocation, BirthsDropsResonanceAndModelSwitchesAllocateNothing)
{
    auto data = sample (48000, velmor::grainClockSampleMode, ramp);
    data->settings.grainLengthMs = 20.0f;
    data->settings.lumenWindow = 3;
    data->settings.lumenClockJitter = 0.5f;
    data->settings.grainOffsetRandom = 0.2f;
    data->settings.grainReverseChance = 0.3f;
    data->settings.grainScanMode = 2;
    data->settings.grainScanRate = 0.5f;
    const auto loop = sample (48000, velmor::loopSampleMode, ramp);
    auto p = player();
    freeLumenClock (p, 180.0);
    p.controls.pitchRandomSemitones = 5.0f;
    p.resonator.mix = 0.5f;

    // The count starts only after the samples and the player are built, since those do allocate.
    velmor::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 48000; ++i)
    {
        // The resonator changes its model ten times, the first time before any sample has played.
        if (i % 4800 == 0)
            p.resonator.setModel (!p.resonator.harmonicModel);
        // Even calls run the grain clock and odd calls the loop on the same player, so its state
        // changes hands every sample while the pitch climbs to about 1.48 times the root.
        play (p, i % 2 == 0 ? *data : *loop, 0.3f, rootHz * (1.0 + 0.00001 * i));
    }
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
