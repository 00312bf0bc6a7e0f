/*
 * Masks the jump of a sound change by fading from the last output pair into the new signal and
 * limiting peaks for a short window. process() keeps the last pair of its block, start() copies it
 * as the held pair and opens the window, and later process() calls run fade, limiter and level
 * follower per sample until the guard closes. prepare() comes first, because it derives the window
 * length and coefficients from the rate.
 */
#include "processor/PatchChangeGuard.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void PatchChangeGuard::prepare (double sampleRate) noexcept
{
    const double rate = std::isfinite (sampleRate) && sampleRate >= 1.0 ? sampleRate : 1.0;
    crossfade.prepare (rate, crossfadeSeconds);
    // At 48000 Hz the window is 3840 samples.
    windowLength = std::max (1, static_cast<int> (std::ceil (rate * windowSeconds)));
    recovery = static_cast<float> (1.0 - std::exp (-1.0 / (rate * recoverySeconds)));
    levelCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (rate * levelSeconds)));
    reset();
}

void PatchChangeGuard::start() noexcept
{
    heldLeft = lastLeft;
    heldRight = lastRight;
    // Seeding the average with the held peak lets the limit start at the old level: a peak of 0.2
    // gives 2.5 * 0.2 = 0.5.
    levelAverage = std::max (std::abs (heldLeft), std::abs (heldRight));
    crossfade.setCurrentAndTargetValue (0.0f);
    crossfade.setTargetValue (1.0f);
    windowRemaining = windowLength;
    gain = 1.0f;
}

void PatchChangeGuard::reset() noexcept
{
    lastLeft = lastRight = heldLeft = heldRight = 0.0f;
    crossfade.setCurrentAndTargetValue (1.0f);
    windowRemaining = 0;
    gain = 1.0f;
    levelAverage = 0.0f;
}

void PatchChangeGuard::process (float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    const float heldPeak = std::max (std::abs (heldLeft), std::abs (heldRight));

    for (int i = 0; i < numSamples && isActive(); ++i)
    {
        float l = left[i];
        float r = right != nullptr ? right[i] : l;

        // 1. Crossfade from the held old output into the new sound.
        if (crossfade.isSmoothing())
        {
            const float amount = crossfade.getNextValue();
            l = heldLeft + (l - heldLeft) * amount;
            r = heldRight + (r - heldRight) * amount;
        }

        // 2. The limit follows the old sound's level, never below the fading edge.
        const float threshold = std::clamp (levelToThreshold * levelAverage, lowestThreshold, highestThreshold);
        // Early in the fade the output is still mostly the held pair. With a held peak of 0.9 the
        // threshold is capped at 0.84, and this edge keeps the limiter from cutting the held sound
        // itself.
        const float edge = heldPeak * (1.0f - crossfade.current);
        const float limit = std::max (threshold, edge);
        const float peak = std::max (std::abs (l), std::abs (r));
        // The limit is at least 0.32, so the division only happens with a peak above that.
        const float target = (windowRemaining > 0 && peak > limit) ? limit / peak : 1.0f;

        // 3. Pull down at once, recover smoothly.
        gain = std::min (gain + (1.0f - gain) * recovery, target);
        // The recovery only approaches 1 asymptotically; the snap lets isActive() turn false.
        if (target == 1.0f && gain > settledGain)
            gain = 1.0f;

        // 4. Apply and follow the guarded level.
        left[i] = l * gain;
        if (right != nullptr)
            right[i] = r * gain;
        levelAverage += (peak * gain - levelAverage) * levelCoefficient;
        if (windowRemaining > 0)
            --windowRemaining;
    }

    // Runs even while the guard is closed, so process() has to see every block for start() to have
    // a current pair.
    lastLeft = left[numSamples - 1];
    lastRight = right != nullptr ? right[numSamples - 1] : lastLeft;
}

} // namespace velmor
