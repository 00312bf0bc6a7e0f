/*
 * Turns the louder channel's peak into one gain for both channels, smoothing first the level and
 * then the reduction in dB. The rate must be set before the controls are configured, since the
 * time coefficients are derived from it. Configuring leaves both running states alone, so controls
 * can move during playback.
 */
#include "fx/algorithms/GainDynamicsFx.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }
} // namespace

void GainDynamicsFx::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::max (rate, 8000.0) : 48000.0;
    clear();
}

void GainDynamicsFx::clear() noexcept
{
    detectorLevel = 0.0f;
    reductionDb = 0.0f;
}

float GainDynamicsFx::coefficientFor (float ms) const noexcept
{
    const double t = std::clamp (static_cast<double> (finiteOr (ms, 1.0f)), 0.01, 2000.0);
    // 10 ms at 48000 Hz gives e^(-1/480), about 0.9979.
    return static_cast<float> (std::exp (-1000.0 / (t * sampleRate)));
}

void GainDynamicsFx::configure (const std::array<float, 32>& v) noexcept
{
    thresholdDb = std::clamp (finiteOr (v[0], -18.0f), -60.0f, 20.0f);
    slope = 1.0f - 1.0f / std::clamp (finiteOr (v[1], 4.0f), 1.0f, 100.0f);
    detectorAttack = coefficientFor (v[2]);
    detectorRelease = coefficientFor (v[3]);
    gainAttack = coefficientFor (v[4]);
    gainRelease = coefficientFor (v[5]);
    detectorTrimDb = std::clamp (finiteOr (v[6], 0.0f), -24.0f, 24.0f);
    outputDb = std::clamp (finiteOr (v[7], 0.0f), -24.0f, 24.0f);
}

void GainDynamicsFx::processSample (float& left, float& right) noexcept
{
    const float p = std::max (std::fabs (left), std::fabs (right));
    float d = detectorLevel;
    d = p + (d - p) * (p > d ? detectorAttack : detectorRelease);
    // The comparison is false for NaN, so a bad peak resets the level instead of staying in it.
    detectorLevel = d > 1.0e-20f ? d : 0.0f;

    const float level = 20.0f * std::log10 (std::max (detectorLevel, 1.0e-12f));
    // A steady peak of 1 with threshold -18 dB, ratio 4 and no trim gives 18 x 0.75 = 13.5 dB, a
    // gain of about 0.21.
    const float over = std::max (0.0f, level + detectorTrimDb - thresholdDb) * slope;
    float r = reductionDb;
    r = over + (r - over) * (over > r ? gainAttack : gainRelease);
    reductionDb = r > 1.0e-7f ? r : 0.0f;

    const float gain = std::pow (10.0f, (outputDb - reductionDb) * 0.05f);
    left *= gain;
    right *= gain;
}

} // namespace velmor
