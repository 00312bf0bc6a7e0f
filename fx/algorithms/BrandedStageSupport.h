#pragma once

#include "engine/sources/LinearRamp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace velmor
{

/** Pieces the three branded slot stages (Quorrel, KETTRIX, DUSKEL) share: the
    flush rule of their states, their control ramps, the four smoothed
    modulation offsets and the 16-sample control clock. Plain records and
    inline functions, real-time safe. */

/** Every branded stage's controls glide linearly over this time. */
inline constexpr float kBrandedRampSeconds = 0.03f;

/** The modulation offsets settle with this one-pole time. */
inline constexpr double kBrandedModulationSeconds = 0.005;

/** The low band a stage can keep out of its effect lies below this corner. */
inline constexpr double kBrandedKeepLowHz = 180.0;

/** Coefficients and bands are redesigned every this many samples. */
inline constexpr int32_t kBrandedControlInterval = 16;

/** Largest magnitude a stage's anti-aliased shaper remembers as its previous input. */
inline constexpr double kShaperMemoryLimit = 4096.0;

inline constexpr double kTwoPi = 6.283185307179586476925;

/** A zero, subnormal, infinite or NaN value becomes 0; every other value is kept. */
inline float flushStageValue (float x) noexcept
{
    return std::isnormal (x) ? x : 0.0f;
}

inline double flushStageValue (double x) noexcept
{
    return std::isnormal (x) ? x : 0.0;
}

/** The stages' sample rate: 8 kHz .. 384 kHz, 48 kHz for a rate that is not finite. */
inline double brandedStageRate (double rate) noexcept
{
    return std::isfinite (rate) ? std::clamp (rate, 8000.0, 384000.0) : 48000.0;
}

/** The one-pole share 1 - exp(-1 / (rate x seconds)). */
inline float brandedTimeCoefficient (double seconds, double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (rate * seconds)));
}

/** The one-pole share 1 - exp(-2 pi hz / rate). */
inline float brandedCornerCoefficient (double hz, double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-kTwoPi * hz / rate));
}

/** A finite value clamped to the range, or the fallback. */
inline float finiteClamp (float value, float lowest, float highest, float fallback) noexcept
{
    return std::isfinite (value) ? std::clamp (value, lowest, highest) : fallback;
}

inline float unitClamp (float value) noexcept
{
    return std::clamp (value, 0.0f, 1.0f);
}

/** Gives every ramp the rate and the branded ramp time. */
template <size_t count>
void prepareBrandedRamps (std::array<LinearRamp, count>& ramps, double rate) noexcept
{
    for (auto& ramp : ramps)
        ramp.prepare (rate, kBrandedRampSeconds);
}

/** Jumps every ramp to its target. */
template <size_t count>
void snapBrandedRamps (std::array<LinearRamp, count>& ramps) noexcept
{
    for (auto& ramp : ramps)
        ramp.setCurrentAndTargetValue (ramp.target);
}

/** Advances every ramp one sample. */
template <size_t count>
void advanceBrandedRamps (std::array<LinearRamp, count>& ramps) noexcept
{
    for (auto& ramp : ramps)
        ramp.getNextValue();
}

/** The four modulation offsets of a stage: as received (non-finite as 0,
    clamped to each control's span) and after the 5 ms smoothing. */
struct BrandedModulation
{
    std::array<float, 4> received{};
    std::array<float, 4> smoothed{};

    void update (const std::array<float, 4>& offsets, const std::array<float, 4>& limits, float coefficient) noexcept
    {
        for (size_t k = 0; k < 4; ++k)
        {
            const float value = std::isfinite (offsets[k]) ? offsets[k] : 0.0f;
            received[k] = std::clamp (value, -limits[k], limits[k]);
            smoothed[k] = flushStageValue (smoothed[k] + (received[k] - smoothed[k]) * coefficient);
        }
    }

    void clear() noexcept
    {
        received.fill (0.0f);
        smoothed.fill (0.0f);
    }
};

/** Counts down to the next coefficient update: true on the due sample, then
    restarts at interval - 1. */
inline bool brandedControlDue (int32_t& counter) noexcept
{
    if (counter > 0)
    {
        --counter;
        return false;
    }
    counter = kBrandedControlInterval - 1;
    return true;
}

/** The control clock and the two clear-once latches of a stage: a parked
    stage (its slot switched off and faded out) and an idle one (every amount
    at 0) each clear their state once and then pass their input. */
struct BrandedStageLatch
{
    int32_t controlCounter = 0;
    bool cleared = false; ///< cleared since the last processed sample
    bool idle = false;

    /** True on the first parked sample after processing ran. */
    bool parkOnce() noexcept
    {
        const bool first = !cleared;
        cleared = true;
        return first;
    }

    /** True on the first idle sample. */
    bool enterIdle() noexcept
    {
        const bool entering = !idle;
        idle = true;
        return entering;
    }

    /** A processed sample: leaving idle restarts the control clock. True when
        the coefficients are due. */
    bool process() noexcept
    {
        if (idle)
            controlCounter = 0;
        idle = false;
        cleared = false;
        return brandedControlDue (controlCounter);
    }
};

} // namespace velmor
