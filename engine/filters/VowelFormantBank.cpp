#include "engine/filters/VowelFormantBank.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{
namespace
{

/** One formant of a vowel: its frequency, its level relative to the first
    formant and its bandwidth. */
struct Formant
{
    double frequencyHz;
    double levelDb;
    double bandwidthHz;
};

constexpr int vowelCount = 5;
using VowelFormants = std::array<Formant, VowelFormantBank::resonatorCount>;

constexpr std::array<VowelFormants, vowelCount> vowels{ {
    { { { 650.0, 0.0, 80.0 }, { 1080.0, -6.0, 90.0 }, { 2650.0, -7.0, 120.0 }, { 2900.0, -8.0, 130.0 } } },
    { { { 400.0, 0.0, 40.0 }, { 1620.0, -12.0, 80.0 }, { 2400.0, -9.0, 100.0 }, { 2800.0, -12.0, 120.0 } } },
    { { { 290.0, 0.0, 40.0 }, { 1870.0, -15.0, 90.0 }, { 2800.0, -18.0, 100.0 }, { 3250.0, -20.0, 120.0 } } },
    { { { 400.0, 0.0, 40.0 }, { 800.0, -10.0, 80.0 }, { 2600.0, -12.0, 100.0 }, { 2800.0, -12.0, 120.0 } } },
    { { { 202.0, 0.0, 40.0 }, { 1400.0, -12.0, 60.0 }, { 2200.0, -19.0, 100.0 }, { 3800.0, -20.0, 120.0 } } },
} };

constexpr double minimumRate = 1000.0;
constexpr double minimumScale = 0.1;
constexpr double maximumScale = 10.0;
constexpr double minimumQ = 0.1;
constexpr double maximumQ = 10.0;
constexpr double mutedLevelDb = -120.0;
constexpr double mutedBelowDb = -119.999; ///< a level this low switches the direct path off
constexpr double minimumFormantHz = 10.0;
constexpr double maximumFormantShare = 0.45; ///< of the rate
constexpr double resonatorGainScale = 5.925; ///< the formants' make-up gain at Q 1
constexpr double resonatorGainQExponent = 0.6;
constexpr double stateFloor = 1.0e-28;

double finiteOr (float value, double fallback) noexcept
{
    return std::isfinite (value) ? static_cast<double> (value) : fallback;
}

double lerp (double a, double b, double t) noexcept
{
    return a + (b - a) * t;
}

} // namespace

void VowelFormantBank::setSampleRate (double rate) noexcept
{
    sampleRate = std::isnan (rate) ? minimumRate : std::max (rate, minimumRate);
    designed = false;
    clearStates();
}

double
VowelFormantBank::setParameters (float newPosition, float newFrequencyScale, float newQ, float newLevelDb) noexcept
{
    const double p = std::clamp (finiteOr (newPosition, 0.0), 0.0, 1.0);
    const double s = std::clamp (finiteOr (newFrequencyScale, 1.0), minimumScale, maximumScale);
    const double quality = std::clamp (finiteOr (newQ, 1.0), minimumQ, maximumQ);
    const double level = std::clamp (finiteOr (newLevelDb, mutedLevelDb), mutedLevelDb, 0.0);
    if (designed && p == position && s == frequencyScale && quality == q && level == levelDb)
        return resonators.back().gain;
    position = p;
    frequencyScale = s;
    q = quality;
    levelDb = level;
    designed = true;

    // The position glides through the five vowels with a cosine ease between neighbours.
    const double x = 4.0 * p;
    const int v = std::min (static_cast<int> (std::floor (x)), vowelCount - 2);
    const double r = 0.5 - 0.5 * std::cos (std::numbers::pi * (x - v));
    const auto& from = vowels[static_cast<std::size_t> (v)];
    const auto& to = vowels[static_cast<std::size_t> (v + 1)];

    directGain = level <= mutedBelowDb ? 0.0 : std::pow (10.0, level / 20.0);

    const double maximumHz = maximumFormantShare * sampleRate;
    const double gainScale = resonatorGainScale * std::pow (quality, resonatorGainQExponent);
    for (std::size_t i = 0; i < resonators.size(); ++i)
    {
        const double f = std::clamp (lerp (from[i].frequencyHz, to[i].frequencyHz, r) * s, minimumFormantHz, maximumHz);
        const double bandwidth = lerp (from[i].bandwidthHz, to[i].bandwidthHz, r);
        const double w = 2.0 * std::numbers::pi * f / sampleRate;
        const double alpha = (bandwidth / quality) * std::sin (w) / (2.0 * f);
        const double e = 1.0 / (1.0 + alpha);
        auto& resonator = resonators[i];
        resonator.b0 = e * alpha;
        resonator.b1 = -e * alpha;
        resonator.a1 = -2.0 * std::cos (w) * e;
        resonator.a2 = (1.0 - alpha) * e;
        resonator.gain = gainScale * std::pow (10.0, lerp (from[i].levelDb, to[i].levelDb, r) / 20.0);
    }
    return resonators.back().gain;
}

float VowelFormantBank::process (float x) noexcept
{
    const double in = std::isfinite (x) ? static_cast<double> (x) : 0.0;
    double sum = directGain * in;
    for (auto& resonator : resonators)
    {
        const double y = resonator.b0 * in + resonator.s1;
        resonator.s1 = resonator.s2 - resonator.a1 * y;
        resonator.s2 = resonator.b1 * in - resonator.a2 * y;
        // The two states are flushed together: clearing one while the other
        // still rings disturbs the resonator by up to the floor every sample,
        // and a narrow formant keeps that disturbance alive as a tail that
        // never reaches 0.
        if (std::abs (resonator.s1) < stateFloor && std::abs (resonator.s2) < stateFloor)
            resonator.s1 = resonator.s2 = 0.0;
        sum += resonator.gain * y;
    }
    const auto out = static_cast<float> (sum);
    return std::isfinite (out) ? out : 0.0f;
}

void VowelFormantBank::clearStates() noexcept
{
    for (auto& resonator : resonators)
    {
        resonator.s1 = 0.0;
        resonator.s2 = 0.0;
    }
}

} // namespace velmor
