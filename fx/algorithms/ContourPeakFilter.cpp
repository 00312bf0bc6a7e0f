/*
 * Runs two state-variable steps per sample with coefficients that configure computes. prepare must
 * come first, since the cutoff limit and the frequency depend on the rate, and it unsets the
 * caches so the next configure computes them again. low, band and the previous driven input carry
 * over between samples; variation scales only the output and never enters the loop.
 */
#include "fx/algorithms/ContourPeakFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{
constexpr double kMinimumRate = 8000.0, kMaximumRate = 384000.0, kDefaultRate = 48000.0;
constexpr float kDefaultCutoffHz = 1000.0f, kMinimumCutoffHz = 1.0f;
constexpr double kMaximumCutoffShare = 0.44;
/** The resonant peak grows about as 4 R + 1: the variation gain's law. */
constexpr double kPeakSlope = 4.0;
constexpr double kStateFloor = 1.0e-30;

float unitOrZero (float v) noexcept
{
    return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f;
}
} // namespace

void ContourPeakFilter::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinimumRate, kMaximumRate) : kDefaultRate;
    cachedCutoffHz = cachedResonance = cachedVariation = cachedDrive = -1.0f;
    clear();
}

void ContourPeakFilter::clear() noexcept
{
    low = band = previous = 0.0;
}

void ContourPeakFilter::configure (float cutoffHz, float resonance, float drive, float variation) noexcept
{
    // The lower limit of 1 Hz keeps frequency above 0, which the damping bound divides by.
    const float fc = std::clamp (std::isfinite (cutoffHz) ? cutoffHz : kDefaultCutoffHz,
                                 kMinimumCutoffHz,
                                 static_cast<float> (kMaximumCutoffShare * sampleRate));
    const float r =
        std::isfinite (resonance) ? std::clamp (resonance, 0.0f, static_cast<float> (kMaximumResonance)) : 0.0f;
    const float v = unitOrZero (variation);
    const float w = unitOrZero (drive);
    if (fc != cachedCutoffHz || r != cachedResonance)
    {
        // At 0.44 fs the frequency is about 1.275, so the bound of about 0.931 replaces the
        // damping of 2 that zero resonance asks for.
        frequency = 2.0 * std::sin (std::numbers::pi * fc / (2.0 * sampleRate));
        // Never below what keeps the double step stable at this frequency.
        damping = std::min (2.0 / frequency - frequency / 2.0, 2.0 * (1.0 - std::pow (static_cast<double> (r), 0.25)));
        cachedCutoffHz = fc;
        cachedResonance = r;
    }
    if (w != cachedDrive)
    {
        driveFactor = std::pow (1.0 + w, 4.0);
        cachedDrive = w;
    }
    cachedVariation = v;
    // At resonance 0.5 the gain is 1/3 with variation 0, 2/3 with 0.5 and 1 with 1.
    variationGain = (kPeakSlope * r * v + 1.0) / (kPeakSlope * r + 1.0);
}

float ContourPeakFilter::processSample (float input) noexcept
{
    if (!std::isfinite (input))
    {
        clear();
        return 0.0f;
    }
    double x = input;
    if (driveFactor > kTransparentDrive)
        x = 3.0 * std::tanh (driveFactor * x / 3.0);

    const double middle = (x + previous) * 0.5;
    // The order matters: high uses the new low and band the new high, while low still uses the old
    // band.
    const double low1 = low + frequency * band;
    const double high1 = middle - low1 - damping * band;
    const double band1 = band + frequency * high1;

    const double low2 = low1 + frequency * band1;
    const double high2 = x - low2 - damping * band1;
    const double band2 = band1 + frequency * high2;

    previous = x;
    low = low2;
    band = band2;
    const double y = (low2 + high2 + band2) * 0.5 + (low1 + high1 + band1) * 0.5;
    // A NaN or infinity kept in low or band would spoil the samples that follow, so the states are
    // dropped at once.
    if (!std::isfinite (low2) || !std::isfinite (band2) || !std::isfinite (y))
    {
        clear();
        return 0.0f;
    }
    if (std::abs (low) < kStateFloor)
        low = 0.0;
    if (std::abs (band) < kStateFloor)
        band = 0.0;
    return static_cast<float> (y * variationGain);
}

} // namespace velmor
