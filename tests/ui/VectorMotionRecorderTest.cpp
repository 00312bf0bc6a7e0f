// The vector pad's capture buffer: holds that follow the clock, jumps and
// anchors of Points + gestures, the 30 s and buffer limits, and the reduction
// of a capture to at most 256 timed, marked points.

#include "ui/modulation/VectorMotionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velmor::ui::VectorMotionRecorder;
// The marks are bits that can be combined: a later press in points mode carries all three, while a
// sample of a plain glide carries none.
constexpr auto hold = VectorMotionRecorder::holdBit;
constexpr auto jump = VectorMotionRecorder::jumpBit;
constexpr auto anchor = VectorMotionRecorder::anchorBit;

/** The 60 Hz clock of the pad from `from` to `to` seconds. */
void tick (VectorMotionRecorder& r, double from, double to)
{
    // Stops at the last tick that is not past `to`: from 0.06 to 2.05 that is 0.06 + 119 / 60,
    // about 2.043.
    for (double t = from; t <= to; t += 1.0 / 60.0)
        r.appendHold ((float) t);
}

TEST (VectorMotionRecorder, APressAndReleaseWithoutMovementGivesTwoPointsAtOnePlace)
{
    VectorMotionRecorder r;
    r.start (false, 0.1f, -0.2f);
    r.release (0.03f, 0.1f, -0.2f);
    // The clock stands at 0.04 s, below the shortest route, so the duration has to be raised.
    const auto path = r.buildPath (0.04);
    ASSERT_EQ (path.count, 2);
    EXPECT_FLOAT_EQ (path.x (0), path.x (1));
    EXPECT_FLOAT_EQ (path.y (0), path.y (1));
    EXPECT_GE (path.duration, 0.05f) << "a route lasts at least 50 ms";
    EXPECT_TRUE (path.hasTimes);
    EXPECT_TRUE (path.hasFlags);
    // Times are fractions of the duration from 0 to 1; multiply by duration to get seconds, as
    // later tests do.
    EXPECT_EQ (path.times[0], 0.0f);
    EXPECT_EQ (path.times[1], 1.0f);
}

TEST (VectorMotionRecorder, HoldingStillIsOneHoldWhoseTimeFollowsTheClock)
{
    VectorMotionRecorder r;
    r.start (false, 0.0f, 0.0f);
    r.addPenMove (0.05f, 0.3f, 0.1f);
    tick (r, 0.06, 2.05);
    r.addPenMove (2.1f, 0.5f, 0.1f);
    r.release (2.2f, 0.5f, 0.1f);

    int holdsAtRest = 0;
    for (const auto& s : r.getSamples())
        holdsAtRest += s.flags == hold && s.x == 0.3f ? 1 : 0;
    EXPECT_EQ (holdsAtRest, 1) << "a resting pen grows one hold sample";

    const auto path = r.buildPath (2.3);
    // The pen arrived at 0.05 s and rested there until the last tick: two points, 2 s apart.
    int first = -1, last = -1;
    // The first match goes to first and each later one to last. With a single match last stays at
    // -1, and the assertion below fails.
    for (int i = 0; i < path.count; ++i)
        if (path.x (i) == 0.3f)
            (first < 0 ? first : last) = i;
    ASSERT_GE (first, 0);
    ASSERT_GT (last, first);
    // The last tick falls at about 2.043 s, so the measured rest is about 1.993 s, within the
    // tolerance.
    EXPECT_NEAR ((path.times[(size_t) last] - path.times[(size_t) first]) * path.duration, 2.0f, 0.02f);
    EXPECT_EQ (path.flags[(size_t) last], hold);
}

TEST (VectorMotionRecorder, PointsAndGesturesJumpsToEachPressAsANumberedAnchor)
{
    VectorMotionRecorder r;
    // True selects the mode in which later presses jump; with false, as in the glide tests, a
    // press continues the route.
    r.start (true, -0.5f, 0.0f);
    r.addPenMove (0.1f, -0.4f, 0.0f);
    r.release (0.2f, -0.4f, 0.0f);
    tick (r, 0.21, 0.5);
    r.press (0.6f, 0.5f, 0.5f);
    r.release (0.7f, 0.5f, 0.5f);
    r.press (0.9f, 0.0f, -0.5f);
    r.release (1.0f, 0.0f, -0.5f);
    const auto path = r.buildPath (1.2);

    std::vector<int> anchors;
    for (int i = 0; i < path.count; ++i)
        if ((path.flags[(size_t) i] & anchor) != 0)
            anchors.push_back (i);
    ASSERT_EQ (anchors.size(), 3u) << "the first press and the two after it";
    // The first press has nothing to jump from, so it is an anchor without jump or hold.
    EXPECT_EQ (path.flags[(size_t) anchors[0]], anchor);
    for (const auto i : { anchors[1], anchors[2] })
        EXPECT_EQ (path.flags[(size_t) i], jump | hold | anchor) << "each later press jumps";
    EXPECT_FLOAT_EQ (path.x (anchors[1]), 0.5f);
    EXPECT_NEAR (path.times[(size_t) anchors[1]] * path.duration, 0.6f, 1.0e-5f);
}

TEST (VectorMotionRecorder, ContinuousPressesGlideFromWhereThePenRested)
{
    VectorMotionRecorder r;
    r.start (false, 0.0f, 0.0f);
    r.release (0.1f, 0.0f, 0.0f);
    // The last tick falls at 0.11 + 22 / 60, about 0.477 s. The 0.49 s checked below therefore
    // comes from press, which extends the rest before it adds its own sample.
    tick (r, 0.11, 0.49);
    r.press (0.5f, 0.4f, 0.4f);
    const auto& samples = r.getSamples();
    ASSERT_GE (samples.size(), 2u);
    const auto& rest = samples[samples.size() - 2];
    EXPECT_NEAR (rest.time, 0.49f, 1.0e-5f) << "the rest lasts until 10 ms before the press";
    EXPECT_EQ (rest.flags, hold);
    EXPECT_EQ (samples.back().flags, 0) << "no jump: the route glides";
    EXPECT_FLOAT_EQ (samples.back().x, 0.4f);
}

TEST (VectorMotionRecorder, ThirtySecondsIsTheLongestRoute)
{
    VectorMotionRecorder r;
    r.start (false, 0.0f, 0.0f);
    r.addPenMove (10.0f, 0.2f, 0.2f);
    // Well past the limit, so the time of the sample has to be cut, as does the clock passed to
    // buildPath below.
    r.release (45.0f, 0.2f, 0.2f);
    EXPECT_LE (r.getSamples().back().time, 30.0f);
    // The closing hold comes a tenth of a millisecond after the last sample.
    EXPECT_NEAR (r.buildPath (45.0).duration, 30.0f, 0.001f);

    VectorMotionRecorder brief;
    brief.start (false, 0.0f, 0.0f);
    brief.addPenMove (0.2f, 0.1f, 0.0f);
    // With the clock counted as 0, the length comes from the last sample, at 0.2 s.
    EXPECT_NEAR (brief.buildPath (std::nan ("")).duration, 0.2f, 0.001f) << "a clock that is not finite counts as 0";
}

TEST (VectorMotionRecorder, FullAtTheSampleLimitOrAtTheStructureLimit)
{
    VectorMotionRecorder moves;
    moves.start (false, 0.0f, 0.0f);
    // start has already stored one sample, so the loop ends one short of full. The x alternates
    // between 0.1 and 0 so that each move changes the place and adds a sample.
    for (int i = 1; i < VectorMotionRecorder::fullSamples - 1; ++i)
        moves.addPenMove ((float) i * 0.001f, (float) (i % 2) * 0.1f, 0.0f);
    ASSERT_EQ ((int) moves.getSamples().size(), VectorMotionRecorder::fullSamples - 1);
    EXPECT_FALSE (moves.isFull());
    moves.addPenMove (5.0f, 0.5f, 0.0f);
    EXPECT_TRUE (moves.isFull());

    VectorMotionRecorder points;
    points.start (true, 0.0f, 0.0f);
    float t = 0.0f;
    const auto pressAgain = [&]
    {
        // Releases at the x of the last sample, so the pen does not travel before it lifts.
        points.release (t += 0.01f, points.getSamples().back().x, 0.0f);
        points.press (t += 0.01f, std::fmod (t, 1.0f) - 0.5f, 0.0f);
    };
    // Together with the first press this makes fullPoints - 1 anchors, so a single further press
    // reaches the limit.
    for (int i = 0; i < VectorMotionRecorder::fullPoints - 2; ++i)
        pressAgain();
    EXPECT_FALSE (points.isFull()) << points.getSamples().size() << " anchors";
    pressAgain();
    EXPECT_TRUE (points.isFull());
}

TEST (VectorMotionRecorder, AStraightGlideNeedsNoPointsBetweenItsEnds)
{
    VectorMotionRecorder r;
    r.start (false, 0.0f, 0.0f);
    // The samples are straight in time as well as in place, with x equal to t and y to -t / 2, so
    // the two ends alone reproduce each one.
    for (int i = 1; i <= 50; ++i)
        r.addPenMove ((float) i * 0.01f, (float) i * 0.01f, -(float) i * 0.005f);
    r.release (0.5f, 0.5f, -0.25f);
    const auto path = r.buildPath (0.6);
    EXPECT_EQ (path.count, 3) << "start, the end of the glide and the closing hold";
}

TEST (VectorMotionRecorder, ACurveIsKeptWithinItsToleranceUpTo256Points)
{
    VectorMotionRecorder r;
    r.start (false, 0.0f, 0.0f);
    for (int i = 1; i <= 300; ++i)
    {
        const auto t = (float) i * 0.01f;
        // At time 0 the formulas give (0, 0), the place of the press, so the curve starts without
        // a step.
        r.addPenMove (t, 0.5f * std::sin (t * 3.0f), 0.3f * std::cos (t * 2.0f) - 0.3f);
    }
    const auto samples = r.getSamples();
    const auto path = r.buildPath (3.0);
    ASSERT_GT (path.count, 3);
    ASSERT_LT (path.count, 256);
    for (const auto& s : samples)
    {
        const auto p = path.positionAt (s.time / path.duration, false, false, 8);
        // Captured samples, kept or dropped, are compared with the path at their own time, so
        // timing errors count too. The error is the sum over both axes.
        EXPECT_LE (std::abs (p.x - s.x) + std::abs (p.y - s.y), 0.00026f) << "at " << s.time << " s";
    }

    VectorMotionRecorder noisy;
    noisy.start (false, 0.0f, 0.0f);
    // Neighbouring positions are 0.595 or 0.405 apart, since 7919 % 200 is 119 and the product
    // wraps at 200. No stretch is straight enough to thin out, so the limit of 256 sets the count.
    for (int i = 1; i < 3000; ++i)
        noisy.addPenMove ((float) i * 0.005f, (float) ((i * 7919) % 200) * 0.005f - 0.5f, 0.0f);
    EXPECT_EQ (noisy.buildPath (15.0).count, 256) << "never more than a stored path holds";
}

TEST (VectorMotionRecorder, NothingCapturedGivesAnEmptyPath)
{
    VectorMotionRecorder r;
    // Building without a press is allowed and gives a path without points, so a caller has to
    // check count before reading one.
    const auto path = r.buildPath (1.0);
    EXPECT_EQ (path.count, 0);
    EXPECT_FLOAT_EQ (path.duration, 1.0f);
    EXPECT_FALSE (path.hasTimes);
    r.appendHold (0.5f);
    r.addPenMove (0.5f, 0.1f, 0.1f);
    EXPECT_TRUE (r.getSamples().empty()) << "nothing is taken before the first press";
}
} // namespace
