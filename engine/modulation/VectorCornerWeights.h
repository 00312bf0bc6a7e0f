#pragma once

#include <array>

namespace velmor
{

/** The positions of the four vector pad corners A, B, C, D as (x, y) pairs;
    the default layout is A (0, 1), B (1, 1), C (0, 0), D (1, 0). */
struct VectorCornerLayout
{
    std::array<float, 8> points{ 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f };
};

/** The weights (A, B, C, D, summing to 1) of a pad position between four
    corners: bilinear for the default layout; for moved corners the bilinear
    map of a strictly convex layout inverted by at most 8 Newton steps, a
    corner at the position taking all weight (shared among coincident
    corners), and inverse squared-distance weights when the layout is not
    convex or the iteration finds no result. Pure, real-time safe. */
std::array<float, 4> vectorCornerWeights (float x, float y, const VectorCornerLayout& layout) noexcept;

/** value + offset kept in 0..1: folded back and forth at the edges for edge
    mode 1 (mirror), clamped for any other mode; a non-finite sum gives 0.5. */
float applyModulationOffset (float value, float offset, int edgeMode) noexcept;

} // namespace velmor
