/*
 * Edits vector motion paths and translates between timeline positions, path times and playback
 * phase. The functions keep no state: some change the given path in place, others return a new
 * one. Timed edits rely on times in ascending order and leave the first and last points' times
 * alone. preparedMotionPath transforms, windows and then removes pauses, and
 * phaseForTimelinePosition repeats the window and pause steps so that a timeline position matches
 * the prepared path.
 */
#include "ui/modulation/VectorPathEditing.h"

#include "engine/modulation/VectorMotionShapes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr int randomSmoothShape = 3, recordedShape = 4, orbitShape = 0;
constexpr float shapeScale = 0.5f; // a generated shape spans half the pad each way
constexpr int untimedHandleLimit = 17;
constexpr float samePosition = 1.0e-6f;

bool samePoint (velmor::VectorMotionPoint a, velmor::VectorMotionPoint b) noexcept
{
    return std::abs (a.x - b.x) + std::abs (a.y - b.y) < samePosition;
}

// Position, time and flags are stored side by side under one index, so they have to move together.
void copyEntry (velmor::VectorMotionPath& path, int to, int from) noexcept
{
    path.setPoint (to, path.point (from));
    path.times[(size_t) to] = path.times[(size_t) from];
    path.flags[(size_t) to] = path.flags[(size_t) from];
}
} // namespace

velmor::VectorMotionPath
makeEditableSteps (const velmor::VectorMotionPath& route, int steps, float durationSeconds, int shape)
{
    auto path = velmor::VectorMotionPath::clear();
    // One point more than the steps is stored, hence the upper limit of maxPoints - 1.
    steps = std::clamp (steps, 1, velmor::VectorMotionPath::maxPoints - 1);
    path.count = steps + 1;
    path.hasTimes = true;
    path.hasFlags = false;
    path.duration = durationSeconds;
    const bool fromRoute = route.isUsable();
    // Only matters without a usable route: shapes 3 and 4 are then sampled as shape 0.
    if (shape == randomSmoothShape || shape == recordedShape)
        shape = orbitShape;
    for (int l = 0; l < steps; ++l)
    {
        const float t = (float) l / (float) steps;
        velmor::VectorMotionPoint p;
        if (fromRoute)
            p = route.positionAt (t, false, false, steps);
        else
        {
            const auto s = velmor::vectorMotionShapePoint (shape, (double) t);
            p = { s.x * shapeScale, s.y * shapeScale };
        }
        path.setPoint (l, p);
        path.times[(size_t) l] = t;
    }
    // The last step needs an end point to last its full length. With 4 steps the times are 0,
    // 0.25, 0.5, 0.75 and 1, and the points at 0.75 and 1 share one position.
    path.setPoint (steps, path.point (steps - 1));
    path.times[(size_t) steps] = 1.0f;
    return path;
}

bool insertTimedPoint (velmor::VectorMotionPath& path, float t, bool stepped, int& index)
{
    if (!path.isUsable() || !path.hasTimes || path.count >= velmor::VectorMotionPath::maxPoints)
        return false;
    // Written as a negated range test so that a NaN time is refused too.
    if (!(t > timedPointGap && t < 1.0f - timedPointGap))
        return false;
    const auto first = path.times.begin();
    // Finds the first point later than t, which is the slot the new point takes; this depends on
    // the times being sorted.
    const int i = (int) (std::upper_bound (first, first + path.count, t) - first);
    if (i > 0 && t - path.times[(size_t) (i - 1)] <= timedPointGap)
        return false;
    if (i < path.count && path.times[(size_t) i] - t <= timedPointGap)
        return false;

    // Sampled before any entry shifts, so the new point lands on the route as it was.
    const auto position = path.positionAt (t, false, stepped, 8);
    // Runs from the end down so that no entry is overwritten before it has been copied. Inserting
    // at 2 among 5 points copies 4 to 5, 3 to 4, then 2 to 3.
    for (int k = path.count; k > i; --k)
        copyEntry (path, k, k - 1);
    path.setPoint (i, position);
    path.times[(size_t) i] = t;
    path.flags[(size_t) i] = 0;
    ++path.count;
    index = i;
    return true;
}

bool deleteTimedPoint (velmor::VectorMotionPath& path, int index)
{
    const auto n = path.count;
    if (!path.isUsable() || !path.hasTimes || n <= 2 || index <= 0 || index >= n - 1)
        return false;
    // Must be checked before the entries shift. For positions A, B, C, C, deleting the third point
    // gives A, B, B: the end was only holding C, so it now holds B instead of leaving a glide to
    // C.
    const bool heldTheEnd = index == n - 2 && samePoint (path.point (index), path.point (n - 1));
    for (int k = index; k < n - 1; ++k)
        copyEntry (path, k, k + 1);
    path.setPoint (n - 1, {});
    path.times[(size_t) (n - 1)] = 0.0f;
    path.flags[(size_t) (n - 1)] = 0;
    path.count = n - 1;
    if (heldTheEnd)
        path.setPoint (path.count - 1, path.point (index - 1));
    return true;
}

// Returns the time actually set, or -1 when the point can't be moved. A point can't pass its
// neighbours, so its index stays valid during a drag.
float moveTimedPoint (velmor::VectorMotionPath& path, int index, float t)
{
    if (!path.isUsable() || !path.hasTimes || index <= 0 || index >= path.count - 1)
        return -1.0f;
    const auto lo = path.times[(size_t) (index - 1)], hi = path.times[(size_t) (index + 1)];
    // Taking at most a quarter of the interval keeps the lower bound below the upper one, which
    // std::clamp requires, even when the neighbours are very close together.
    const auto gap = std::min (0.25f * (hi - lo), timedPointGap);
    const auto moved = std::clamp (std::clamp (t, 0.0f, 1.0f), lo + gap, hi - gap);
    path.times[(size_t) index] = moved;
    return moved;
}

std::vector<int> vectorPathHandleIndices (const velmor::VectorMotionPath& path, float start, float end)
{
    std::vector<int> indices;
    if (!path.isUsable())
        return indices;
    const auto n = path.count;
    if (path.hasTimes)
    {
        for (int i = 0; i < n; ++i)
            if (path.times[(size_t) i] >= start && path.times[(size_t) i] <= end)
                indices.push_back (i);
        return indices;
    }
    const auto nearest = [] (float v) { return (int) std::lround (v); };
    const int a = nearest ((float) (n - 1) * start), b = nearest ((float) (n - 1) * end);
    // At least 2 keeps k - 1 from being zero. For 101 points over the full window, 17 handles fall
    // on indices 0, 6, 12, 18 and so on up to 100. A window that rounds to one point yields it
    // twice, and the second is skipped below.
    const int k = std::clamp (b - a + 1, 2, untimedHandleLimit);
    for (int i = 0; i < k; ++i)
    {
        const int index = a + (b - a) * i / (k - 1);
        // A point exactly where the previous handle is would hide under it.
        if (!indices.empty() && path.x (index) == path.x (indices.back()) && path.y (index) == path.y (indices.back()))
            continue;
        indices.push_back (index);
    }
    return indices;
}

float unfoldPadCoordinate (float target, float reference, bool mirror)
{
    target = std::clamp (target, 0.0f, 1.0f);
    if (!mirror)
        return target;
    // Nearest integer with halves away from zero.
    const auto nearest = [] (float v) { return std::round (v); };
    // On a mirrored axis the coordinates 2m + target and 2m - target all show at the same place,
    // so the one nearest the reference is returned. Target 0.2 with reference 1.9 gives candidates
    // 2.2 and 1.8, and 1.8 wins; a tie goes to the first.
    const auto first = 2.0f * nearest ((reference - target) * 0.5f) + target;
    const auto second = 2.0f * nearest ((reference + target) * 0.5f) - target;
    return std::abs (second - reference) < std::abs (first - reference) ? second : first;
}

velmor::VectorMotionPoint
undoDisplayTransform (velmor::VectorMotionPoint shown, float rotateDegrees, bool flipX, bool flipY)
{
    constexpr float degreesToRadians = 0.017453292519943295f;
    const auto angle = -(std::isfinite (rotateDegrees) ? rotateDegrees : 0.0f) * degreesToRadians;
    const auto c = std::cos (angle), s = std::sin (angle);
    // Rotates back first and flips afterwards, which undoes a transform that flips and then
    // rotates. With 90 degrees, a shown (0, 1) becomes (1, 0), and flipX then makes it (-1, 0).
    // The order matters as soon as both are in use.
    velmor::VectorMotionPoint p{ c * shown.x - s * shown.y, c * shown.y + s * shown.x };
    if (flipX)
        p.x = -p.x;
    if (flipY)
        p.y = -p.y;
    return p;
}

// Neighbours are compared in the unedited copy, before, while positions are written to path. A
// point dragged across another during the gesture therefore doesn't pick it up. Both paths need
// matching indices.
void moveTimedPointPosition (velmor::VectorMotionPath& path,
                             const velmor::VectorMotionPath& before,
                             int index,
                             velmor::VectorMotionPoint target)
{
    const auto n = before.count;
    if (!before.isUsable() || index < 0 || index >= n)
        return;
    const velmor::VectorMotionPoint moved{ std::clamp (target.x, -1.0f, 1.0f), std::clamp (target.y, -1.0f, 1.0f) };
    int lo = index, hi = index;
    if (before.hasFlags)
    {
        // A hold is two points at one place; they move as one unless a jump separates them.
        while (lo > 0 && (before.marks (lo) & velmor::VectorMotionPath::jumpMark) == 0 &&
               samePoint (before.point (lo - 1), before.point (lo)))
            --lo;
        while (hi < n - 1 && (before.marks (hi + 1) & velmor::VectorMotionPath::jumpMark) == 0 &&
               samePoint (before.point (hi + 1), before.point (hi)))
            ++hi;
    }
    for (int k = lo; k <= hi; ++k)
        path.setPoint (k, moved);
    // Applies without flags as well: in a path from makeEditableSteps the last two points
    // coincide, so dragging the final step moves its end along with it.
    if (index == n - 2 && samePoint (before.point (n - 1), before.point (index)))
        path.setPoint (n - 1, moved);
}

velmor::VectorMotionPath deformMotionPath (
    const velmor::VectorMotionPath& source, int index, velmor::VectorMotionPoint target, float smooth, int radius)
{
    if (!source.isUsable())
        return source;
    const auto n = source.count;
    const auto i = std::clamp (index, 0, n - 1);
    // All adjacent points at the dragged position form one run that moves with full weight, so a
    // pause isn't pulled apart.
    int lo = i, hi = i;
    while (lo > 0 && samePoint (source.point (lo - 1), source.point (i)))
        --lo;
    while (hi < n - 1 && samePoint (source.point (hi + 1), source.point (i)))
        ++hi;
    radius = std::max (radius, 1);

    auto weights = source;
    for (int k = 0; k < n; ++k)
    {
        const auto d = k < lo ? lo - k : (k > hi ? k - hi : 0);
        // Weight falls off linearly with index distance from the run: with radius 4 it is 1, 0.75,
        // 0.5, 0.25, then 0. Radius 1 moves the run alone.
        const auto w = std::max (0.0f, 1.0f - (float) d / (float) radius);
        weights.setPoint (k, { w, w });
    }
    const velmor::VectorMotionTransform smoothing{ smooth, 0.0f, false, false };
    const auto shown = source.transformedPoints (smoothing);
    // Smoothing also spreads the weights, so the same smoothing is run over them to see how much
    // of a move survives at the dragged point. If half is left, the move is doubled. The 0.001
    // floor prevents division by zero and caps the gain at 1000.
    const auto shownWeight = std::max (weights.transformedPoints (smoothing).x (i), 0.001f);
    const auto dx = (target.x - shown.x (i)) / shownWeight;
    const auto dy = (target.y - shown.y (i)) / shownWeight;

    // Moves the stored points, not the smoothed ones, so smoothing isn't baked into the result.
    // Clamping can leave the point short of the target.
    auto out = source;
    for (int k = 0; k < n; ++k)
    {
        const auto w = weights.x (k);
        out.setPoint (
            k, { std::clamp (source.x (k) + w * dx, -1.0f, 1.0f), std::clamp (source.y (k) + w * dy, -1.0f, 1.0f) });
    }
    return out;
}

velmor::VectorMotionPath preparedMotionPath (const velmor::VectorMotionPath& stored,
                                             const velmor::VectorMotionTransform& transform,
                                             float start,
                                             float end,
                                             bool stepped,
                                             bool skipPauses)
{
    // The transform sees the whole route before the window cuts it, and pauses are looked for only
    // inside that window.
    auto prepared = stored.transformedPoints (transform).windowed (start, end, stepped);
    if (skipPauses && prepared.isUsable())
        prepared = prepared.skipPauses (stepped);
    return prepared;
}

int vectorMotionStepsFor (float rawSteps)
{
    static constexpr std::array<int, 6> counts{ 4, 8, 12, 16, 24, 32 };
    // The raw value is an index, not a step count: 2.9 selects index 2, which is 12 steps, and a
    // non-finite value gives 4.
    const auto index = std::isfinite (rawSteps) ? std::clamp ((int) std::trunc (rawSteps), 0, 5) : 0;
    return counts[(size_t) index];
}

double vectorMotionCycleSeconds (bool synced, float rateHz, float syncIndex, double tempoBpm)
{
    static constexpr float lowestRateHz = 0.01f;
    // Beats per cycle of the sync divisions 4 Bars .. 1/16T.
    static constexpr std::array<double, 9> beats{ 16.0, 8.0, 4.0, 2.0, 1.0, 0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0 };
    if (!synced)
        return 1.0 / (double) std::max (rateHz, lowestRateHz);
    const auto index = std::isfinite (syncIndex) ? std::clamp ((int) std::trunc (syncIndex), 0, 8) : 0;
    // Index 2 at 120 BPM lasts 4 * 60 / 120 = 2 seconds. The tempo floor of 1 avoids dividing by
    // zero, as the rate floor does above, where a rate of 0 gives 100 seconds.
    return beats[(size_t) index] * 60.0 / std::max (tempoBpm, 1.0);
}

float mapPathTime (const velmor::VectorMotionPath& p, float t, const velmor::VectorMotionPath& q)
{
    // Points are matched by index, so paths with different counts can't be mapped and t comes back
    // unchanged.
    if (!p.isUsable() || q.count != p.count)
        return t;
    const auto n = p.count;
    const auto timeOf = [n] (const velmor::VectorMotionPath& path, int i)
    { return path.hasTimes ? path.times[(size_t) i] : (float) i / (float) std::max (n - 1, 1); };
    t = std::clamp (t, 0.0f, 1.0f);
    int i = 1;
    while (i < n - 1 && timeOf (p, i) < t)
        ++i;
    const auto from = timeOf (p, i - 1), to = timeOf (p, i);
    // Keeps the relative place within a segment. With times 0, 0.5, 1 in p and 0, 0.2, 1 in q, a t
    // of 0.25 is halfway through the first segment and maps to 0.1. The small floor covers two
    // points at the same time.
    const auto d = (t - from) / std::max (to - from, 1.0e-9f);
    return timeOf (q, i - 1) + (timeOf (q, i) - timeOf (q, i - 1)) * d;
}

float phaseForTimelinePosition (float t,
                                float start,
                                float end,
                                bool reverse,
                                int playbackMode,
                                float returnShare,
                                const velmor::VectorMotionPath* pausesSkippedFrom,
                                bool stepped)
{
    const auto span = end - start;
    // An empty or inverted window counts as its start.
    auto b = span > 0.0f ? std::clamp ((t - start) / span, 0.0f, 1.0f) : 0.0f;
    if (pausesSkippedFrom != nullptr)
    {
        const auto windowed = pausesSkippedFrom->windowed (start, end, stepped);
        // Converts a time that includes the pauses into one on the shortened path; it has to
        // happen before reversing, since the map runs forwards.
        b = mapPathTime (windowed, b, windowed.skipPauses (stepped));
    }
    if (reverse)
        b = 1.0f - b;
    // Mode 1 is answered within phases 0 to 0.5 and mode 2 across the full range. Other modes
    // leave the return share free at the end: with a share of 0.25, b 0.8 gives phase 0.6.
    if (playbackMode == 1)
        return b * 0.5f;
    if (playbackMode == 2)
        return b;
    // A loop never reaches phase 1 itself: that is the next cycle's start.
    return std::min ((1.0f - std::clamp (returnShare, 0.0f, 1.0f)) * b, std::nextafter (1.0f, 0.0f));
}

int nearestTimedPoint (const velmor::VectorMotionPath& path, float t, float tolerance)
{
    if (!path.isUsable() || !path.hasTimes)
        return -1;
    int found = -1;
    float best = tolerance;
    // A point exactly at the tolerance still counts, and of two equally near points the lower
    // index is kept.
    for (int i = 0; i < path.count; ++i)
        if (const auto d = std::abs (path.times[(size_t) i] - t); d <= best && (found < 0 || d < best))
        {
            found = i;
            best = d;
        }
    return found;
}
} // namespace velmor::ui
