#pragma once

#include <cmath>

namespace velmor
{

/** The floor below which a recursive filter state is set to 0, so that a
    decaying tail never reaches the slow subnormal range. */
inline constexpr double filterStateFloor = 1.0e-30;

/** v, or 0 when its magnitude is below filterStateFloor. Real-time safe. */
inline double flushBelowStateFloor (double v) noexcept
{
    return std::abs (v) < filterStateFloor ? 0.0 : v;
}

} // namespace velmor
