/*
 * Distorts each channel with a cubic, a fold or a circuit curve, optionally filtering before or
 * after it and softening the result with a fixed low-pass. prepare stores the rate and must run
 * before configure, whose filter designs use it. configure turns the raw values into coefficients,
 * curve constants and gains while the integrator states run on, and processSample passes both
 * channels through the enabled steps in the configured order. Each channel owns its filter states,
 * oversampling filter and previous input.
 */
#include "fx/algorithms/SpectrumShaperFx.h"

#include "engine/filters/ResponseCascadeWeights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kStateFloor = 1.0e-30;
constexpr double kDarkCutoffHz = 6000.0;
constexpr int kOversamplingQuality = 4;

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
bool switchOn (float v) noexcept { return v >= 0.5f; }
/** Nearest integer, halves away from zero, then clamped. */
int32_t roundedIndex (float v, int32_t low, int32_t high, float fallback) noexcept
{
    return std::clamp (static_cast<int32_t> (std::lround (finiteOr (v, fallback))), low, high);
}
} // namespace

void SpectrumShaperFx::SvfStage::design (double frequencyHz, double q, double rate) noexcept
{
    const double f = std::clamp (frequencyHz, 10.0, 0.49 * rate);
    const double g = std::tan (std::numbers::pi * f / rate);
    k = 1.0 / std::clamp (q, 0.1, 40.0);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = a1 * g;
    a3 = a2 * g;
}

std::array<double, 2> SpectrumShaperFx::SvfStage::step (double x) noexcept
{
    const double d = x - ic2;
    // Both outputs are solved from the old states, so neither state may be overwritten before band
    // and low are known.
    const double band = a1 * ic1 + a2 * d;
    const double low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0 * band - ic1;
    ic2 = 2.0 * low - ic2;
    // The two integrators are flushed together: clearing only the band
    // state while the low state is still above the floor leaves the low
    // state decaying at 1 - 2 a3 per sample, which at 20 Hz keeps a silent
    // tail alive for half a minute.
    if (std::fabs (ic1) < kStateFloor && std::fabs (ic2) < kStateFloor)
        ic1 = ic2 = 0.0;
    else if (!std::isfinite (ic1) || !std::isfinite (ic2))
        ic1 = ic2 = 0.0;
    return { low, band };
}

void SpectrumShaperFx::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, 8000.0, 384000.0) : 48000.0;
    for (auto& o : oversampling)
        o.prepare (sampleRate, kOversamplingQuality);
    // At a rate of 8000 the corner drops from 6000 to 0.49 x 8000 = 3920 Hz. No control moves it,
    // so it is designed only here.
    for (auto& d : darkFilters)
        d.design (std::min (0.49 * sampleRate, kDarkCutoffHz), 1.0, sampleRate);
    clear();
}

void SpectrumShaperFx::clear() noexcept
{
    for (auto& channel : filterStages)
        for (auto& s : channel)
            s.ic1 = s.ic2 = 0.0;
    for (auto& d : darkFilters)
        d.ic1 = d.ic2 = 0.0;
    for (auto& o : oversampling)
        o.clear();
    previousInput = {};
}

void SpectrumShaperFx::configure (int mode, const std::array<float, 32>& v, bool qualityOn) noexcept
{
    curve = std::clamp (mode, 0, kCurves - 1);
    driveDb = std::clamp (finiteOr (v[0], 18.0f), 0.0f, 48.0f);
    autoGainOrTriangle = switchOn (finiteOr (v[1], curve == kFoldCurve ? 0.0f : 1.0f));

    const float g = std::pow (10.0f, 0.05f * driveDb);
    cubicInputScale = g * 0.1f;
    // The exponents 1.25 and -0.25 add up to 1, so the slope around zero is g x pi / 2 while more
    // drive lowers the peaks. At 0 dB the sine first peaks at x = 10, at 20 dB at about 0.56.
    foldRate = std::pow (g, 1.25f) * std::numbers::pi_v<float> / 20.0f;
    foldLevel = std::pow (g, -0.25f) * 10.0f;
    circuitCurve = DriveCircuitCurve::make (driveDb, curve + 1);

    // The circuit curves count their level from -10.5 dB, which gives a factor of 1 before
    // compensation; for the cubic and the fold the same setting is a plain -10.5 dB, about 0.3.
    const float offsetDb = (curve == kCubicCurve || curve == kFoldCurve) ? 0.0f : 10.5f;
    outputGain = std::pow (10.0f, (offsetDb + std::clamp (finiteOr (v[2], -10.5f), -24.0f, 3.0f)) * 0.05f);
    if (curve != kFoldCurve)
        outputGain *= driveCircuitCompensationGain (driveDb, curve + 1, autoGainOrTriangle);

    filterEnabled = switchOn (v[3]);
    response = roundedIndex (v[6], 0, 4, 0.0f);
    stages = roundedIndex (v[7], 1, 3, 1.0f);
    postFilter = switchOn (v[8]);
    dark = switchOn (v[9]);
    quality = qualityOn;

    const float q = std::clamp (finiteOr (v[5], 0.70710677f), 0.5f, 15.0f);
    // Spreads q logarithmically over 0..1: 0.5 gives 0, 15 gives 1 and the default 0.707 about
    // 0.23.
    const double position = std::log1p (std::expm1 (5.0) * (q - 0.5) / 14.5) / 5.0;
    filterGain = std::pow (10.0, responseCascadeWeight (position, stages, response) * 0.05);

    const double frequency = finiteOr (v[4], 1000.0f);
    for (auto& channel : filterStages)
        for (auto& s : channel)
        {
            const double ic1 = s.ic1, ic2 = s.ic2;
            s.design (frequency, q, sampleRate);
            s.ic1 = ic1;
            s.ic2 = ic2;
        }
}

float SpectrumShaperFx::filterChannel (int channel, float input) noexcept
{
    double x = input;
    for (int i = 0; i < stages; ++i)
    {
        auto& s = filterStages[static_cast<std::size_t> (channel)][static_cast<std::size_t> (i)];
        const auto [low, band] = s.step (x);
        // With k = 1 / q the cases are low-pass, all-pass, high-pass, band-pass and notch. The
        // band-pass is left unscaled, so its centre gain per stage equals q.
        switch (response)
        {
            case 0: x = low; break;
            case 1: x = x - 2.0 * s.k * band; break;
            case 2: x = x - s.k * band - low; break;
            case 3: x = band; break;
            default: x = x - s.k * band; break;
        }
    }
    return static_cast<float> (x * filterGain);
}

void SpectrumShaperFx::filterCascade (float& left, float& right) noexcept
{
    left = filterChannel (0, left);
    right = filterChannel (1, right);
}

float SpectrumShaperFx::shape (float x) const noexcept
{
    if (curve == kCubicCurve)
    {
        // In double precision so that the knee gives exactly +-10 (15 x 2/3).
        const double t = std::clamp (static_cast<double> (cubicInputScale * x), -1.0, 1.0);
        // At 20 dB an input of 0.5 gives t = 0.5 and 6.875 out; from t = 1 on the output rests at
        // 10.
        return static_cast<float> ((t - t * t * t / 3.0) * 15.0);
    }
    if (curve == kFoldCurve)
    {
        float s = std::sin (foldRate * x);
        if (autoGainOrTriangle)
            s = std::asin (s);
        return foldLevel * s;
    }
    return circuitCurve.shape (x);
}

float SpectrumShaperFx::shapeChannel (int channel, float input) noexcept
{
    // A non-finite input becomes 0 here, before it can be stored in previous and spoil the next
    // interpolation.
    const float x = std::isfinite (input) ? std::clamp (input, -32.0f, 32.0f) : 0.0f;
    auto& previous = previousInput[static_cast<std::size_t> (channel)];
    float value = 0.0f;
    if (!quality)
        value = shape (x);
    else
    {
        auto& filter = oversampling[static_cast<std::size_t> (channel)];
        for (int j = 1; j <= 4; ++j)
            value = filter.process (shape (previous + 0.25f * static_cast<float> (j) * (x - previous)));
    }
    previous = x;
    return value * outputGain;
}

void SpectrumShaperFx::processSample (float& left, float& right) noexcept
{
    // The curve is nonlinear, so the filter's place matters: ahead of it the resonance drives the
    // curve harder, behind it the added harmonics are filtered as well.
    if (filterEnabled && !postFilter)
        filterCascade (left, right);
    left = shapeChannel (0, left);
    right = shapeChannel (1, right);
    if (filterEnabled && postFilter)
        filterCascade (left, right);
    if (dark)
    {
        left = static_cast<float> (darkFilters[0].step (left)[0]);
        right = static_cast<float> (darkFilters[1].step (right)[0]);
    }
}

} // namespace velmor
