#pragma once

#include "engine/sources/ModelWavePrimitives.h"

#include <cstdint>

namespace velmor
{

/** The finishing stage of a unit: a state-variable band around a multiple of
    the played pitch, the engine's colour or saturation and a 5 Hz DC
    blocker. Plain data inside the unit. */
struct SourceFinishState
{
    int32_t countdown = 0;
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float kd = 2.0f;
    float cachedCutoff = -1.0f;
    float cachedResonance = -1.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    float z = 0.0f;
    float dcCoefficient = 0.0f;
    float sideC1 = 0.0f;
    float sideC2 = 0.0f;
    float sideZ = 0.0f;
    modelwave::SaturatorMemory saturator;
    /** The Poly Circuit return: the last filter output, fed back into its input. */
    float engineReturn = 0.0f;

    /** Clears every state and forces a fresh design on the next sample. */
    void clear() noexcept
    {
        countdown = 0;
        cachedCutoff = cachedResonance = -1.0f;
        c1 = c2 = z = sideC1 = sideC2 = sideZ = engineReturn = 0.0f;
        saturator = {};
    }
};

/** Steps the refresh countdown; true (restarting it at 31) when the filter
    is due for a new design, so that it is redesigned at most every 32
    samples and on the first sample after a clear. */
inline bool finishDesignDue (SourceFinishState& f) noexcept
{
    constexpr int32_t refreshInterval = 31;
    if (f.countdown-- > 0)
        return false;
    f.countdown = refreshInterval;
    return true;
}

/** The low and band outputs of one tick of the finishing filter. */
struct FinishTick
{
    float low;
    float band;
};

/** One tick of the finishing filter on x with the state pair (c1, c2). */
inline FinishTick tickFinishFilter (const SourceFinishState& f, float x, float& c1, float& c2) noexcept
{
    const float d = x - c2;
    const float band = f.a1 * c1 + f.a2 * d;
    const float low = c2 + f.a2 * c1 + f.a3 * d;
    c1 = 2.0f * band - c1;
    c2 = 2.0f * low - c2;
    return { low, band };
}

/** The 5 Hz DC blocker on state z. */
inline float blockDc (float x, float& z, float coefficient) noexcept
{
    z += (x - z) * coefficient;
    return x - z;
}

} // namespace velmor
