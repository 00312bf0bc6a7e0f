#pragma once

#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SourcePlaybackStates.h"

namespace velmor
{

/** The phase-lock override of a sample player call: when overrideActive is
    false the data's own grain phase lock applies. */
struct SamplePhaseLock
{
    bool phaseLock = false;
    bool overrideActive = false;
};

/** What one grain-clock sample needs besides the state and the data. */
struct GrainClockCall
{
    double frequencyHz = 0.0;
    double renderRate = 48000.0;
    double baseStep = 0.0; ///< source samples per output sample at the played pitch
    float startPosition = 0.0f;
    int note = -1; ///< negative: unknown
    SamplePhaseLock phaseLock;
};

/** The Lumen grain clock: one stereo sample of a cloud of 8 or 32 grains
    born by a free or tempo-synced clock, with the data's saved grain
    settings and the unit's Lumen controls (dropouts, scan, offset random,
    phase lock, length, pan, scale-quantised pitch, reverse, second head),
    the level gains and the aux oscillator. Adds into left and right, which
    the caller clears. The data's rows must not be empty. Audio thread; never
    allocates. */
void renderLumenGrainClock (SamplePlayerState& state,
                            const SamplePlaybackData& data,
                            const GrainClockCall& call,
                            float& left,
                            float& right) noexcept;

/** frames calls of renderLumenGrainClock with the same call into left and
    right (each frame's pair as a call adds it to a cleared pair): the same
    samples and state left behind. Over a run the clock and its births go
    first, then each grain over the frames it sounds in, summed into every
    frame in the cloud's order as a call sums them. Audio thread; never
    allocates. */
void renderLumenGrainClockRun (SamplePlayerState& state,
                               const SamplePlaybackData& data,
                               const GrainClockCall& call,
                               float* left,
                               float* right,
                               int frames) noexcept;

/** The synced clock's rate in grains per second: tempo / 480 x
    2^round(0.01 x percent x (steps - 1)), times 1.5 for clock mode 2 and 2/3
    for clock mode 3. */
double syncedGrainClockRate (float tempoBpm, float clockPercent, int32_t syncSteps, int32_t clockMode) noexcept;

} // namespace velmor
