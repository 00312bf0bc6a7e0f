/*
 * Turns a recorded pad path into positions at a given phase and derives new paths from it by
 * smoothing, turning, cutting or retiming. Derivations return a record of their own, so they can
 * be chained. Lookups end in positionAt(), which searches the times of a timed path or spreads the
 * points of an untimed one evenly and runs a cubic through them. smoothedPositionAt() sits on top
 * and maps a playback phase to a path phase for one shot, ping pong or loop. Point marks steer
 * both sides: they bound the smoothing, shorten pauses and hold a point before a jump.
 */
#include "engine/modulation/VectorMotionPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmor
{

namespace
{
constexpr float minimumWindowSpan = 0.01f;      ///< the shortest played window, as a fraction
constexpr double fixedStepSeconds = 0.125;      ///< a jump or an even pulse when pauses are skipped
constexpr double shortestSegmentSeconds = 1e-6; ///< a skipped pause still takes a moment, so times rise
constexpr float shortestPathSeconds = 0.01f;
constexpr float stationaryDistance = 1e-6f;             ///< |dx| + |dy| below this: the segment does not move
constexpr float timeHeadroomPerPoint = 1e-7f;           ///< room kept below 1 for each later point
constexpr float smoothingReachPerPoint = 7.0f / 255.0f; ///< reach at full strength per point of the path
constexpr float smoothingWeight = 0.25f;                ///< neighbour blend at full strength
constexpr int smoothingPasses = 3;
constexpr float degreesToRadians = 0.017453292f;
constexpr int windowSampleSteps = 8; ///< steps passed where a lookup is never stepped by count
constexpr uint8_t anyMark = VectorMotionPath::jumpMark | VectorMotionPath::pauseMark | VectorMotionPath::endMark;
constexpr uint8_t jumpOrPause = VectorMotionPath::jumpMark | VectorMotionPath::pauseMark;

/** Phase clamped to 0..1; not a number gives 0. */
float unitPhase (float p) noexcept
{
    if (!(p >= 0.0f))
        return 0.0f;
    return std::min (p, 1.0f);
}

float fractionalPart (float p) noexcept
{
    if (!std::isfinite (p))
        return 0.0f;
    return p - std::floor (p);
}

VectorMotionPoint lerp (VectorMotionPoint a, VectorMotionPoint b, float t) noexcept
{
    return { a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t };
}
} // namespace

VectorMotionWindow vectorMotionWindow (float start, float end) noexcept
{
    // The end is settled first so that the start finds room below it: a start of 0.9 with an end
    // of 0.2 gives 0.19..0.2. windowed() divides by end - start and relies on that gap.
    const float e = std::isfinite (end) ? std::clamp (end, minimumWindowSpan, 1.0f) : 1.0f;
    const float s = std::isfinite (start) ? std::clamp (start, 0.0f, e - minimumWindowSpan) : 0.0f;
    return { s, e };
}

float smootherStep (float x) noexcept
{
    const float u = unitPhase (x);
    return u * u * u * (u * (u * 6.0f - 15.0f) + 10.0f);
}

VectorMotionPath VectorMotionPath::skipPauses (bool uniform) const noexcept
{
    VectorMotionPath out = *this;
    if (!isUsable())
        return out;
    out.hasTimes = true;

    const auto sourceTime = [this] (int i)
    { return hasTimes ? (double) times[(size_t) i] : (double) i / (double) std::max (count - 1, 1); };

    std::array<double, maxPoints> elapsed{};
    // Remembers a gesture end until a segment keeps its source duration. The flag is raised after
    // the segment's time is chosen, so a mark on the last point does not lengthen the segment
    // ending there.
    bool endMarkSeen = (marks (0) & endMark) != 0;
    for (int i = 1; i < count; ++i)
    {
        const bool stationary = std::abs (x (i) - x (i - 1)) + std::abs (y (i) - y (i - 1)) < stationaryDistance;
        const uint8_t m = marks (i);
        double seconds = 0.0;
        // The order of the cases matters: a jump keeps its 0.125 s even when the point does not
        // move. A pause shrinks to a microsecond, except a final one that follows a gesture end,
        // which gets 0.125 s.
        if ((m & jumpMark) != 0 || (hasTimes && uniform && !stationary))
            seconds = fixedStepSeconds;
        else if (stationary || (m & pauseMark) != 0)
            seconds = (i == count - 1 && endMarkSeen) ? fixedStepSeconds : shortestSegmentSeconds;
        else
        {
            // Untimed paths have evenly spread source times: with 5 points over 2 s, a segment
            // that is kept takes 0.25 x 2 = 0.5 s.
            seconds = (sourceTime (i) - sourceTime (i - 1)) * (double) duration;
            endMarkSeen = false;
        }
        if ((m & endMark) != 0)
            endMarkSeen = true;
        elapsed[(size_t) i] = elapsed[(size_t) (i - 1)] + std::max (seconds, shortestSegmentSeconds);
    }

    const double total = std::max (elapsed[(size_t) (count - 1)], (double) shortestPathSeconds);
    out.duration = (float) total;
    out.times[0] = 0.0f;
    for (int i = 1; i < count - 1; ++i)
    {
        const float v = (float) (elapsed[(size_t) i] / total);
        // Times must still rise after rounding to float, because positionAt() searches them in
        // order, and a microsecond can vanish in a long path. nextafter forces a step up from the
        // previous point, while the upper bound leaves room for the points still to come: with 256
        // points, the second stays at or below 1 - 255e-7.
        const float lower = std::nextafter (out.times[(size_t) (i - 1)], 1.0f);
        const float upper = 1.0f - (float) (count - i) * timeHeadroomPerPoint;
        out.times[(size_t) i] = v > upper ? upper : std::max (lower, v);
    }
    out.times[(size_t) (count - 1)] = 1.0f;
    return out;
}

VectorMotionPath VectorMotionPath::smoothed (float strength) const noexcept
{
    VectorMotionPath out = *this;
    if (!isUsable())
        return out;
    const float s = std::isfinite (strength) ? std::clamp (strength, 0.0f, 1.0f) : 0.0f;
    if (s <= 0.0f)
        return out;

    // The reach grows with the point count, so one strength acts alike on sparse and dense paths:
    // 256 points at strength 1 reach 1 + 255 x 7/255 = 8 points to either side.
    const float reach = 1.0f + (float) (count - 1) * smoothingReachPerPoint * s;
    const float weight = s * smoothingWeight;
    const int last = count - 1;

    for (int pass = 0; pass < smoothingPasses; ++pass)
    {
        // Each pass reads a copy of the previous result. Reading the points being written would
        // make the outcome depend on the direction of the loop.
        const auto before = out.points;
        const auto at = [&before, last] (float index)
        {
            // At the last index both reads fall on the last point, so entries beyond the count are
            // not blended in.
            const int i0 = std::clamp ((int) std::floor (index), 0, last);
            const int i1 = std::min (i0 + 1, last);
            const float f = index - (float) i0;
            return VectorMotionPoint{
                before[(size_t) (2 * i0)] + (before[(size_t) (2 * i1)] - before[(size_t) (2 * i0)]) * f,
                before[(size_t) (2 * i0 + 1)] + (before[(size_t) (2 * i1 + 1)] - before[(size_t) (2 * i0 + 1)]) * f
            };
        };

        for (int j = 1; j < last; ++j)
        {
            int lo = 0, hi = last;
            if (hasFlags)
            {
                // The point before a jump or a pause stays as well, since it is the position being
                // held there.
                if ((marks (j) & anyMark) != 0 || (marks (j + 1) & jumpOrPause) != 0)
                    continue;
                // The blend may reach back to the nearest marked point itself, but forward only to
                // the point before the next mark. With end marks at 3 and 8, point 5 draws on
                // 3..7, so movement past the mark at 8 does not leak in.
                lo = j;
                while (lo > 0 && (marks (lo) & anyMark) == 0)
                    --lo;
                hi = j;
                while (hi < last && (marks (hi + 1) & anyMark) == 0)
                    ++hi;
            }
            const float left = std::clamp (std::max ((float) j - reach, (float) lo), 0.0f, (float) last);
            const float right = std::clamp (std::min ((float) j + reach, (float) hi), 0.0f, (float) last);
            const auto l = at (left);
            const auto r = at (right);
            const float bx = before[(size_t) (2 * j)];
            const float by = before[(size_t) (2 * j + 1)];
            // At full strength this is half the point plus a quarter of each neighbour: 0 between
            // two values of 1 becomes 0.5. A constant stretch is left as it is.
            out.setPoint (j, { bx + weight * (l.x - 2.0f * bx + r.x), by + weight * (l.y - 2.0f * by + r.y) });
        }
    }
    return out;
}

VectorMotionPath VectorMotionPath::transformedPoints (const VectorMotionTransform& transform) const noexcept
{
    VectorMotionPath out = smoothed (transform.smooth);
    if (!out.isUsable())
        return out;
    const float degrees = std::isfinite (transform.rotation) ? transform.rotation : 0.0f;
    const float angle = degrees * degreesToRadians;
    const float c = std::cos (angle), s = std::sin (angle);
    for (int i = 0; i < out.count; ++i)
    {
        const float px = transform.flipX ? -out.x (i) : out.x (i);
        const float py = transform.flipY ? -out.y (i) : out.y (i);
        // Mirroring comes before the turn, and swapping them changes the result: (1, 0) with flipX
        // and 90 degrees becomes (-1, 0), then (0, -1).
        out.setPoint (i, { px * c - py * s, px * s + py * c });
    }
    return out;
}

VectorMotionPoint VectorMotionPath::positionAt (float phase, bool reverse, bool stepped, int steps) const noexcept
{
    if (!isUsable())
        return {};
    float p = unitPhase (reverse ? 1.0f - phase : phase);

    if (hasTimes)
    {
        const auto first = times.begin();
        // k is the first point later than p, so k - 1 is the last one reached. With times 0, 0.4,
        // 1 and p = 0.7, k is 2 and t = 0.3 / 0.6 = 0.5. At p = 1, k equals the count and the last
        // point is returned.
        const int k = (int) (std::upper_bound (first, first + count, p) - first);
        const int base = std::max (k - 1, 0);
        if (!stepped && k > 0 && k < count && (marks (k) & jumpMark) == 0)
        {
            const float span = times[(size_t) k] - times[(size_t) (k - 1)];
            const float t = span > 0.0f ? (p - times[(size_t) (k - 1)]) / span : 0.0f;
            return lerp (point (base), point (k), t);
        }
        return point (base);
    }

    if (stepped && p < 1.0f)
    {
        const float m = (float) std::max (steps, 2);
        // Rounds down to the start of a step: with 4 steps, 0.6 becomes 0.5.
        p = std::floor (p * m) / m;
    }
    const float f = (float) (count - 1) * p;
    // Phase 1 would otherwise name a segment past the end; the limit turns it into the last
    // segment at fraction 1.
    const int segment = std::min ((int) f, count - 2);
    const float fraction = f - (float) segment;
    return { interpolateAxis (segment, fraction, 0), interpolateAxis (segment, fraction, 1) };
}

float VectorMotionPath::interpolateAxis (int segment, float fraction, int axis) const noexcept
{
    if (!isUsable())
        return 0.0f;
    segment = std::clamp (segment, 0, count - 2);
    const auto c = [this, axis] (int i) { return points[(size_t) (2 * i + (axis != 0 ? 1 : 0))]; };

    const float p0 = c (segment), p1 = c (segment + 1);
    const float d = p1 - p0;
    float m0 = 0.0f, m1 = 0.0f;
    if (segment > 0)
    {
        const float e = p0 - c (segment - 1);
        // The tangent is the harmonic mean of the two neighbouring differences, 1.5 for 1 and 3,
        // which leans to the smaller one and so avoids overshoot. Where the direction turns or a
        // neighbour is flat it is 0, and the sign test also keeps e + d from being 0. The first
        // and last points keep a tangent of 0.
        m0 = d * e > 0.0f ? 2.0f * e * d / (e + d) : 0.0f;
    }
    if (segment + 2 < count)
    {
        const float g = c (segment + 2) - p1;
        m1 = d * g > 0.0f ? 2.0f * d * g / (d + g) : 0.0f;
    }

    const float t = fraction, t2 = t * t, t3 = t2 * t;
    const float h =
        (2.0f * t3 - 3.0f * t2 + 1.0f) * p0 + (t3 - 2.0f * t2 + t) * m0 + (3.0f * t2 - 2.0f * t3) * p1 + (t3 - t2) * m1;
    // Holds rounding errors between the two end values of the segment.
    return std::clamp (h, std::min (p0, p1), std::max (p0, p1));
}

VectorMotionPath VectorMotionPath::windowed (float start, float end, bool stepped) const noexcept
{
    const auto window = vectorMotionWindow (start, end);
    const float s = window.start, e = window.end;
    if (!isUsable() || (s == 0.0f && e == 1.0f))
        return *this;

    if (!hasTimes)
    {
        VectorMotionPath out = *this;
        // An untimed path has no times to cut at, so the window is resampled at full resolution.
        // Stepping is left out here because the later lookup applies it.
        out.count = maxPoints;
        out.duration = (e - s) * duration;
        for (int i = 0; i < maxPoints; ++i)
            out.setPoint (
                i, positionAt (s + (e - s) * (float) i / (float) (maxPoints - 1), false, false, windowSampleSteps));
        return out;
    }

    VectorMotionPath out = clear();
    out.hasFlags = hasFlags;
    // The revision is kept because the player takes a different one for a new recording and would
    // restart.
    out.revision = revision;
    out.hasTimes = true;
    out.duration = (e - s) * duration;

    int n = 0;
    out.setPoint (n++, positionAt (s, false, stepped, windowSampleSteps));
    // Only points strictly inside the window are copied, at most 254, which leaves room for the
    // two cut ends. A time of 0.5 in the window 0.25..0.75 becomes 0.25 / 0.5 = 0.5.
    for (int i = 1; i < count - 1; ++i)
    {
        const float t = times[(size_t) i];
        if (!(t > s && t < e))
            continue;
        out.setPoint (n, point (i));
        out.flags[(size_t) n] = flags[(size_t) i];
        out.times[(size_t) n] = (t - s) / (e - s);
        ++n;
    }
    const auto first = times.begin();
    const int k = (int) (std::lower_bound (first, first + count, e) - first);
    out.setPoint (n, positionAt (e, false, stepped, windowSampleSteps));
    // The cut end inherits the marks of the first point at or after it, so a jump or pause that
    // the window cuts through still counts as one.
    out.flags[(size_t) n] = flags[(size_t) std::min (k, count - 1)];
    out.times[(size_t) n] = 1.0f;
    out.count = n + 1;
    return out;
}

VectorMotionPoint VectorMotionPath::smoothedPositionAt (
    float phase, float returnBlend, int playback, bool reverse, bool stepped, int steps) const noexcept
{
    constexpr int pingPong = 1, oneShot = 2;
    if (playback == oneShot)
        return positionAt (unitPhase (phase), reverse, stepped, steps);

    const float f = fractionalPart (phase);
    // The first half of the cycle runs forward and the second back: 0.25 and 0.75 both land on
    // path phase 0.5.
    if (playback == pingPong)
        return positionAt (f <= 0.5f ? 2.0f * f : 2.0f - 2.0f * f, reverse, stepped, steps);

    if (stepped)
        return positionAt (f, reverse, true, steps);
    if (!isUsable())
        return {};

    const float b = std::isfinite (returnBlend) ? std::clamp (returnBlend, 0.0f, 0.5f) : 0.0f;
    const float w = 1.0f - b;
    // The path is squeezed into the first part of the cycle and the rest glides home. With a blend
    // of 0.2, phase 0.4 reads the path at 0.5, and phase 0.9 lies halfway between end and start. A
    // blend of 0 returns here, ahead of the division by b.
    if (f <= w || b <= 0.0f)
        return positionAt (f / w, reverse, false, windowSampleSteps);

    const auto endPoint = positionAt (1.0f, reverse, false, windowSampleSteps);
    const auto startPoint = positionAt (0.0f, reverse, false, windowSampleSteps);
    return lerp (endPoint, startPoint, smootherStep ((f - w) / b));
}

bool VectorMotionPath::sameAs (const VectorMotionPath& other) const noexcept
{
    // The arrays are compared by their bytes, so a NaN with the same bits counts as equal, while 0
    // and -0 differ. Entries beyond the count take part too.
    return std::memcmp (points.data(), other.points.data(), sizeof (points)) == 0 &&
           std::memcmp (times.data(), other.times.data(), sizeof (times)) == 0 &&
           std::memcmp (flags.data(), other.flags.data(), sizeof (flags)) == 0 && hasFlags == other.hasFlags &&
           hasTimes == other.hasTimes && count == other.count && duration == other.duration &&
           revision == other.revision;
}

} // namespace velmor
