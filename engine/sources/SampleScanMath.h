#pragma once

#include "engine/sources/SampleSourceData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor::samplescan
{

/** Small shared steps of the sample transport and the grain cloud. Inline,
    real-time safe. */

/** A refused run: every mid and side sample 0. */
inline void fillSilence (float* mid, float* side, int frames) noexcept
{
    std::fill (mid, mid + frames, 0.0f);
    std::fill (side, side + frames, 0.0f);
}

/** xorshift32 (x ^= x << 13; x ^= x >> 17; x ^= x << 5). */
inline uint32_t nextRandom (uint32_t& x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** A draw in [0, 1) from the top 24 bits. */
inline double unipolar (uint32_t& x) noexcept
{
    return static_cast<double> (nextRandom (x) >> 8) * (1.0 / 16777216.0);
}

/** A draw in [-1, 1) from the top 24 bits. */
inline double bipolar (uint32_t& x) noexcept
{
    return static_cast<double> (nextRandom (x) >> 8) * (1.0 / 8388608.0) - 1.0;
}

/** A non-finite value gives the default; every other value is clamped to 0..1. */
inline double clamp01 (double x, double fallback) noexcept
{
    return std::isfinite (x) ? std::clamp (x, 0.0, 1.0) : fallback;
}

inline double finiteOr (double x, double fallback) noexcept
{
    return std::isfinite (x) ? x : fallback;
}

/** The sample can be played: two rows of the same length, at least 2
    samples, and a positive finite recorded rate and root frequency. */
inline bool playableRows (const SamplePlaybackData& data) noexcept
{
    const auto n = data.channels[0].size();
    return n >= 2 && data.channels[1].size() == n && data.sampleRate > 0.0 && std::isfinite (data.sampleRate) &&
           data.rootFrequency > 0.0 && std::isfinite (data.rootFrequency);
}

/** Source samples per output sample at a pitch: max(frequency, 0) x rate /
    (render rate x root). Not finite for a pitch beyond every sample. */
inline double playbackStep (const SamplePlaybackData& data, double frequency, double renderRate) noexcept
{
    return std::max (frequency, 0.0) * data.sampleRate / (renderRate * data.rootFrequency);
}

} // namespace velmor::samplescan
