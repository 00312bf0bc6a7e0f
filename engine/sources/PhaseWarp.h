#pragma once

namespace velmor
{

/** Phase-warp codes 0..13. Codes 0..5 are the per-source warp choices; the
    further codes serve the voice's warp types, the vector table and the
    modelled engines. Any other value leaves the phase alone. */
enum class WarpMode : int
{
    off = 0,
    bendUp = 1,
    bendDown = 2,
    asym = 3,
    pwm = 4,
    fold = 5,
    cycleSync = 6,
    squeeze = 7,
    stretch = 8,
    tilt = 9,
    truncate = 10,
    kneeEarly = 11,
    kneeLate = 12,
    selfModulation = 13,
};

/** The choice texts of the per-source warp parameters, indexed by code 0..5. */
inline constexpr const char* warpModeChoiceNames[]{ "Off", "Bend +", "Bend -", "Asym", "PWM", "Fold" };

/** Warps a phase in [0, 1) by a code and an amount 0..1 (clamped). Pure and
    real-time safe; all arithmetic in double precision. */
double warpPhase (double phase, int code, float amount) noexcept;

} // namespace velmor
