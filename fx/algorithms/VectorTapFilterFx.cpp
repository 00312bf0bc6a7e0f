/*
 * Runs each channel through its own ladder stage after a shared drive gain. The control step
 * cleans the values and hands both stages to the design step, which recomputes coefficients only
 * when a value has changed; the sample step then needs nothing but the stored coefficients and the
 * gain.
 */
#include "fx/algorithms/VectorTapFilterFx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{
constexpr double kMinimumRate = 8000.0;
/** Feedback just short of the loop's self-oscillation at 4. */
constexpr double kMaximumFeedback = 3.95;
/** The first-difference emphasis of the tapped output. */
constexpr double kEmphasis = -0.105;
/** The output gain rises with the resonance to make up for the loop's loss. */
constexpr double kResonanceMakeUp = 0.29;
constexpr int kHighPass = 1;
} // namespace

void VectorTapFilterFx::prepare (double rate) noexcept
{
    for (auto& stage : stages)
    {
        stage.prepare (std::max (rate, kMinimumRate));
        stage.onePoleSwitch = true;
    }
    driveGain = 1.0f;
}

void VectorTapFilterFx::clear() noexcept
{
    for (auto& stage : stages)
        stage.clearStates();
}

void VectorTapFilterFx::designStage (ResponseBiquadStage& stage, double cutoffHz, double amount, int response) noexcept
{
    const double fc = std::clamp (cutoffHz, kMinimumCutoffHz, kMaximumCutoffShare * stage.sampleRate);
    // A negative cached cutoff marks a stage without a design, so the comparison below cannot skip
    // its first one.
    const bool designed = stage.cachedCutoffHz >= 0.0;
    if (designed && stage.response == response && fc == stage.cachedCutoffHz && amount == stage.cachedResonance)
        return;
    ++designCount;
    stage.response = response;
    stage.cachedCutoffHz = fc;
    stage.cachedResonance = amount;
    stage.onePoleSwitch = true; // the first-stage tap
    stage.emphasis = kEmphasis;
    stage.outputGain = 1.0 + kResonanceMakeUp * amount;
    const double w = std::numbers::pi * fc / stage.sampleRate;
    stage.G = w / (1.0 + w);
    // The cap takes effect above an amount of 0.9875, where 4 times the amount would pass 3.95.
    stage.k = std::min (4.0 * amount, kMaximumFeedback);
    // Four equal stages multiply the signal by G four times. Dividing by 1 + k G^4 solves the
    // feedback loop within the sample instead of adding a delay to it.
    stage.solveFactor = 1.0 / (1.0 + stage.k * stage.G * stage.G * stage.G * stage.G);
}

void VectorTapFilterFx::configure (const std::array<float, 32>& v, int mode) noexcept
{
    const double amount = std::clamp (static_cast<double> (v[resonance]) * 0.01, 0.0, 1.0);
    const int response = mode == kHighPass ? kHighPass : 0;
    const double fc = std::isfinite (v[cutoff]) ? static_cast<double> (v[cutoff]) : kMinimumCutoffHz;
    // A NaN passes through std::clamp, so the amount is tested after clamping and replaced by 0.
    for (auto& stage : stages)
        designStage (stage, fc, std::isfinite (amount) ? amount : 0.0, response);
    // Decibels to amplitude: 0 dB gives 1 and 20 dB gives 10. The check below catches a non-finite
    // control as well as an overflow.
    driveGain = std::pow (10.0f, v[drive] * 0.05f);
    if (!std::isfinite (driveGain))
        driveGain = 1.0f;
}

void VectorTapFilterFx::processSample (float& left, float& right) noexcept
{
    left = stages[0].process (left * driveGain);
    right = stages[1].process (right * driveGain);
}

} // namespace velmor
