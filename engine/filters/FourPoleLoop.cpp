/*
 * Runs four one-pole low-pass stages with a tanh in the feedback path, solving the loop within the
 * sample rather than feeding back a delayed output. design turns resonance and cutoff into the
 * factors process reads; until it has run, g is 0 and no input passes the stages. process starts
 * from the previous sample's loop output, refines it by Newton steps, then advances the stages
 * once with the result.
 */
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
constexpr double inputLimit = 64.0;
constexpr double minimumLoopDrive = 1.0;
constexpr double maximumLoopDrive = 33.0;
constexpr int newtonIterations = 5;
constexpr double newtonStepLimit = 2.0;
constexpr double stateLimit = 128.0;
constexpr double stateFloor = 1.0e-30;

double finiteOrZero (double v) noexcept
{
    return std::isfinite (v) ? v : 0.0;
}

} // namespace

double resonanceShapeCurve (double x) noexcept
{
    const double clamped = std::clamp (x, 0.0, 1.0);
    const double distance = 1.0 - clamped;
    return 4.0 - 3.0 * distance * distance;
}

void FourPoleLoop::design (float cutoffHz, float resonance) noexcept
{
    // Resonance 0 gives feedback 1 and compensation 2 / sqrt(3) = 1.155; resonance 1 gives 4 and
    // 2.887. process multiplies the drive by the compensation, so more resonance also saturates
    // earlier.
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

float FourPoleLoop::process (float input, float loopDrive) noexcept
{
    const double u = std::isfinite (input) ? std::clamp (static_cast<double> (input), -inputLimit, inputLimit) : 0.0;
    const double driveLimited = std::isfinite (loopDrive)
                                    ? std::clamp (static_cast<double> (loopDrive), minimumLoopDrive, maximumLoopDrive)
                                    : minimumLoopDrive;
    const double d = driveLimited * outputCompensation;
    const double k = feedback;
    auto& s = stageStates;

    // The stages' linear response to their present states, without new input.
    const double stateResponse = (((g * s[0] + s[1]) * g + s[2]) * g + s[3]) * (1.0 - g);
    double w = loopState;
    for (int i = 0; i < newtonIterations; ++i)
    {
        const double t = std::tanh (w * d);
        // One stage yields g * in + (1 - g) * state, so four in a row yield G^4 times the loop
        // input plus stateResponse. The residual is the guess minus that sum; its slope is at
        // least 1, so the division stays bounded.
        const double residual = w - (u - t * k / d) * gToTheFourth - stateResponse;
        const double slope = k * gToTheFourth * (1.0 - t * t) + 1.0;
        w -= std::clamp (residual / slope, -newtonStepLimit, newtonStepLimit);
    }
    w = finiteOrZero (w);

    double v = u - std::tanh (w * d) * k / d;
    for (auto& state : s)
    {
        const double a = (v - state) * g;
        v = a + state;
        // Trapezoidal update: v is the stage's output and feeds the next stage, while v + a
        // becomes the state. Tiny values turn to 0 to keep a fading tail out of denormals.
        const double next = finiteOrZero (std::clamp (v + a, -stateLimit, stateLimit));
        state = std::abs (next) < stateFloor ? 0.0 : next;
    }
    loopState = finiteOrZero (v);

    const double y = std::tanh (v * d);
    return std::isfinite (y) ? static_cast<float> (y) : 0.0f;
}

} // namespace velmor
