/*
 * Sets the rate, response and coefficient that the header's inline process runs on, and compares
 * two records.
 */
#include "engine/filters/ContourOneKernel.h"

#include "engine/filters/FilterBitEquality.h"
#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

} // namespace

void ContourOneKernel::prepare (double clampedRate) noexcept
{
    sampleRate = clampedRate;
    // Lies below the 1 Hz cutoff floor, so the next design cannot match it and recomputes for the
    // new rate.
    cachedCutoffHz = -1.0f;
    drive.invalidate();
    clearStates();
}

void ContourOneKernel::design (int response, float cutoffHz) noexcept
{
    // Set ahead of the cache test, so a new response at an unchanged cutoff still takes effect.
    highPass = response == 1;
    const float f = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    if (f == cachedCutoffHz)
        return;
    cachedCutoffHz = f;
    // 1000 Hz at 48 kHz gives 2 sin(pi / 96), about 0.0654; process applies it twice per sample.
    coefficient = 2.0 * std::sin (std::numbers::pi * f / (2.0 * sampleRate));
}

bool ContourOneKernel::sameAs (const ContourOneKernel& other) const noexcept
{
    using filterBits::same;
    return same (coefficient, other.coefficient) && same (state, other.state) &&
           same (previousInput, other.previousInput) && drive.sameAs (other.drive) &&
           same (cachedCutoffHz, other.cachedCutoffHz) && highPass == other.highPass;
}

} // namespace velmor
