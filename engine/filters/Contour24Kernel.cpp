#include "engine/filters/Contour24Kernel.h"

#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr float criticalQuality = 1.0f; // the second section never resonates above this

} // namespace

void Contour24Kernel::prepare (double rate) noexcept
{
    sampleRate = filterKernelLimits::rateOf (rate);
    clearStates();
    cachedCutoffHz = -1.0f;
    cachedResonance = -1.0f;
    drive.invalidate();
}

float Contour24Kernel::design (float cutoffHz, float resonance) noexcept
{
    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float r = filterKernelLimits::resonanceOf (resonance, ContourSection::maximumResonance);
    if (fc == cachedCutoffHz && r == cachedResonance)
        return secondQuality;
    cachedCutoffHz = fc;
    cachedResonance = r;

    // The quality in single precision, as the kernel stores it.
    quality = static_cast<float> (ContourSection::qualityFor (r));
    secondQuality = std::min (quality, criticalQuality);
    const double g = std::tan (std::numbers::pi * fc / sampleRate);
    sections[0].setCoefficients (g, 1.0 / quality);
    sections[1].setCoefficients (g, 1.0 / secondQuality);
    return secondQuality;
}

float Contour24Kernel::process (float input, float linearDrive, float balance) noexcept
{
    drive.follow (linearDrive);
    double x = drive.shape (static_cast<double> (input));
    const double b = std::isfinite (balance) ? std::clamp (static_cast<double> (balance), 0.0, 1.0) : 0.0;
    const double highShare = std::min (2.0 * b, 1.0);
    const double lowShare = std::min (2.0 - 2.0 * b, 1.0);

    for (auto& section : sections)
    {
        const auto out = section.step (x);
        if (!section.settleStates())
        {
            section.clearStates();
            return 0.0f;
        }
        x = out.high * highShare + out.low * lowShare;
    }
    return static_cast<float> (x);
}

} // namespace velmor
