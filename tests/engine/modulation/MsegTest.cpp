/*
 * Pins down the behaviour of `Mseg`, a multi-point modulation curve read at a position from 0 to
 * 1. Small builders make a settings record, `applySettings` repairs it and stores it in the
 * `Mseg`, and the tests then read values, the per-sample increment or the position. Settings
 * travel in the record, while tempo, sample rate, position and the released flag are set straight
 * on the `Mseg`, so a changed tempo needs `updateIncrement` before it counts. Tables of cases
 * cover shapes, clock periods, point times and counted steps; single tests cover modes, clamping
 * and the order of reading and stepping.
 */
#include "engine/modulation/Mseg.h"
#include "engine/modulation/ModulationCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{

using velmor::Mseg;
using velmor::MsegSettings;

// Used as an input value only: NaN equals nothing, itself included, so no expectation could
// compare against it.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
// Segment types and, below them, playback modes are plain integers sharing the values 0 to 2, so
// the compiler accepts a mode where a type belongs.
constexpr int32_t smooth = 0;
constexpr int32_t linear = 1;
constexpr int32_t step = 2;
constexpr int32_t oneShot = 0;
constexpr int32_t loop = 1;
constexpr int32_t envelope = 2;

Mseg msegWith (const MsegSettings& settings)
{
    Mseg mseg;
    mseg.applySettings (settings);
    return mseg;
}

// Writes the position after the settings are applied, because `applySettings` limits the position
// itself. This way 3.0 or -1.0 reaches `currentValue` unchanged and its own handling of the ends
// is tested.
float valueAt (const MsegSettings& settings, double position)
{
    auto mseg = msegWith (settings);
    mseg.position = position;
    return mseg.currentValue();
}

/** Two points, -0.5 to 1, one segment of the given type. */
MsegSettings twoPoints (int32_t type, float curve = 0.0f, bool exponentialLaw = false)
{
    MsegSettings settings;
    // With one segment spanning the whole cycle, the position is also the fraction t within the
    // segment, so an expected value is -0.5 + 1.5 * shape(t).
    settings.pointCount = 2;
    settings.pointLevels[0] = -0.5f;
    settings.pointLevels[1] = 1.0f;
    settings.segmentTypes[0] = type;
    settings.segmentCurves[0] = curve;
    settings.curveLaw = exponentialLaw;
    return settings;
}

//==============================================================================
struct ShapeCase
{
    const char* label;
    MsegSettings settings;
    double position;
    float expected;
};

class MsegShape : public testing::TestWithParam<ShapeCase>
{
};

TEST_P (MsegShape, ValueAtPosition)
{
    const auto& c = GetParam();
    EXPECT_NEAR (valueAt (c.settings, c.position), c.expected, 1.0e-6f);
}

MsegSettings equalLinear()
{
    MsegSettings settings; // the eight default points: 0, 1, 0.6, 0.2, 0.75, 0.35, 0.55, 0
    settings.segmentTypes.fill (linear);
    return settings;
}

// Three points at 0, 0.8 and 1 with levels 0, 1 and 0.6. Position 0.4 is halfway up the first
// segment and gives 0.5; 0.9 is halfway along the second and gives 0.8. The unipolar variant turns
// 0.5 into (0.5 + 1) / 2 = 0.75.
MsegSettings customTimes (bool unipolar)
{
    auto settings = equalLinear();
    settings.pointCount = 3;
    // Without this the points are equally spaced, point 1 sits at 0.5, and position 0.4 would read
    // 0.8 instead of 0.5.
    settings.usePointTimes = true;
    settings.pointTimes[1] = 0.8f;
    settings.bipolar = unipolar; // the Polarity switch: on is unipolar
    return settings;
}

// Equals 0.25, the middle of the two-point line from -0.5 to 1.
const float halfStep = -0.5f + 1.5f * 0.5f;

// The power law rows fit an exponent of 1 + 5 * |curve|: 0.2 gives 2 and 1 gives 6, with 0.5^6 =
// 0.015625. Negative curves mirror the shape, hence 1 - 0.015625 = 0.984375. In the equal spacing
// row, 1.5 / 7 lies midway between levels 1 and 0.6, so 0.8. GoogleTest names the cases by index
// here, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegShape,
    testing::Values (
        ShapeCase{ "step holds its start level", twoPoints (step), 0.5, -0.5f },
        ShapeCase{ "step holds it on its last sample", twoPoints (step), 1.0 - 1.0e-9, -0.5f },
        ShapeCase{ "linear halfway", twoPoints (linear), 0.5, halfStep },
        ShapeCase{ "smooth without a curve is straight", twoPoints (smooth), 0.25, -0.125f },
        ShapeCase{ "exponential law without a curve is straight", twoPoints (smooth, 0.0f, true), 0.25, -0.125f },
        ShapeCase{ "power law +0.2: t squared", twoPoints (smooth, 0.2f), 0.5, -0.5f + 1.5f * 0.25f },
        ShapeCase{ "power law -0.2: 1 - (1 - t) squared", twoPoints (smooth, -0.2f), 0.5, -0.5f + 1.5f * 0.75f },
        ShapeCase{ "power law +1: t^6", twoPoints (smooth, 1.0f), 0.5, -0.5f + 1.5f * 0.015625f },
        ShapeCase{ "power law -1: 1 - (1 - t)^6", twoPoints (smooth, -1.0f), 0.5, -0.5f + 1.5f * 0.984375f },
        ShapeCase{ "exponential law reads the curve x 1000",
                   twoPoints (smooth, 0.001f, true),
                   0.5,
                   -0.5f + 1.5f * velmor::segmentCurve (0.5f, 1.0f) },
        ShapeCase{ "a curve above 1 acts as 1", twoPoints (smooth, 4.0f), 0.5, -0.5f + 1.5f * 0.015625f },
        ShapeCase{ "position 1 is the last level exactly", twoPoints (smooth, 1.0f), 1.0, 1.0f },
        ShapeCase{ "beyond the end reads the last level", twoPoints (linear), 3.0, 1.0f },
        ShapeCase{ "before the start reads the first level", twoPoints (linear), -1.0, -0.5f },
        ShapeCase{ "equal spacing: between points 2 and 3", equalLinear(), 1.5 / 7.0, 0.8f },
        ShapeCase{ "custom times: halfway to the second point", customTimes (false), 0.4, 0.5f },
        ShapeCase{ "custom times: halfway to the third point", customTimes (false), 0.9, 0.8f },
        ShapeCase{ "unipolar maps -1..1 to 0..1", customTimes (true), 0.4, 0.75f }));

//==============================================================================
TEST (Mseg, ThePointCountIsTwoToThirtyTwo)
{
    constexpr int maxPoints = MsegSettings::maxPoints;
    // Levels rise by 1/32 per point, so no two points share a level and a wrongly read count shows
    // up in the values.
    MsegSettings full;
    full.segmentTypes.fill (linear);
    for (int k = 0; k < maxPoints; ++k)
        full.pointLevels[static_cast<size_t> (k)] = static_cast<float> (k) / static_cast<float> (maxPoints);

    struct Case
    {
        const char* label;
        int32_t count;
        int32_t readAs;
    };
    for (const auto& c : { Case{ "33 reads as 32", 33, 32 },
                           Case{ "40 reads as 32", 40, 32 },
                           Case{ "32 stays", 32, 32 },
                           Case{ "1 reads as 2", 1, 2 },
                           Case{ "negative reads as 2", -7, 2 } })
    {
        auto settings = full;
        settings.pointCount = c.count;
        auto reference = full;
        reference.pointCount = c.readAs;
        EXPECT_EQ (msegWith (settings).settings.pointCount, c.readAs) << c.label;
        // Exact equality is fair because both records end up with the same count and run through
        // the same arithmetic. Position 1 is checked separately against the last level in use:
        // 31/32 for a count of 32, 1/32 for a count of 2.
        for (const double position : { 0.0, 0.013, 0.25, 0.5, 0.97, 0.999 })
            EXPECT_EQ (valueAt (settings, position), valueAt (reference, position)) << c.label << " at " << position;
        EXPECT_EQ (valueAt (settings, 1.0), full.pointLevels[static_cast<size_t> (c.readAs - 1)]) << c.label;
    }
}

//==============================================================================
struct ClockCase
{
    const char* label;
    // Receives both objects because a case may change the record, the tempo or sample rate held by
    // the `Mseg`, or both.
    std::function<void (MsegSettings&, Mseg&)> set;
    double periodSeconds;
};

class MsegClock : public testing::TestWithParam<ClockCase>
{
};

TEST_P (MsegClock, IncrementIsOneOverPeriodTimesRate)
{
    const auto& c = GetParam();
    MsegSettings settings;
    Mseg mseg;
    c.set (settings, mseg);
    // This call makes a changed tempo or sample rate count. No update follows `applySettings`, so
    // that call has to carry the record's clock fields into the increment by itself.
    mseg.updateIncrement();
    mseg.applySettings (settings);
    // The tolerance scales with the increment. Increments here are tiny, about 1.1e-5 for 2 s and
    // 2.3e-7 for 100 s at 44.1 kHz, so a fixed 1e-6 would let wrong values pass.
    EXPECT_NEAR (mseg.increment, 1.0 / (c.periodSeconds * mseg.sampleRate), 1.0e-6 * mseg.increment) << c.label;
}

void synced (MsegSettings& s, int32_t code)
{
    s.rateMode = 1;
    s.syncDivision = code;
}

// Unless a case sets the tempo it is 120 BPM, so a beat lasts 0.5 s and a bar 2 s. A 1/8 triplet
// is a third of a beat, 1/6 s, and 1/64 is a sixteenth of a beat, 0.03125 s. A function rate of 0
// is a real setting, 0.01 Hz; the default of -1 leaves the duration in charge.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegClock,
    testing::Values (
        ClockCase{ "default: 2 s at 44.1 kHz (1/88200)", [] (MsegSettings&, Mseg&) {}, 2.0 },
        ClockCase{ "free duration", [] (MsegSettings& s, Mseg&) { s.durationSeconds = 0.5f; }, 0.5 },
        ClockCase{
            "duration below 10 ms acts as 10 ms", [] (MsegSettings& s, Mseg&) { s.durationSeconds = 0.001f; }, 0.01 },
        ClockCase{ "120 BPM, code 2: one bar", [] (MsegSettings& s, Mseg&) { synced (s, 2); }, 2.0 },
        ClockCase{ "code 0: four bars", [] (MsegSettings& s, Mseg&) { synced (s, 0); }, 8.0 },
        ClockCase{ "code 7: 1/8 triplet", [] (MsegSettings& s, Mseg&) { synced (s, 7); }, 1.0 / 6.0 },
        ClockCase{ "code 10: 16 bars", [] (MsegSettings& s, Mseg&) { synced (s, 10); }, 32.0 },
        ClockCase{ "code 12: 1/64", [] (MsegSettings& s, Mseg&) { synced (s, 12); }, 0.03125 },
        ClockCase{ "code 13 is one bar", [] (MsegSettings& s, Mseg&) { synced (s, 13); }, 2.0 },
        ClockCase{ "90 BPM, code 4: one beat",
                   [] (MsegSettings& s, Mseg& m)
                   {
                       synced (s, 4);
                       m.tempoBpm = 90.0;
                   },
                   60.0 / 90.0 },
        ClockCase{ "function sync 1.0 on grid 0: 1/12 beat",
                   [] (MsegSettings& s, Mseg&)
                   {
                       // Code 2 alone would give 2 s. The expected 1/12 beat, about 0.042 s, shows
                       // that the function sync value takes precedence over the division.
                       synced (s, 2);
                       s.functionSync = 1.0f;
                       s.functionSyncGrid = 0;
                   },
                   0.083333336 * 0.5 },
        ClockCase{ "function sync 0.5 on the triplet grid",
                   [] (MsegSettings& s, Mseg&)
                   {
                       synced (s, 2);
                       s.functionSync = 0.5f;
                       s.functionSyncGrid = 2;
                   },
                   1.3333334 * 0.5 },
        ClockCase{ "function rate 1.0: 20 Hz", [] (MsegSettings& s, Mseg&) { s.functionRate = 1.0f; }, 0.05 },
        ClockCase{ "function rate 0: 0.01 Hz", [] (MsegSettings& s, Mseg&) { s.functionRate = 0.0f; }, 100.0 },
        ClockCase{ "a period under 1 ms acts as 1 ms",
                   [] (MsegSettings& s, Mseg& m)
                   {
                       // A sixteenth of a beat at a million BPM is 3.75e-6 s, far below the 1 ms
                       // floor.
                       synced (s, 12);
                       m.tempoBpm = 1.0e6;
                   },
                   0.001 },
        ClockCase{ "48 kHz", [] (MsegSettings&, Mseg& m) { m.sampleRate = 48000.0; }, 2.0 }));

TEST (Mseg, TheDefaultRecordHasEightEquallySpacedPointsOverTwoSeconds)
{
    const Mseg mseg;
    // A newly constructed object is ready to run: 1 / (2 s * 44100) is there without any call to
    // `applySettings` or `updateIncrement`.
    EXPECT_EQ (mseg.increment, 1.0 / 88200.0);
    EXPECT_EQ (mseg.settings.pointCount, 8);
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ (mseg.pointPositions[static_cast<size_t> (k)], k / 7.0);
    EXPECT_EQ (mseg.pointPositions[31], 1.0) << "beyond the last point: the last point's position";
}

TEST (Mseg, ATempoChangeActsOnlyThroughUpdateIncrement)
{
    MsegSettings settings;
    synced (settings, 2);
    auto mseg = msegWith (settings);
    const double at120 = mseg.increment;

    mseg.tempoBpm = 60.0;
    EXPECT_EQ (mseg.increment, at120);
    mseg.updateIncrement();
    // At 60 BPM a bar takes 4 s instead of 2 s, so each sample covers half as much of the cycle.
    EXPECT_DOUBLE_EQ (mseg.increment, at120 / 2.0);
}

//==============================================================================
struct TimesCase
{
    const char* label;
    // The number of times also sets the point count, so a row needs at least two entries and
    // `repaired` must be no longer than `times`.
    std::vector<float> times;
    bool instantTimes;
    std::vector<float> repaired;
};

class MsegPointTimes : public testing::TestWithParam<TimesCase>
{
};

TEST_P (MsegPointTimes, AreRepairedToRiseFromZeroToOne)
{
    const auto& c = GetParam();
    MsegSettings settings;
    settings.pointCount = static_cast<int32_t> (c.times.size());
    settings.usePointTimes = true;
    settings.instantTimes = c.instantTimes;
    for (size_t k = 0; k < c.times.size(); ++k)
        settings.pointTimes[k] = c.times[k];

    const auto mseg = msegWith (settings);
    for (size_t k = 0; k < c.repaired.size(); ++k)
    {
        // The repair is visible twice: in the stored record and in the positions derived from it.
        // Positions are doubles while the table holds floats, so they get a small tolerance.
        EXPECT_FLOAT_EQ (mseg.settings.pointTimes[k], c.repaired[k]) << c.label << ", point " << k;
        EXPECT_NEAR (mseg.pointPositions[k], c.repaired[k], 1.0e-7) << c.label << ", point " << k;
    }
}

// The smallest gap is 0.0005, or none with instant times. A time that does not rise is pushed past
// its predecessor: 0.3 after 0.6 becomes 0.6005. An inner time must also leave a gap for the
// points after it, so 1.5 with one point to follow becomes 0.9995. NaN at point 1 of 4 falls back
// to 1/3.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    MsegPointTimes,
    testing::Values (TimesCase{ "coinciding times get a gap", { 0, 0, 0, 1 }, false, { 0, 0.0005f, 0.001f, 1 } },
                     TimesCase{ "instant times may coincide", { 0, 0, 0, 1 }, true, { 0, 0, 0, 1 } },
                     TimesCase{ "unordered times rise", { 0, 0.6f, 0.3f, 1 }, false, { 0, 0.6f, 0.6005f, 1 } },
                     TimesCase{
                         "NaN takes the equal spacing", { 0, nan, 0.5f, 1 }, false, { 0, 1.0f / 3.0f, 0.5f, 1 } },
                     TimesCase{ "the ends are 0 and 1, inner times leave room",
                                { 0.2f, 0.4f, 1.5f, 0.9f },
                                false,
                                { 0, 0.4f, 0.9995f, 1 } }));

TEST (Mseg, ZeroLengthSegmentsCountAsOneMillionthAndJumpAtOnce)
{
    MsegSettings settings;
    settings.pointCount = 4;
    settings.usePointTimes = true;
    settings.instantTimes = true;
    // Clears the default times, so points 0, 1 and 2 coincide at 0 and segments 0 and 1 have no
    // length. Segment 2 then covers the whole cycle from 0.3 to 0.9, which puts 0.6 at its middle.
    settings.pointTimes = {};
    settings.pointTimes[3] = 1.0f;
    settings.pointLevels = { 0.1f, 0.2f, 0.3f, 0.9f };
    settings.segmentTypes.fill (linear);

    const auto mseg = msegWith (settings);
    EXPECT_EQ (mseg.segmentDurations[0], 1.0e-6);
    EXPECT_EQ (mseg.segmentDurations[1], 1.0e-6);
    EXPECT_FLOAT_EQ (valueAt (settings, 0.0), 0.3f) << "the last of the coinciding points starts the cycle";
    EXPECT_FLOAT_EQ (valueAt (settings, 0.5), 0.6f);
}

//==============================================================================
/** The eight default points, linear, looping from point 2 to point 5 (0-based)
    and sustaining at point 4, in 64 steps of exactly 1/64 per cycle. */
Mseg runningMseg (int32_t mode, float lastLevel = 0.0f)
{
    MsegSettings settings;
    settings.mode = mode;
    settings.loopStart = 2;
    settings.loopEnd = 5;
    settings.sustainPoint = 4;
    settings.segmentTypes.fill (linear);
    // A last level other than the default 0 lets a test tell a held level from an output that has
    // merely gone silent.
    settings.pointLevels[7] = lastLevel;
    // 0.5 s at 128 samples per second makes 64 steps. As 1/64 is exact in binary, repeated
    // additions from 0 carry no rounding error and can be compared exactly.
    settings.durationSeconds = 0.5f;
    Mseg mseg;
    mseg.sampleRate = 128.0;
    mseg.applySettings (settings);
    // Comes last because the increment depends on both the sample rate and the duration set above.
    mseg.updateIncrement();
    return mseg;
}

TEST (Mseg, OneShotHoldsTheLastLevelForEver)
{
    auto mseg = runningMseg (oneShot, 0.25f);
    // These calls read positions 0 to 63/64 and leave the position at 1, so the next call is the
    // first to return the held level.
    for (int i = 0; i < 64; ++i)
        mseg.nextValue();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (mseg.nextValue(), 0.25f) << i;
    EXPECT_EQ (mseg.position, 1.0);
}

TEST (Mseg, ALoopWrapsWithItsOvershoot)
{
    auto mseg = runningMseg (loop);
    const double start = 2.0 / 7.0, end = 5.0 / 7.0;
    // Starts 0.3 of a step before the loop end, so one step lands 0.7 beyond it. That remainder
    // must carry over to the loop start; dropping it would lengthen each round, as the loop is 3/7
    // * 64, about 27.4 steps, and not a whole number.
    mseg.position = end - 0.3 * mseg.increment;
    mseg.advance();
    EXPECT_NEAR (mseg.position, start + 0.7 * mseg.increment, 1.0e-12);

    double highest = 0.0;
    // 500 steps make about 18 rounds, enough for many different overshoots at the loop end.
    for (int i = 0; i < 500; ++i)
    {
        mseg.advance();
        highest = std::max (highest, mseg.position);
    }
    EXPECT_LT (highest, end) << "the shape after the loop end is never reached";
    EXPECT_GE (mseg.position, start);
}

TEST (Mseg, EnvelopeModeWaitsAtTheSustainPointWhileHeld)
{
    auto mseg = runningMseg (envelope);
    const double sustain = 4.0 / 7.0;
    // 200 steps would cover the cycle three times. The sustain point lies at about 36.6 steps,
    // between two samples, so the exact match below requires the position to be set onto it rather
    // than stopped at the nearest step.
    for (int i = 0; i < 200; ++i)
        mseg.nextValue();
    EXPECT_EQ (mseg.position, sustain);
    EXPECT_FLOAT_EQ (mseg.nextValue(), 0.75f) << "the level of the sustain point";

    mseg.position = 0.9; // past the sustain point while held: pulled back
    mseg.advance();
    EXPECT_EQ (mseg.position, sustain);

    // After release the remaining 3/7 of the cycle takes about 27.4 steps; the rest of the 200
    // show that the position then stays at the end.
    mseg.released = true;
    for (int i = 0; i < 200; ++i)
        mseg.nextValue();
    EXPECT_EQ (mseg.position, 1.0);
}

struct StepsCase
{
    const char* label;
    int32_t mode;
    bool released;
    double start;
    uint64_t steps;
};

class MsegCountedSteps : public testing::TestWithParam<StepsCase>
{
};

TEST_P (MsegCountedSteps, ReachWhereSingleStepsGo)
{
    const auto& c = GetParam();
    auto one = runningMseg (c.mode);
    one.position = c.start;
    one.released = c.released;
    // Copied before any stepping, so both start with the same position, mode, released flag and
    // increment.
    auto counted = one;

    for (uint64_t i = 0; i < c.steps; ++i)
        one.advance();
    counted.advanceBy (c.steps);
    // Adding up single steps and advancing by a count may round differently, hence a tolerance
    // instead of equality.
    EXPECT_NEAR (counted.position, one.position, 1.0e-9) << c.label;
}

// In the row with several wraps, 333 / 64 = 5.203125; taking off eleven loop lengths of 3/7 leaves
// about 0.4888, inside the loop. The released envelope goes from 0.3 to 0.6125 and so passes the
// sustain point at 4/7 without stopping.
INSTANTIATE_TEST_SUITE_P (Cases,
                          MsegCountedSteps,
                          testing::Values (StepsCase{ "one shot", oneShot, false, 0.0, 30 },
                                           StepsCase{ "one shot to the end", oneShot, false, 0.5, 1000 },
                                           StepsCase{ "loop, several wraps", loop, false, 0.0, 333 },
                                           StepsCase{ "loop from beyond its end", loop, false, 0.95, 17 },
                                           StepsCase{ "envelope held", envelope, false, 0.1, 100 },
                                           StepsCase{ "envelope released", envelope, true, 0.3, 20 },
                                           StepsCase{ "no steps", loop, false, 0.4, 0 }));

//==============================================================================
TEST (Mseg, NonFiniteValuesKeepThePreviousOnesAndTheRestIsClamped)
{
    // These values differ from the defaults, for example level 0.4 instead of 0.2 and 1.5 s
    // instead of 2 s, so keeping the previous value can be told from falling back to a default.
    MsegSettings good;
    good.pointLevels[3] = 0.4f;
    good.segmentCurves[2] = 0.5f;
    good.durationSeconds = 1.5f;
    auto mseg = msegWith (good);
    const double increment = mseg.increment;

    auto bad = good;
    bad.pointLevels[3] = nan;
    bad.segmentCurves[2] = nan;
    bad.durationSeconds = std::numeric_limits<float>::infinity();
    bad.functionRate = nan;
    // From here on the values are finite but out of range, and are limited instead of being
    // replaced by the previous ones.
    bad.pointLevels[0] = 7.0f;
    bad.mode = 9;
    bad.rateMode = -4;
    bad.functionSyncGrid = -3;
    bad.retriggerMode = 5;
    bad.pointCount = 40;
    bad.loopStart = 6;
    bad.loopEnd = 2;
    bad.sustainPoint = 50;
    bad.segmentTypes[1] = 7;
    mseg.position = 3.0;
    mseg.applySettings (bad);

    const auto& s = mseg.settings;
    EXPECT_EQ (s.pointLevels[3], 0.4f);
    EXPECT_EQ (s.segmentCurves[2], 0.5f);
    EXPECT_EQ (s.durationSeconds, 1.5f);
    EXPECT_EQ (s.functionRate, -1.0f);
    // The infinite duration and NaN rate keep their old values and the rate mode of -4 becomes 0
    // again, so the increment must match exactly.
    EXPECT_EQ (mseg.increment, increment) << "nothing of the clock changed";
    EXPECT_EQ (s.pointLevels[0], 1.0f);
    EXPECT_EQ (s.mode, envelope);
    EXPECT_EQ (s.rateMode, 0);
    EXPECT_EQ (s.functionSyncGrid, 0);
    EXPECT_EQ (s.retriggerMode, 2);
    EXPECT_FALSE (s.retrigger) << "the note retrigger flag follows the mode";
    EXPECT_EQ (s.pointCount, 32);
    EXPECT_EQ (s.loopStart, 6);
    EXPECT_EQ (s.loopEnd, 7) << "a loop end before the start becomes start + 1";
    // With 32 points the last index is 31, and the sustain point may go no further than the one
    // before it.
    EXPECT_EQ (s.sustainPoint, 30);
    EXPECT_EQ (s.segmentTypes[1], step);
    // `applySettings` also brings a position beyond the end back to 1.
    EXPECT_EQ (mseg.position, 1.0);
}

TEST (Mseg, ChangedLevelsAndTypesActAtTheNextValue)
{
    auto settings = twoPoints (linear);
    auto mseg = msegWith (settings);
    // The position stays at 0.5 through all the following changes, so each new value comes from
    // the settings alone: the middle of -0.5 and 0.5 is 0, a step holds -0.5, and the unipolar
    // mapping turns that into 0.25.
    mseg.position = 0.5;
    EXPECT_FLOAT_EQ (mseg.currentValue(), halfStep);

    settings.pointLevels[1] = 0.5f;
    mseg.applySettings (settings);
    EXPECT_FLOAT_EQ (mseg.currentValue(), 0.0f);

    settings.segmentTypes[0] = step;
    mseg.applySettings (settings);
    EXPECT_FLOAT_EQ (mseg.currentValue(), -0.5f);

    settings.bipolar = true;
    mseg.applySettings (settings);
    EXPECT_FLOAT_EQ (mseg.currentValue(), 0.25f);
}

TEST (Mseg, NextValueReadsThenSteps)
{
    auto mseg = msegWith (twoPoints (linear));
    mseg.sampleRate = 4.0;
    mseg.applySettings (twoPoints (linear)); // a 2 s cycle: 8 calls
    mseg.updateIncrement();

    std::vector<float> values;
    // The first call returns the level at position 0, before any step. The ninth reads position 1,
    // and the tenth shows that the end level is held.
    for (int i = 0; i < 10; ++i)
        values.push_back (mseg.nextValue());
    for (int i = 0; i <= 8; ++i)
        EXPECT_FLOAT_EQ (values[static_cast<size_t> (i)], -0.5f + 1.5f * static_cast<float> (i) / 8.0f) << i;
    EXPECT_EQ (values[9], 1.0f);
}

} // namespace
