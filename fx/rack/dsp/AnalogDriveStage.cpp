/*
 * Drives a stereo signal through high-pass filters, a pre-gain, a level-dependent gain reduction
 * and a soft clipper. prepare() must come first because it sets the filters and smoothing speeds,
 * and setDrive() then supplies the pre-gain and the threshold that processSample() uses. Both
 * sides feed one mean square and share one gain, so reduction does not shift the stereo image.
 */
#include "fx/rack/dsp/AnalogDriveStage.h"

#include "engine/sources/FloatFlush.h"

#include <cmath>

namespace velmor
{
namespace
{
constexpr double meanSquareSeconds = 0.0457;
constexpr double gainSeconds = 0.001;
constexpr float clipGain = 1.0911f;
constexpr float kneeStart = 0.9054f;
constexpr float kneeEnd = 1.0946f;
constexpr float kneeWidth = 0.3784001f;
constexpr float gainExponent = 0.45f;
} // namespace

void AnalogDriveStage::prepare (double sampleRate) noexcept
{
    for (size_t i = 0; i < filters.size(); ++i)
    {
        auto& filter = filters[i];
        filter.setSampleRate (sampleRate);
        filter.mode = StateVariableFilter::highPass;
        if (i % 2 == 0)
            filter.setParameters (firstCutoffHz, firstQ);
        else
            filter.setParameters (secondCutoffHz, secondQ);
    }

    const double rate = sampleRate > 1.0 ? sampleRate : 1.0;
    // One-pole smoothing step for a time constant in seconds. At 48 kHz the mean square moves
    // about 0.00046 of the way per sample and the gain about 0.0206.
    meanSquareCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (meanSquareSeconds * rate)));
    gainCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (gainSeconds * rate)));
    clearState();
}

void AnalogDriveStage::clearState() noexcept
{
    for (auto& filter : filters)
        filter.reset();
    meanSquare = 0.0f;
    gain = 1.0f;
}

void AnalogDriveStage::setDrive (float newDrive) noexcept
{
    // The initial drive of -1 lies outside 0..1, so the first setting in that range is computed.
    if (newDrive == drive)
        return;

    drive = newDrive;
    // Drive 0 gives a pre-gain of about 0.339 and drive 1 about 30.2, while the threshold rises
    // only from 0.757 to 1.346.
    preGain = std::pow (10.0f, 1.95f * drive) * 0.369655f / clipGain;
    const float threshold = 0.75675f * std::pow (10.0f, 0.25f * drive);
    thresholdPower = threshold * threshold;
}

float AnalogDriveStage::clip (float v) noexcept
{
    const float magnitude = std::abs (v);
    if (magnitude <= kneeStart)
        return clipGain * v;
    const float sign = v < 0.0f ? -1.0f : 1.0f;
    if (magnitude >= kneeEnd)
        return sign * clipGain;
    // The knee width is twice the distance from start to end, so the slope falls from 1 to 0 and
    // the curve meets the flat part without a step. An input of 1.0 gives 1.0911 x (1 - 0.0236),
    // about 1.065.
    const float over = magnitude - kneeStart;
    return sign * clipGain * (magnitude - over * over / kneeWidth);
}

void AnalogDriveStage::processSample (float& left, float& right) noexcept
{
    float l = filters[1].processSample (filters[0].processSample (left)) * preGain;
    float r = filters[3].processSample (filters[2].processSample (right)) * preGain;

    meanSquare = flushFloat (meanSquare + ((l * l + r * r) * 0.5f - meanSquare) * meanSquareCoefficient);
    // The exponent acts on power, so it is 0.9 on amplitude. A mean square four times the
    // threshold gives 0.25^0.45, about 0.54, which removes nine tenths of the excess in dB.
    const float target = meanSquare > thresholdPower ? std::pow (thresholdPower / meanSquare, gainExponent) : 1.0f;
    gain += (target - gain) * gainCoefficient;

    left = clip (gain * l);
    right = clip (gain * r);
}

} // namespace velmor
