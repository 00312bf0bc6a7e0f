/*
 * Shapes a stereo signal in place: two shelves and a soft clipper per channel, then width and mono
 * bass on the side signal, then level matching, trim and the dry/wet mix. configure clamps a
 * settings block and turns it into ramp targets, which processSample approaches sample by sample;
 * reset jumps the ramps to those targets instead. prepare derives the filter and smoother
 * coefficients from the sample rate, so it has to run again when the rate changes. A mix of 0
 * leaves the input as it is and clears the processing state once.
 */
#include "engine/FinishStage.h"

#include "engine/sources/FloatFlush.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

constexpr double twoPi = 6.283185307179586;
constexpr double lowShelfHz = 180.0;
constexpr double highShelfHz = 6000.0;
constexpr double powerFollowerSeconds = 0.4;
constexpr double gainSmootherSeconds = 0.35;

constexpr float maximumShelfDb = 6.0f;
constexpr float maximumWidth = 2.0f;
constexpr float maximumMonoBassHz = 300.0f;
constexpr float maximumTrimDb = 12.0f;

/** Drive gain at full density: the input is pushed up to 5x into the clipper. */
constexpr float driveGainSpan = 4.0f;
/** Below this input step the clipper's antiderivative quotient is ill-conditioned
    and the clipper is taken at the midpoint instead. */
constexpr double antiderivativeMinimumStep = 1.0e-4;

/** The level matcher moves at most 12 dB either way (10^(+-12/20)). */
constexpr float minimumLevelTarget = 0.251188643f;
constexpr float maximumLevelTarget = 3.981071706f;
// A mean-square power of -100 dB. At or below it the level matcher aims for a gain of 1, as the
// ratio of two near-silent powers is not a useful gain.
constexpr double silentPower = 1.0e-10;
/** The level target is re-derived once per this many samples (a power of two). */
constexpr int32_t levelInterval = 32;

float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float flagOf (float value) noexcept
{
    return std::isfinite (value) && value >= 0.5f ? 1.0f : 0.0f;
}

float dbToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

/** Antiderivative of the cubic soft clip 1.5 v - 0.5 v^3 (|v| < 1), sign(v) beyond. */
double clipAntiderivative (double v) noexcept
{
    const double magnitude = std::abs (v);
    // Both branches give 0.625 at magnitude 1. The constant 0.375 keeps the antiderivative
    // continuous there; a step would appear as a spike in the quotient that shapeAndDrive takes.
    if (magnitude >= 1.0)
        return magnitude - 0.375;
    const double square = v * v;
    return (0.75 - 0.125 * square) * square;
}

double softClip (double m) noexcept
{
    if (std::abs (m) >= 1.0)
        return m > 0.0 ? 1.0 : -1.0;
    return (1.5 - 0.5 * m * m) * m;
}

/** A power that went non-finite (a non-finite input sample) starts over from
    silence instead of holding the level matcher on its fallback for good. */
double finitePower (double power) noexcept
{
    return std::isfinite (power) ? power : 0.0;
}

} // namespace

FinishStage::FinishStage() noexcept
{
    prepare (rate);
}

void FinishStage::prepare (double sampleRate) noexcept
{
    // std::clamp would pass a NaN through, so that case is handled first; an infinite rate ends at
    // a bound.
    rate = std::isnan (sampleRate) ? 44100.0 : std::clamp (sampleRate, 8000.0, 768000.0);

    lowCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * lowShelfHz / rate));
    highCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * highShelfHz / rate));
    powerCoefficient = 1.0 - std::exp (-1.0 / (powerFollowerSeconds * rate));
    gainCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (gainSmootherSeconds * rate)));

    for (auto& ramp : ramps)
        ramp.prepare (rate, rampSeconds);
}

FinishBlock FinishStage::clampSettings (const FinishBlock& block) noexcept
{
    FinishBlock clamped;
    clamped.enabled = flagOf (block.enabled);
    // finiteOr comes first because std::clamp returns a NaN unchanged. An infinite value also
    // takes the fallback, not the nearest bound.
    clamped.body = std::clamp (finiteOr (block.body, 0.0f), -maximumShelfDb, maximumShelfDb);
    clamped.air = std::clamp (finiteOr (block.air, 0.0f), -maximumShelfDb, maximumShelfDb);
    clamped.density = std::clamp (finiteOr (block.density, 0.0f), 0.0f, 1.0f);
    clamped.width = std::clamp (finiteOr (block.width, 1.0f), 0.0f, maximumWidth);
    clamped.monoBass = std::clamp (finiteOr (block.monoBass, 0.0f), 0.0f, maximumMonoBassHz);
    clamped.mix = std::clamp (finiteOr (block.mix, 1.0f), 0.0f, 1.0f);
    clamped.trim = std::clamp (finiteOr (block.trim, 0.0f), -maximumTrimDb, maximumTrimDb);
    clamped.gainMatch = flagOf (block.gainMatch);
    return clamped;
}

std::array<float, FinishStage::rampCount> FinishStage::targetsFor (const FinishBlock& clamped) noexcept
{
    std::array<float, rampCount> targets{};
    // The shelves add a scaled band to the input, so their ramps hold the gain minus 1: 0 dB gives
    // 0 and +6 dB about 0.995.
    targets[lowRamp] = dbToGain (clamped.body) - 1.0f;
    targets[highRamp] = dbToGain (clamped.air) - 1.0f;
    targets[driveRamp] = clamped.density;
    targets[widthRamp] = clamped.width;
    targets[monoHzRamp] = clamped.monoBass;
    targets[monoAmountRamp] = clamped.monoBass > 0.0f ? 1.0f : 0.0f;
    targets[trimRamp] = dbToGain (clamped.trim);
    // Switching the stage off fades the mix to 0 instead of cutting the wet signal.
    targets[mixRamp] = clamped.enabled != 0.0f ? clamped.mix : 0.0f;
    return targets;
}

void FinishStage::clearProcessingState() noexcept
{
    lowState = {};
    highState = {};
    previousDriveInput = {};
    sideLowState = 0.0f;
    inputPower = 0.0;
    outputPower = 0.0;
    levelTarget = 1.0f;
    automaticLevelGain = 1.0f;
    levelCounter = 0;
}

void FinishStage::reset() noexcept
{
    clearProcessingState();
    active = false;

    const auto targets = targetsFor (settings);
    for (int k = 0; k < rampCount; ++k)
        ramps[static_cast<size_t> (k)].setCurrentAndTargetValue (targets[static_cast<size_t> (k)]);
}

void FinishStage::configure (const FinishBlock& block) noexcept
{
    settings = clampSettings (block);

    // LinearRamp ignores a retarget within 1e-6 of its target, so an unchanged
    // block leaves every running ramp as it was.
    const auto targets = targetsFor (settings);
    for (int k = 0; k < rampCount; ++k)
        ramps[static_cast<size_t> (k)].setTargetValue (targets[static_cast<size_t> (k)]);
}

float FinishStage::shapeAndDrive (float input, int channel, float low, float high, float drive) noexcept
{
    const auto c = static_cast<size_t> (channel);

    lowState[c] = flushFloat (lowState[c] + (input - lowState[c]) * lowCoefficient);
    highState[c] = flushFloat (highState[c] + (input - highState[c]) * highCoefficient);
    // The first low-pass supplies the bass band, and the input minus the second supplies the
    // treble band. With low and high at 0 the input passes unchanged.
    const float shelved = lowState[c] * low + (input - highState[c]) * high + input;

    const float driveGain = 1.0f + driveGainSpan * drive;
    const float driven = driveGain * shelved;
    float output = shelved;

    if (drive > 0.0f)
    {
        // First-order antiderivative anti-aliasing of the soft clip: the mean
        // of the clipper over the step from the previous input to this one.
        const double u = driven;
        // For a step from 0 to 2 the mean is (1.625 - 0) / 2 = 0.8125, where the plain clipper
        // would give 1.
        const double previous = previousDriveInput[c];
        double clipped;
        if (std::abs (u - previous) > antiderivativeMinimumStep)
            clipped = (clipAntiderivative (u) - clipAntiderivative (previous)) / (u - previous);
        else
            clipped = softClip (0.5 * (u + previous));

        // drive acts twice: it sets the push into the clipper and the share of the clipped signal
        // in the output.
        output = shelved + (static_cast<float> (clipped) - shelved) * drive;
    }

    // Stored even without drive, so that when drive rises from 0 the first mean starts from the
    // real previous input.
    previousDriveInput[c] = flushFloat (driven);
    return output;
}

void FinishStage::processSample (float& left, float& right) noexcept
{
    if (!isRunning())
        return;

    // The ramps step before the mix test, so the other settings keep moving while the mix is 0.
    std::array<float, rampCount> value;
    for (int k = 0; k < rampCount; ++k)
        value[static_cast<size_t> (k)] = ramps[static_cast<size_t> (k)].getNextValue();

    const float mix = value[mixRamp];
    if (mix == 0.0f)
    {
        // Faded out: clear once so the next fade-in starts from silence.
        if (active)
        {
            clearProcessingState();
            active = false;
        }
        return;
    }
    active = true;

    const float dryLeft = left;
    const float dryRight = right;
    float wetLeft = shapeAndDrive (dryLeft, 0, value[lowRamp], value[highRamp], value[driveRamp]);
    float wetRight = shapeAndDrive (dryRight, 1, value[lowRamp], value[highRamp], value[driveRamp]);

    const float width = value[widthRamp];
    const float monoAmount = value[monoAmountRamp];
    if (width != 1.0f || monoAmount > 0.0f)
    {
        const float side = (wetLeft - wetRight) * 0.5f;
        const float mid = (wetLeft + wetRight) * 0.5f;
        // A linear approximation of the one-pole coefficient. At the lowest rate, 8000 Hz, a
        // cutoff of 300 Hz gives about 0.24, well inside the stable range; the 1 Hz minimum covers
        // a ramp value of 0.
        const float cutoff = std::max (value[monoHzRamp], 1.0f) * static_cast<float> (twoPi / rate);
        sideLowState = flushFloat (sideLowState + cutoff * (side - sideLowState));
        // Taking the low part out of the side signal makes the bass more alike in both channels.
        // Width then scales what is left, and 0 gives mono.
        const float shapedSide = (side - monoAmount * sideLowState) * width;
        wetLeft = mid + shapedSide;
        wetRight = mid - shapedSide;
    }

    const double inL = dryLeft;
    const double inR = dryRight;
    const double outL = wetLeft;
    const double outR = wetRight;
    // Both powers are measured before trim and the level gain, so the matcher neither cancels the
    // trim nor chases its own correction.
    inputPower = finitePower (inputPower + (0.5 * (inL * inL + inR * inR) - inputPower) * powerCoefficient);
    outputPower = finitePower (outputPower + (0.5 * (outL * outL + outR * outR) - outputPower) * powerCoefficient);

    levelCounter = (levelCounter + 1) & (levelInterval - 1);
    if (levelCounter == 0)
    {
        // The square root turns the power ratio into an amplitude gain: powers of 0.04 in and 0.16
        // out give 0.5. With gainMatch off the target returns to 1.
        const bool measurable = settings.gainMatch != 0.0f && inputPower > silentPower && outputPower > silentPower;
        levelTarget = measurable ? std::clamp (static_cast<float> (std::sqrt (inputPower / outputPower)),
                                               minimumLevelTarget,
                                               maximumLevelTarget)
                                 : 1.0f;
    }
    // Runs on each wet sample, so the coarser target updates and a switch of gainMatch reach the
    // output without a step.
    automaticLevelGain += (levelTarget - automaticLevelGain) * gainCoefficient;

    const float wetGain = value[trimRamp] * automaticLevelGain;
    left = flushFloat (dryLeft + (wetGain * wetLeft - dryLeft) * mix);
    right = flushFloat (dryRight + (wetGain * wetRight - dryRight) * mix);
}

} // namespace velmor
