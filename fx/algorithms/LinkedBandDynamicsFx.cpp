/*
 * Splits a stereo pair into three bands, measures each band's level, turns it into a smoothed
 * decibel gain and sums the scaled bands through a DC blocker. configure converts the control
 * vector into per-band thresholds, slopes and coefficients that processSample then only reads.
 * prepare has to run before configure, since the filters and time constants depend on the rate,
 * and the filters get their design in the first configure after it. Detectors, gain states and
 * filter memories carry over between samples until clear.
 */
#include "fx/algorithms/LinkedBandDynamicsFx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{
constexpr double kLowestRateHz = 8000.0;
/** The DC blocker's corner. */
constexpr double kDcCornerHz = 12.0;
// Keeps the logarithms finite on silence: the floor reads as -700 dB for the level detector and
// -350 dB for the power detector.
constexpr double kLowestLevel = 1.0e-35;
constexpr double kFlushMagnitude = 1.0e-30;
constexpr double kHighOverLow = 1.2;

// Applied before each clamp, because NaN compares false with both limits and would pass through.
// An infinite control also takes the fallback, not the nearest limit.
double finiteOr (float v, double fallback) noexcept
{
    return std::isfinite (v) ? static_cast<double> (v) : fallback;
}

/** exp(-1 / (fs x T)) for a time T in ms within 0.0001 .. most. */
double timeCoefficient (float ms, double fallbackMs, double mostMs, double fs) noexcept
{
    // At 48 kHz 20 ms is 960 samples and gives about 0.99896; the shortest time gives practically
    // 0, so the smoothed value jumps to its target.
    return std::exp (-1.0 / (fs * 0.001 * std::clamp (finiteOr (ms, fallbackMs), 0.0001, mostMs)));
}

/** ln(10) / 20: a gain of 10^(dB / 20) as one exponential, which costs far less than a power. */
constexpr double kNepersPerDecibel = 0.11512925464970229;

double dbToGain (double db) noexcept
{
    return std::exp (db * kNepersPerDecibel);
}

float zeroUnlessNormalOutput (double y) noexcept
{
    return zeroUnlessNormal (static_cast<float> (y));
}
} // namespace

std::array<double, 2> LinkedBandDynamicsFx::crossoverFrequencies (float lowHz, float highHz, double fs) noexcept
{
    const double low = std::clamp (finiteOr (lowHz, 128.0), 20.0, 0.1 * fs);
    // A LOW of 3000 Hz with a HIGH of 2000 Hz gives 3600 Hz. Applying the ceiling last cannot
    // break the spacing, since LOW is at most 0.1 of the rate and 1.2 times that stays far below
    // 0.4.
    const double high = std::min (std::max (finiteOr (highHz, 2500.0), kHighOverLow * low), 0.4 * fs);
    return { low, high };
}

double LinkedBandDynamicsFx::curveGainDb (const Band& b, double e, double maxBoost, double maxCut) noexcept
{
    // Between the thresholds the gain stays 0 dB. With BELOW at -24 and up at 0.5, a level of -40
    // gives +8 dB; with ABOVE at -6 and a ratio of 4, a level of 0 gives -6 x 0.75 = -4.5 dB.
    double g = 0.0;
    if (e < b.belowDb)
        g = (b.belowDb - e) * b.up;
    else if (e > b.aboveDb)
        g = (b.aboveDb - e) * b.ratioFactor;
    return std::clamp (g, -maxCut, maxBoost);
}

void LinkedBandDynamicsFx::prepare (double rate) noexcept
{
    sampleRate = std::max (rate, kLowestRateHz);
    // No valid crossover is 0, so the next configure is bound to redesign the filters for the new
    // rate.
    designedLowHz = designedHighHz = 0.0;
    const double t = std::tan (kDcCornerHz * std::numbers::pi / sampleRate);
    dcC1 = 1.0 / (1.0 + t);
    dcC2 = (1.0 - t) / (1.0 + t);
    clear();
}

void LinkedBandDynamicsFx::clear() noexcept
{
    for (auto& s : sections)
        s.clearStates();
    detectors = {};
    // Only a placeholder: firstSample makes processSample overwrite it with the curve's target.
    gainStatesDb.fill (kStartingGainDb);
    dcPreviousInput = dcPreviousOutput = {};
    reductionMeterDb = 0.0f;
    firstSample = true;
}

void LinkedBandDynamicsFx::designSections() noexcept
{
    const auto low = static_cast<float> (designedLowHz);
    const auto high = static_cast<float> (designedHighHz);
    // Running two identical Butterworth sections in series makes each slope fourth-order, with
    // both sides 6 dB down at the crossover and in phase there.
    for (int k = 0; k < 2; ++k)
    {
        sections[static_cast<std::size_t> (k)].designButterworth (sampleRate, low, false);
        sections[static_cast<std::size_t> (2 + k)].designButterworth (sampleRate, low, true);
        sections[static_cast<std::size_t> (4 + k)].designButterworth (sampleRate, high, false);
        sections[static_cast<std::size_t> (6 + k)].designButterworth (sampleRate, high, true);
    }
}

void LinkedBandDynamicsFx::configure (const std::array<float, 32>& v) noexcept
{
    const auto [low, high] = crossoverFrequencies (v[lowCrossover], v[highCrossover], sampleRate);
    // Redesigning only on a change spares the filter design when configure is called repeatedly
    // with the same crossovers.
    if (low != designedLowHz || high != designedHighHz)
    {
        designedLowHz = low;
        designedHighHz = high;
        designSections();
    }

    constexpr std::array<double, kBands * 3> fallbackTimesMs{ 3.0, 5.0, 20.0, 3.0, 5.0, 20.0, 3.0, 5.0, 20.0 };
    for (int b = 0; b < kBands; ++b)
    {
        const auto row = [&] (int k) { return v[static_cast<std::size_t> (5 * b + k)]; };
        auto& band = bands[static_cast<std::size_t> (b)];
        band.belowDb = std::clamp (finiteOr (row (0), -24.0), -100.0, 40.0);
        // ABOVE is raised to BELOW when set lower, so the curve's two branches never overlap: -10
        // and -20 become -10 and -10.
        band.aboveDb = std::max (std::clamp (finiteOr (row (1), -6.0), -100.0, 40.0), band.belowDb);
        band.up = std::clamp (finiteOr (row (2), 0.0), 0.0, 100.0) * 0.01;
        // Flipping the sign turns the lift below the threshold into a cut: +8 dB becomes -8 dB.
        // The mask is read here, so a change takes effect at the next configure.
        if ((belowExpansionMask >> b) & 1)
            band.up = -band.up;
        // A ratio of 1 gives 0, no compression, and a ratio of 4 gives 0.75.
        band.ratioFactor = 1.0 - 1.0 / std::clamp (finiteOr (row (3), 1.0), 1.0, 1000.0);
        band.makeUpDb = std::clamp (finiteOr (row (4), 0.0), -48.0, 48.0);
        const auto time = [&] (int k)
        {
            const auto i = static_cast<std::size_t> (3 * b + k);
            return timeCoefficient (v[firstTimeRow + i], fallbackTimesMs[i], 3000.0, sampleRate);
        };
        band.detectorAttack = time (0);
        band.detectorRelease = time (1);
        band.recovery = time (2);
    }
    gainAttackCoefficient = timeCoefficient (v[gainAttack], 0.01, 1000.0, sampleRate);
    amountFactor = std::clamp (finiteOr (v[amount], 100.0), 0.0, 100.0) * 0.01;
    inputGain = dbToGain (std::clamp (finiteOr (v[input], 0.0), -48.0, 48.0));
    outputGain = dbToGain (std::clamp (finiteOr (v[output], 0.0), -48.0, 48.0));
    maxBoostDb = std::clamp (finiteOr (v[maxBoost], 40.0), 0.0, 60.0);
    maxCutDb = std::clamp (finiteOr (v[maxCut], 40.0), 0.0, 60.0);
}

void LinkedBandDynamicsFx::processSample (float& left, float& right) noexcept
{
    const float in[2] = { zeroUnlessNormal (left) * static_cast<float> (inputGain),
                          zeroUnlessNormal (right) * static_cast<float> (inputGain) };
    float split[kBands][2];
    for (int c = 0; c < 2; ++c)
    {
        const float x = in[c];
        split[0][c] = sections[1].process (c, sections[0].process (c, x));
        // Mid and high share this signal from above the low crossover, which the high crossover
        // then divides.
        const float u = sections[3].process (c, sections[2].process (c, x));
        split[1][c] = sections[5].process (c, sections[4].process (c, u));
        split[2][c] = sections[7].process (c, sections[6].process (c, u));
    }

    // Starting at 0 means boosts never show; the meter holds the deepest cut among the bands,
    // without make-up.
    double meter = 0.0;
    double sum[2] = { 0.0, 0.0 };
    for (int b = 0; b < kBands; ++b)
    {
        const auto& band = bands[static_cast<std::size_t> (b)];
        const double l = split[b][0], r = split[b][1];
        const double d = levelDetector ? (std::fabs (l) + std::fabs (r)) * 0.5 : (l * l + r * r) * 0.5;
        double& detector = detectors[static_cast<std::size_t> (b)];
        const double k = d > detector ? band.detectorAttack : band.detectorRelease;
        detector = detector * k + (1.0 - k) * d;
        // Doubling the mean power makes a full-scale sine in both channels read 0 dB; the level
        // detector reads the same sine as about -3.9 dB.
        const double e = levelDetector ? 20.0 * std::log10 (std::max (detector, kLowestLevel))
                                       : 10.0 * std::log10 (std::max (2.0 * detector, kLowestLevel));
        const double g = curveGainDb (band, e, maxBoostDb, maxCutDb);
        double& state = gainStatesDb[static_cast<std::size_t> (b)];
        // The gain starts at its target after prepare and reset whatever the
        // mask, so that no reset lifts the first samples by the starting gain.
        if (firstSample)
            state = g;
        // The attack applies whenever the gain has to fall, including when a boost is withdrawn;
        // recovery applies when it rises.
        const double kg = state > g ? gainAttackCoefficient : band.recovery;
        state = state * kg + (1.0 - kg) * g;
        const double applied = state * amountFactor;
        meter = std::max (meter, -applied);
        // Make-up is added after the amount scaling, so amount 0 still leaves it active. A state
        // of -8 dB at amount 50 % with 3 dB of make-up gives -1 dB.
        const double gain = dbToGain (applied + band.makeUpDb);
        sum[0] += l * gain;
        sum[1] += r * gain;
    }
    reductionMeterDb = static_cast<float> (meter);
    // Cleared after the loop, so that all three bands have started at their targets.
    firstSample = false;

    float* out[2] = { &left, &right };
    for (int c = 0; c < 2; ++c)
    {
        // A one-pole high-pass: a constant sum cancels in the difference, and what remains decays
        // by dcC2 per sample, about 0.9984 at 48 kHz.
        const double y = (sum[c] - dcPreviousInput[static_cast<std::size_t> (c)]) * dcC1 +
                         dcPreviousOutput[static_cast<std::size_t> (c)] * dcC2;
        dcPreviousInput[static_cast<std::size_t> (c)] = sum[c];
        // The stored output excludes the output gain, so changing that gain does not disturb the
        // blocker, and tiny tails are cut to 0 before they become subnormal.
        dcPreviousOutput[static_cast<std::size_t> (c)] = std::fabs (y) < kFlushMagnitude ? 0.0 : y;
        *out[c] = zeroUnlessNormalOutput (y * outputGain);
    }
}

} // namespace velmor
