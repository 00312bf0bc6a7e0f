#include "engine/filters/FormantGainCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{
namespace
{

constexpr std::array<double, 7> curvePositions{ 0.0, 0.1755, 0.351, 0.4875, 0.6825, 0.8775, 0.975 };
constexpr std::array<double, 7> curveLevelsDb{
    0.5, 0.3829873, 0.1098011, -0.1923167, -1.2282823, -3.612877, -8.1792733
};

} // namespace

double formantGainCurve (double position) noexcept
{
    const double p = std::isfinite (position) ? std::clamp (std::abs (position), 0.0, curvePositions.back()) : 0.0;

    // The segment ends at the first breakpoint above p; p past the last inner breakpoint uses the last segment.
    std::size_t end = 1;
    while (end + 1 < curvePositions.size() && p > curvePositions[end])
        ++end;

    const double span = curvePositions[end] - curvePositions[end - 1];
    const double t = (p - curvePositions[end - 1]) / span;
    const double levelDb = curveLevelsDb[end - 1] + t * (curveLevelsDb[end] - curveLevelsDb[end - 1]);
    return std::pow (10.0, levelDb / 20.0);
}

} // namespace velmor
