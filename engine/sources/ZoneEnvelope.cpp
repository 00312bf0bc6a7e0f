/*
 * Computes a gain from two times alone: the attack, decay and sustain contour, frozen at key
 * release and scaled by an exponential fall.
 */
#include "engine/sources/ZoneEnvelope.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

/** ln(1e-4): decay and release fall by 80 dB over their time. */
constexpr double eightyDecibelLog = -9.210340371976184;

} // namespace

float ZoneEnvelope::gainAt (double t, double r) const noexcept
{
    // Release stops the contour's time: t = 3, r = 1 gives 2, as does t = 4, r = 2.
    const double t0 = std::max (t - std::max (r, 0.0), 0.0);
    double g = 0.0;

    // Sustain is the decay's floor: 0.1 is met a quarter of the way through.
    if (attack > 0.0f && t0 < static_cast<double> (attack))
        g = t0 / static_cast<double> (attack);
    else if (decay > 0.0f)
        g = std::max (std::exp (eightyDecibelLog * (t0 - static_cast<double> (attack)) / static_cast<double> (decay)),
                      static_cast<double> (sustain));
    else
        g = static_cast<double> (sustain);

    if (r >= 0.0)
    {
        // A release of 0 silences at once.
        if (release > 0.0f && r < static_cast<double> (release))
            g *= std::exp (eightyDecibelLog * r / static_cast<double> (release));
        else
            g = 0.0;
    }

    return static_cast<float> (std::clamp (g, 0.0, 1.0));
}

} // namespace velmor
