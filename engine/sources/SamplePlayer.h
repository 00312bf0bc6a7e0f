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

/** One stereo sample of a sampled source over a caller-owned player state:
    returns the mid sample and leaves the side sample in the state's
    sideOutput. frequencyHz is the played pitch, renderRate the caller's
    (oversampled) rate, startPosition 0..1; a negative note is unknown.
    phaseOffsetCycles, startFromPosition and captureHeads reach the zone
    instrument only. A zone instrument plays through renderZoneInstrument
    with the level and sample gains on top; the plain and grain modes are
    silent until their players arrive. Audio thread; never allocates. */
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
