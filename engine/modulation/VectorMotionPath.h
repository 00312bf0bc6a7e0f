#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** One position on the vector pad as an offset from its base position. */
struct VectorMotionPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

/** The shaping of a recorded path: smoothing strength 0..1, rotation in
    degrees and the two mirror switches. */
struct VectorMotionTransform
{
    float smooth = 0.0f;
    float rotation = 0.0f;
    bool flipX = false;
    bool flipY = false;
};

/** A start and end of the played window of a path, as fractions. */
struct VectorMotionWindow
{
    float start = 0.0f;
    float end = 1.0f;
};

/** The window (start, end) normalised: the end 0.01..1 (1 when not finite),
    the start 0..end - 0.01 (0 when not finite). Pure; any thread. */
VectorMotionWindow vectorMotionWindow (float start, float end) noexcept;

/** 6u^5 - 15u^4 + 10u^3 with u = x clamped to 0..1. */
float smootherStep (float x) noexcept;

/** A recorded vector motion path: a fixed-size value record, copied whole
    between the editor, the path state and the engine, never allocated.

    A path is usable only with 2..256 points; every function treats any other
    count as no path. In a timed path the first time is 0, the last 1 and the
    times rise. Every function is pure: it leaves the record unchanged and
    returns a new one, so it runs on either thread without locks. */
struct VectorMotionPath
{
    static constexpr int maxPoints = 256;

    /** Point marks, as bit values. */
    static constexpr uint8_t jumpMark = 1;  ///< hold the previous point, jump to this one at its time
    static constexpr uint8_t pauseMark = 2; ///< the segment ending here is stationary
    static constexpr uint8_t endMark = 4;   ///< ends a gesture

    std::array<float, maxPoints * 2> points{}; ///< x, y interleaved, -1..1
    std::array<float, maxPoints> times{};      ///< normalised time of each point when hasTimes
    std::array<uint8_t, maxPoints> flags{};    ///< marks of each point when hasFlags
    bool hasFlags = false;
    bool hasTimes = false;
    int32_t count = 0;
    float duration = 1.0f; ///< seconds for the whole path
    uint64_t revision = 0; ///< publication number; 0 when never published

    /** The cleared path: no points, duration 1 s, revision 0. */
    static VectorMotionPath clear() noexcept { return {}; }

    bool isUsable() const noexcept { return count >= 2 && count <= maxPoints; }

    float x (int i) const noexcept { return points[(size_t) (2 * i)]; }
    float y (int i) const noexcept { return points[(size_t) (2 * i + 1)]; }
    VectorMotionPoint point (int i) const noexcept { return { x (i), y (i) }; }
    void setPoint (int i, VectorMotionPoint p) noexcept
    {
        points[(size_t) (2 * i)] = p.x;
        points[(size_t) (2 * i + 1)] = p.y;
    }
    uint8_t marks (int i) const noexcept { return hasFlags ? flags[(size_t) i] : uint8_t (0); }

    /** Retimed without stationary stretches; jumps take 125 ms. `uniform`
        gives every moving segment of a timed path 125 ms as well. */
    VectorMotionPath skipPauses (bool uniform) const noexcept;

    /** Three passes of a neighbour blend; end points and marked points stay. */
    VectorMotionPath smoothed (float strength) const noexcept;

    /** Smoothed, then mirrored, then rotated. */
    VectorMotionPath transformedPoints (const VectorMotionTransform& transform) const noexcept;

    /** The position at `phase` 0..1 (monotone Hermite between untimed points,
        linear between timed ones; stepped timed paths hold each point). */
    VectorMotionPoint positionAt (float phase, bool reverse, bool stepped, int steps) const noexcept;

    /** Monotone cubic Hermite of one axis (0 x, 1 y) on `segment` at `fraction`. */
    float interpolateAxis (int segment, float fraction, int axis) const noexcept;

    /** The part of the path between start and end, as a path of its own. */
    VectorMotionPath windowed (float start, float end, bool stepped) const noexcept;

    /** The playback position: loop (with a smoothed return of `returnBlend`
        of the cycle), ping pong (1) or one shot (2). */
    VectorMotionPoint smoothedPositionAt (
        float phase, float returnBlend, int playback, bool reverse, bool stepped, int steps) const noexcept;

    /** Every field equal (points, times and marks over all 256 entries). */
    bool sameAs (const VectorMotionPath& other) const noexcept;
};

} // namespace velmor
