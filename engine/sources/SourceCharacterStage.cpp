/*
 * Turns white noise, one value per call, into a texture by mixing a few running states. prepare
 * derives the coefficients from the sample rate and clears the states, so it must run before
 * process and again after a rate change. process advances the filters, envelope, event hold, hold
 * counter and slow phase whatever the type, then the switch picks and scales what that type needs.
 * A type change therefore continues from states already in motion.
 */
#include "engine/sources/SourceCharacterStage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmor
{

namespace
{

constexpr double minimumRate = 8000.0;
constexpr double darkCutoffHz = 650.0;
constexpr double airCutoffHz = 3500.0;
constexpr double envelopeCutoffHz = 3.0;
constexpr double eventDecaySeconds = 0.002;
constexpr double slowOscillatorHz = 0.17;
/** The quantised hold refreshes at 2,400 Hz with 7 levels per polarity. */
constexpr double holdRateHz = 2400.0;
constexpr float holdLevels = 7.0f;

enum Texture : int
{
    blue = 3,
    violet,
    air,
    dark,
    crackle,
    geiger,
    rain,
    wind,
    ocean,
    digital,
    radio,
    steam,
};

/** Events per second: Geiger is sparse, Crackle medium, the rest dense. */
double eventRate (int type) noexcept
{
    if (type == geiger)
        return 12.0;
    if (type == crackle)
        return 80.0;
    return 420.0;
}

} // namespace

void SourceCharacterStage::prepare (double renderRate) noexcept
{
    sampleRate = std::max (renderRate, minimumRate);
    const double twoPi = 2.0 * std::numbers::pi;
    k1 = static_cast<float> (std::exp (-twoPi * darkCutoffHz / sampleRate));
    k2 = static_cast<float> (std::exp (-twoPi * airCutoffHz / sampleRate));
    k3 = static_cast<float> (std::exp (-twoPi * envelopeCutoffHz / sampleRate));
    eventDecay = static_cast<float> (std::exp (-1.0 / (eventDecaySeconds * sampleRate)));
    phase = 0.0;
    lp1 = lp2 = envelope = previousInput = previousDifference = eventHold = quantisedHold = 0.0f;
    holdCounter = 0;
}

float SourceCharacterStage::process (int type, float x) noexcept
{
    // Both are read before the next two lines overwrite them; blue and violet need the earlier
    // sample and the earlier difference.
    const float d = previousInput;
    const float e = previousDifference;
    previousInput = x;
    previousDifference = x - d;

    phase += slowOscillatorHz / sampleRate;
    if (phase >= 1.0)
        phase -= 1.0;

    lp1 = (1.0f - k1) * x + k1 * lp1;
    lp2 = (1.0f - k2) * x + k2 * lp2;
    envelope = (1.0f - k3) * x + k3 * envelope;

    eventHold *= eventDecay;
    // For input spread evenly over -1..1, the share of samples above the threshold is eventRate /
    // sampleRate. Geiger at 48,000 Hz needs more than 0.99975, which gives about 12 events a
    // second.
    if (std::abs (x) > static_cast<float> (1.0 - eventRate (type) / sampleRate))
        eventHold = x;

    // 48,000 / 2,400 refreshes the value every 20 samples; 44,100 / 2,400 = 18.375 is floored to
    // 18.
    if (++holdCounter >= static_cast<int32_t> (std::floor (sampleRate / holdRateHz)))
    {
        holdCounter = 0;
        quantisedHold = std::round (holdLevels * x) / holdLevels;
    }

    const float hp = x - lp2;
    float y = x;

    switch (type)
    {
        case blue:
            y = 0.5f * (x - d);
            break;
        case violet:
            // x - d - e is the second difference, at most 4 in size for input in -1..1, so 0.25
            // keeps it in range.
            y = 0.25f * (x - d - e);
            break;
        case air:
            y = 0.85f * hp;
            break;
        case dark:
            y = 3.0f * lp1;
            break;
        case crackle:
            y = 2.0f * hp * eventHold;
            break;
        case geiger:
            y = 1.4f * eventHold * x;
            break;
        case rain:
            y = 0.12f * hp + 0.8f * eventHold * x;
            break;
        case wind:
            y = (std::min (15.0f * std::abs (envelope), 0.65f) + 0.35f) * 3.0f * lp1;
            break;
        case ocean:
            y = (0.4f * static_cast<float> (std::sin (2.0 * std::numbers::pi * phase)) + 0.55f) * 2.5f * lp1;
            break;
        case digital:
            y = 0.65f * quantisedHold;
            break;
        case radio:
            y = 0.2f * eventHold * x + 2.0f * (lp2 - lp1);
            break;
        case steam:
            y = (std::min (12.0f * std::abs (envelope), 0.5f) + 0.4f) * hp;
            break;
        default:
            break;
    }

    return std::clamp (y, -1.0f, 1.0f);
}

} // namespace velmor
