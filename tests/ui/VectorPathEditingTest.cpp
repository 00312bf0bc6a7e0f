// Point edits of a stored vector motion path: editable steps from a route or a
// shape, inserting, deleting and re-timing timed points, and which points
// carry edit handles.

#include "ui/modulation/VectorPathEditing.h"
#include "engine/modulation/VectorMotionShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using velmor::VectorMotionPath;

/** A timed path through the given (time, x, y) rows, marks in `flags` when given. */
VectorMotionPath timedPath (std::initializer_list<std::array<float, 3>> rows, std::vector<uint8_t> flags = {})
{
    // Point n of the path is row n, so a non-empty `flags` needs at least one entry per row; it is
    // indexed by the same counter. Tests that care about length rely on the fixed duration of 2
    // seconds.
    auto path = VectorMotionPath::clear();
    path.hasTimes = true;
    path.hasFlags = !flags.empty();
    path.duration = 2.0f;
    for (const auto& r : rows)
    {
        // `count` doubles as the write index, so time, position and flag land in the same slot; it
        // is raised only after they are stored.
        path.times[(size_t) path.count] = r[0];
        path.setPoint (path.count, { r[1], r[2] });
        if (path.hasFlags)
            path.flags[(size_t) path.count] = flags[(size_t) path.count];
        ++path.count;
    }
    return path;
}

/** A timed path of n points evenly spaced, point i at (i / n, 0). */
VectorMotionPath evenPath (int n)
{
    auto path = VectorMotionPath::clear();
    path.hasTimes = true;
    path.count = n;
    for (int i = 0; i < n; ++i)
    {
        // Dividing by n - 1 puts the last time at exactly 1, while x divides by n and ends short
        // of 1. For n = 5 the times are 0, 0.25, 0.5, 0.75, 1 and the x values 0, 0.2, 0.4, 0.6,
        // 0.8. n must be at least 2, since n = 1 would compute 0 / 0.
        path.times[(size_t) i] = (float) i / (float) (n - 1);
        path.setPoint (i, { (float) i / (float) n, 0.0f });
    }
    return path;
}

TEST (EditableSteps, SampleATimedRouteAtEachStepAndHoldBeforeAJump)
{
    // 0 -> 0.5 glides from (-1, 0) to (1, 0); the point at 0.75 is a jump to (0, 1).
    const auto route =
        timedPath ({ { 0.0f, -1.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 0.75f, 0.0f, 1.0f }, { 1.0f, 0.0f, 1.0f } },
                   { 0, 0, VectorMotionPath::jumpMark, 0 });
    // Four steps give five points, one at the start of each step and one at time 1. The requested
    // 3 seconds differ from the route's own 2, so the duration check shows which one is kept.
    const auto steps = velmor::ui::makeEditableSteps (route, 4, 3.0f, 0);
    ASSERT_EQ (steps.count, 5);
    EXPECT_TRUE (steps.hasTimes);
    // The route carries a jump mark, but the steps made from it have no marks.
    EXPECT_FALSE (steps.hasFlags);
    EXPECT_FLOAT_EQ (steps.duration, 3.0f);
    const std::array<std::array<float, 3>, 5> expected{ {
        { 0.0f, -1.0f, 0.0f },
        { 0.25f, 0.0f, 0.0f }, // halfway along the glide
        { 0.5f, 1.0f, 0.0f },
        { 0.75f, 0.0f, 1.0f }, // the jump point itself
        { 1.0f, 0.0f, 1.0f },  // the end holds the last step
    } };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (steps.times[(size_t) i], expected[(size_t) i][0]) << i;
        EXPECT_NEAR (steps.x (i), expected[(size_t) i][1], 1.0e-6f) << i;
        EXPECT_NEAR (steps.y (i), expected[(size_t) i][2], 1.0e-6f) << i;
    }

    // Held before the jump: at 0.625 the route still sits at (1, 0).
    const auto fine = velmor::ui::makeEditableSteps (route, 8, 1.0f, 0);
    // A glide from (1, 0) to (0, 1) would be at (0.5, 0.5) here, so this point tells a hold from a
    // glide.
    EXPECT_NEAR (fine.x (5), 1.0f, 1.0e-6f);
    EXPECT_NEAR (fine.y (5), 0.0f, 1.0e-6f);
}

TEST (EditableSteps, WithoutARouteFollowTheShapeHalvedAndRandomOrRecordedBecomeOrbit)
{
    const auto empty = VectorMotionPath::clear();
    // 0 and 6 are followed as they are, while 3 and 4 are replaced by 0.
    for (const int shape : { 0, 3, 4, 6 })
    {
        const auto steps = velmor::ui::makeEditableSteps (empty, 8, 0.5f, shape);
        ASSERT_EQ (steps.count, 9);
        const int used = shape == 3 || shape == 4 ? 0 : shape;
        for (int l = 0; l < 8; ++l)
        {
            // Step l samples the shape at phase l / 8. The third argument, 0.5, scales the result
            // as well as being below full size, so a missing or doubled scaling fails the
            // comparison.
            const auto p = velmor::vectorMotionShapePoint (used, (double) l / 8.0);
            EXPECT_NEAR (steps.x (l), p.x * 0.5f, 1.0e-6f) << "shape " << shape << " step " << l;
            EXPECT_NEAR (steps.y (l), p.y * 0.5f, 1.0e-6f) << "shape " << shape << " step " << l;
        }
        // The closing point repeats step 7 instead of returning to the shape's starting point, so
        // the last step is held to the end. Exact equality is meant here.
        EXPECT_EQ (steps.x (8), steps.x (7));
        EXPECT_EQ (steps.y (8), steps.y (7));
    }
}

struct InsertCase
{
    const char* name;
    float t;
    bool accepted;
    // Expected position of the new point in the path; refused cases hold -1, which is not compared
    // because the test returns before that check.
    int index;
};

class TimedInsertion : public ::testing::TestWithParam<InsertCase>
{
};

TEST_P (TimedInsertion, AddsAPointWhereThePathIsOrRefuses)
{
    const auto c = GetParam();
    // The last two points share a position, so the cases cover both a glide and a hold: 0.25 lands
    // at (0.5, -0.5), and 0.75 lands at (1, -1).
    auto path = timedPath ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, -1.0f }, { 1.0f, 1.0f, -1.0f } });
    const auto before = path;
    int index = -1;
    EXPECT_EQ (velmor::ui::insertTimedPoint (path, c.t, false, index), c.accepted);
    if (!c.accepted)
    {
        EXPECT_TRUE (path.sameAs (before)) << "a refused insertion changes nothing";
        return;
    }
    ASSERT_EQ (path.count, 4);
    EXPECT_EQ (index, c.index);
    EXPECT_FLOAT_EQ (path.times[(size_t) index], c.t);
    // The expected position is read from the copy taken before the insertion, so the new point
    // must lie on the old route and not bend it.
    const auto expected = before.positionAt (c.t, false, false, 8);
    EXPECT_FLOAT_EQ (path.x (index), expected.x);
    EXPECT_FLOAT_EQ (path.y (index), expected.y);
    for (int i = 1; i < path.count; ++i)
        EXPECT_LT (path.times[(size_t) (i - 1)], path.times[(size_t) i]) << "times stay in order";
}

// A new point must be more than 0.001 away from its neighbours. A time of exactly 0.001 is
// refused, 0.5008 is only 0.0008 past the middle point and is refused, and 0.502 is 0.002 past it
// and goes in at index 2.
INSTANTIATE_TEST_SUITE_P (Times,
                          TimedInsertion,
                          ::testing::Values (InsertCase{ "first_half", 0.25f, true, 1 },
                                             InsertCase{ "second_half", 0.75f, true, 2 },
                                             InsertCase{ "at_the_start", 0.0005f, false, -1 },
                                             InsertCase{ "at_the_gap_from_the_start", 0.001f, false, -1 },
                                             InsertCase{ "at_the_end", 0.9995f, false, -1 },
                                             InsertCase{ "next_to_a_point", 0.5008f, false, -1 },
                                             InsertCase{ "just_clear_of_a_point", 0.502f, true, 2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TimedInsertion, StopsAtTheFullPathAndNeedsTimes)
{
    // 255 points leave room for exactly one more, with neighbours 1 / 254 apart, about 0.0039.
    auto path = evenPath (255);
    int index = -1;
    // Halfway between points 0 and 1, about 0.002 from both, so the minimum gap does not refuse
    // it.
    ASSERT_TRUE (velmor::ui::insertTimedPoint (path, 0.5f / 254.0f, false, index));
    EXPECT_EQ (path.count, 256);
    // 0.5 is 127 / 254, so this time lies 0.7 of the way from one point to the next. The nearer
    // one is about 0.0012 away, clear of the gap, which leaves the full path as the reason for
    // refusal.
    EXPECT_FALSE (velmor::ui::insertTimedPoint (path, 0.7f / 254.0f + 0.5f, false, index)) << "256 points is full";
    EXPECT_EQ (path.count, 256);

    auto untimed = evenPath (4);
    untimed.hasTimes = false;
    // 0.4 is well clear of the points at 1/3 and 2/3, so only the missing times can refuse it.
    EXPECT_FALSE (velmor::ui::insertTimedPoint (untimed, 0.4f, false, index));
}

TEST (TimedDeletion, RemovesOnlyInteriorPointsAndKeepsTheEndHold)
{
    auto path =
        timedPath ({ { 0.0f, 0.0f, 0.0f }, { 0.3f, 0.5f, 0.5f }, { 0.6f, -0.5f, 0.2f }, { 1.0f, -0.5f, 0.2f } });
    // 0 and 3 are the two ends; -1 and 4 are just outside the valid indices.
    for (const int refused : { -1, 0, 3, 4 })
    {
        auto copy = path;
        EXPECT_FALSE (velmor::ui::deleteTimedPoint (copy, refused)) << refused;
        EXPECT_TRUE (copy.sameAs (path));
    }

    // The second-to-last point held the end's position: the new end takes the
    // position of the point before it, so the route still ends at rest.
    auto held = path;
    ASSERT_TRUE (velmor::ui::deleteTimedPoint (held, 2));
    ASSERT_EQ (held.count, 3);
    EXPECT_FLOAT_EQ (held.times[2], 1.0f);
    EXPECT_FLOAT_EQ (held.x (2), 0.5f);
    EXPECT_FLOAT_EQ (held.y (2), 0.5f);
    // Index 3 is past the new count of 3; stale values there would survive in the stored arrays.
    EXPECT_FLOAT_EQ (held.x (3), 0.0f) << "the freed slot is cleared";
    EXPECT_FLOAT_EQ (held.times[3], 0.0f);

    auto inner = path;
    // Here point 2 remains and still shares the end's position, so the end has no reason to move.
    ASSERT_TRUE (velmor::ui::deleteTimedPoint (inner, 1));
    ASSERT_EQ (inner.count, 3);
    EXPECT_FLOAT_EQ (inner.times[1], 0.6f);
    EXPECT_FLOAT_EQ (inner.x (2), -0.5f) << "the end keeps its own position";

    // With two points both are ends, so there is nothing to delete.
    auto two = timedPath ({ { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f } });
    EXPECT_FALSE (velmor::ui::deleteTimedPoint (two, 1));
}

struct MarkerCase
{
    const char* name;
    std::array<float, 3> neighbours; // times of points 0, 1, 2
    float target;
    float expected;
};

class TimeMarkerMove : public ::testing::TestWithParam<MarkerCase>
{
};

TEST_P (TimeMarkerMove, StaysBetweenItsNeighbours)
{
    const auto c = GetParam();
    // Point 1 is the one moved. Points 0 and 2 limit it, and the fourth point only closes the path
    // at time 1.
    auto path = timedPath ({ { c.neighbours[0], 0.0f, 0.0f },
                             { c.neighbours[1], 0.2f, 0.0f },
                             { c.neighbours[2], 0.4f, 0.0f },
                             { 1.0f, 0.4f, 0.0f } });
    // The return value is the time actually stored after limiting, which can differ from the
    // requested one.
    EXPECT_FLOAT_EQ (velmor::ui::moveTimedPoint (path, 1, c.target), c.expected);
    EXPECT_FLOAT_EQ (path.times[1], c.expected);
    EXPECT_FLOAT_EQ (path.x (1), 0.2f) << "a time move keeps the position";
}

// A moved point normally stops 0.001 short of its neighbours: 0.9 becomes 0.6 - 0.001 = 0.599. In
// the narrow case the neighbours are 0.002 apart, so the margin shrinks to a quarter of that,
// 0.0005, and the latest place is 0.002 - 0.0005 = 0.0015. With the full margin the point could
// only sit at 0.001.
INSTANTIATE_TEST_SUITE_P (
    Moves,
    TimeMarkerMove,
    ::testing::Values (MarkerCase{ "inside", { 0.0f, 0.3f, 0.6f }, 0.4f, 0.4f },
                       MarkerCase{ "past_the_next", { 0.0f, 0.3f, 0.6f }, 0.9f, 0.599f },
                       MarkerCase{ "onto_the_previous", { 0.0f, 0.3f, 0.6f }, 0.0f, 0.001f },
                       MarkerCase{ "below_zero", { 0.0f, 0.3f, 0.6f }, -2.0f, 0.001f },
                       MarkerCase{ "narrow_gap_keeps_a_quarter", { 0.0f, 0.001f, 0.002f }, 0.5f, 0.0015f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (TimeMarkerMove, EndsAndUntimedPathsDoNotMove)
{
    auto path = evenPath (4);
    // -1 reports a refused move; it cannot be mistaken for a time, since those run from 0 to 1.
    EXPECT_EQ (velmor::ui::moveTimedPoint (path, 0, 0.5f), -1.0f);
    EXPECT_EQ (velmor::ui::moveTimedPoint (path, 3, 0.5f), -1.0f);
    path.hasTimes = false;
    // Point 1 is an interior point, so the missing times alone cause this refusal.
    EXPECT_EQ (velmor::ui::moveTimedPoint (path, 1, 0.5f), -1.0f);
}

TEST (EditHandles, UntimedPathsShowAtMostSeventeenSpreadOverTheWindow)
{
    auto path = evenPath (200);
    path.hasTimes = false;
    const auto all = velmor::ui::vectorPathHandleIndices (path, 0.0f, 1.0f);
    // Handle k sits at point k * 199 / 16 with the fraction dropped: 12.44 gives 12, 24.875 gives
    // 24 and not 25, and k = 16 gives exactly the last point. The assertion must stop the test on
    // a wrong size, because the indices below would read past the end.
    ASSERT_EQ (all.size(), 17u);
    EXPECT_EQ (all[0], 0);
    EXPECT_EQ (all[1], 12);
    EXPECT_EQ (all[2], 24);
    EXPECT_EQ (all[16], 199);

    // A point exactly where the previous handle is gets none.
    auto repeated = evenPath (3);
    repeated.hasTimes = false;
    repeated.setPoint (1, repeated.point (0));
    EXPECT_EQ (velmor::ui::vectorPathHandleIndices (repeated, 0.0f, 1.0f), (std::vector<int>{ 0, 2 }));

    EXPECT_TRUE (velmor::ui::vectorPathHandleIndices (VectorMotionPath::clear(), 0.0f, 1.0f).empty());
}

TEST (EditHandles, TimedPathsShowThePointsInsideTheWindow)
{
    const auto path = evenPath (5); // times 0, 0.25, 0.5, 0.75, 1
    // The window includes its start: the point at exactly 0.25 is listed, as is 0.5, while 0.75
    // lies beyond 0.6.
    EXPECT_EQ (velmor::ui::vectorPathHandleIndices (path, 0.25f, 0.6f), (std::vector<int>{ 1, 2 }));
    // The last argument is the reach. 0.26 is 0.01 from point 1 and finds it; 0.4 is 0.1 from its
    // closest point, so the answer is -1.
    EXPECT_EQ (velmor::ui::nearestTimedPoint (path, 0.26f, 0.02f), 1);
    EXPECT_EQ (velmor::ui::nearestTimedPoint (path, 0.4f, 0.02f), -1);
}

TEST (MotionSettings, StepCountsAndCycleLengthsComeFromTheirTables)
{
    // Values outside the table take its nearest end: 9 gives the same 32 as 5, and -3 the same 4
    // as 0. NaN also gives the first entry.
    const std::array<std::pair<float, int>, 7> steps{
        { { 0.0f, 4 }, { 1.0f, 8 }, { 2.9f, 12 }, { 5.0f, 32 }, { 9.0f, 32 }, { -3.0f, 4 }, { NAN, 4 } }
    };
    for (const auto& [raw, count] : steps)
        EXPECT_EQ (velmor::ui::vectorMotionStepsFor (raw), count) << raw;

    // Unsynced, the cycle is one over the rate: 2 Hz gives 0.5 s. A rate of 0 is raised to 0.01
    // Hz, giving 100 s instead of a division by zero; the tolerance covers 0.01 not being exact in
    // floating point.
    EXPECT_DOUBLE_EQ (velmor::ui::vectorMotionCycleSeconds (false, 2.0f, 0.0f, 120.0), 0.5);
    EXPECT_NEAR (velmor::ui::vectorMotionCycleSeconds (false, 0.0f, 0.0f, 120.0), 100.0, 1.0e-4)
        << "0.01 Hz at the least";
    EXPECT_DOUBLE_EQ (velmor::ui::vectorMotionCycleSeconds (true, 2.0f, 4.0f, 120.0), 0.5) << "one beat at 120 BPM";
    // At 120 BPM a beat is 0.5 s, so 1/12 s is a sixth of a beat. Index 12 gives the same length
    // as index 8, so too large an index is limited.
    EXPECT_DOUBLE_EQ (velmor::ui::vectorMotionCycleSeconds (true, 2.0f, 8.0f, 120.0), 1.0 / 12.0);
    EXPECT_DOUBLE_EQ (velmor::ui::vectorMotionCycleSeconds (true, 2.0f, 12.0f, 120.0), 1.0 / 12.0);
    EXPECT_DOUBLE_EQ (velmor::ui::vectorMotionCycleSeconds (true, 2.0f, 0.0f, 60.0), 16.0) << "four bars at 60 BPM";
}

struct PhaseCase
{
    const char* name;
    // `t` is the place on the strip; `start` and `end` bound the part of it that is played.
    float t, start, end;
    bool reverse;
    int mode;
    // `returnShare` is the part of a loop's cycle spent on the way back to its start; `phase` is
    // the expected result.
    float returnShare, phase;
};

class TimelinePhase : public ::testing::TestWithParam<PhaseCase>
{
};

TEST_P (TimelinePhase, MapsTheStripToThePlaybackCycle)
{
    const auto c = GetParam();
    EXPECT_FLOAT_EQ (velmor::ui::phaseForTimelinePosition (c.t, c.start, c.end, c.reverse, c.mode, c.returnShare),
                     c.phase);
}

// The place is first taken relative to the window and limited to 0..1: 0.4 in 0.2..0.6 gives 0.2 /
// 0.4 = 0.5. Reversing turns 0.25 into 0.75. Mode 0 then scales by 1 - returnShare, so the end
// lands at 0.75, or just below 1 without a return. Mode 1 halves the place and ignores the share,
// so a place past the window gives 0.5. Mode 2 uses the whole cycle.
INSTANTIATE_TEST_SUITE_P (
    Positions,
    TimelinePhase,
    ::testing::Values (PhaseCase{ "loop_end_before_its_return", 1.0f, 0.0f, 1.0f, false, 0, 0.25f, 0.75f },
                       PhaseCase{
                           "loop_end_without_return", 1.0f, 0.0f, 1.0f, false, 0, 0.0f, std::nextafter (1.0f, 0.0f) },
                       PhaseCase{ "ping_pong_takes_the_first_half", 1.0f, 0.0f, 1.0f, false, 1, 0.25f, 0.5f },
                       PhaseCase{ "one_shot_reversed", 0.25f, 0.0f, 1.0f, true, 2, 0.0f, 0.75f },
                       PhaseCase{ "inside_a_window", 0.4f, 0.2f, 0.6f, false, 2, 0.0f, 0.5f },
                       PhaseCase{ "before_the_window", 0.1f, 0.2f, 0.6f, false, 2, 0.0f, 0.0f },
                       PhaseCase{ "past_the_window", 0.9f, 0.2f, 0.6f, false, 1, 0.0f, 0.5f }),
    [] (const auto& info) { return std::string (info.param.name); });

struct UnfoldCase
{
    const char* name;
    float target, reference;
    bool mirror;
    float expected;
};

class UnfoldPadCoordinate : public ::testing::TestWithParam<UnfoldCase>
{
};

TEST_P (UnfoldPadCoordinate, FindsTheUnfoldedPlaceNearestTheReference)
{
    const auto c = GetParam();
    EXPECT_FLOAT_EQ (velmor::ui::unfoldPadCoordinate (c.target, c.reference, c.mirror), c.expected);
}

// This coordinate runs over 0..1, unlike path points, which reach down to -1. Mirrored, a target v
// also appears at -v and at both plus multiples of 2, and the one closest to the reference wins:
// 0.3 near 2.2 gives 2.3, not 1.7, and 0.8 near 1.2 gives 2 - 0.8 = 1.2. Without mirroring the
// reference has no effect and the target is limited to 0..1.
INSTANTIATE_TEST_SUITE_P (Folds,
                          UnfoldPadCoordinate,
                          ::testing::Values (UnfoldCase{ "folded_back_past_one", 0.8f, 1.2f, true, 1.2f },
                                             UnfoldCase{ "clamped_stays", 0.8f, 1.2f, false, 0.8f },
                                             UnfoldCase{ "target_clamped", 1.5f, 0.3f, false, 1.0f },
                                             UnfoldCase{ "folded_below_zero", 0.3f, -0.2f, true, -0.3f },
                                             UnfoldCase{ "inside_the_pad", 0.4f, 0.5f, true, 0.4f },
                                             UnfoldCase{ "second_fold", 0.3f, 2.2f, true, 2.3f }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DisplayTransform, UndoingItGivesBackThePathPoint)
{
    auto path = evenPath (3);
    // Unequal, non-zero coordinates of opposite sign make a missed flip or swapped axes show up.
    path.setPoint (1, { 0.3f, -0.6f });
    // The first value, smoothing, stays 0 because the undo only takes rotation and flips. A single
    // flip combined with 90 or -33 degrees depends on the order of the two operations, so the undo
    // must reverse that order. With NaN both directions have to treat the rotation alike, or the
    // result would not be finite.
    for (const auto& t : { velmor::VectorMotionTransform{ 0.0f, 90.0f, true, false },
                           velmor::VectorMotionTransform{ 0.0f, -33.0f, false, true },
                           velmor::VectorMotionTransform{ 0.0f, 180.0f, true, true },
                           velmor::VectorMotionTransform{ 0.0f, NAN, true, false } })
    {
        const auto shown = path.transformedPoints (t).point (1);
        const auto back = velmor::ui::undoDisplayTransform (shown, t.rotation, t.flipX, t.flipY);
        EXPECT_NEAR (back.x, 0.3f, 1.0e-5f) << t.rotation;
        EXPECT_NEAR (back.y, -0.6f, 1.0e-5f) << t.rotation;
    }
}

TEST (PointDrag, AHoldMovesAsOneUnlessAJumpSeparatesIt)
{
    // Points 1 and 2 are one hold; point 3 sits at the same place but is a jump.
    const auto before =
        timedPath ({ { 0.0f, 0.0f, 0.0f },
                     { 0.2f, 0.5f, 0.5f },
                     { 0.4f, 0.5f, 0.5f },
                     { 0.6f, 0.5f, 0.5f },
                     { 1.0f, -0.5f, 0.0f } },
                   { 0, VectorMotionPath::pauseMark, VectorMotionPath::pauseMark, VectorMotionPath::jumpMark, 0 });
    auto path = before;
    // The unedited copy goes in beside the path being changed. The target's y of 1.7 is outside
    // the pad on purpose.
    velmor::ui::moveTimedPointPosition (path, before, 2, { 0.9f, 1.7f });
    for (const int moved : { 1, 2 })
    {
        EXPECT_FLOAT_EQ (path.x (moved), 0.9f) << moved;
        EXPECT_FLOAT_EQ (path.y (moved), 1.0f) << "clamped to the pad";
    }
    EXPECT_FLOAT_EQ (path.x (3), 0.5f) << "the jump point stays";
    EXPECT_FLOAT_EQ (path.x (0), 0.0f);

    auto unmarked = before;
    // Only the switch is cleared; the marks are still in the array and must be ignored.
    unmarked.hasFlags = false;
    auto moved = unmarked;
    velmor::ui::moveTimedPointPosition (moved, unmarked, 2, { -0.1f, 0.1f });
    EXPECT_FLOAT_EQ (moved.x (2), -0.1f);
    EXPECT_FLOAT_EQ (moved.x (1), 0.5f) << "without marks only the point moves";

    // The second-to-last point drags the end it held along.
    const auto held = timedPath ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 0.2f, 0.2f }, { 1.0f, 0.2f, 0.2f } });
    auto end = held;
    velmor::ui::moveTimedPointPosition (end, held, 1, { -0.4f, 0.3f });
    EXPECT_FLOAT_EQ (end.x (2), -0.4f);
    EXPECT_FLOAT_EQ (end.y (2), 0.3f);
}

TEST (PointDrag, DeformingAnUntimedPathPutsTheShownPointUnderTheMouse)
{
    auto source = evenPath (9);
    source.hasTimes = false;
    source.setPoint (5, source.point (4)); // points 4 and 5 form a run
    for (const float smooth : { 0.0f, 0.6f })
    {
        const velmor::VectorMotionPoint target{ 0.1f, 0.4f };
        // Point 4 is dragged with a radius of 2 points. Distance is counted from the nearer edge
        // of the run 4..5, so points 3 and 6 are both one out, and points 0 and 8 are four and
        // three out.
        const auto out = velmor::ui::deformMotionPath (source, 4, target, smooth, 2);
        // The target is where the drawn point should be, so the check applies the same smoothing
        // as the display; with smoothing, the stored point need not equal the target.
        const auto shown = out.transformedPoints ({ smooth, 0.0f, false, false });
        EXPECT_NEAR (shown.x (4), target.x, 1.0e-4f) << "smooth " << smooth;
        EXPECT_NEAR (shown.y (4), target.y, 1.0e-4f) << "smooth " << smooth;
        EXPECT_FLOAT_EQ (out.x (5) - source.x (5), out.x (4) - source.x (4)) << "the run moves as one";
        EXPECT_FLOAT_EQ (out.x (0), source.x (0)) << "beyond the radius nothing moves";
        EXPECT_FLOAT_EQ (out.x (8), source.x (8));
        // Without smoothing the stored move equals the visible one: y rises by 0.4 at the dragged
        // point, and by half of that, 0.2, one point away.
        if (smooth == 0.0f)
        {
            EXPECT_FLOAT_EQ (out.y (3), 0.2f) << "one point out, half the move";
            EXPECT_FLOAT_EQ (out.y (6), 0.2f);
        }
    }
    EXPECT_TRUE (velmor::ui::deformMotionPath (VectorMotionPath::clear(), 0, { 1.0f, 1.0f }, 0.0f, 1)
                     .sameAs (VectorMotionPath::clear()));
}

TEST (TimelinePhase, SkippedPausesReTimeThePlaceOnTheStrip)
{
    // One second of glide, then a second at rest: without the rest the glide is the whole cycle.
    auto path = timedPath ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f } });
    EXPECT_FLOAT_EQ (velmor::ui::phaseForTimelinePosition (0.25f, 0.0f, 1.0f, false, 2, 0.0f), 0.25f);
    // Passing the path leaves out its rest. 0.25 is halfway through the glide over 0..0.5, so it
    // becomes 0.5; the call above without a path leaves it at 0.25.
    EXPECT_NEAR (velmor::ui::phaseForTimelinePosition (0.25f, 0.0f, 1.0f, false, 2, 0.0f, &path), 0.5f, 0.01f);
    EXPECT_GT (velmor::ui::phaseForTimelinePosition (0.75f, 0.0f, 1.0f, false, 2, 0.0f, &path), 0.99f)
        << "a place inside the skipped rest plays at its end";
}

TEST (MapPathTime, FindsTheSamePlaceOnARetimedPath)
{
    const auto p = timedPath ({ { 0.0f, 0.0f, 0.0f }, { 0.5f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } });
    const auto q = timedPath ({ { 0.0f, 0.0f, 0.0f }, { 0.2f, 1.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } });
    // The place is carried over as a share of the segment between two points. 0.25 is halfway from
    // 0 to 0.5 in `p`, so it maps to halfway from 0 to 0.2 in `q`; 0.75 is halfway through the
    // second segment and maps to the middle of 0.2..1.
    EXPECT_FLOAT_EQ (velmor::ui::mapPathTime (p, 0.25f, q), 0.1f);
    EXPECT_FLOAT_EQ (velmor::ui::mapPathTime (p, 0.75f, q), 0.6f);
    // A time past the end is limited to the end of the path.
    EXPECT_FLOAT_EQ (velmor::ui::mapPathTime (p, 2.0f, q), 1.0f);
    auto untimed = q;
    untimed.hasTimes = false;
    // Without times the three points count as 0, 0.5 and 1, the same as in `p`, so the time is
    // unchanged; the stored 0.2 is not used.
    EXPECT_FLOAT_EQ (velmor::ui::mapPathTime (p, 0.25f, untimed), 0.25f) << "untimed points are evenly spaced";
    // Four points cannot be paired with three, so the time is returned as given.
    EXPECT_FLOAT_EQ (velmor::ui::mapPathTime (p, 0.3f, evenPath (4)), 0.3f) << "another count maps nothing";
}
} // namespace
