/*
 * Checks the path type as plain calculations, without a player or a state tree. Paths are built
 * from short point lists and then reshaped (pauses skipped, smoothed, transformed, cut to a
 * window) or read at a phase. The reshaping calls return a new path, so the source can be compared
 * with the result. Two levels of reading are covered: positionAt maps a phase straight onto the
 * path, while smoothedPositionAt first maps a whole cycle, with its playback mode and return
 * share, onto such a phase. Expected values are small enough to work out by hand.
 */
#include "VectorMotionPathBuilders.h"

#include "engine/modulation/VectorMotionPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using velmor::VectorMotionPath;
using velmor::VectorMotionPoint;
using velmor::test::diagonalPath;
using velmor::test::makePath;

// Both reach the functions as ordinary arguments, to show that non-finite input gets a fallback
// and does not spread into the result.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

//==============================================================================
struct WindowCase
{
    float start, end, expectedStart, expectedEnd;
};

class VectorMotionWindowTable : public testing::TestWithParam<WindowCase>
{
};

TEST_P (VectorMotionWindowTable, NormalisesStartAndEnd)
{
    const auto c = GetParam();
    const auto w = velmor::vectorMotionWindow (c.start, c.end);
    EXPECT_NEAR (w.start, c.expectedStart, 1e-6f);
    EXPECT_NEAR (w.end, c.expectedEnd, 1e-6f);
}

// A window is at least 0.01 wide and the end wins: 0.9 to 0.5 becomes 0.49 to 0.5. With an end of
// 0 there is no room below it, so 0.5 to 0 becomes 0 to 0.01. A non-finite start counts as 0 and a
// non-finite end as 1, which is not the same as clamping: an infinite start gives 0.
INSTANTIATE_TEST_SUITE_P (Cases,
                          VectorMotionWindowTable,
                          testing::Values (WindowCase{ 0.9f, 0.5f, 0.49f, 0.5f },
                                           WindowCase{ nan, inf, 0.0f, 1.0f },
                                           WindowCase{ 0.0f, 1.0f, 0.0f, 1.0f },
                                           WindowCase{ -0.2f, 1.7f, 0.0f, 1.0f },
                                           WindowCase{ 0.5f, 0.0f, 0.0f, 0.01f },
                                           WindowCase{ 0.25f, 0.75f, 0.25f, 0.75f },
                                           WindowCase{ inf, 0.3f, 0.0f, 0.3f }));

TEST (VectorMotionPath, SmootherStepIsClampedQuintic)
{
    EXPECT_EQ (velmor::smootherStep (-1.0f), 0.0f);
    EXPECT_EQ (velmor::smootherStep (2.0f), 1.0f);
    EXPECT_NEAR (velmor::smootherStep (0.5f), 0.5f, 1e-6f);
    // t^3 x (t x (6t - 15) + 10) at 0.25 is 0.015625 x (0.25 x -13.5 + 10) = 0.015625 x 6.625.
    EXPECT_NEAR (velmor::smootherStep (0.25f), 0.103515625f, 1e-6f);
}

//==============================================================================
class UnusablePath : public testing::TestWithParam<int>
{
};

TEST_P (UnusablePath, BehavesAsNoPath)
{
    // The arrays hold 256 real points and the count alone is unusable, so a method that skipped
    // the count check would return something other than the centre.
    auto path = diagonalPath (256);
    path.count = GetParam();
    path.hasTimes = false;

    const auto position = path.positionAt (0.3f, false, false, 8);
    EXPECT_EQ (position.x, 0.0f);
    EXPECT_EQ (position.y, 0.0f);
    const auto played = path.smoothedPositionAt (0.3f, 0.2f, 0, false, false, 8);
    EXPECT_EQ (played.x, 0.0f);
    EXPECT_EQ (played.y, 0.0f);

    // Reshaping has to hand the path back as it was, including the odd count, and not a cleared
    // one.
    EXPECT_TRUE (path.skipPauses (false).sameAs (path));
    EXPECT_TRUE (path.smoothed (1.0f).sameAs (path));
    EXPECT_TRUE (path.transformedPoints ({ 0.5f, 90.0f, true, true }).sameAs (path));
    EXPECT_TRUE (path.windowed (0.2f, 0.6f, false).sameAs (path));
}

// 0 and 1 are too few to form a segment, 257 is one more than the arrays hold, and -3 stands for
// negative counts.
INSTANTIATE_TEST_SUITE_P (Counts, UnusablePath, testing::Values (0, 1, 257, -3));

//==============================================================================
TEST (VectorMotionPath, ClearedPathHasOneSecondAndNoPoints)
{
    const auto path = VectorMotionPath::clear();
    EXPECT_EQ (path.count, 0);
    EXPECT_EQ (path.duration, 1.0f);
    EXPECT_EQ (path.revision, 0u);
    EXPECT_FALSE (path.hasTimes);
    EXPECT_FALSE (path.hasFlags);
}

TEST (VectorMotionPath, SkipPausesGivesStationaryLastSegmentOneMicrosecond)
{
    // Three timed points without marks; the last segment does not move.
    const auto path = makePath ({ { 0, 0 }, { 0.5f, 0.5f }, { 0.5f, 0.5f } }, { 0.0f, 0.4f, 1.0f }, {}, 2.0f);
    const auto skipped = path.skipPauses (false);

    // The moving segment lasts 0.4 x 2 s = 0.8 s. The still one shrinks from 1.2 s to a
    // microsecond, not to nothing, so that the times keep rising.
    EXPECT_NEAR (skipped.duration, 0.8f + 1e-6f, 1e-6f);
    EXPECT_EQ (skipped.times[0], 0.0f);
    EXPECT_GT (skipped.times[1], skipped.times[0]);
    // The middle time becomes 0.8 / 0.800001, just below 1. With a zero-length segment it would
    // equal the last time.
    EXPECT_LT (skipped.times[1], skipped.times[2]);
    EXPECT_EQ (skipped.times[2], 1.0f);
}

// The movement lasts 0.001 s and the still segment adds a microsecond. That total of 0.001001 s is
// raised to 0.01 s, while the times still run up to exactly 1.
TEST (VectorMotionPath, SkipPausesKeepsAtLeastTenMilliseconds)
{
    const auto path = makePath ({ { 0, 0 }, { 0.5f, 0.5f }, { 0.5f, 0.5f } }, { 0.0f, 0.001f, 1.0f }, {}, 1.0f);
    const auto skipped = path.skipPauses (false);
    EXPECT_NEAR (skipped.duration, 0.01f, 1e-7f);
    EXPECT_LT (skipped.times[1], 1.0f);
    EXPECT_EQ (skipped.times[2], 1.0f);
}

TEST (VectorMotionPath, SkipPausesGivesJumpsAndUniformStepsAnEighthSecond)
{
    const uint8_t jump = VectorMotionPath::jumpMark;
    const auto jumped = makePath ({ { 0, 0 }, { 0.5f, 0 }, { 0.5f, 0.5f } }, { 0.0f, 0.5f, 1.0f }, { 0, 0, jump }, 4.0f)
                            .skipPauses (false);
    // The first segment keeps 0.5 x 4 s = 2 s. The one that leads to the jump mark gets 0.125 s in
    // place of its 2 s.
    EXPECT_NEAR (jumped.duration, 2.0f + 0.125f, 1e-5f);

    const auto uniform =
        makePath ({ { 0, 0 }, { 0.5f, 0 }, { 0.5f, 0.5f } }, { 0.0f, 0.9f, 1.0f }, {}, 4.0f).skipPauses (true);
    // With true, the recorded times no longer matter: both segments get 0.125 s, so the middle
    // time moves from 0.9 to 0.5.
    EXPECT_NEAR (uniform.duration, 0.25f, 1e-6f);
    EXPECT_NEAR (uniform.times[1], 0.5f, 1e-6f);
}

// The segment after the end mark does not move, yet it gets 0.125 s and not the microsecond of an
// ordinary pause. The movement before it keeps its 0.5 x 2 s.
TEST (VectorMotionPath, SkipPausesEndsAGestureWithAnEighthSecondRest)
{
    const uint8_t end = VectorMotionPath::endMark;
    const auto path = makePath ({ { 0, 0 }, { 0.5f, 0 }, { 0.5f, 0 } }, { 0.0f, 0.5f, 1.0f }, { 0, end, 0 }, 2.0f);
    EXPECT_NEAR (path.skipPauses (false).duration, 1.0f + 0.125f, 1e-5f);
}

TEST (VectorMotionPath, SmoothingKeepsEndsAndMarkedPoints)
{
    const auto zigzag = makePath (
        { { -1, 0 }, { -0.5f, 1 }, { 0, -1 }, { 0.5f, 1 }, { 1, 0 } }, {}, { 0, 0, VectorMotionPath::pauseMark, 0, 0 });
    // An amount of 0 and one that is not a number both leave the path untouched.
    EXPECT_TRUE (zigzag.smoothed (0.0f).sameAs (zigzag));
    EXPECT_TRUE (zigzag.smoothed (nan).sameAs (zigzag));

    // Full smoothing still fixes four of the five points: the two ends, the marked point 2, and
    // point 1 just before it. Point 3 has neighbours at -1 and 0, so it can move down from 1.
    const auto smooth = zigzag.smoothed (1.0f);
    EXPECT_EQ (smooth.x (0), -1.0f);
    EXPECT_EQ (smooth.y (4), 0.0f);
    EXPECT_EQ (smooth.y (2), -1.0f) << "a marked point never moves";
    EXPECT_EQ (smooth.y (1), 1.0f) << "the point before a pause never moves";
    EXPECT_LT (smooth.y (3), 1.0f) << "an unmarked interior point is pulled towards its neighbours";
}

// The order matters. Rotating (0.5, 0.25) first would give (-0.25, 0.5), and the flip would then
// turn it into (0.25, 0.5), on the opposite side of the pad.
TEST (VectorMotionPath, TransformFlipsThenRotates)
{
    const auto path = makePath ({ { 0.5f, 0.25f }, { 1.0f, 0.0f } });
    const auto turned = path.transformedPoints ({ 0.0f, 90.0f, true, false });
    // Flip X: (-0.5, 0.25); rotate 90 degrees: (-0.25, -0.5).
    EXPECT_NEAR (turned.x (0), -0.25f, 1e-6f);
    EXPECT_NEAR (turned.y (0), -0.5f, 1e-6f);
    EXPECT_NEAR (turned.x (1), 0.0f, 1e-6f);
    EXPECT_NEAR (turned.y (1), -1.0f, 1e-6f);

    // A rotation that is not a number counts as none, and the Y flip is still applied.
    const auto unrotated = path.transformedPoints ({ 0.0f, nan, false, true });
    EXPECT_NEAR (unrotated.y (0), -0.25f, 1e-6f);
}

//==============================================================================
struct PositionCase
{
    const char* name;
    float phase;
    bool reverse, stepped;
    // Used for untimed stepped reads; the timed stepped cases hold recorded points instead.
    int steps;
    float x, y;
};

/** Untimed: (-1, 0), (0, 1), (1, 0); timed: the same points at times 0, 0.25, 1. */
class PathPositionTable : public testing::TestWithParam<std::pair<bool, PositionCase>>
{
};

TEST_P (PathPositionTable, ReadsThePath)
{
    // The flag picks the path and the case holds the read, so one test body serves both tables.
    const auto& [timed, c] = GetParam();
    const auto path = timed ? makePath ({ { -1, 0 }, { 0, 1 }, { 1, 0 } }, { 0.0f, 0.25f, 1.0f })
                            : makePath ({ { -1, 0 }, { 0, 1 }, { 1, 0 } });
    const auto p = path.positionAt (c.phase, c.reverse, c.stepped, c.steps);
    EXPECT_NEAR (p.x, c.x, 1e-5f) << c.name;
    EXPECT_NEAR (p.y, c.y, 1e-5f) << c.name;
}

// Without times the points are evenly spaced in phase, so these three lie at 0, 0.5 and 1. Reads
// between them follow a curve: at a quarter x is -0.625, where a straight line would give -0.5.
INSTANTIATE_TEST_SUITE_P (
    Untimed,
    PathPositionTable,
    testing::Values (std::pair{ false, PositionCase{ "start", 0.0f, false, false, 8, -1.0f, 0.0f } },
                     std::pair{ false, PositionCase{ "middle point", 0.5f, false, false, 8, 0.0f, 1.0f } },
                     // Segment 0 at 0.5: x has m0 = 0 (first segment) and m1 = 1 (rising on both
                     // sides): -0.5 - 0.125 x 1; y peaks at the middle point, so m1 = 0: 0.5.
                     std::pair{ false, PositionCase{ "quarter", 0.25f, false, false, 8, -0.625f, 0.5f } },
                     std::pair{ false, PositionCase{ "end", 1.0f, false, false, 8, 1.0f, 0.0f } },
                     std::pair{ false, PositionCase{ "reverse start is the end", 0.0f, true, false, 8, 1.0f, 0.0f } },
                     std::pair{ false, PositionCase{ "beyond 1 clamps", 3.0f, false, false, 8, 1.0f, 0.0f } },
                     // 8 steps: 0.3 -> 0.25 (the quarter point).
                     std::pair{ false, PositionCase{ "stepped holds", 0.3f, false, true, 8, -0.625f, 0.5f } },
                     // Fewer than 2 steps count as 2: 0.3 -> 0.
                     std::pair{ false, PositionCase{ "one step is two", 0.3f, false, true, 1, -1.0f, 0.0f } }));

// Timed segments are straight lines. Phase 0.125 is half way from 0 to 0.25, and 0.625 is half way
// from 0.25 to 1. A stepped read holds the last point reached: 0.2 gives the first point, although
// 8 even steps would have moved on to 0.125.
INSTANTIATE_TEST_SUITE_P (
    Timed,
    PathPositionTable,
    testing::Values (std::pair{ true, PositionCase{ "linear to the second", 0.125f, false, false, 8, -0.5f, 0.5f } },
                     std::pair{ true, PositionCase{ "at the second", 0.25f, false, false, 8, 0.0f, 1.0f } },
                     std::pair{ true, PositionCase{ "linear to the last", 0.625f, false, false, 8, 0.5f, 0.5f } },
                     std::pair{ true, PositionCase{ "stepped holds the first", 0.2f, false, true, 8, -1.0f, 0.0f } },
                     std::pair{ true, PositionCase{ "stepped holds the second", 0.9f, false, true, 8, 0.0f, 1.0f } },
                     std::pair{ true, PositionCase{ "stepped end", 1.0f, false, true, 8, 1.0f, 0.0f } }));

// The y values rise steeply, flatten and then fall from 1 to -1, where a curve with free slopes
// could overshoot. Each read must stay between the two ends of its own segment; the last argument,
// 1, picks y.
TEST (VectorMotionPath, HermiteStaysWithinEachSegment)
{
    const auto path = makePath ({ { 0, 0 }, { 0.2f, 0.9f }, { 0.3f, 1.0f }, { 1, -1 } });
    for (int segment = 0; segment < 3; ++segment)
    {
        for (float f = 0.0f; f <= 1.0f; f += 0.05f)
        {
            const float y = path.interpolateAxis (segment, f, 1);
            EXPECT_GE (y, std::min (path.y (segment), path.y (segment + 1)) - 1e-6f);
            EXPECT_LE (y, std::max (path.y (segment), path.y (segment + 1)) + 1e-6f);
        }
    }
}

// The mark on point 1 affects the segment that leads to it: at 0.4 a straight line would give
// -0.2, but the first point is held. The next segment is interpolated as usual, so 0.75 gives 0.5.
TEST (VectorMotionPath, JumpMarkHoldsThePreviousPoint)
{
    const auto path =
        makePath ({ { -1, 0 }, { 0, 1 }, { 1, 0 } }, { 0.0f, 0.5f, 1.0f }, { 0, VectorMotionPath::jumpMark, 0 });
    EXPECT_NEAR (path.positionAt (0.4f, false, false, 8).x, -1.0f, 1e-6f);
    EXPECT_NEAR (path.positionAt (0.75f, false, false, 8).x, 0.5f, 1e-6f);
}

TEST (VectorMotionPath, UntimedStepsMoveInEqualJumps)
{
    const auto path = makePath ({ { -1, 0 }, { 1, 0 } });
    int changes = 0;
    float last = path.positionAt (0.0f, false, true, 8).x;
    for (int i = 1; i < 800; ++i)
    {
        const float x = path.positionAt ((float) i / 800.0f, false, true, 8).x;
        // Exact comparison works because reads within one step use the same held phase and give
        // the same value.
        changes += x != last ? 1 : 0;
        last = x;
    }
    // Eight levels have seven changes between them; the wrap back to the first level lies outside
    // the 800 samples.
    EXPECT_EQ (changes, 7) << "eight levels per cycle";
}

//==============================================================================
TEST (VectorMotionPath, WindowOfZeroToOneReturnsThePath)
{
    const auto path = makePath ({ { -1, 0 }, { 0, 1 }, { 1, 0 } }, { 0.0f, 0.25f, 1.0f });
    EXPECT_TRUE (path.windowed (0.0f, 1.0f, false).sameAs (path));
}

// The window covers 0.625 of 4 s, so it lasts 2.5 s. Its ends are interpolated half way along
// their segments, at x -0.5 and 0.75. The points at 0.25 and 0.5 stay, with new times 0.2 and 0.6,
// which makes four points in all.
TEST (VectorMotionPath, TimedWindowKeepsInteriorPointsAndRetimesThem)
{
    auto path = makePath ({ { -1, 0 }, { 0, 1 }, { 0.5f, 0.5f }, { 1, 0 } },
                          { 0.0f, 0.25f, 0.5f, 1.0f },
                          { 0, 0, VectorMotionPath::endMark, 0 },
                          4.0f);
    path.revision = 7;
    const auto w = path.windowed (0.125f, 0.75f, false);

    ASSERT_EQ (w.count, 4);
    EXPECT_EQ (w.revision, 7u);
    EXPECT_NEAR (w.duration, 2.5f, 1e-6f);
    EXPECT_NEAR (w.x (0), -0.5f, 1e-6f);
    EXPECT_NEAR (w.times[1], (0.25f - 0.125f) / 0.625f, 1e-6f);
    EXPECT_EQ (w.flags[2], VectorMotionPath::endMark);
    EXPECT_NEAR (w.x (3), 0.75f, 1e-6f);
    EXPECT_EQ (w.times[3], 1.0f);
    EXPECT_EQ (w.flags[0], 0);
}

// A path without times is read at 256 phases across the window instead of having its points
// picked. Half of 2 s leaves 1 s, and the first sample is the middle of the path.
TEST (VectorMotionPath, UntimedWindowResamples256Points)
{
    const auto path = makePath ({ { -1, 0 }, { 1, 0 } }, {}, {}, 2.0f);
    const auto w = path.windowed (0.5f, 1.0f, false);
    EXPECT_EQ (w.count, 256);
    EXPECT_NEAR (w.duration, 1.0f, 1e-6f);
    EXPECT_NEAR (w.x (0), 0.0f, 1e-6f);
    EXPECT_NEAR (w.x (255), 1.0f, 1e-6f);
}

//==============================================================================
TEST (VectorMotionPath, LoopPlaysPathInEightyPercentAndGlidesBack)
{
    const auto path = makePath ({ { -1, 0 }, { 1, 0 } }, { 0.0f, 1.0f });
    // A return share of 0.2 leaves 0.8 of the cycle for the path, so the phase on the path is f /
    // 0.8 until the glide back begins. The 0 after it selects looping.
    const auto at = [&path] (float f) { return path.smoothedPositionAt (f, 0.2f, 0, false, false, 8).x; };

    EXPECT_NEAR (at (0.0f), -1.0f, 1e-6f);
    EXPECT_NEAR (at (0.4f), 0.0f, 1e-6f) << "half way through the path at 40 % of the cycle";
    EXPECT_NEAR (at (0.8f), 1.0f, 1e-6f) << "the end at 80 %";
    EXPECT_NEAR (at (0.9f), 0.0f, 1e-6f) << "half way back at 90 %";
    // Just before the wrap the glide has reached the start, so the next cycle begins without a
    // jump.
    EXPECT_NEAR (at (1.0f - 1e-6f), -1.0f, 1e-3f);
    EXPECT_NEAR (at (1.4f), 0.0f, 1e-5f) << "the next cycle";

    // No return: the whole cycle plays the path.
    EXPECT_NEAR (path.smoothedPositionAt (0.5f, 0.0f, 0, false, false, 8).x, 0.0f, 1e-6f);
}

TEST (VectorMotionPath, PingPongPlaysForwardThenBack)
{
    const auto path = makePath ({ { -1, 0 }, { 1, 0 } }, { 0.0f, 1.0f });
    const auto at = [&path] (float f) { return path.smoothedPositionAt (f, 0.2f, 1, false, false, 8).x; };
    EXPECT_NEAR (at (0.25f), 0.0f, 1e-6f);
    EXPECT_NEAR (at (0.5f), 1.0f, 1e-6f);
    EXPECT_NEAR (at (0.75f), 0.0f, 1e-6f);
    // The second half runs backwards: 0.875 is three quarters of the way back, at path phase 0.25,
    // so x is -0.5. The return share of 0.2 takes no time from this mode.
    EXPECT_NEAR (at (0.875f), -0.5f, 1e-6f);
}

TEST (VectorMotionPath, OneShotClampsAtTheEnd)
{
    const auto path = makePath ({ { -1, 0 }, { 1, 0 } }, { 0.0f, 1.0f });
    EXPECT_NEAR (path.smoothedPositionAt (1.7f, 0.2f, 2, false, false, 8).x, 1.0f, 1e-6f);
    // A one-shot also ignores the return share. With it, 0.5 would be read at 0.625 and x would
    // miss 0; reversed, the middle remains the middle.
    EXPECT_NEAR (path.smoothedPositionAt (0.5f, 0.2f, 2, true, false, 8).x, 0.0f, 1e-6f);
}

} // namespace
