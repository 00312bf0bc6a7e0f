/*
 * Picks the default mix law for an effect type and turns a law and a mix position into wet and dry
 * gains. The number returned by engineSetFxClass() can go straight into computeMixGains(). Both
 * functions depend only on their arguments.
 */
#include "fx/rack/dsp/FxMixLaw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

int32_t engineSetFxClass (int32_t fxTypeId, int32_t mode) noexcept
{
    if (fxTypeId == 44)
        return 6;
    if (fxTypeId == 39)
        return 5;
    if (fxTypeId == 34 || (fxTypeId >= 45 && fxTypeId <= 55))
        return 4;
    if (fxTypeId == 35)
        return mode == 2 ? 2 : (mode == 8 ? 1 : 0);
    if (fxTypeId == 37)
        return 1;
    return 0;
}

MixGains computeMixGains (int32_t law, float mix) noexcept
{
    if (law == static_cast<int32_t> (FxMixLaw::wetOnly))
        return { 1.0f, 0.0f };

    // Same curve as law 4, but in single precision, so results can differ in the last bits. At mix
    // 0.5 it gives wet 0.5 and dry 0.75.
    if (law == static_cast<int32_t> (FxMixLaw::squaredSine))
    {
        const float s0 = std::sin (std::numbers::pi_v<float> * mix * 0.5f);
        const float s = s0 * s0;
        return { s, 1.0f - s * s };
    }

    const double m = std::isfinite (mix) ? std::clamp (static_cast<double> (mix), 0.0, 1.0) : 0.0;
    constexpr double pi = std::numbers::pi;

    // Handled before the end-point tests because full mix is not fully wet here: it gives wet 0.5
    // and dry 0.75.
    if (law == static_cast<int32_t> (FxMixLaw::quarterSine))
    {
        const double s0 = std::sin (pi * m / 4.0);
        const double s = s0 * s0;
        return { static_cast<float> (s), static_cast<float> (1.0 - s * s) };
    }

    // Exact end points avoid rounding residue such as a cosine of pi / 2 that is not quite 0.
    if (m <= 0.0)
        return { 0.0f, 1.0f };
    if (m >= 1.0)
        return { 1.0f, 0.0f };

    double wet = m;
    double dry = 1.0 - m;

    switch (law)
    {
        case 1:
            wet = std::sin (pi * m / 2.0);
            dry = std::cos (pi * m / 2.0);
            break;
        case 2:
        {
            // The angle reaches pi / 4 at the middle and mirrors beyond it. Mix 0.25 gives wet
            // about 0.143 and dry about 0.990, and the squares of both gains always sum to 1.
            const double t = m <= 0.5 ? (pi / 4.0) * std::expm1 (6.0 * m) / std::expm1 (3.0)
                                      : pi / 2.0 - (pi / 4.0) * std::expm1 (6.0 * (1.0 - m)) / std::expm1 (3.0);
            wet = std::sin (t);
            dry = std::cos (t);
            break;
        }
        case 3:
            // One side stays at full gain while the other moves, and both are 1 at the middle. Mix
            // 0.25 gives wet about 0.27.
            wet = m <= 0.5 ? std::expm1 (4.0 * m) / std::expm1 (2.0) : 1.0;
            dry = m <= 0.5 ? 1.0 : std::expm1 (4.0 * (1.0 - m)) / std::expm1 (2.0);
            break;
        case 4:
        {
            const double s0 = std::sin (pi * m / 2.0);
            const double s = s0 * s0;
            wet = s;
            dry = 1.0 - s * s;
            break;
        }
        case 6:
            wet = std::min (2.0 * m, 1.0);
            dry = std::min (2.0 * (1.0 - m), 1.0);
            break;
        default:
            break;
    }

    return { static_cast<float> (wet), static_cast<float> (dry) };
}

} // namespace velmor
