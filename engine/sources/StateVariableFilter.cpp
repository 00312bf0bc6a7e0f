/*
 * Turns a cutoff and a Q into the coefficients a1, a2, a3 and k that processSample applies to the
 * states ic1eq and ic2eq. Both setters end in setParameters, which clamps against the current
 * sample rate and skips the tangent when nothing changed. The rate therefore has to be set first,
 * and the parameters again after it changes.
 */
#include "engine/sources/StateVariableFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{

constexpr float maximumCutoffFraction = 0.45f;
constexpr float minimumCutoffHz = 1.0f;
constexpr float minimumNormalisedCutoffHz = 10.0f;
constexpr float minimumQ = 0.05f;
constexpr float maximumQ = 50.0f;
constexpr float resonanceQRange = 19.5f;
constexpr float resonanceQBase = 0.5f;

float maximumCutoff (double sampleRate) noexcept
{
    return static_cast<float> (static_cast<double> (maximumCutoffFraction) * sampleRate);
}

} // namespace

void StateVariableFilter::setSampleRate (double newSampleRate) noexcept
{
    // The coefficients depend on the rate, so even an unchanged cutoff and Q must be recomputed.
    parametersValid = false;
    reset();
    // std::max would pass a NaN rate through, so NaN is caught first.
    sampleRate = std::isnan (newSampleRate) ? 1.0 : std::max (newSampleRate, 1.0);
}

void StateVariableFilter::reset() noexcept
{
    ic1eq = 0.0f;
    ic2eq = 0.0f;
}

void StateVariableFilter::setParameters (float cutoffHz, float quality) noexcept
{
    const float maxCutoff = maximumCutoff (sampleRate);
    float fc = cutoffHz;

    if (fc > maxCutoff)
        fc = maxCutoff;
    // The negated test also catches NaN, which ends at the minimum.
    if (!(fc >= minimumCutoffHz))
        fc = minimumCutoffHz;

    float qq = quality;

    if (qq > maximumQ)
        qq = maximumQ;
    if (!(qq >= minimumQ))
        qq = minimumQ;

    if (parametersValid && fc == cutoff && qq == q)
        return;

    cutoff = fc;
    q = qq;
    parametersValid = true;
    k = 1.0f / qq;

    const auto g = static_cast<float> (std::tan (std::numbers::pi * static_cast<double> (fc) / sampleRate));
    a1 = 1.0f / ((k + g) * g + 1.0f);
    a2 = g * a1;
    a3 = g * a2;
}

void StateVariableFilter::setNormalisedParameters (float cutoffHz, float resonance) noexcept
{
    const float r = std::clamp (std::isnan (resonance) ? 0.0f : resonance, 0.0f, 1.0f);
    const float maxCutoff = maximumCutoff (sampleRate);
    float fc = cutoffHz;

    if (fc > maxCutoff)
        fc = maxCutoff;
    if (!(fc >= minimumNormalisedCutoffHz))
        fc = minimumNormalisedCutoffHz;

    // Squaring gives finer control at low resonance: 0.5 yields 19.5 x 0.25 + 0.5 = Q 5.375.
    setParameters (fc, resonanceQRange * r * r + resonanceQBase);
}

} // namespace velmor
