#pragma once

#include "engine/sources/LumenGrainClock.h"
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

} // namespace velmor
