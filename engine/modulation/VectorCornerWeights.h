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
    convex or the iteration finds no result. The position is clamped to the
    pad (a non-finite coordinate sits at its centre, 0.5). Pure, real-time safe. */
std::array<float, 4> vectorCornerWeights (float x, float y, const VectorCornerLayout& layout) noexcept;

/** Shape of a transition between corners: 1 ease-in x^2, 2 ease-out
    1 - (1 - x)^2, 3 smoothstep (3 - 2x) x^2, 4 step at x = 0.5. */
enum TransitionCurve : int
{
    easeIn = 1,
    easeOut = 2,
    smoothstep = 3,
    step = 4
};

/** The weights rebuilt bilinearly from their two axis positions (right-hand
    share B + D, upper share A + B), each shaped by the transition curve; a
    type outside 1..4 returns the weights unchanged. */
std::array<float, 4> applyVectorWeightMode (const std::array<float, 4>& weights, int curveType) noexcept;

/** x clamped to 0..1 and shaped by the curve type; types other than 1..3 step. */
float applyTransitionCurve (int curveType, float x) noexcept;

/** Four values per corner (corner-major: A's four, then B, C, D) blended by the
    corner weights at (x, y); with the frequency flag, value 1 is a frequency
    clamped to 20..20000 Hz and blended geometrically. */
std::array<float, 4> blendCornerValues (
    const std::array<float, 16>& values, float x, float y, bool frequency, const VectorCornerLayout& layout) noexcept;

/** value + offset kept in 0..1: folded back and forth at the edges for edge
    mode 1 (mirror), clamped for any other mode; a non-finite sum gives 0.5. */
float applyModulationOffset (float value, float offset, int edgeMode) noexcept;

} // namespace velmor
