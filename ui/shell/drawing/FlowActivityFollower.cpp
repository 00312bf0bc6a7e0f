/*
 * Follows two signal levels for an animated display and tells the caller when to repaint. Each
 * update turns the decibels into 0 to 1, looks for a hit on the first level, moves both envelopes
 * and then limits the repaint rate.
 */
#include "ui/shell/drawing/FlowActivityFollower.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui
{
namespace
{
constexpr float unitFloorDb = -62.0f;

// A hit: a level above this that jumps above the first envelope by the margin,
// no sooner than the spacing after the last one.
constexpr float hitLevel = 0.13f;
constexpr float hitMargin = 0.09f;
constexpr double hitSpacingSeconds = 0.13;
constexpr float flashBoost = 0.25f, flashMinimum = 0.36f;
constexpr float quietEnvelope = 0.01f;

constexpr double firstRiseSeconds = 0.022, firstFallSeconds = 0.16;
constexpr double secondRiseSeconds = 0.043, secondFallSeconds = 0.33;

constexpr double calmRepaintMs = 48.0; // mode 1
constexpr double busyRepaintMs = 30.0;

void follow (float& envelope, float input, double dt, double riseSeconds, double fallSeconds) noexcept
{
    // A one-pole filter with separate rise and fall times. The exponential makes the result
    // independent of the call rate: a step as long as tau covers about 63% of the distance.
    const double tau = input > envelope ? riseSeconds : fallSeconds;
    envelope += (float) (1.0 - std::exp (-dt / tau)) * (input - envelope);
}
} // namespace

float decibelsToUnit (bool enabled, float decibels) noexcept
{
    // The finite test comes first because clamping would let NaN through. Otherwise -62 dB gives
    // 0, -31 dB gives 0.5 and 0 dB gives 1.
    if (!enabled || !std::isfinite (decibels))
        return 0.0f;
    return std::clamp ((decibels - unitFloorDb) / -unitFloorDb, 0.0f, 1.0f);
}

void FlowActivityFollower::reset() noexcept
{
    envelope[0] = envelope[1] = 0.0f;
    flash = 0.0f;
    sinceHitSeconds = restingSinceHitSeconds;
    mode = 0;
    lastRepaintMs = 0.0;
    // A negative time marks that there is no earlier update to measure a step from.
    lastMs = -1.0;
    resting = true;
}

bool FlowActivityFollower::update (const Input& input) noexcept
{
    if (!input.active || input.enabledValue < 0.5f)
    {
        // Going inactive asks for one repaint, which clears the display, and then for none while
        // at rest.
        if (resting)
            return false;
        reset();
        return true;
    }

    double dt = minimumStepSeconds;
    if (lastMs >= 0.0)
    {
        dt = (input.nowMs - lastMs) / 1000.0;
        if (dt > restartGapSeconds)
            reset();
    }
    dt = std::clamp (dt, minimumStepSeconds, maximumStepSeconds);
    lastMs = input.nowMs;
    resting = false;
    mode = input.mode;

    runningSeconds += dt;
    sinceHitSeconds = std::min (sinceHitSeconds + dt, restingSinceHitSeconds);

    const float a = decibelsToUnit (input.active, input.levelDb[0]);
    const float b = decibelsToUnit (input.active, input.levelDb[1]);
    // Compared with the envelope before it moves; following first would shrink the jump. A level
    // of 0.5 over an envelope of 0.3 is a hit and sets the flash to 0.75.
    if (a > hitLevel && a - envelope[0] > hitMargin && sinceHitSeconds > hitSpacingSeconds)
    {
        sinceHitSeconds = 0.0;
        flash = std::clamp (a + flashBoost, flashMinimum, 1.0f);
    }
    follow (envelope[0], a, dt, firstRiseSeconds, firstFallSeconds);
    follow (envelope[1], b, dt, secondRiseSeconds, secondFallSeconds);
    if (mode == 0 && envelope[0] < quietEnvelope && envelope[1] < quietEnvelope)
        flash = 0.0f;
    mix = std::clamp (input.mixPercent * 0.01f, 0.0f, 1.0f);

    const double spacing = mode == 1 ? calmRepaintMs : busyRepaintMs;
    // The state above has already advanced, so skipping a repaint loses no time: calls 16 ms apart
    // repaint every second time, or every third in mode 1.
    if (input.nowMs - lastRepaintMs < spacing)
        return false;
    lastRepaintMs = input.nowMs;
    return true;
}
} // namespace velmor::ui
