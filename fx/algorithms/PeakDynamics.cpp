/*
 * Compresses a stereo pair by one shared gain taken from the louder channel, so the balance
 * between the sides stays put. configure turns the controls into follower coefficients and a
 * linear makeup gain; processSample then smooths the peak, measures it against the threshold in
 * dB, applies knee and ratio, and scales both channels. The coefficients depend on sampleRate, so
 * configure has to run again after prepare changes the rate.
 */
#include "fx/algorithms/PeakDynamics.h"

#include "fx/algorithms/FxSharedRoutines.h"
#include "fx/algorithms/UpDownBands.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{
constexpr double kMinRateHz = 8000.0;
constexpr double kMaxRateHz = 384000.0;

/** The follower's time constants: 1.15 times the attack and 0.56 times the
    release control. */
constexpr double kAttackTimeScale = 1.15;
constexpr double kReleaseTimeScale = 0.56;

/** Auto gain gives back 1/sqrt 2 of the reduction that a 0 dB input would
    get with a hard knee. */
constexpr float kAutoGainShare = 0.70710677f;

constexpr float kLevelFloor = 1.0e-12f;
constexpr float kEnvelopeFloor = 1.0e-30f;

float clampOr (float v, float low, float high, float fallback) noexcept
{
    return std::isfinite (v) ? std::clamp (v, low, high) : fallback;
}
} // namespace

void PeakDynamics::prepare (double rate) noexcept
{
    sampleRate = std::isfinite (rate) ? std::clamp (rate, kMinRateHz, kMaxRateHz) : 48000.0;
    reset();
}

void PeakDynamics::reset() noexcept
{
    envelope = 0.0f;
    gainReductionDb = 0.0f;
}

void PeakDynamics::configure (float threshold,
                              float newRatio,
                              float attackMs,
                              float releaseMs,
                              float knee,
                              float outputDb,
                              bool autoGain) noexcept
{
    thresholdDb = clampOr (threshold, -60.0f, 20.0f, -18.0f);
    ratio = clampOr (newRatio, 1.0f, 100.0f, 4.0f);
    kneeDb = clampOr (knee, 0.0f, 24.0f, 0.0f);
    const float a = clampOr (attackMs, 0.01f, 1000.0f, 1.0f);
    const float r = clampOr (releaseMs, 1.0f, 2000.0f, 100.0f);
    const float output = clampOr (outputDb, -24.0f, 24.0f, 0.0f);
    // One-pole decay per sample: an attack of 1 ms at 48 kHz is 55.2 samples after scaling, so the
    // coefficient is exp(-1 / 55.2), about 0.982.
    attack = static_cast<float> (std::exp (-1.0 / (a * sampleRate / 1000.0 * kAttackTimeScale)));
    release = static_cast<float> (std::exp (-1.0 / (r * sampleRate / 1000.0 * kReleaseTimeScale)));
    // Threshold -18 dB at ratio 4 gives 0.75 x 18 x 0.707, about 9.5 dB; a threshold above 0 dB
    // makes this share negative.
    const float makeupDb = output + (autoGain ? (1.0f - 1.0f / ratio) * -thresholdDb * kAutoGainShare : 0.0f);
    makeupGain = std::pow (10.0f, makeupDb / 20.0f);
}

void PeakDynamics::processSample (float& left, float& right) noexcept
{
    const float c = std::max (std::fabs (left), std::fabs (right));
    const float coefficient = envelope < c ? attack : release;
    envelope = flushFxState ((1.0f - coefficient) * c + coefficient * envelope, kEnvelopeFloor);
    // The envelope is exactly 0 after reset; the floor keeps the logarithm finite, at -240 dB.
    const float e = 20.0f * std::log10 (std::max (envelope, kLevelFloor)) - thresholdDb;
    const float over = fxKneeCurve (e, kneeDb, kneeDb == 0.0f);
    gainReductionDb = (1.0f - 1.0f / ratio) * over;
    const float gain = std::pow (10.0f, -gainReductionDb / 20.0f) * makeupGain;
    left *= gain;
    right *= gain;
}

} // namespace velmor
