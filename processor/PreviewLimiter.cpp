/*
 * Delays an audition while measuring its loudness, then plays it normalised and peak-limited. Each
 * process() call stores the incoming pair in a ring, updates a queue of window peaks and, during
 * the first look-ahead, feeds calibrate(), which fixes the normalising gain once. The gain comes
 * from the newest samples but is applied to the older delayed pair, so reduction starts before a
 * peak is heard. prepare() sizes the rings and must come first; reset() restarts delay and
 * measurement.
 */
#include "processor/PreviewLimiter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velmor
{
namespace
{

constexpr double kHighestRate = 768000.0;
constexpr double kFallbackRate = 48000.0;
constexpr double kAttackSeconds = 0.001;
constexpr double kReleaseSeconds = 0.35;
constexpr float kMaximumBoost = 7.943282f;           // +18 dB
constexpr float kTargetRms = 0.0630957f;             // -24 dB
constexpr float kLowestCalibrationPeak = 0.0944194f; // -20.5 dB: quiet sounds are not pushed into the ceiling
constexpr double kSilentRms = 1.0e-7;

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

} // namespace

void PreviewLimiter::prepare (double sampleRate)
{
    const double rate =
        std::isfinite (sampleRate) && sampleRate >= 1.0 ? std::min (sampleRate, kHighestRate) : kFallbackRate;
    lookAhead = std::max (1, (int) std::ceil (rate * kLookAheadSeconds));
    // A power-of-two size lets a mask replace the modulo: at 48000 Hz the look-ahead is 5760, the
    // ring 8192 and the mask 8191.
    const auto ringSize = std::bit_ceil ((uint32_t) lookAhead + 2u);
    ringMask = ringSize - 1;
    delayLeft.assign (ringSize, 0.0f);
    delayRight.assign (ringSize, 0.0f);
    peaks.assign (ringSize, {});
    attack = (float) std::exp (-1.0 / (rate * kAttackSeconds));
    release = (float) std::exp (-1.0 / (rate * kReleaseSeconds));
    reset();
}

void PreviewLimiter::reset() noexcept
{
    normalisingGain = smoothedGain = appliedGain = 1.0f;
    // The delay lines need no clearing, because process() puts out zeros until they have been
    // refilled for a whole look-ahead.
    written = 0;
    peakHead = peakSize = 0;
    energySum = 0.0;
    calibrationPeak = 0.0f;
    calibrating = true;
}

void PreviewLimiter::calibrate (float left, float right, float peak) noexcept
{
    // process() has already advanced `written`, so the first pair arrives here as 1 and the sum
    // covers exactly `lookAhead` pairs.
    if (written <= lookAhead)
    {
        energySum += ((double) left * left + (double) right * right) * 0.5;
        calibrationPeak = std::max (calibrationPeak, peak);
    }

    if (written != lookAhead)
        return;

    const double rms = std::sqrt (energySum / lookAhead);
    // The smallest bound wins: an rms of 0.02 asks for a gain of 3.15, but a peak of 0.5 allows
    // only 1.5.
    normalisingGain = rms > kSilentRms ? std::min ({ kMaximumBoost,
                                                     (float) (kTargetRms / rms),
                                                     kCeiling / std::max (calibrationPeak, kLowestCalibrationPeak) })
                                       : 1.0f;
    calibrating = false;
}

bool PreviewLimiter::process (float& left, float& right) noexcept
{
    if (delayLeft.empty())
    {
        left = right = 0.0f;
        return false;
    }

    const float l = finiteOrZero (left), r = finiteOrZero (right);
    const auto slot = (uint32_t) written & ringMask;
    // The pair written a look-ahead ago; the ring holds at least look-ahead + 2 pairs.
    const auto delayedSlot = (uint32_t) (written - lookAhead) & ringMask;
    const float delayedLeft = written >= lookAhead ? delayLeft[delayedSlot] : 0.0f;
    const float delayedRight = written >= lookAhead ? delayRight[delayedSlot] : 0.0f;
    delayLeft[slot] = l;
    delayRight[slot] = r;
    const int64_t index = written++;

    // Sliding maximum of the last look-ahead samples.
    const float peak = std::max (std::abs (l), std::abs (r));
    // The window keeps the newest `lookAhead` indices, so the delayed pair being played has just
    // left it.
    while (peakSize > 0 && peaks[peakHead].index <= index - lookAhead)
    {
        peakHead = (peakHead + 1) & ringMask;
        --peakSize;
    }
    // An older entry that is no larger can never be the maximum again. Values stay strictly
    // decreasing, with the maximum at the head: 0.5, 0.2 followed by 0.4 becomes 0.5, 0.4.
    while (peakSize > 0 && peaks[(peakHead + peakSize - 1) & ringMask].value <= peak)
        --peakSize;
    peaks[(peakHead + peakSize) & ringMask] = { index, peak };
    ++peakSize;

    if (calibrating)
        calibrate (l, r, peak);

    const float windowPeak = peaks[peakHead].value;
    smoothedGain = kCeiling / std::max (windowPeak * normalisingGain, kCeiling);
    const float coefficient = smoothedGain < appliedGain ? attack : release;
    appliedGain = smoothedGain + (appliedGain - smoothedGain) * coefficient;

    const float delayedPeak = std::max (std::abs (delayedLeft), std::abs (delayedRight));
    const float instant = kCeiling / std::max (delayedPeak * normalisingGain, kCeiling);
    // The smoothed gain may not have come down fully by the time a peak plays. Capping it with the
    // delayed pair's own requirement keeps the output at or below the ceiling.
    appliedGain = std::min (appliedGain, instant);

    left = appliedGain * normalisingGain * delayedLeft;
    right = appliedGain * normalisingGain * delayedRight;
    return written >= lookAhead;
}

} // namespace velmor
