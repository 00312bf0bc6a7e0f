#pragma once

#include "engine/sources/ModelLanes.h"

// sin(2 pi x) as a polynomial, for one sample (double) or four side by side
// (Lanes): no table reads, so the four-lane form stays in vector registers.
// The phase is reduced to r in [-1/4, 1/4] by the sine's symmetries, and
// sin(2 pi r) = r P(r^2) with P of degree 4. The coefficients are the
// Chebyshev interpolant of sin(2 pi r) / r in r^2 over [0, 1/16]
// (scripts/fit-cycle-sine.py); its largest error is 6.7e-9 (-163 dB),
// well below the -118 dB of a linearly read 2048-step table.

namespace velmor::modelwave
{

namespace cyclesine
{
inline constexpr double c1 = 6.283185280154406;
inline constexpr double c3 = -41.34168061334616;
inline constexpr double c5 = 81.60247636889981;
inline constexpr double c7 = -76.58117264369503;
inline constexpr double c9 = 39.759827081114054;
} // namespace cyclesine

/** sin(2 pi x) for |x| below 2^31. Both lane forms do the same operations
    in the same order, so they give the same values bit for bit. */
template <typename L>
[[gnu::always_inline]] inline L sinCycle (L x) noexcept
{
    using namespace cyclesine;
    // r = x less its nearest whole number, in [-1/2, 1/2); then mirrored
    // about the peaks at +-1/4 (sin(2 pi (1/2 - r)) = sin(2 pi r)).
    const L r0 = x - floorOf (x + 0.5);
    const L r = select<L> (r0 > 0.25, 0.5 - r0, select<L> (r0 < -0.25, -0.5 - r0, r0));
    const L t = r * r;
    return r * (c1 + t * (c3 + t * (c5 + t * (c7 + t * c9))));
}

} // namespace velmor::modelwave
