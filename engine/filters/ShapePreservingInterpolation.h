#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace velmor
{

/** Shape-preserving cubic interpolation through N points with increasing x:
    weighted harmonic mean slopes inside (0 where the secants change sign, so
    the curve never overshoots a turning point), secant slopes at the ends
    (optionally the three-point end slope, clamped to 0..3 times the end
    secant), and a linear continuation outside the table. */
template <std::size_t N>
double interpolateShapePreserving (const std::array<double, N>& x,
                                   const std::array<double, N>& y,
                                   double at,
                                   bool endSlopeCorrection) noexcept
{
    static_assert (N >= 3);
    std::array<double, N - 1> h{};
    std::array<double, N - 1> q{};
    for (std::size_t i = 0; i + 1 < N; ++i)
    {
        h[i] = x[i + 1] - x[i];
        q[i] = (y[i + 1] - y[i]) / h[i];
    }

    std::array<double, N> m{};
    for (std::size_t i = 1; i + 1 < N; ++i)
    {
        if (q[i - 1] * q[i] <= 0.0)
            continue;
        const double w1 = 2.0 * h[i] + h[i - 1];
        const double w2 = h[i] + 2.0 * h[i - 1];
        m[i] = (w1 + w2) / (w1 / q[i - 1] + w2 / q[i]);
    }

    auto clampToSecant = [] (double slope, double secant)
    { return std::clamp (slope, std::min (0.0, 3.0 * secant), std::max (0.0, 3.0 * secant)); };
    m[0] = q[0];
    m[N - 1] = q[N - 2];
    if (endSlopeCorrection)
    {
        m[0] = clampToSecant (((2.0 * h[0] + h[1]) * q[0] - h[0] * q[1]) / (h[0] + h[1]), q[0]);
        const std::size_t last = N - 2;
        m[N - 1] = clampToSecant (
            ((2.0 * h[last] + h[last - 1]) * q[last] - h[last] * q[last - 1]) / (h[last] + h[last - 1]), q[last]);
    }

    if (at <= x[0])
        return y[0] + m[0] * (at - x[0]);
    if (at >= x[N - 1])
        return y[N - 1] + m[N - 1] * (at - x[N - 1]);

    std::size_t i = 0;
    while (i + 2 < N && at > x[i + 1])
        ++i;
    const double t = (at - x[i]) / h[i];
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2.0 * t3 - 3.0 * t2 + 1.0) * y[i] + (t3 - 2.0 * t2 + t) * h[i] * m[i] + (3.0 * t2 - 2.0 * t3) * y[i + 1] +
           (t3 - t2) * h[i] * m[i + 1];
}

/** Five-point tables of the ladder circuit (its drive levels). */
struct ResponseTable
{
    static double interpolate (const std::array<double, 5>& x,
                               const std::array<double, 5>& y,
                               double at,
                               bool endSlopeCorrection) noexcept
    {
        return interpolateShapePreserving (x, y, at, endSlopeCorrection);
    }
};

/** Six-point tables of the ladder circuit (its cutoff warp). */
inline double interpolateSixPoint (const std::array<double, 6>& x,
                                   const std::array<double, 6>& y,
                                   double at,
                                   bool endSlopeCorrection) noexcept
{
    return interpolateShapePreserving (x, y, at, endSlopeCorrection);
}

} // namespace velmor
