/*
 * Delays a stereo pair by whole samples in a ring buffer, using a count of written samples to hide
 * stale content after a restart.
 */
#include "fx/rack/dsp/FixedSampleDelay.h"

#include <algorithm>

namespace velmor
{

void FixedSampleDelay::setSize (int samples)
{
    const auto size = static_cast<size_t> (std::max (samples, 0));
    leftBuffer.assign (size, 0.0f);
    rightBuffer.assign (size, 0.0f);
    restart();
}

void FixedSampleDelay::process (float& left, float& right, int32_t delaySamples) noexcept
{
    const auto length = static_cast<int32_t> (leftBuffer.size());
    if (length == 0)
        return;

    // Four slots allow a delay of at most 3. Writing before reading lets delay 0 return the input.
    const int32_t d = std::clamp (delaySamples, 0, length - 1);
    const auto w = static_cast<size_t> (writePosition);
    leftBuffer[w] = left;
    rightBuffer[w] = right;

    if (filled < d)
    {
        left = 0.0f;
        right = 0.0f;
    }
    else
    {
        // With length 4, delay 3 and write position 1, this reads slot 2.
        const auto r = static_cast<size_t> ((writePosition + length - d) % length);
        left = leftBuffer[r];
        right = rightBuffer[r];
    }

    writePosition = (writePosition + 1) % length;
    filled = std::min (filled + 1, length);
}

} // namespace velmor
