/*
 * Turns the raw floats of the vector motion parameters into the shape id, step count, window and
 * transform that the motion plays with. One read copies the cached values, and the other functions
 * work only on that copy, so results taken from the same copy agree with each other. Choice values
 * are truncated and then limited to their range.
 */
#include "processor/VectorMotionAccessors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

namespace
{
constexpr int recordedShape = 4;
constexpr int atomShape = 13;
constexpr int firstExtendedShape = 4; ///< extended choice 1..8 plays shapes 5..12
constexpr int extendedChoices = 8;
constexpr int lastLegacyShape = 3;
constexpr std::array<int, 6> stepCounts{ 4, 8, 12, 16, 24, 32 };
constexpr float percentToFraction = 0.01f;

bool isOn (float v) noexcept
{
    // NaN compares false here, so it reads as off.
    return v >= 0.5f;
}

/** The value truncated towards zero; 0 when not finite. */
int truncated (float v) noexcept
{
    // Converting a float beyond int's range is undefined, hence the clamp before the cast; 2.9
    // gives 2.
    return std::isfinite (v) ? (int) std::clamp (v, -1.0e6f, 1.0e6f) : 0;
}
} // namespace

VectorMotionParameterValues VectorMotionParameterValues::read (const ParameterValueCache::VectorMotion& c) noexcept
{
    VectorMotionParameterValues v;
    v.shape = readValue (c.shape);
    v.shapeV84 = readValue (c.shapeV84);
    v.shapeV86 = readValue (c.shapeV86);
    v.recorded = readValue (c.recorded);
    v.interpolationV84 = readValue (c.interpolationV84);
    v.stepsV84 = readValue (c.stepsV84);
    v.smoothPercent = readValue (c.smooth);
    v.rotateDegrees = readValue (c.rotate);
    v.flipX = readValue (c.flipX);
    v.flipY = readValue (c.flipY);
    v.boundary = readValue (c.boundary);
    v.startPercent = readValue (c.start);
    v.endPercent = readValue (c.end);
    return v;
}

int effectiveVectorMotionShape (const VectorMotionParameterValues& v) noexcept
{
    if (isOn (v.recorded))
        return recordedShape;
    if (truncated (v.shapeV86) > 0)
        return atomShape;
    if (const int extended = truncated (v.shapeV84); extended > 0)
        return std::min (extended, extendedChoices) + firstExtendedShape;
    return std::clamp (truncated (v.shape), 0, lastLegacyShape);
}

int vectorMotionStepCount (const VectorMotionParameterValues& v) noexcept
{
    // The default 1 picks 8 steps, 7 is limited to index 5 (32 steps), and a negative or
    // non-finite value picks 4.
    return stepCounts[(size_t) std::clamp (truncated (v.stepsV84), 0, (int) stepCounts.size() - 1)];
}

VectorMotionWindow vectorMotionWindowSettings (const VectorMotionParameterValues& v) noexcept
{
    return vectorMotionWindow (v.startPercent * percentToFraction, v.endPercent * percentToFraction);
}

VectorMotionTransform vectorMotionTransform (const VectorMotionParameterValues& v) noexcept
{
    VectorMotionTransform t;
    // Stepped motion ignores the smoothing amount; otherwise 35 percent becomes 0.35.
    t.smooth = isVectorMotionStepped (v) ? 0.0f : v.smoothPercent * percentToFraction;
    t.rotation = v.rotateDegrees;
    t.flipX = isOn (v.flipX);
    t.flipY = isOn (v.flipY);
    return t;
}

bool isVectorMotionBoundaryMirror (const VectorMotionParameterValues& v) noexcept
{
    return isOn (v.boundary);
}

bool isVectorMotionStepped (const VectorMotionParameterValues& v) noexcept
{
    return isOn (v.interpolationV84);
}

} // namespace velmor
