#pragma once

#include <cstdint>

namespace velmor
{

/** The playback sub-states and switches that an oscillator unit carries for
    its sampled sources. Only the fields the unit itself touches (reset, seed,
    side output, start position) live here so far; the sample player, the
    transport, the grain cloud and spectral playback extend them when their
    renderers arrive. Plain records; real-time safe. */

/** The sample player's state inside a unit. */
struct SamplePlayerState
{
    double position = -1.0; ///< below 0: not yet started
    double releaseClock = -1.0;
    float sideOutput = 0.0f;
    uint32_t randomState = 1;
    bool zonesChanged = false;

    void reset() noexcept
    {
        position = -1.0;
        releaseClock = -1.0;
        sideOutput = 0.0f;
        zonesChanged = false;
    }
};

/** The sample transport's state: position -1 means not yet started. */
struct SampleTransportState
{
    double position = -1.0;
    int32_t direction = 1;
    bool finished = false;
    float sideOutput = 0.0f;
    uint32_t randomState = 1;

    void reset() noexcept
    {
        position = -1.0;
        direction = 1;
        finished = false;
        sideOutput = 0.0f;
    }
};

/** The grain cloud's state. */
struct GrainCloudState
{
    float sideOutput = 0.0f;
    uint32_t randomState = 1;

    void reset() noexcept { sideOutput = 0.0f; }
};

/** The sample source switches of a source's model settings. */
struct SampleSourceSettings
{
    bool transportOn = false;
    bool spectralPlayback = false;

    bool operator== (const SampleSourceSettings&) const = default;
};

/** The grain cloud switches of a source's model settings. */
struct GrainCloudSettings
{
    bool independentGrains = false;

    bool operator== (const GrainCloudSettings&) const = default;
};

} // namespace velmor
