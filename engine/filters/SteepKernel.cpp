#include "engine/filters/SteepKernel.h"

#include "engine/filters/StateFloor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

constexpr double sectionDamping = std::numbers::sqrt2;
constexpr double minimumSectionHz = 20.0;
constexpr double maximumSectionHz = 20000.0;
constexpr double maximumSectionShare = 0.45;
constexpr double defaultSpread = 0.5;

constexpr int highPassResponse = 1;
constexpr int bandPassResponse = 2;
constexpr int notchResponse = 4;

void designCascade (SteepKernel::Cascade& cascade, double frequencyHz, double sampleRate) noexcept
{
    const double upperHz = std::min (maximumSectionShare * sampleRate, maximumSectionHz);
    const double f = std::clamp (frequencyHz, minimumSectionHz, upperHz);
    cascade.g = std::tan (std::numbers::pi * f / sampleRate);
    cascade.a1 = 1.0 / ((cascade.g + sectionDamping) * cascade.g + 1.0);
    cascade.a2 = cascade.a1 * cascade.g;
    cascade.a3 = cascade.a2 * cascade.g;
}

bool cascadeAtRest (const SteepKernel::Cascade& cascade) noexcept
{
    return std::all_of (
        cascade.states.begin(), cascade.states.end(), [] (const auto& s) { return s[0] == 0.0 && s[1] == 0.0; });
}

} // namespace

void SteepKernel::prepare (double rate) noexcept
{
    sampleRate = rate;
    cachedCutoffHz = -1.0;
    reset();
}

void SteepKernel::reset() noexcept
{
    for (auto* cascade : { &cascadeA, &cascadeB })
        for (auto& s : cascade->states)
            s = { 0.0, 0.0 };
}

void SteepKernel::design (int newResponse, double cutoffHz, double spread) noexcept
{
    const double s = std::isnan (spread) ? defaultSpread : spread;
    if (newResponse == response && cutoffHz == cachedCutoffHz && s == cachedSpread)
        return;
    response = newResponse;
    cachedCutoffHz = cutoffHz;
    cachedSpread = s;

    const double amount = std::clamp (s, 0.0, 1.0);
    switch (response)
    {
        case highPassResponse:
            designCascade (cascadeB, cutoffHz, sampleRate);
            break;
        case bandPassResponse:
        {
            const double d = std::exp2 (2.6 * amount + 1.4);
            designCascade (cascadeA, cutoffHz * d, sampleRate);
            designCascade (cascadeB, cutoffHz / d, sampleRate);
            break;
        }
        case notchResponse:
        {
            const double d = std::exp2 (0.9 * amount + 0.1);
            designCascade (cascadeA, cutoffHz / d, sampleRate);
            designCascade (cascadeB, cutoffHz * d, sampleRate);
            break;
        }
        default:
            designCascade (cascadeA, cutoffHz, sampleRate);
            break;
    }
}

double SteepKernel::processCascade (Cascade& cascade, double input, bool highPass) noexcept
{
    const double a1 = cascade.a1;
    const double a2 = cascade.a2;
    const double a3 = cascade.a3;
    double x = input;
    // Each section's band and low outputs split into the part its states give
    // and the part its input gives, so that the chain from one section to the
    // next waits for one multiply and one add only:
    //   band = a1 ic1 + a2 (x - ic2) = (a1 ic1 - a2 ic2) + a2 x
    //   low  = a2 ic1 + ic2 + a3 (x - ic2) = (a2 ic1 + ic2 - a3 ic2) + a3 x
    //   high = x - sqrt2 band - low = a1 x - (sqrt2 bandRest + lowRest),
    // since a1 (1 + sqrt2 g + g^2) = 1 gives 1 - sqrt2 a2 - a3 = a1.
    for (auto& [ic1, ic2] : cascade.states)
    {
        const double bandRest = a1 * ic1 - a2 * ic2;
        const double lowRest = a2 * ic1 + ic2 - a3 * ic2;
        const double band = bandRest + a2 * x;
        const double low = lowRest + a3 * x;
        const double next = highPass ? a1 * x - (sectionDamping * bandRest + lowRest) : low;
        ic1 = flushBelowStateFloor (2.0 * band - ic1);
        ic2 = flushBelowStateFloor (2.0 * low - ic2);
        x = next;
    }
    return x;
}

double SteepKernel::process (double input) noexcept
{
    double y = 0.0;
    switch (response)
    {
        case highPassResponse:
            y = processCascade (cascadeB, input, true);
            break;
        case bandPassResponse:
            y = processCascade (cascadeA, processCascade (cascadeB, input, true), false);
            break;
        case notchResponse:
            y = processCascade (cascadeA, input, false) + processCascade (cascadeB, input, true);
            break;
        default:
            y = processCascade (cascadeA, input, false);
            break;
    }
    if (!std::isfinite (y))
    {
        reset();
        return 0.0;
    }
    return y;
}

bool SteepKernel::isAtRest() const noexcept
{
    return cascadeAtRest (cascadeA) && cascadeAtRest (cascadeB);
}

} // namespace velmor
