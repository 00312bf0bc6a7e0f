#include "engine/filters/ContourOneKernel.h"

#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double stateFloor = 1.0e-30;

} // namespace

void ContourOneKernel::prepare (double clampedRate) noexcept
{
    sampleRate = clampedRate;
    cachedCutoffHz = -1.0f;
    drive.invalidate();
    clearStates();
}

void ContourOneKernel::design (int response, float cutoffHz) noexcept
{
    highPass = response == 1;
    const float f = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    if (f == cachedCutoffHz)
        return;
    cachedCutoffHz = f;
    coefficient = 2.0 * std::sin (std::numbers::pi * f / (2.0 * sampleRate));
}

float ContourOneKernel::process (float input, float linearDrive) noexcept
{
    drive.follow (linearDrive);
    const double u = drive.shape (static_cast<double> (input));

    const double c = coefficient;
    const double oldState = state;
    const double h1 = (u + previousInput) * 0.5 - oldState;
    const double m = h1 * c + oldState;
    const double newState = (u - m) * c + m;
    previousInput = u;
    state = newState;
    if (!std::isfinite (newState))
    {
        clearStates();
        return 0.0f;
    }

    const double out = highPass ? (h1 + (u - m)) * 0.5 : (oldState + m) * 0.5;
    if (!std::isfinite (out))
    {
        clearStates();
        return 0.0f;
    }
    if (std::abs (state) < stateFloor)
        state = 0.0;
    return static_cast<float> (out);
}

} // namespace velmor
