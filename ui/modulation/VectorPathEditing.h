#pragma once

#include "engine/modulation/VectorMotionPath.h"

#include <vector>

namespace velmor::ui
{
/** The point edits of the vector pad on a stored motion path, as pure
    functions of the path: no parameter, undo or drawing work. Message thread
    (the pad), but safe anywhere. */

/** The smallest gap a timed point keeps to its neighbours and to the ends. */
inline constexpr float timedPointGap = 0.001f;

/** An editable step route of `steps` + 1 timed points without marks, lasting
    `durationSeconds`. With a usable `route`, point l sits where the route is
    at time l / steps (held before a jump and past its end); otherwise it is
    the generated `shape` at that phase, halved (Random Smooth and Recorded
    give Orbit). The last point holds the one before it. */
velmor::VectorMotionPath
makeEditableSteps (const velmor::VectorMotionPath& route, int steps, float durationSeconds, int shape);

/** Inserts a point at normalised time `t` into a timed path, where the path
    already is (`stepped` as it plays). Refused (false, path untouched) for an
    untimed or full path, at the ends (within timedPointGap of 0 or 1) and
    within timedPointGap of a neighbour's time. `index` receives the new point. */
bool insertTimedPoint (velmor::VectorMotionPath& path, float t, bool stepped, int& index);

/** Removes an interior point of a timed path (false for the first, the last,
    an index outside the path or a path that would drop below 2 points). A
    removed second-to-last point that held the end's position hands the new
    end the position of the point before it. */
bool deleteTimedPoint (velmor::VectorMotionPath& path, int index);

/** Moves an interior point's time to `t` (clamped 0..1), never onto or past
    its neighbours: it keeps timedPointGap, or a quarter of the gap between
    them when that is smaller. End points and untimed paths are left alone.
    Returns the time the point now has (-1 when nothing moved). */
float moveTimedPoint (velmor::VectorMotionPath& path, int index, float t);

/** The points that carry edit handles for the window start..end (0..1): on a
    timed path every point whose time lies in the window; on an untimed path at
    most 17 points spread evenly over it, skipping a point that repeats the
    position of the one before it. Empty for an unusable path. */
std::vector<int> vectorPathHandleIndices (const velmor::VectorMotionPath& path, float start, float end);

/** The inverse of the pad's fold for dragging: a target pad coordinate
    (clamped 0..1) as the unfolded coordinate nearest to `reference`. Without
    mirror the target itself; with mirror, of the two unfolded candidates
    around the reference the nearer (the first on a tie). */
float unfoldPadCoordinate (float target, float reference, bool mirror);

/** A displayed (transformed) point back in path space: rotated back by
    `rotateDegrees` (a non-finite angle counts as 0), then unflipped. */
velmor::VectorMotionPoint
undoDisplayTransform (velmor::VectorMotionPoint shown, float rotateDegrees, bool flipX, bool flipY);

/** Moves point `index` of a timed path to `target` (each coordinate clamped
    -1..1), with the run of points around it that hold the same position in
    `before` when the path is marked (a jump ends the run), and with the end
    when the point is second to last and held the end's position. */
void moveTimedPointPosition (velmor::VectorMotionPath& path,
                             const velmor::VectorMotionPath& before,
                             int index,
                             velmor::VectorMotionPoint target);

/** Drags point `index` of an untimed path so that, after the display's
    smoothing by `smooth`, it lands on `target`: the run of points at its
    position moves fully, neighbours within `radius` points fade out. The
    source unchanged when it does not hold 2..256 points. */
velmor::VectorMotionPath deformMotionPath (
    const velmor::VectorMotionPath& source, int index, velmor::VectorMotionPoint target, float smooth, int radius);

/** The stored path as the engine plays it: transformed, cut to the window
    and, when pauses are skipped, re-timed without them. */
velmor::VectorMotionPath preparedMotionPath (const velmor::VectorMotionPath& stored,
                                             const velmor::VectorMotionTransform& transform,
                                             float start,
                                             float end,
                                             bool stepped,
                                             bool skipPauses);

/** The step count of the raw "vectorMotionStepsV84" value: 4, 8, 12, 16, 24 or 32. */
int vectorMotionStepsFor (float rawSteps);

/** Seconds of one motion cycle: 1 / rate (at least 0.01 Hz) on the free rate,
    else the synced division (16 bars down to a sixth of a beat, index clamped
    0..8) at the tempo. */
double vectorMotionCycleSeconds (bool synced, float rateHz, float syncIndex, double tempoBpm);

/** Time t (0..1) on path p as the same place on q, a path with the same
    points re-timed (untimed paths count as evenly timed); t itself when p
    does not hold 2..256 points or q has another count. */
float mapPathTime (const velmor::VectorMotionPath& p, float t, const velmor::VectorMotionPath& q);

/** The playback phase of timeline position t (0..1 along the stored path)
    for the window start..end, direction and playback mode (0 loop, whose
    route takes the cycle before its return share, 1 ping pong, 2 one shot).
    With `pausesSkippedFrom` (the stored path, when pauses are skipped) the
    window's place is re-timed the way playback skips its pauses. */
float phaseForTimelinePosition (float t,
                                float start,
                                float end,
                                bool reverse,
                                int playbackMode,
                                float returnShare,
                                const velmor::VectorMotionPath* pausesSkippedFrom = nullptr,
                                bool stepped = false);

/** The timed point whose marker lies nearest to timeline position `t`, within
    `tolerance` (both as fractions of the strip); -1 when none. */
int nearestTimedPoint (const velmor::VectorMotionPath& path, float t, float tolerance);
} // namespace velmor::ui
