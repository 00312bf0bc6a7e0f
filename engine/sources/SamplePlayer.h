#pragma once

#include "engine/sources/LumenGrainClock.h"
#include "engine/sources/SamplePlayerRunInputs.h"
#include "engine/sources/SampleSourceData.h"
#include "engine/sources/SourcePlaybackStates.h"

namespace velmor
{

/** One stereo sample of a sampled source over a caller-owned player state:
    returns the mid sample and leaves the side sample in the state's
    sideOutput. frequencyHz is the played pitch, renderRate the caller's
    (oversampled) rate, startPosition 0..1; a negative note is unknown.
    phaseOffsetCycles, startFromPosition and captureHeads reach the zone
    instrument only.

    Sample mode 3 loops from the start position to the end, 2 plays the
    Lumen grain clock, 4 the zone instrument; every other mode plays once
    from the start position. Every mode ends in the level and sample gains
    and the resonator bank. Audio thread; never allocates. */
float renderSamplePlayer (SamplePlayerState& state,
                          const SamplePlaybackData& data,
                          double frequencyHz,
                          double renderRate,
                          float startPosition,
                          float velocity,
                          int note,
                          SamplePhaseLock phaseLock,
                          double phaseOffsetCycles,
                          bool startFromPosition,
                          bool captureHeads) noexcept;

/** frames calls of renderSamplePlayer with the run's inputs (no captured
    play heads): each call's result into mid and the same state left behind.
    With side given, the sideOutput each call leaves goes into side: data
    played once, looped or as a zone instrument runs with the standing checks
    made once and the resonator's channels in runs of their own, the grain
    clock in its own run (renderLumenGrainClockRun); plain rows of unequal
    length are played call by call. With
    side null (the mono form, sideOutput that of the last call), data whose
    two rows are the same (identicalChannels) played once, looped or as a
    zone instrument reads only the left row and runs the resonator's left
    channel; any other data is played call by call. Audio thread; never
    allocates. */
void renderSamplePlayerRun (SamplePlayerState& state,
                            const SamplePlaybackData& data,
                            const SamplePlayerRunInputs& inputs,
                            float* mid,
                            float* side,
                            int frames) noexcept;

} // namespace velmor
