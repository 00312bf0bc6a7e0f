/*
 * Sets up and runs the gain ramp, de-click and limit on each output sample. prepare must come
 * before rampGainTo for a new rate, because a ramp takes its length from the rate when it starts.
 * The last output is kept so that a de-click request can hold it and fade from there.
 */
#include "engine/EngineOutputStage.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

/** Linear interpolation with exact end points: weight 1 gives `to`, 0 gives `from`. */
float crossfade (float from, float to, float weight) noexcept
{
    return std::lerp (from, to, weight);
}

} // namespace

void EngineOutputStage::prepare (double newSampleRate) noexcept
{
    sampleRate = std::max (1.0, newSampleRate);
    declickDecay = static_cast<float> (std::exp (-1.0 / (sampleRate * declickSeconds)));
}

void EngineOutputStage::jumpGain (float gain) noexcept
{
    gainCurrent = gainTarget = gain;
    gainStep = 0.0f;
    gainStepsLeft = 0;
}

void EngineOutputStage::rampGainTo (float gain) noexcept
{
    // Compares with the target, not the current gain, so repeating a gain during its ramp does not
    // restart it.
    if (std::abs (gain - gainTarget) < gainChangeThreshold)
        return;

    gainTarget = gain;
    gainStepsLeft = static_cast<int32_t> (std::max (1.0, std::floor (sampleRate * gainRampSeconds)));
    gainStep = (gainTarget - gainCurrent) / static_cast<float> (gainStepsLeft);
}

void EngineOutputStage::clearOutput() noexcept
{
    lastLeft = lastRight = 0.0f;
    heldLeft = heldRight = 0.0f;
    declickRequested = false;
    declickGain = 0.0f;
}

void EngineOutputStage::processMovingSample (float& left, float& right, bool limitOutput) noexcept
{
    if (gainStepsLeft > 0)
    {
        --gainStepsLeft;
        // The last step takes the target itself, so rounding in the added steps leaves no error.
        gainCurrent = gainStepsLeft == 0 ? gainTarget : gainCurrent + gainStep;
    }

    left = flushNonNormal (left * gainCurrent);
    right = flushNonNormal (right * gainCurrent);

    if (declickRequested)
    {
        // A request during a running fade holds the blended output, so the new fade starts without
        // a jump.
        heldLeft = lastLeft;
        heldRight = lastRight;
        declickGain = 1.0f;
        declickRequested = false;
    }

    if (declickGain > 0.0f)
    {
        left = crossfade (left, heldLeft, declickGain);
        right = crossfade (right, heldRight, declickGain);
        declickGain *= declickDecay;

        // Ends the fade after about 13.8 time constants (28 ms), which lets processSample take its
        // short path again.
        if (declickGain < declickFloor)
            declickGain = 0.0f;
    }

    if (limitOutput)
    {
        left = std::clamp (left, -outputLimit, outputLimit);
        right = std::clamp (right, -outputLimit, outputLimit);
    }

    lastLeft = left;
    lastRight = right;
}

} // namespace velmor
