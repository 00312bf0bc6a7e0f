/*
 * Evaluates a drawn envelope shape by finding the segment under a position, bending the place
 * within it, and interpolating between that segment's two point levels. No state is kept here
 * between calls. The entry function clamps position and point count first, and the helpers rely on
 * this for their array indices.
 */
#include "engine/voice/VoiceMsegShape.h"

#include "engine/modulation/ModulationCurves.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr int minimumPoints = 2;
constexpr double lastSegmentPosition = 0.999999999;
constexpr float linearCurveThreshold = 1.0e-5f;
constexpr float powerLawSlope = 5.0f;
constexpr float curveLawScale = 1000.0f;

enum SegmentType : int32_t
{
    smooth = 0,
    linear = 1,
    step = 2,
};

/** The segment holding c and c's place within it (0..1). */
int findSegment (const MsegSettings& settings, int count, double c, double& within) noexcept
{
    const int lastSegment = count - 2;

    if (!settings.usePointTimes)
    {
        // With 5 points and c = 0.6, scaled is 2.4: segment 2, within 0.4.
        const double scaled = (count - 1) * std::min (c, lastSegmentPosition);
        const int segment = std::clamp (static_cast<int> (std::floor (scaled)), 0, lastSegment);
        within = scaled - segment;
        return segment;
    }

    int segment = 0;
    // Stopping at lastSegment keeps segment + 1 a valid point. Where points share a time, >= moves
    // on to the last of them.
    while (segment < lastSegment && c >= settings.pointTimes[static_cast<size_t> (segment + 1)])
        ++segment;

    const double start = settings.pointTimes[static_cast<size_t> (segment)];
    const double end = settings.pointTimes[static_cast<size_t> (segment + 1)];
    // A segment of zero length yields 0, its left level, instead of dividing by zero.
    within = end > start ? std::clamp ((c - start) / (end - start), 0.0, 1.0) : 0.0;
    return segment;
}

float shapedPosition (const MsegSettings& settings, int segment, float t) noexcept
{
    const auto type = std::clamp (settings.segmentTypes[static_cast<size_t> (segment)], 0, 2);
    if (type == step)
        return 0.0f;
    if (type == linear)
        return t;

    const float k = std::clamp (settings.segmentCurves[static_cast<size_t> (segment)], -1.0f, 1.0f);
    if (settings.curveLaw)
        return segmentCurve (t, curveLawScale * k);
    if (std::abs (k) < linearCurveThreshold)
        return t;

    // k = 0.5 gives p = 3.5, so t = 0.5 becomes about 0.09; k = -0.5 mirrors that to about 0.91.
    const float p = 1.0f + powerLawSlope * std::abs (k);
    return k > 0.0f ? std::pow (t, p) : 1.0f - std::pow (1.0f - t, p);
}

} // namespace

float msegShapeValue (const MsegSettings& settings, double timePosition) noexcept
{
    const double c = std::isfinite (timePosition) ? std::clamp (timePosition, 0.0, 1.0) : 0.0;
    const int count = std::clamp (settings.pointCount, minimumPoints, MsegSettings::maxPoints);
    const int lastPoint = count - 1;

    float value;
    // The end is read directly, since a step segment would otherwise hold its left level and never
    // reach the last point.
    if (c >= 1.0)
    {
        value = settings.pointLevels[static_cast<size_t> (lastPoint)];
    }
    else
    {
        double within = 0.0;
        const int segment = findSegment (settings, count, c, within);
        const float t = shapedPosition (settings, segment, static_cast<float> (within));
        const float left = settings.pointLevels[static_cast<size_t> (segment)];
        const float right = settings.pointLevels[static_cast<size_t> (segment + 1)];
        value = left + (right - left) * t;
    }

    // The Polarity switch makes the MSEG unipolar.
    return settings.bipolar ? std::clamp ((value + 1.0f) * 0.5f, 0.0f, 1.0f) : value;
}

} // namespace velmor
