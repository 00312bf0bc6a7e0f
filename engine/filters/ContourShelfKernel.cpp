#include "engine/filters/ContourShelfKernel.h"

#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double fallbackRate = 48000.0;
constexpr double boostCurve = 8.0; // shelf gain 1 + 8 c^3 above the centre of the balance, 9 at its end

/** Shelf gain of a balance 0..1: 0 at 0, 1 at 0.5, 9 at 1, cubic on both sides. */
double shelfGainFor (double balance) noexcept
{
    const double c = 2.0 * std::clamp (balance, 0.0, 1.0) - 1.0;
    const double cube = c * c * c;
    return c < 0.0 ? 1.0 + cube : 1.0 + boostCurve * cube;
}

} // namespace

void ContourShelfKernel::prepare (double rate) noexcept
{
    sampleRate = std::isnan (rate) ? fallbackRate : std::max (rate, filterKernelLimits::minimumRate);
    clearStates();
    cachedCutoffHz = -1.0f;
    cachedResonance = -1.0f;
    drive.invalidate();
}

void ContourShelfKernel::design (float cutoffHz, float resonance) noexcept
{
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float r = filterKernelLimits::resonanceOf (resonance, ContourSection::maximumResonance);
    if (fc == cachedCutoffHz && r == cachedResonance)
        return;
    cachedCutoffHz = fc;
    cachedResonance = r;

    quality = ContourSection::qualityFor (r);
    section.setCoefficients (std::tan (std::numbers::pi * fc / sampleRate), 1.0 / quality);
}

float ContourShelfKernel::process (float input, float linearDrive, float balance) noexcept
{
    if (!std::isfinite (input))
    {
        clearStates();
        return 0.0f;
    }
    drive.follow (std::isfinite (linearDrive) ? linearDrive : 1.0f);
    const double x = drive.shape (static_cast<double> (input));
    const auto out = section.step (x);
    if (!section.settleStates())
    {
        clearStates();
        return 0.0f;
    }
    if (!std::isfinite (balance))
        return static_cast<float> (x);

    const double gain = shelfGainFor (balance);
    return static_cast<float> (gain != 1.0 ? x + (gain - 1.0) * out.high : x);
}

} // namespace velmor
