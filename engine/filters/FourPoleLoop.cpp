#include "engine/filters/FourPoleLoop.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double inverseSqrtThree = 0.5773502691896258;
constexpr double minimumCutoffHz = 10.0;
constexpr double maximumCutoffShare = 0.45;

} // namespace

double resonanceShapeCurve (double x) noexcept
{
    const double clamped = std::clamp (x, 0.0, 1.0);
    const double distance = 1.0 - clamped;
    return 4.0 - 3.0 * distance * distance;
}

void FourPoleLoop::design (float cutoffHz, float resonance) noexcept
{
    feedback = resonanceShapeCurve (resonance);
    outputCompensation = (feedback + 1.0) * inverseSqrtThree;

    if (cutoffHz == cachedCutoffHz)
        return;

    cachedCutoffHz = cutoffHz;
    const double f = std::clamp (static_cast<double> (cutoffHz), minimumCutoffHz, maximumCutoffShare * sampleRate);
    const double t = std::tan (std::numbers::pi * f / sampleRate);
    g = t / (t + 1.0);
    gToTheFourth = g * g * g * g;
}

void FourPoleLoop::clearStates() noexcept
{
    loopState = 0.0;
    stageStates.fill (0.0);
}

} // namespace velmor
