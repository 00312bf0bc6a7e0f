/*
 * Drives the player sample by sample and checks where it has got to after a given time. A test
 * fills in settings, calls prepare once, then alternates runs of advance with update calls that
 * carry changed settings. Phase, glides and fades carry over from one run to the next, so the
 * order and the lengths of the runs are part of each expectation. Generated shapes and recorded
 * paths share this route, with shape 4 selecting the recorded one.
 */
#include "VectorMotionPathBuilders.h"

#include "engine/modulation/VectorMotionPlayer.h"
#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using velmor::VectorMotionOutput;
using velmor::VectorMotionPlayer;
using velmor::VectorMotionSettings;
using velmor::test::makePath;

constexpr double rate = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Full depth and amount leave the shape at its own size, so expected outputs are half the shape's
// value: a cosine of 1 gives x = 0.5.
VectorMotionSettings generated (int shape, float hz = 1.0f)
{
    VectorMotionSettings s;
    s.enabled = true;
    s.shape = shape;
    s.rateHz = hz;
    s.depthX = s.depthY = 1.0f;
    s.amount = 1.0f;
    return s;
}

/** Recorded playback of a timed path from (-1, 0) to (1, 0) at 1 Hz. */
VectorMotionSettings recorded (float returnBlend = 0.0f, int playback = 0)
{
    auto s = generated (4);
    s.path = makePath ({ { -1, 0 }, { 1, 0 } }, { 0.0f, 1.0f });
    // makePath leaves the revision at 0; this gives the path an even, non-zero one, as a published
    // path has.
    s.path.revision = 2;
    s.pathPlay = true;
    // The default of 0 removes both the glide back and the glide in at the start, so time maps
    // directly onto the path.
    s.returnBlend = returnBlend;
    s.playback = playback;
    return s;
}

VectorMotionOutput run (VectorMotionPlayer& player, double seconds)
{
    VectorMotionOutput out;
    for (int i = 0; i < (int) std::lround (seconds * rate); ++i)
        out = player.advance();
    return out;
}

//==============================================================================
struct RateCase
{
    const char* name;
    int rateMode, syncRate, shape;
    float hz;
    // The tempo goes to setTempo; cyclesPerSecond is the expected result.
    double tempo, cyclesPerSecond;
};

class VectorMotionCycleRate : public testing::TestWithParam<RateCase>
{
};

TEST_P (VectorMotionCycleRate, FollowsFreeRateOrTempo)
{
    const auto& c = GetParam();
    auto s = generated (c.shape, c.hz);
    s.rateMode = c.rateMode;
    s.syncRate = c.syncRate;
    VectorMotionPlayer player;
    // The tempo is set before prepare, so the rate read straight afterwards already includes it.
    player.setTempo (c.tempo);
    player.prepare (rate, s);
    EXPECT_NEAR (player.cycleRate(), c.cyclesPerSecond, 1e-9) << c.name;
}

// In synced mode a beat at 120 BPM lasts 0.5 s. Triplet eighths fit three to a beat, which gives 6
// cycles a second; four bars are 16 beats or 8 s, which gives 0.125. The free fallback is written
// as 0.2f because the float differs from 0.2 by more than the tolerance of 1e-9.
INSTANTIATE_TEST_SUITE_P (
    Rates,
    VectorMotionCycleRate,
    testing::Values (RateCase{ "free", 0, 0, 0, 0.5f, 120.0, 0.5 },
                     RateCase{ "free above 20 Hz", 0, 0, 0, 50.0f, 120.0, 20.0 },
                     RateCase{ "free not a number", 0, 0, 0, nan, 120.0, 0.2f },
                     RateCase{ "1/8T at 120 BPM", 1, 7, 0, 0.5f, 120.0, 6.0 },
                     RateCase{ "1/16T at 120 BPM", 1, 8, 0, 0.5f, 120.0, 12.0 },
                     RateCase{ "4 bars at 120 BPM", 1, 0, 0, 0.5f, 120.0, 0.125 },
                     RateCase{ "1 bar at 90 BPM", 1, 2, 0, 0.5f, 90.0, 0.375 },
                     RateCase{ "unknown index is a bar", 1, 12, 0, 0.5f, 120.0, 0.5 },
                     RateCase{ "tempo not finite is 120", 1, 4, 0, 0.5f, std::numeric_limits<double>::infinity(), 2.0 },
                     RateCase{ "tempo clamped to 400", 1, 4, 0, 0.5f, 1000.0, 400.0 / 60.0 },
                     RateCase{ "tempo clamped to 20", 1, 4, 0, 0.5f, 5.0, 20.0 / 60.0 }));

TEST (VectorMotionPlayer, SkippedPausesSpeedTheRecordedCycleUp)
{
    // Two seconds, of which the second half does not move: without the pause the path lasts 1 s.
    auto s = recorded();
    s.path = makePath ({ { -1, 0 }, { 1, 0 }, { 1, 0 } }, { 0.0f, 0.5f, 1.0f }, {}, 2.0f);
    s.skipPauses = true;
    s.rateHz = 0.5f;
    VectorMotionPlayer player;
    player.prepare (rate, s);
    EXPECT_NEAR (player.preparedPath().duration, 1.0f, 1e-5f);
    // The cycle shrinks with the path: 0.5 Hz x 2 s / 1 s gives 1 Hz.
    EXPECT_NEAR (player.cycleRate(), 1.0, 1e-4) << "the movement keeps the speed it had";
}

//==============================================================================
TEST (VectorMotionPlayer, OrbitSweepsHalfThePadEitherSide)
{
    // A quarter turn at 1 Hz takes 0.25 s and puts the orbit at the top, (0, 0.5); another quarter
    // puts it at (-0.5, 0).
    VectorMotionPlayer player;
    player.prepare (rate, generated (0));
    const auto quarter = run (player, 0.25);
    EXPECT_NEAR (quarter.x, 0.0f, 1e-3f);
    EXPECT_NEAR (quarter.y, 0.5f, 1e-3f);
    EXPECT_NEAR (quarter.phase, 0.25f, 1e-4f);
    const auto half = run (player, 0.25);
    EXPECT_NEAR (half.x, -0.5f, 1e-3f);
}

TEST (VectorMotionPlayer, BackwardDirectionReversesGeneratedShapes)
{
    auto s = generated (0);
    s.direction = 1;
    VectorMotionPlayer player;
    player.prepare (rate, s);
    // Read backwards, a quarter cycle is the sine of -90 degrees, so y is -0.5 where the forward
    // orbit has 0.5.
    EXPECT_NEAR (run (player, 0.25).y, -0.5f, 1e-3f);
}

TEST (VectorMotionPlayer, DisabledMotionIsSilentAndDepthScales)
{
    auto s = generated (7);
    s.depthX = 0.5f;
    VectorMotionPlayer player;
    player.prepare (rate, s);
    // Half a cycle gives a cosine of -1, scaled by half the pad and a depth of 0.5.
    EXPECT_NEAR (run (player, 0.5).x, -0.25f, 1e-3f);

    s.enabled = false;
    player.update (s);
    // The run is far longer than the 5 ms glide of the amount, so the output can be required to be
    // exactly 0.
    const auto off = run (player, 0.1);
    EXPECT_EQ (off.x, 0.0f);
    EXPECT_EQ (off.y, 0.0f);
}

TEST (VectorMotionPlayer, StepModeQuantisesTheShape)
{
    auto s = generated (7);
    s.stepped = true;
    s.steps = 4;
    VectorMotionPlayer player;
    player.prepare (rate, s);
    // Anywhere in the first quarter the shape is read at phase 0: cos 0 = 1.
    EXPECT_NEAR (run (player, 0.2).x, 0.5f, 1e-6f);
    EXPECT_NEAR (run (player, 0.1).x, 0.0f, 1e-6f) << "0.3 reads phase 0.25";
}

TEST (VectorMotionPlayer, RandomSmoothMovesForwardBetweenItsTargets)
{
    // The two directions must give the same motion, as this shape has no backward form. A new
    // player in each round starts the generator from the same state.
    for (const int direction : { 0, 1 })
    {
        auto s = generated (3);
        s.direction = direction;
        VectorMotionPlayer player;
        player.prepare (rate, s);

        // Half way through the first segment, from (0, 0) to the initial target.
        const auto middle = run (player, 0.5);
        // Half the pad, times half way to the target: 0.25 x -0.9477 is about -0.237.
        EXPECT_NEAR (middle.x, 0.5f * 0.5f * -0.94773269f, 1e-3f) << "direction " << direction;
        EXPECT_NEAR (middle.y, 0.5f * 0.5f * -0.27248609f, 1e-3f);

        // The wrap steps the generator: the second segment heads for its next target.
        const auto next = run (player, 1.0);
        // At 1.5 s in total the second segment is half done. From -0.9477 towards 0.7163 that is
        // -0.1157, and half the pad makes it about -0.058.
        EXPECT_NEAR (next.x, 0.5f * (-0.94773269f + 0.5f * (0.71632576f + 0.94773269f)), 1e-3f);
        EXPECT_NEAR (next.y, 0.5f * (-0.27248609f + 0.5f * (0.70217574f + 0.27248609f)), 1e-3f);
    }
}

TEST (VectorMotionPlayer, RetriggerRestartsTheCycle)
{
    VectorMotionPlayer player;
    player.prepare (rate, generated (0));
    run (player, 0.3);
    player.retrigger();
    const auto out = player.advance();
    // Without the restart the orbit would be at 0.3 of a turn, with a negative x.
    EXPECT_NEAR (out.x, 0.5f, 1e-4f);
    EXPECT_NEAR (out.y, 0.0f, 1e-3f);
}

TEST (VectorMotionPlayer, NonFiniteSettingsTakeTheirFallbacks)
{
    // Each non-finite field has its own fallback: the rate becomes 0.2 Hz, the amount 1, the depth
    // 0 and the return share 0.2. The output is exactly 0 because of the depth, not the amount.
    auto s = generated (0);
    s.rateHz = nan;
    s.amount = nan;
    s.depthX = nan;
    s.depthY = nan;
    s.phase = nan;
    s.returnBlend = nan;
    VectorMotionPlayer player;
    player.prepare (rate, s);
    EXPECT_NEAR (player.cycleRate(), 0.2, 1e-6);
    EXPECT_EQ (player.currentSettings().amount, 1.0f);
    EXPECT_EQ (player.currentSettings().depthX, 0.0f);
    EXPECT_EQ (player.currentSettings().returnBlend, 0.2f);
    const auto out = run (player, 0.1);
    EXPECT_EQ (out.x, 0.0f);
    EXPECT_TRUE (std::isfinite (out.phase));
}

TEST (VectorMotionPlayer, AmountGlidesOverFiveMilliseconds)
{
    VectorMotionPlayer player;
    // At 0.01 Hz the cosine stays practically at 1 for these few milliseconds, so the change in x
    // comes from the amount. The glide takes 240 steps, and 120 of them bring 0.5 down to 0.25.
    player.prepare (rate, generated (7, 0.01f));
    run (player, 0.01);
    auto s = generated (7, 0.01f);
    s.amount = 0.0f;
    player.update (s);
    EXPECT_NEAR (run (player, 0.0025).x, 0.25f, 5e-3f) << "half way down after 2.5 ms";
    EXPECT_NEAR (run (player, 0.0025).x, 0.0f, 1e-6f);
}

//==============================================================================
TEST (VectorMotionPlayer, RecordedLoopReturnsInTheLastFifthOfTheCycle)
{
    VectorMotionPlayer player;
    player.prepare (rate, recorded (0.2f));
    // Enabled from the first step: the start glides in from the centre over 0.2 s first.
    player.advance();
    // Uses up the glide in, so that the path itself begins at phase 0 here. From then on 0.4 s is
    // half of the 0.8 s the path takes.
    run (player, 0.2);
    EXPECT_NEAR (run (player, 0.4).x, 0.0f, 1e-3f) << "half the path after 40 % of the cycle";
    EXPECT_NEAR (run (player, 0.4).x, 1.0f, 1e-3f) << "the end at 80 %";
    EXPECT_NEAR (run (player, 0.1).x, 0.0f, 1e-3f) << "half way back at 90 %";
}

TEST (VectorMotionPlayer, EnablingDuringPlaybackGlidesFromTheCentre)
{
    auto s = recorded (0.2f);
    s.enabled = false;
    VectorMotionPlayer player;
    player.prepare (rate, s);
    // Time passes while the motion is off. Enabling it must still lead to the path's start, not to
    // where 0.3 s of playback would have been.
    run (player, 0.3);

    s.enabled = true;
    player.update (s);
    const auto first = player.advance();
    EXPECT_NEAR (first.x, 0.0f, 1e-3f) << "starts at the centre";
    // The glide lasts 0.2 of a 1 s cycle, so 0.1 s is its middle, half way from the centre to -1.
    EXPECT_NEAR (run (player, 0.1).x, -0.5f, 1e-2f) << "half way to the start after half the return";
    EXPECT_NEAR (run (player, 0.1).x, -1.0f, 1e-3f) << "at the path's start after 20 % of a cycle";
}

TEST (VectorMotionPlayer, OneShotStopsAtTheEndAndReportsFinished)
{
    VectorMotionPlayer player;
    player.prepare (rate, recorded (0.0f, 2));
    const auto middle = run (player, 0.5);
    EXPECT_FALSE (middle.finished);
    EXPECT_NEAR (middle.x, 0.0f, 1e-3f);
    // The total is now 1.1 s, past the single 1 s cycle, so the end is held and reported.
    const auto end = run (player, 0.6);
    EXPECT_TRUE (end.finished);
    EXPECT_NEAR (end.x, 1.0f, 1e-6f);
    EXPECT_NEAR (run (player, 1.0).x, 1.0f, 1e-6f) << "and stays there";
}

TEST (VectorMotionPlayer, PingPongComesBack)
{
    VectorMotionPlayer player;
    player.prepare (rate, recorded (0.0f, 1));
    // The path runs forward in the first half of the cycle; 0.25 s later it is half way back.
    EXPECT_NEAR (run (player, 0.5).x, 1.0f, 1e-3f);
    EXPECT_NEAR (run (player, 0.25).x, 0.0f, 1e-3f);
}

TEST (VectorMotionPlayer, BackwardReadsTheRecordedPathFromTheEnd)
{
    auto s = recorded();
    s.direction = 1;
    VectorMotionPlayer player;
    player.prepare (rate, s);
    // A quarter of the cycle reads the path at 0.75, which is x = 0.5.
    EXPECT_NEAR (run (player, 0.25).x, 0.5f, 1e-3f);
}

class UnusableRecordedPath : public testing::TestWithParam<int>
{
};

TEST_P (UnusableRecordedPath, GivesNoOutput)
{
    auto s = recorded();
    s.path = velmor::test::diagonalPath (256);
    // The arrays still hold 256 points away from the centre, so a zero output can come only from
    // the count being refused.
    s.path.count = GetParam();
    VectorMotionPlayer player;
    player.prepare (rate, s);
    const auto out = run (player, 0.3);
    EXPECT_EQ (out.x, 0.0f);
    EXPECT_EQ (out.y, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Counts, UnusableRecordedPath, testing::Values (1, 257));

TEST (VectorMotionPlayer, LiveDragIsFollowedAndThePadReturnsAfterIt)
{
    auto s = recorded();
    s.pathPlay = false; // resting at the path's end (1, 0)
    VectorMotionPlayer player;
    player.prepare (rate, s);
    EXPECT_NEAR (run (player, 0.01).x, 1.0f, 1e-6f);

    // The drag takes over in the very next step, with no glide or fade, and letting go switches
    // back just as directly. The path's resting position has to survive the drag.
    s.live = true;
    s.liveX = 0.3f;
    s.liveY = -0.4f;
    player.update (s);
    const auto dragged = player.advance();
    EXPECT_NEAR (dragged.x, 0.3f, 1e-6f);
    EXPECT_NEAR (dragged.y, -0.4f, 1e-6f);

    s.live = false;
    player.update (s);
    EXPECT_NEAR (player.advance().x, 1.0f, 1e-6f) << "back to where it was before the drag";
}

TEST (VectorMotionPlayer, ShapingChangeCrossFadesOverFiveMilliseconds)
{
    auto s = recorded();
    s.rateHz = 0.01f; // nearly still, so only the fade moves
    s.path = makePath ({ { 0.5f, 0 }, { 0.5f, 0.001f } }, { 0.0f, 1.0f });
    VectorMotionPlayer player;
    player.prepare (rate, s);
    run (player, 0.01);

    // Half a turn sends x from 0.5 to -0.5, so the middle of the fade is near 0. The fade takes
    // 240 steps: one is taken first, then 120, and the last 144 go past its end.
    s.rotation = 180.0f;
    player.update (s);
    const auto first = player.advance();
    EXPECT_NEAR (first.x, 0.5f, 1e-3f) << "starts where it was";
    const auto middle = run (player, 0.0025);
    EXPECT_NEAR (middle.x, 0.0f, 0.05f) << "half way after 2.5 ms";
    EXPECT_NEAR (run (player, 0.003).x, -0.5f, 1e-3f) << "at the rotated path after 5 ms";
}

TEST (VectorMotionPlayer, SeekMovesPlaybackAndRestartGlidesBack)
{
    auto s = recorded (0.2f);
    VectorMotionPlayer player;
    player.prepare (rate, s);
    run (player, 0.5);

    // A new number in seekRequest asks for the seek. The position is a share of the whole cycle,
    // so 0.4 / 0.8 is the middle of the path.
    s.seekRequest = 1;
    s.seekPosition = 0.4f; // half the path (the path plays in 80 % of the cycle)
    player.update (s);
    EXPECT_NEAR (player.advance().x, 0.0f, 1e-3f);
    EXPECT_NEAR (run (player, 0.4).x, 1.0f, 1e-2f) << "plays on from there";

    // seekRequest is still 1 in these settings and must not seek again, otherwise the restart
    // would begin from the middle of the path.
    s.restartRequest = 1;
    player.update (s);
    const auto restarted = player.advance();
    EXPECT_GT (restarted.x, 0.9f) << "a restart glides from where the motion is";
    // The glide back to the start takes the return share of the cycle, 0.2 s.
    EXPECT_NEAR (run (player, 0.2).x, -1.0f, 1e-3f);
}

TEST (VectorMotionPlayer, RunsWithoutAllocating)
{
    auto s = recorded (0.2f);
    s.path = velmor::test::diagonalPath (256);
    s.skipPauses = true;
    VectorMotionPlayer player;
    player.prepare (rate, s);

    // Counting starts after prepare, which may allocate, and after the 256-point path has been
    // built.
    velmor::test::ScopedAllocationCounter counter;
    // The changed rotation makes the player reshape the full path while allocations are counted.
    s.rotation = 45.0f;
    player.update (s);
    run (player, 0.05);
    // These settings are built inside the counted stretch, so making them must not allocate
    // either. The update then moves the running player from a recorded path to a generated shape.
    auto atom = generated (13);
    player.update (atom);
    run (player, 0.05);
    EXPECT_EQ (counter.allocations(), 0u);
}

} // namespace
