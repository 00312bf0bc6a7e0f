#include "engine/sources/SampleResonatorBank.h"

#include "engine/sources/FloatFlush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
/** No band is tuned above 0.45 of the rate, well clear of Nyquist. */
constexpr double highestBandFraction = 0.45;
/** The six-band resonators reach down to 1 Hz, the eight-band ones to 20 Hz. */
constexpr double lowestModalHz = 1.0;
constexpr double lowestBandHz = 20.0;
/** Six-band Q runs 1..1000 on an expm1 curve of this steepness. */
constexpr double modalQualityCurve = 5.0;
constexpr double modalQualitySpan = 999.0;
/** Eight-band Q runs 0.5..50 on the square of the resonance. */
constexpr float bandQualitySpan = 49.5f;
constexpr float lowestBandQuality = 0.5f;
/** The eight band-passes sum well above unity at high Q: scaled by a quarter. */
constexpr float bandSumScale = 0.25f;
/** Modal states this small are rounded to 0 to keep denormals out of the double path. */
constexpr double modalStateFloor = 1.0e-28;

double flushState (double x) noexcept
{
    return std::abs (x) < modalStateFloor ? 0.0 : x;
}
} // namespace

std::array<std::array<StateVariableFilter, SampleResonatorBank::svfBandCount>, SampleResonatorBank::channelCount>
SampleResonatorBank::makeBandFilters() noexcept
{
    std::array<std::array<StateVariableFilter, svfBandCount>, channelCount> filters{};
    for (auto& channel : filters)
        for (auto& f : channel)
            f.mode = StateVariableFilter::bandPass;
    return filters;
}

double
SampleResonatorBank::modalFrequency (int k, double frequencyHz, double rate, float coarse, float inharmonicity) noexcept
{
    const double stretch = std::exp2 (2.0 * static_cast<double> (inharmonicity));
    const double transpose = std::exp2 (static_cast<double> (coarse) / 12.0);
    const double ratio = partialRatios[static_cast<size_t> (std::clamp (k, 0, modalBandCount - 1))];
    return std::clamp (std::pow (ratio, stretch) * transpose * frequencyHz, lowestModalHz, highestBandFraction * rate);
}

double
SampleResonatorBank::bandFrequency (int i, double frequencyHz, double rate, float coarse, float inharmonicity) noexcept
{
    const double transpose = std::exp2 (static_cast<double> (coarse) / 12.0);
    const double stretch = std::exp2 (static_cast<double> (inharmonicity) * i / svfBandCount);
    return std::clamp (stretch * (i + 1) * transpose * frequencyHz, lowestBandHz, highestBandFraction * rate);
}

double SampleResonatorBank::modalQuality (float resonance) noexcept
{
    return std::expm1 (modalQualityCurve * resonance) / std::expm1 (modalQualityCurve) * modalQualitySpan + 1.0;
}

float SampleResonatorBank::bandQuality (float resonance) noexcept
{
    return bandQualitySpan * resonance * resonance + lowestBandQuality;
}

void SampleResonatorBank::clearStates() noexcept
{
    if (!statesHeld)
        return;
    statesHeld = false;
    for (auto& channel : modalResonators)
        for (auto& r : channel)
            r.ic1 = r.ic2 = 0.0;
    for (auto& channel : bandFilters)
        for (auto& f : channel)
            f.reset();
}

void SampleResonatorBank::setModel (bool harmonic) noexcept
{
    if (harmonic == harmonicModel)
        return;
    harmonicModel = harmonic;
    lastFrequency = -1.0;
    clearStates();
}

void SampleResonatorBank::updateCoefficients (double frequencyHz, double rate) noexcept
{
    if (harmonicModel)
    {
        const double q = modalQuality (resonance);
        const double stretch = std::exp2 (2.0 * static_cast<double> (inharmonicity));
        for (int k = 0; k < modalBandCount; ++k)
        {
            const double f = modalFrequency (k, frequencyHz, rate, coarse, inharmonicity);
            const double g = std::tan (std::numbers::pi * f / rate);
            ModalResonator coefficients;
            coefficients.a1 = 1.0 / ((1.0 / q + g) * g + 1.0);
            coefficients.a2 = coefficients.a1 * g;
            coefficients.a3 = coefficients.a2 * g;
            coefficients.gain =
                1.0 / (partialRatios[static_cast<size_t> (k)] * modalBandCount * std::max (stretch, 1.0));
            for (auto& channel : modalResonators)
            {
                auto& r = channel[static_cast<size_t> (k)];
                r.a1 = coefficients.a1;
                r.a2 = coefficients.a2;
                r.a3 = coefficients.a3;
                r.gain = coefficients.gain;
            }
        }
    }
    else
    {
        const float q = bandQuality (resonance);
        for (int i = 0; i < svfBandCount; ++i)
        {
            const auto f = static_cast<float> (bandFrequency (i, frequencyHz, rate, coarse, inharmonicity));
            for (auto& channel : bandFilters)
                channel[static_cast<size_t> (i)].setParameters (f, q);
        }
    }

    lastCoarse = coarse;
    lastResonance = resonance;
    lastInharmonicity = inharmonicity;
    lastFrequency = frequencyHz;
}

double SampleResonatorBank::processModal (int channel, double x) noexcept
{
    double sum = 0.0;
    for (auto& r : modalResonators[static_cast<size_t> (channel)])
    {
        const double v = x - r.ic2;
        const double bp = r.a1 * r.ic1 + r.a2 * v;
        const double lp = r.ic2 + r.a2 * r.ic1 + r.a3 * v;
        r.ic1 = flushState (2.0 * bp - r.ic1);
        r.ic2 = flushState (2.0 * lp - r.ic2);
        sum += bp * r.gain;
    }
    return sum;
}

float SampleResonatorBank::processBands (int channel, float x) noexcept
{
    float sum = 0.0f;
    for (auto& f : bandFilters[static_cast<size_t> (channel)])
        sum += f.processSample (x);
    return sum;
}

void SampleResonatorBank::process (float& left, float& right, double frequencyHz, double renderRate) noexcept
{
    if (mix == 0.0f)
        return;

    statesHeld = true;
    if (renderRate != lastSampleRate)
    {
        lastSampleRate = renderRate;
        for (auto& channel : modalResonators)
            for (auto& r : channel)
                r.ic1 = r.ic2 = 0.0;
        for (auto& channel : bandFilters)
            for (auto& f : channel)
            {
                f.setSampleRate (std::max (renderRate, 1.0));
                f.mode = StateVariableFilter::bandPass;
            }
        lastFrequency = -1.0;
    }

    if (frequencyHz != lastFrequency || coarse != lastCoarse || resonance != lastResonance ||
        inharmonicity != lastInharmonicity)
        updateCoefficients (frequencyHz, renderRate);

    const double wet = mix;
    float* pair[channelCount] = { &left, &right };
    for (int c = 0; c < channelCount; ++c)
    {
        const float input = *pair[c];
        const float x = flushFloat (input);
        double out = 0.0;
        if (harmonicModel)
            out = (processModal (c, x) - input) * wet + input;
        else
            out = (static_cast<double> (bandSumScale * processBands (c, x)) - input) * wet + input;
        *pair[c] = flushFloat (static_cast<float> (out));
    }
}

} // namespace velmor
