#pragma once

#include "engine/modulation/VectorMotionPath.h"

#include <initializer_list>
#include <vector>

namespace velmor::test
{

/** A path through `points`; timed when `times` is given, marked when `marks` is. */
inline VectorMotionPath makePath (std::initializer_list<VectorMotionPoint> points,
                                  std::vector<float> times = {},
                                  std::vector<uint8_t> marks = {},
                                  float durationSeconds = 1.0f)
{
    auto path = VectorMotionPath::clear();
    int i = 0;
    for (const auto& p : points)
        path.setPoint (i++, p);
    path.count = i;
    path.duration = durationSeconds;
    path.hasTimes = !times.empty();
    for (size_t k = 0; k < times.size(); ++k)
        path.times[k] = times[k];
    path.hasFlags = !marks.empty();
    for (size_t k = 0; k < marks.size(); ++k)
        path.flags[k] = marks[k];
    return path;
}

/** An untimed path of `count` points along a diagonal (a count outside 2..256 is kept as given). */
inline VectorMotionPath diagonalPath (int count)
{
    auto path = VectorMotionPath::clear();
    for (int i = 0; i < std::min (count, VectorMotionPath::maxPoints); ++i)
    {
        const float t = count > 1 ? (float) i / (float) (count - 1) : 0.0f;
        path.setPoint (i, { -0.5f + t, 0.25f * t });
    }
    path.count = count;
    return path;
}

} // namespace velmor::test
