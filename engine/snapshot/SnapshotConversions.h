#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor::snapshotconv
{

/** The conversions with which a parameter value becomes a snapshot field.
    Every block of the snapshot follows them; the processor applies them once
    when it fills the snapshot and the engine clamps again where it reads. */

/** A switch is on from 0.5 upwards; a value that is not a number is off. */
constexpr bool switchValue (float value) noexcept { return value >= 0.5f; }

/** A choice or count: truncated toward zero, then clamped; not a number gives the minimum. */
inline int32_t choiceValue (float value, int32_t minimum, int32_t maximum) noexcept
{
    if (! std::isfinite (value))
        return std::isnan (value) ? minimum : (value > 0.0f ? maximum : minimum);

    const double truncated = std::trunc (static_cast<double> (value));
    return static_cast<int32_t> (std::clamp (truncated, static_cast<double> (minimum), static_cast<double> (maximum)));
}

/** Percent 0..100 as 0..1. */
inline float percentValue (float percent) noexcept
{
    return std::isnan (percent) ? 0.0f : std::clamp (percent / 100.0f, 0.0f, 1.0f);
}

/** Bipolar percent -100..100 as -1..1 (pans). */
inline float bipolarPercentValue (float percent) noexcept
{
    return std::isnan (percent) ? 0.0f : std::clamp (percent / 100.0f, -1.0f, 1.0f);
}

/** A signed amount: value x 0.01 without a clamp. */
constexpr float signedAmountValue (float value) noexcept { return value * 0.01f; }

/** Milliseconds as seconds. */
constexpr float timeValue (float milliseconds) noexcept { return milliseconds / 1000.0f; }

/** Degrees as a phase in cycles. */
constexpr float phaseValue (float degrees) noexcept { return degrees / 360.0f; }

/** The silence floor of level parameters: at or below it a level is stored as 0. */
static constexpr float silenceFloorDb = -100.0f;

/** A level in dB as a linear gain; 0 at or below -100 dB (and for not a number). */
inline float levelValue (float decibels) noexcept
{
    if (! (decibels > silenceFloorDb))
        return 0.0f;

    return static_cast<float> (std::pow (10.0, static_cast<double> (decibels) / 20.0));
}

} // namespace velmor::snapshotconv
