#pragma once

#include "engine/sources/LumenGrainClock.h"

namespace velmor
{

/** What every call of a run of sample player (or zone instrument) calls
    takes besides the state and the data, as renderSamplePlayer takes it:
    the played pitch, the caller's (oversampled) rate, the start position
    0..1, the velocity, the note (negative: unknown), the phase-lock
    override, and the offset in cycles and start switch that reach the zone
    instrument only. */
struct SamplePlayerRunInputs
{
    double frequencyHz = 0.0;
    double renderRate = 48000.0;
    float startPosition = 0.0f;
    float velocity = 1.0f;
    int note = -1;
    SamplePhaseLock phaseLock;
    double phaseOffsetCycles = 0.0;
    bool startFromPosition = false;
};

} // namespace velmor
