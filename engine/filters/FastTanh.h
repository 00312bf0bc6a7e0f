#pragma once

#include <algorithm>

namespace velmor
{

/** tanh for the filters' per-sample saturation stages: an odd 13/6 rational
    minimax fit, evaluated in float, clamped where the fit reaches 1 in float.
    Its absolute error against the exact tanh stays below 4e-7 over every float
    input (std::tanh in float is within 1.1e-7), at a fraction of the libm cost.
    It is exactly 0 at 0, odd, never beyond +-1 and monotone to within 3e-7
    (the fit ripples just below the clamp). NaN passes
    through as NaN. Real-time safe: no branches beyond the clamp, no tables. */
inline float fastTanh (float x) noexcept
{
    // Beyond this the fit's value rounds to +-1 in float.
    constexpr float saturationInput = 7.90531110763549805f;

    constexpr float a1 = 4.89352455891786e-03f;
    constexpr float a3 = 6.37261928875436e-04f;
    constexpr float a5 = 1.48572235717979e-05f;
    constexpr float a7 = 5.12229709037114e-08f;
    constexpr float a9 = -8.60467152213735e-11f;
    constexpr float a11 = 2.00018790482477e-13f;
    constexpr float a13 = -2.76076847742355e-16f;
    constexpr float b0 = 4.89352518554385e-03f;
    constexpr float b2 = 2.26843463243900e-03f;
    constexpr float b4 = 1.18534705686654e-04f;
    constexpr float b6 = 1.19825839466702e-06f;

    // std::clamp keeps a NaN input (both comparisons are false).
    const float v = std::clamp (x, -saturationInput, saturationInput);
    const float v2 = v * v;
    const float p = v * (((((((a13 * v2 + a11) * v2 + a9) * v2 + a7) * v2 + a5) * v2 + a3) * v2) + a1);
    const float q = ((b6 * v2 + b4) * v2 + b2) * v2 + b0;
    return p / q;
}

} // namespace velmor
