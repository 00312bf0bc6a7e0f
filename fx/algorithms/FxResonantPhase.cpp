/*
 * Runs a two-stage all-pass loop one sample at a time and mixes its DC-blocked difference from the
 * input with a slow low-pass. prepare comes first, because the slow pole and the cutoff's upper
 * limit depend on the rate. setParameters writes only the design, so it can run between samples
 * without disturbing the loop's states.
 */
#include "fx/algorithms/FxResonantPhase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{
constexpr double kMinimumRate = 8000.0;
constexpr double kMinimumCutoffHz = 8.0;
constexpr double kMaximumCutoffShare = 0.45;
constexpr double kMaximumDriveDb = 32.0;
constexpr double kDefaultCutoffHz = 425.0, kDefaultFeedback = 0.35, kDefaultDriveDb = 0.0;
/** The weight of the DC-blocked difference in the output, just under 1. */
constexpr double kDifferenceWeight = 0.9998;
/** Recursive states below this magnitude become 0. */
constexpr double kStateFloor = 1.0e-30;

double flush (double v) noexcept
{
    return std::abs (v) < kStateFloor ? 0.0 : v;
}

double finiteOr (double v, double fallback) noexcept
{
    return std::isfinite (v) ? v : fallback;
}
} // namespace

void FxResonantPhase::prepare (double rate) noexcept
{
    sampleRate = std::max (finiteOr (rate, kMinimumRate), kMinimumRate);
    slowPole = std::exp (-2.0 * std::numbers::pi / sampleRate);
    clear();
}

void FxResonantPhase::clear() noexcept
{
    allPass1 = allPass2 = 0.0;
    feedbackMemory = 0.0;
    blockerInput = blockerOutput = 0.0;
    slowState = 0.0;
}

double FxResonantPhase::setParameters (double cutoffHz, double feedbackAmount, double driveDb) noexcept
{
    const double fc =
        std::clamp (finiteOr (cutoffHz, kDefaultCutoffHz), kMinimumCutoffHz, kMaximumCutoffShare * sampleRate);
    // At 48 kHz, 425 Hz gives 1 - tan(0.0278) = 0.972; at the 0.45 fs limit tan reaches 6.3 and
    // the cap holds the result at -0.571.
    coefficient = 1.0 - std::min (std::tan (std::numbers::pi * fc / sampleRate), std::numbers::pi / 2.0);
    feedback = std::clamp (finiteOr (feedbackAmount, kDefaultFeedback), 0.0, kMaximumFeedback);
    // At 0 Hz the two stages together have gain 1, so the loop settles at a / (1 + feedback);
    // scaling the input equally makes the difference vanish there.
    normaliser = 1.0 / (1.0 + feedback);
    driveGain = std::pow (10.0, std::clamp (finiteOr (driveDb, kDefaultDriveDb), 0.0, kMaximumDriveDb) * 0.05);
    return driveGain;
}

float FxResonantPhase::processSample (float x) noexcept
{
    const double a = static_cast<double> (x) * driveGain;
    // The loop closes over the previous sample's output, so no equation has to be solved.
    double u = a - feedbackMemory * feedback;
    for (double* z : { &allPass1, &allPass2 })
    {
        const double y = coefficient * u + *z;
        *z = flush (coefficient * y - u);
        u = y;
    }
    feedbackMemory = flush (u);

    // The DC blocker shares the slow pole.
    const double difference = normaliser * a - u;
    const double blocked = difference - blockerInput + slowPole * blockerOutput;
    blockerOutput = flush (blocked);
    blockerInput = flush (difference);

    const double held = slowState;
    slowState = flush ((1.0 - slowPole) * a + slowPole * slowState);
    return static_cast<float> ((normaliser * held + kDifferenceWeight * blocked) * 0.5);
}

} // namespace velmor
