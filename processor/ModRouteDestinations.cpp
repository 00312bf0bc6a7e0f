/*
 * Works out which synth or effect destination a modulation route points at. A route holds its
 * target in several parameters, which are tried in a fixed order until one holds a usable value; 0
 * is the result when none does. Nothing is stored between calls.
 */
#include "processor/ModRouteDestinations.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr float largestStoredTarget = 65535.0f;
constexpr int lastSynthDestination = 2026;
constexpr float firstOutsideWideTargets = 81.0f;
constexpr float lastTargetCode = 3.0f;
constexpr int targetCodeOffset = 44; ///< codes 1..3 name destinations 45..47
constexpr int lastPlainDestination = 44;
constexpr int lastFxDestination = 496;

int roundedHalfAway (float v) noexcept
{
    return static_cast<int> (std::lround (v));
}

} // namespace

int modRouteSynthDestination (const ParameterValueCache::Route& route) noexcept
{
    // The range is checked before rounding, and the rounded number again: 2027 passes the first
    // test, fails the second and falls through to the next parameter.
    if (const float v = readValue (route.synthTargetV2); std::isfinite (v) && v >= 1.0f && v <= largestStoredTarget)
        if (const int r = roundedHalfAway (v); r >= 1 && r <= lastSynthDestination)
            return r;

    if (const float v = readValue (route.synthTargetWide);
        std::isfinite (v) && v >= 1.0f && v < firstOutsideWideTargets)
        return roundedHalfAway (v);

    if (const float v = readValue (route.synthTargetCode); std::isfinite (v) && v >= 1.0f && v <= lastTargetCode)
        return roundedHalfAway (v) + targetCodeOffset;

    // Truncated and capped instead of refused: 44.9 and 60 both give 44.
    if (const float v = readValue (route.destination); std::isfinite (v))
        if (const int t = static_cast<int> (std::trunc (v)); t >= 0)
            return std::min (t, lastPlainDestination);

    return 0;
}

int modRouteFxDestination (const ParameterValueCache::Route& route) noexcept
{
    const auto roundedOrZero = [] (ParameterValuePointer p)
    {
        const float v = readValue (p);
        return std::isfinite (v) ? roundedHalfAway (v) : 0;
    };

    // Stored one higher than the destination, so 1 means 0 and 497 means 496. A value of 498 gives
    // 0 without trying the other parameters.
    if (const int wide = roundedOrZero (route.fxTargetWide); wide > 0)
        return wide - 1 <= lastFxDestination ? wide - 1 : 0;

    int candidate = 0;
    if (const int code = roundedOrZero (route.fxTargetCode); code > 0)
        candidate = code - 1;
    else if (const float v = readValue (route.fxTarget); std::isfinite (v))
        candidate = static_cast<int> (std::trunc (v));

    return (candidate >= 0 && candidate <= lastFxDestination) ? candidate : 0;
}

} // namespace velmor
