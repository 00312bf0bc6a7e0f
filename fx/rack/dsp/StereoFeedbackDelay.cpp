#include "fx/rack/dsp/StereoFeedbackDelay.h"

#include "engine/sources/FloatFlush.h"

#include <algorithm>
#include <cmath>

namespace velmor
{
namespace
{
constexpr double minimumBpm = 20.0;
constexpr double maximumBpm = 400.0;
constexpr double referenceBpm = 120.0;
} // namespace

int32_t StereoFeedbackDelay::lineSamplesFor (double rate) noexcept
{
    return static_cast<int32_t> (std::trunc (std::max (rate, 1.0) * bufferSeconds)) + bufferPadding;
}

void StereoFeedbackDelay::prepare (double newSampleRate)
{
    sampleRate = std::max (newSampleRate, 1.0);
    const auto size = static_cast<size_t> (lineSamplesFor (sampleRate));
    leftBuffer.assign (size, 0.0f);
    rightBuffer.assign (size, 0.0f);
    leftLine = leftBuffer.data();
    rightLine = rightBuffer.data();
    lineLength = static_cast<int32_t> (size);
    reset();
}

void StereoFeedbackDelay::prepareOn (double newSampleRate, float* storage) noexcept
{
    sampleRate = std::max (newSampleRate, 1.0);
    lineLength = storage == nullptr ? 0 : lineSamplesFor (sampleRate);
    leftLine = storage;
    rightLine = storage == nullptr ? nullptr : storage + lineLength;
    reset();
}

void StereoFeedbackDelay::reset() noexcept
{
    writePosition = 0;
    filled = 0;
    leftTone.clearStates();
    rightTone.clearStates();
}

void StereoFeedbackDelay::configure (const StereoFeedbackDelaySettings& settings, float toneHz, float toneQ) noexcept
{
    const double bpm = std::isfinite (settings.bpm) ? std::clamp (settings.bpm, minimumBpm, maximumBpm) : referenceBpm;
    const float factor = settings.synced ? static_cast<float> (referenceBpm / bpm) : 1.0f;
    const auto samplesPerMs = static_cast<float> (sampleRate * 0.001);
    const auto clampMs = [] (float ms)
    { return std::isnan (ms) ? shortestMs : std::clamp (ms, shortestMs, longestMs); };

    leftDelaySamples = samplesPerMs * clampMs (settings.leftMs * factor);
    rightDelaySamples = samplesPerMs * clampMs (settings.rightMs * factor);
    leftTone.design (sampleRate, biquadType::bandPass, toneHz, 0.0f, toneQ);
    rightTone.design (sampleRate, biquadType::bandPass, toneHz, 0.0f, toneQ);
    feedback = std::isnan (settings.feedback) ? 0.0f : std::clamp (settings.feedback, 0.0f, maximumFeedback);
    pingPong = settings.mode == 1;
}

void StereoFeedbackDelay::clear() noexcept
{
    if (lineLength > 0)
    {
        std::fill_n (leftLine, lineLength, 0.0f);
        std::fill_n (rightLine, lineLength, 0.0f);
    }
    reset();
}

float StereoFeedbackDelay::readSide (const float* line, float delaySamples) const noexcept
{
    const int n = length();
    float read = static_cast<float> (writePosition) - delaySamples;
    if (read < 0.0f)
        read += static_cast<float> (n);

    const int i = std::clamp (static_cast<int> (read), 0, n - 1);
    const int next = (i + 1) % n;
    const float a = i < filled ? line[i] : 0.0f;
    const float b = next < filled ? line[next] : 0.0f;
    return a + (b - a) * (read - static_cast<float> (i));
}

void StereoFeedbackDelay::processSample (float& left, float& right) noexcept
{
    if (lineLength <= 0)
        return;

    const float wetLeft = leftTone.processSample (readSide (leftLine, leftDelaySamples), 0);
    const float wetRight = rightTone.processSample (readSide (rightLine, rightDelaySamples), 0);
    const auto w = writePosition;

    if (pingPong)
    {
        leftLine[w] = flushFloat ((left + right) * 0.5f + wetRight * feedback);
        rightLine[w] = wetLeft;
    }
    else
    {
        leftLine[w] = flushFloat (wetLeft * feedback + left);
        rightLine[w] = flushFloat (wetRight * feedback + right);
    }

    ++writePosition;
    filled = std::max (filled, writePosition);
    if (writePosition >= length())
        writePosition = 0;

    left = wetLeft;
    right = wetRight;
}

} // namespace velmor
