#pragma once

#include "engine/sources/SampleSourceData.h"

#include <cstdint>

namespace velmor
{

/** Plays the sample data of a noise source: starts at a fixed or random
    point, loops or stops at the end, and keeps the side of the stereo pair.
    The owner restarts it by setting position below 0. Plain record;
    real-time safe. */
struct NoiseSamplePlayer
{
    double position = -1.0;   ///< source samples; below 0: not started
    double fixedStart = -1.0; ///< 0..1; below 0: random start
    uint32_t generatorState = 1;
    float sideOutput = 0.0f;
    bool stopped = false;

    /** Restarts at the next render call. */
    void reset() noexcept
    {
        position = -1.0;
        stopped = false;
        sideOutput = 0.0f;
    }

    /** Renders the mid sample; pitchRatio is data rate over render rate (a
        non-finite ratio counts as 1). */
    float render (const SampleSourceData& data,
                  double pitchRatio,
                  double renderRate,
                  float start,
                  float randomWidth,
                  bool oneShot) noexcept;
};

} // namespace velmor
