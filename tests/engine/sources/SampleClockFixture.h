#pragma once

// A short in-memory sample for the sample player's and the resonator's
// tests: rows filled by a function of the index, played at the rate it was
// recorded at with its root at 440 Hz, so 440 Hz reads one source sample per
// output sample.

#include "engine/sources/SamplePlayer.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace sampletest
{

inline constexpr double renderRate = 48000.0;
inline constexpr double rootHz = 440.0;

inline std::shared_ptr<velmor::SamplePlaybackData>
sample (int length, int mode, const std::function<float (int)>& value)
{
    auto data = std::make_shared<velmor::SamplePlaybackData>();
    data->settings.sampleMode = mode;
    data->sampleRate = renderRate;
    data->rootFrequency = rootHz;
    for (auto& row : data->channels)
    {
        row.resize (static_cast<size_t> (length));
        for (int i = 0; i < length; ++i)
            row[static_cast<size_t> (i)] = value (i);
    }
    return data;
}

/** Rows that tell the position: 1 + index / 1000, never 0 inside the sample. */
inline float ramp (int i)
{
    return 1.0f + static_cast<float> (i) * 0.001f;
}

inline float one (int)
{
    return 1.0f;
}

/** Two rows that differ, so that the side sounds; never 0 inside the sample. */
inline std::shared_ptr<velmor::SamplePlaybackData> stereoGrainSample (int length = 2400)
{
    auto data = sample (length,
                        velmor::grainClockSampleMode,
                        [] (int i) { return static_cast<float> (0.7 * std::sin (0.031 * i) + 0.05); });
    auto& right = data->channels[1];
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = static_cast<float> (-0.5 * std::cos (0.017 * static_cast<double> (i)) + 0.02);
    data->identicalChannels = false;
    return data;
}

/** A player in its reset state, seeded as a unit seeds it. */
inline velmor::SamplePlayerState player (uint32_t seed = 0x9e3779b9u)
{
    velmor::SamplePlayerState p;
    p.reset();
    p.randomState = seed;
    return p;
}

/** One call at the root pitch (or the given frequency), unit and voice style. */
inline float play (velmor::SamplePlayerState& p,
                   const velmor::SamplePlaybackData& data,
                   float start = 0.0f,
                   double hz = rootHz,
                   velmor::SamplePhaseLock lock = {})
{
    return velmor::renderSamplePlayer (p, data, hz, renderRate, start, 1.0f, -1, lock, 0.0, false, false);
}

} // namespace sampletest
