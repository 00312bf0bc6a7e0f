#pragma once

#include "engine/filters/FilterBitEquality.h"

#include <cmath>

namespace velmor
{

/** The trapezoidal state-variable section the Contour kernels share, with
    its resonance law: Q = 0.5 / (1 - resonance^0.25), k = 1 / Q.
    Coefficients and states in double precision. */
struct ContourSection
{
    /** The Contour kernels' resonance ceiling: Q about 400, just short of self-oscillation. */
    static constexpr float maximumResonance = 0.995f;

    double a1 = 1.0;
    double a2 = 0.0;
    double a3 = 0.0;
    double k = 2.0;
    double ic1 = 0.0;
    double ic2 = 0.0;

    /** The three outputs of one step. */
    struct Outputs
    {
        double low;
        double band;
        double high;
    };

    /** The Q of a resonance (clamped by the caller to 0..0.995). */
    static double qualityFor (double resonance) noexcept { return 0.5 / (1.0 - std::pow (resonance, 0.25)); }

    /** Coefficients for prewarped g = tan(pi fc / fs) and damping k. */
    void setCoefficients (double g, double damping) noexcept
    {
        k = damping;
        a1 = 1.0 / (1.0 + g * (g + damping));
        a2 = g * a1;
        a3 = g * a2;
    }

    void clearStates() noexcept
    {
        ic1 = 0.0;
        ic2 = 0.0;
    }

    /** One step; the band and low outputs use the old states. */
    Outputs step (double x) noexcept
    {
        const double band = a1 * ic1 + a2 * (x - ic2);
        const double low = ic2 + a2 * ic1 + a3 * (x - ic2);
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
        return { low, band, x - k * band - low };
    }

    /** After a step: true when both states are finite (else the caller clears).
        States below 1e-30 in magnitude become 0. */
    bool settleStates() noexcept
    {
        if (!std::isfinite (ic1) || !std::isfinite (ic2))
            return false;
        constexpr double floor = 1.0e-30;
        if (std::abs (ic1) < floor)
            ic1 = 0.0;
        if (std::abs (ic2) < floor)
            ic2 = 0.0;
        return true;
    }

    bool atRest() const noexcept { return ic1 == 0.0 && ic2 == 0.0; }

    /** True when both hold the same coefficients and states, bit for bit. */
    bool sameAs (const ContourSection& other) const noexcept
    {
        using filterBits::same;
        return same (a1, other.a1) && same (a2, other.a2) && same (a3, other.a3) && same (k, other.k) &&
               same (ic1, other.ic1) && same (ic2, other.ic2);
    }
};

} // namespace velmor
