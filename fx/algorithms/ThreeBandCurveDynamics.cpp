/*
 * Splits a stereo signal into three bands, measures each band's power and moves its gain towards a
 * value read from that band's curve, then sums the bands. prepare sets the rate and detector
 * speeds, and configure must follow it to design the crossovers and set the times and curve
 * points. process then carries filter, power and gain state from sample to sample. Both channels
 * share one gain per band, so the stereo image within a band is kept.
 */
#include "fx/algorithms/ThreeBandCurveDynamics.h"

#include "fx/algorithms/FxSharedRoutines.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr float kMinimumSplit1Hz = 20.0f;
constexpr double kSplit1RateFraction = 0.1;
constexpr double kSplit2RateFraction = 0.4;
constexpr float kSplit2OverSplit1 = 1.2f;
constexpr float kMinimumTimeMs = 0.1f;
constexpr double kNormalDetectorSeconds = 0.01;
constexpr double kFastDetectorSeconds = 0.001;

/** Silent start treats a band as silent below this power (-180 dB). */
constexpr float kSilentPower = 1.0e-18f;
/** Powers below this (-300 dB) are 0: far under every reading, and a follower
    close to 1 would otherwise stay on the smallest denormal for good. */
constexpr float kPowerFloor = 1.0e-30f;
/** The smallest power the level reading takes (-200 dB). */
constexpr float kLevelFloorPower = 1.0e-20f;

/** Silent start's gain follows three times faster down and half as fast up. */
constexpr float kFastAttackScale = 6.0f;
constexpr float kSlowReleaseScale = 0.5f;

// Section roles: a low-pass and a high-pass pair at split 1, the mid/high
// pair at split 2, and the allpass pair at split 2 that the low band passes.
constexpr int kLowSplit1 = 0, kHighSplit1 = 2, kLowSplit2 = 4, kHighSplit2 = 6, kAllpassLow = 8, kAllpassHigh = 10;

float finiteOr (float x, float fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}
} // namespace

// The levels must rise strictly, since curveGainDb searches them in order and divides by their
// differences. The computed ones are about -50.5, -30.5 and -10.5 dB.
const std::array<float, ThreeBandCurveDynamics::pointsPerBand>& ThreeBandCurveDynamics::levelBreakpoints() noexcept
{
    static const std::array<float, pointsPerBand> levels{ -80.0f,
                                                          -60.0f,
                                                          static_cast<float> (20.0 * std::log10 (0.003)),
                                                          -40.0f,
                                                          static_cast<float> (20.0 * std::log10 (0.03)),
                                                          -20.0f,
                                                          static_cast<float> (20.0 * std::log10 (0.3)),
                                                          0.0f };
    return levels;
}

void ThreeBandCurveDynamics::prepare (double rate) noexcept
{
    sampleRate = std::max (rate, 1.0);
    detectorNormal = static_cast<float> (std::exp (-1.0 / (kNormalDetectorSeconds * sampleRate)));
    detectorFast = static_cast<float> (std::exp (-1.0 / (kFastDetectorSeconds * sampleRate)));
    // No clamped split can be 0, so the next configure is sure to redesign the sections for the
    // new rate.
    lastSplit1 = lastSplit2 = 0.0f;
    reset();
}

void ThreeBandCurveDynamics::reset() noexcept
{
    for (auto& s : sections)
        s.clear();
    bandPower = {};
    // 0 dB, so each band starts at unity gain.
    bandGainDb = {};
}

void ThreeBandCurveDynamics::configure (float split1Hz,
                                        float split2Hz,
                                        float attackMs,
                                        float releaseMs,
                                        const std::array<float, curvePointCount>& curvePoints) noexcept
{
    // The upper bound goes first, so at a rate too low for both bounds the
    // lower one wins.
    const auto fs = static_cast<float> (sampleRate);
    const float split1 =
        std::max (std::min (finiteOr (split1Hz, kMinimumSplit1Hz), static_cast<float> (kSplit1RateFraction * fs)),
                  kMinimumSplit1Hz);
    const float lowestSplit2 = kSplit2OverSplit1 * split1;
    // Keeps the middle band from vanishing or inverting: at 48 kHz, splits of 1000 and 500 Hz
    // become 1000 and 1200 Hz.
    const float split2 = std::max (
        std::min (finiteOr (split2Hz, lowestSplit2), static_cast<float> (kSplit2RateFraction * fs)), lowestSplit2);

    if (split1 != lastSplit1 || split2 != lastSplit2)
    {
        lastSplit1 = split1;
        lastSplit2 = split2;
        const auto designPair = [this] (int first, bool lowpass, float frequencyHz)
        {
            sections[static_cast<std::size_t> (first)].design (lowpass, frequencyHz, sampleRate);
            sections[static_cast<std::size_t> (first + 1)].design (lowpass, frequencyHz, sampleRate);
        };
        designPair (kLowSplit1, true, split1);
        designPair (kHighSplit1, false, split1);
        designPair (kLowSplit2, true, split2);
        designPair (kHighSplit2, false, split2);
        designPair (kAllpassLow, true, split2);
        designPair (kAllpassHigh, false, split2);
    }

    const double samplesPerMs = sampleRate * 0.001;
    // The 0.1 ms minimum also keeps the divisions below away from zero.
    const double a = std::max (finiteOr (attackMs, kMinimumTimeMs), kMinimumTimeMs) * samplesPerMs;
    const double r = std::max (finiteOr (releaseMs, kMinimumTimeMs), kMinimumTimeMs) * samplesPerMs;
    attack = static_cast<float> (std::exp (-1.0 / a));
    release = static_cast<float> (std::exp (-1.0 / r));
    // The scale multiplies the exponent, so it divides the time constant: a 12 ms attack acts like
    // 2 ms here, and the slow release below takes twice its set time.
    fastAttack = static_cast<float> (std::exp (-kFastAttackScale / a));
    slowRelease = static_cast<float> (std::exp (-kSlowReleaseScale / r));

    // A non-finite point would turn the band's gain state into NaN for good.
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = finiteOr (curvePoints[i], 0.0f);
}

float ThreeBandCurveDynamics::curveGainDb (int band, float level) const noexcept
{
    const auto& bp = levelBreakpoints();
    // Segment 6 is the default for levels above the last inner breakpoint, about -10.5 dB. Levels
    // outside -80..0 dB extend the first or last segment in a straight line.
    int k = 6;
    for (int i = 1; i < pointsPerBand - 1; ++i)
        if (level <= bp[static_cast<std::size_t> (i)])
        {
            k = i - 1;
            break;
        }
    const float* p = points.data() + band * pointsPerBand;
    const float x0 = bp[static_cast<std::size_t> (k)], x1 = bp[static_cast<std::size_t> (k + 1)];
    // With points of 12 and 4 dB at -80 and -60 dB, a level of -70 gives 8 dB, and -100 gives 20
    // dB before the clamp, which is what bounds the extended ends.
    const float target = p[k] + (p[k + 1] - p[k]) * (level - x0) / (x1 - x0);
    return std::clamp (target, minimumGainDb, maximumGainDb);
}

void ThreeBandCurveDynamics::process (float& left, float& right) noexcept
{
    auto* s = sections.data();
    const FxStereoPair in{ left, right };
    const FxStereoPair lowpassed = processCrossoverPair (s + kLowSplit1, in);
    const FxStereoPair highpassed = processCrossoverPair (s + kHighSplit1, in);
    const std::array<FxStereoPair, bandCount> bands{
        processCrossoverPair (s + kAllpassLow, lowpassed) + processCrossoverPair (s + kAllpassHigh, lowpassed),
        processCrossoverPair (s + kLowSplit2, highpassed),
        processCrossoverPair (s + kHighSplit2, highpassed),
    };

    // Chosen per sample from values already computed, so switching silentStart needs no new
    // configure call.
    const float detector = silentStart ? detectorFast : detectorNormal;
    const float down = silentStart ? fastAttack : attack;
    const float up = silentStart ? slowRelease : release;
    FxStereoPair out{};
    for (int b = 0; b < bandCount; ++b)
    {
        const auto i = static_cast<std::size_t> (b);
        const FxStereoPair band = bands[i];
        const float p = (band[0] * band[0] + band[1] * band[1]) * 0.5f;
        auto& power = bandPower[i];
        power = flushFxState (detector * power + (1.0f - detector) * p, kPowerFloor);
        auto& gain = bandGainDb[i];
        // Both powers must be low: p alone falls to zero at a waveform's crossings, which would
        // reset the gain in the middle of a signal. A silent band is left out of the sum and
        // starts again from 0 dB.
        if (silentStart && p < kSilentPower && power < kSilentPower)
        {
            gain = 0.0f;
            continue;
        }
        // The doubling makes a full-scale sine in both channels read 0 dB, the top breakpoint: its
        // mean square is 0.5 per channel, so power settles near 0.5. The floor avoids the
        // logarithm of zero.
        const float level = 10.0f * std::log10 (std::max (2.0f * power, kLevelFloorPower));
        const float target = curveGainDb (b, level);
        // A gain above its target falls at the attack speed and otherwise rises at the release
        // speed. The smoothing runs in dB, so the gain is converted to a factor only when it is
        // applied.
        const float coefficient = gain > target ? down : up;
        gain = coefficient * gain + (1.0f - coefficient) * target;
        out = out + std::pow (10.0f, gain / 20.0f) * band;
    }
    out = zeroUnlessNormal (out);
    left = out[0];
    right = out[1];
}

} // namespace velmor
