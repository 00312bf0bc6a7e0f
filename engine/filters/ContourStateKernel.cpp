#include "engine/filters/ContourStateKernel.h"

#include "engine/filters/ContourSection.h"

#include "engine/filters/FilterKernelLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double maximumRate = 384000.0;
constexpr double fallbackRate = 48000.0;
constexpr double levelSlope = 4.0; // the resonant peak grows about as 4 R + 1
constexpr double stateFloor = 1.0e-30;

double byResponse (int response, double low, double high, double band) noexcept
{
    switch (response)
    {
        case 1:
            return high;
        case 2:
            return band;
        default:
            return low;
    }
}

} // namespace

void ContourStateKernel::prepare (double rate) noexcept
{
    sampleRate = std::isnan (rate) ? fallbackRate : std::clamp (rate, filterKernelLimits::minimumRate, maximumRate);
    clearStates();
    cachedCutoffHz = -1.0f;
    cachedResonance = -1.0f;
    cachedBalance = -1.0f;
    drive.invalidate();
}

void ContourStateKernel::design (int newResponse, bool newTwoSections, float cutoffHz, float resonance) noexcept
{
    response = newResponse >= 0 && newResponse <= 2 ? newResponse : 0;
    twoSections = newTwoSections;

    const float fc = filterKernelLimits::cutoffOf (cutoffHz, sampleRate);
    const float r = filterKernelLimits::resonanceOf (resonance, ContourSection::maximumResonance);
    if (fc == cachedCutoffHz && r == cachedResonance)
        return;
    cachedCutoffHz = fc;
    cachedResonance = r;
    cachedBalance = -1.0f; // the output gain depends on the resonance: the next sample recomputes it

    frequency = 2.0 * std::sin (std::numbers::pi * fc / (2.0 * sampleRate));
    const double r4 = std::pow (static_cast<double> (r), 0.25);
    // The damping never goes below what keeps the double step stable at this frequency.
    const double stableDamping = 2.0 / frequency - frequency / 2.0;
    damping1 = std::min (stableDamping, 2.0 * (1.0 - r4));
    damping2 = std::min (stableDamping, (1.0 - r4) * (1.0 - r4) + 1.0);
}

float ContourStateKernel::process (float input, float linearDrive, float balance) noexcept
{
    if (!std::isfinite (input))
    {
        clearStates();
        return 0.0f;
    }

    const float b = std::isfinite (balance) ? std::clamp (balance, 0.0f, 1.0f) : 0.0f;
    if (b != cachedBalance)
    {
        cachedBalance = b;
        const double peak = levelSlope * std::max (cachedResonance, 0.0f); // before a design: unity
        outputGain = (b * peak + 1.0) / (peak + 1.0);
    }

    drive.follow (linearDrive);
    double x = drive.shape (static_cast<double> (input));
    const int count = twoSections ? 2 : 1;
    for (int i = 0; i < count; ++i)
    {
        auto& s = sections[static_cast<std::size_t> (i)];
        const double q = i == 0 ? damping1 : damping2;

        s.low += frequency * s.band;
        const double h1 = (x + s.previous) * 0.5 - s.low - q * s.band;
        s.band += frequency * h1;
        const double o1 = byResponse (response, s.low, h1, s.band);

        s.low += frequency * s.band;
        const double h2 = x - s.low - q * s.band;
        s.band += frequency * h2;
        const double o2 = byResponse (response, s.low, h2, s.band);
        s.previous = x;

        const double out = (o1 + o2) * 0.5;
        if (!std::isfinite (s.low) || !std::isfinite (s.band) || !std::isfinite (out))
        {
            clearStates();
            return 0.0f;
        }
        if (std::abs (s.low) < stateFloor)
            s.low = 0.0;
        if (std::abs (s.band) < stateFloor)
            s.band = 0.0;
        x = out;
    }
    return static_cast<float> (x * outputGain);
}

} // namespace velmor
