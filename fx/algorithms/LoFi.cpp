/*
 * Supplies three stateless calculations for a lo-fi effect: how long a sample is held, how
 * coarsely its amplitude is rounded, and whether the level is in a dropout.
 */
#include "fx/algorithms/LoFi.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor::loFi
{

namespace
{
constexpr double kDropoutHz = 0.37;
constexpr float kDropoutThreshold = 0.99f;
constexpr float kDropoutPerPercent = 0.001f;
} // namespace

int32_t holdPeriod (double sampleRate, float heldRateHz) noexcept
{
    const double ratio = sampleRate / static_cast<double> (heldRateHz);
    // The negated test also sends a NaN ratio to 1. 48000 Hz held at 1000 Hz gives 48, and the cap
    // below keeps the infinite ratio of a zero rate within int32_t.
    if (!(ratio >= 2.0))
        return 1;
    return static_cast<int32_t> (std::min (ratio, 1.0e9));
}

float quantise (float x, float bits) noexcept
{
    const float steps = std::exp2 (std::round (bits) - 1.0f);
    return std::round (steps * std::clamp (x, -1.0f, 1.0f)) / steps;
}

bool inDropout (uint64_t n, double sampleRate, float dropoutPercent) noexcept
{
    // The phase is reduced to one cycle first, so the sine stays exact over
    // hours of samples.
    const double cycles = kDropoutHz * static_cast<double> (n) / sampleRate;
    const double phase = cycles - std::floor (cycles);
    return std::sin (2.0 * std::numbers::pi * phase) > kDropoutThreshold - kDropoutPerPercent * dropoutPercent;
}

} // namespace velmor::loFi
