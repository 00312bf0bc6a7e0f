/*
 * Sends each channel through a chain of first-order all-pass stages and feeds the result into the
 * next sample's input. configure turns the controls into coefficients, feedback and sign using the
 * rate that prepare stored, so a new rate needs prepare and then configure. The output is the
 * all-pass result alone, with no dry signal mixed in.
 */
#include "fx/algorithms/FeedbackPhaseFx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kLowestRateHz = 8000.0;
constexpr double kHighestRateHz = 384000.0;
/** The centre warp f^p x k, which keeps 20 Hz where it is. */
constexpr double kWarpPower = 0.9826847330365117;
constexpr double kWarpScale = 1.053363169881247;
// With the widest multiplier of 4 the angle in configure stays at or below 0.996 pi, so its sine
// stays above 0 and the stages stay stable.
constexpr double kHighestCentreFraction = 0.249;
constexpr double kMaximumFeedback = 0.99;
constexpr double kFlushMagnitude = 1.0e-30;

/** The four pairs' break frequencies as multiples of the centre, for a spread s. */
std::array<double, 4> pairMultipliers (double s) noexcept
{
    // Spread 0 puts the four pairs on the centre; spread 1 puts them at 0.25, 0.5, 2 and 4 times
    // it.
    return { 1.0 - 0.75 * s, 1.0 - 0.5 * s, 1.0 + s, 1.0 + 3.0 * s };
}
} // namespace

double FeedbackPhaseFx::centreFrequency (float frequencyHz, double fs) noexcept
{
    const double f =
        std::clamp (std::isfinite (frequencyHz) ? static_cast<double> (frequencyHz) : 800.0, 20.0, 20000.0);
    return std::min ({ std::pow (f, kWarpPower) * kWarpScale, kHighestCentreHz, kHighestCentreFraction * fs });
}

void FeedbackPhaseFx::prepare (double rate) noexcept
{
    sampleRate = std::clamp (rate, kLowestRateHz, kHighestRateHz);
    clear();
}

void FeedbackPhaseFx::clear() noexcept
{
    states = {};
    feedbackMemory = {};
}

void FeedbackPhaseFx::configure (float frequencyHz, float spreadPercent, float feedbackPercent, bool inverse) noexcept
{
    const double fc = centreFrequency (frequencyHz, sampleRate);
    const double s =
        std::isfinite (spreadPercent) ? std::clamp (static_cast<double> (spreadPercent) * 0.01, 0.0, 1.0) : 0.0;
    const auto multipliers = pairMultipliers (s);
    for (std::size_t p = 0; p < multipliers.size(); ++p)
    {
        const double w = std::sin (multipliers[p] * std::numbers::pi * fc / sampleRate);
        // A break at 1000 Hz and a rate of 48000 Hz give w of about 0.0654 and c of about -0.769.
        const double c = (2.0 * w - 1.0) / (2.0 * w + 1.0);
        coefficients[2 * p] = coefficients[2 * p + 1] = c;
    }
    // An all-pass chain has gain 1 at every frequency, so the limit of 0.99 keeps the loop gain
    // below 1.
    feedbackFactor = std::isfinite (feedbackPercent)
                         ? std::clamp (static_cast<double> (feedbackPercent) * 0.01, 0.0, 1.0) * kMaximumFeedback
                         : 0.0;
    outputSign = inverse ? -1.0 : 1.0;
}

double FeedbackPhaseFx::processChannel (int channel, float in) noexcept
{
    const double x = std::isfinite (in) ? static_cast<double> (in) : 0.0;
    auto& z = states[static_cast<std::size_t> (channel)];
    double& memory = feedbackMemory[static_cast<std::size_t> (channel)];
    // The memory holds the previous sample's result, which puts one sample of delay in the loop.
    double u = memory * feedbackFactor + x;
    for (int k = 0; k < kStages; ++k)
    {
        const double c = coefficients[static_cast<std::size_t> (k)];
        double& state = z[static_cast<std::size_t> (k)];
        const double y = c * u + state;
        // Uses the stage's input and its new output, so u may be replaced only after this.
        state = u - c * y;
        if (std::fabs (state) < kFlushMagnitude)
            state = 0.0;
        u = y;
    }
    // Done before the store, so a non-finite result never enters the feedback memory.
    if (!std::isfinite (u))
        u = 0.0;
    memory = u;
    return u * outputSign;
}

void FeedbackPhaseFx::processSample (float& left, float& right) noexcept
{
    left = static_cast<float> (processChannel (0, left));
    right = static_cast<float> (processChannel (1, right));
}

} // namespace velmor
