#pragma once

#include <array>

namespace velmor
{

/** Gains of the four vector pad corners, in the order top-left, top-right,
    bottom-left, bottom-right, for a position x, y and a depth (all clamped to
    0..1): (sqrt(weight) - 1) x depth + 1 of each bilinear corner weight, so
    depth 0 gives four gains of 1 and depth 1 the pure equal-power law. */
std::array<float, 4> vectorEqualPowerGains (float x, float y, float depth) noexcept;

} // namespace velmor
