/*
 * Reshapes an oscillator phase by a warp code and an amount. warpPhase clamps the amount, returns
 * the phase untouched where the warp is inactive, and otherwise picks one curve, several of which
 * share the knee and S-curve helpers. Nothing is remembered between calls.
 */
#include "engine/sources/PhaseWarp.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr double inactiveAmount = 1.0e-6;

/** A rational S-curve that keeps 0, 0.5 and 1 in place. */
double sCurvePhase (double p, double v) noexcept
{
    // With v = 0.8, p = 0.75 gives 0.95. Callers keep v within -0.8..0.8, which holds the divisor
    // at 0.2 or more.
    const double s = 2.0 * p - 1.0;
    return 0.5 + 0.5 * s * (1.0 + v) / (1.0 - v + 2.0 * v * std::abs (s));
}

/** A knee that moves the midpoint of the cycle to m. */
double knee (double p, double m) noexcept
{
    return p < m ? 0.5 * p / m : 0.5 + 0.5 * (p - m) / (1.0 - m);
}

double frac (double x) noexcept
{
    return x - std::floor (x);
}

} // namespace

double warpPhase (double p, int code, float amount) noexcept
{
    const double e = std::clamp (static_cast<double> (amount), 0.0, 1.0);
    const auto mode = static_cast<WarpMode> (code);

    // Tilt is exempt because its amount is bipolar: 0 is a full bend and 0.5 the neutral point.
    if (mode == WarpMode::off || (!(e > inactiveAmount) && mode != WarpMode::tilt))
        return p;

    switch (mode)
    {
        case WarpMode::bendUp:
            return std::pow (p, 1.0 + 4.0 * e);
        case WarpMode::bendDown:
            return 1.0 - std::pow (1.0 - p, 1.0 + 4.0 * e);
        case WarpMode::asym:
        case WarpMode::pwm:
            return knee (p, 0.5 + 0.45 * e);
        case WarpMode::fold:
        {
            double t = std::fmod (p * (1.0 + 3.0 * e), 2.0);
            if (t < 0.0)
                t += 2.0;
            // Reflects the upper half back: at full amount p = 0.3 gives 1.2, then 0.8. The peak
            // is exactly 1.
            return t <= 1.0 ? t : 2.0 - t;
        }
        case WarpMode::cycleSync:
            return frac (p * (1.0 + 15.0 * e * e * e));
        case WarpMode::squeeze:
            return sCurvePhase (p, 0.8 * e);
        case WarpMode::stretch:
            return sCurvePhase (p, -0.8 * e);
        case WarpMode::tilt:
            return sCurvePhase (p, 0.8 * (1.0 - 2.0 * e));
        case WarpMode::truncate:
        {
            const double d = 1.0 - e;
            // At amount 0.25, p = 0.6 gives 0.8 and phases from 0.75 on give 0.
            return (d > inactiveAmount && p < d) ? p / d : 0.0;
        }
        case WarpMode::kneeEarly:
            return knee (p, 0.5 - 0.4 * e);
        case WarpMode::kneeLate:
            return knee (p, 0.5 + 0.4 * e);
        case WarpMode::off:
        case WarpMode::selfModulation:
        default:
            return p;
    }
}

} // namespace velmor
