/*
 * Each call turns one stereo frame into a returned mid and a stored side, then moves the position
 * on, so sideOutput belongs to the latest call only.
 */
#include "engine/sources/NoiseSamplePlayer.h"

#include "engine/sources/SourceReaders.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

namespace
{

// Zero maps to zero, so the state must start non-zero to vary.
uint32_t xorshift32 (uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

} // namespace

float NoiseSamplePlayer::render (const SampleSourceData& data,
                                 double pitchRatio,
                                 double renderRate,
                                 float start,
                                 float randomWidth,
                                 bool oneShot) noexcept
{
    const int n = data.sampleCount();

    // The negated comparison also catches a NaN rate; position stays put, so a pending start
    // remains pending.
    if (n < 2 || stopped || !(renderRate > 0.0) || static_cast<int> (data.channels[1].size()) < n)
    {
        sideOutput = 0.0f;
        return 0.0f;
    }

    if (position < 0.0)
    {
        generatorState = xorshift32 (generatorState);
        const double u =
            fixedStart >= 0.0 ? fixedStart : static_cast<double> (generatorState >> 8) * (1.0 / 16777216.0);
        const double p = u * std::clamp (static_cast<double> (randomWidth), 0.0, 1.0) +
                         std::clamp (static_cast<double> (start), 0.0, 1.0);
        // Wraps past the end: start 0.75 plus offset 0.5 gives 1.25, hence frame 25 of 100.
        position = (p - std::floor (p)) * n;
    }

    const float left = readSampleFrame (data, 0, position, 0);
    const float right = readSampleFrame (data, 1, position, 0);

    const double ratio = std::isfinite (pitchRatio) ? pitchRatio : 1.0;
    // Never steps backwards, since a position below 0 would trigger a new start.
    position += std::max (ratio, 0.0);

    if (position >= n)
    {
        // The frame already read still sounds; silence begins with the next call.
        if (oneShot)
            stopped = true;
        else
            position = std::fmod (position, static_cast<double> (n));
    }

    sideOutput = (left - right) * 0.5f;
    return (left + right) * 0.5f;
}

} // namespace velmor
