#pragma once

#include "engine/voice/Voice.h"

namespace velmor
{

/** Takes one frame of a run over which the unheard sub was already advanced
    (Voice::startSubUnheardRun): true while a run has frames left, the sub
    is still unheard and its unit still holds the state and the increments the
    run left; the sub's sample is then +0. False leaves the run as it is.
    Inline, as the frame output takes it on most frames. Audio thread. */
inline bool takeUnheardSubFrame (Voice& voice) noexcept
{
    auto& run = voice.outputState.subRun;
    if (run.aheadFrames <= 0 || voice.ramps.subLevel.current != 0.0f || voice.crossModulationActive)
        return false;

    // Compared by value: a NaN only ends the run early (an ended run is
    // replayed exactly), and an increment of zero with the other sign steps
    // the same phases (they are never -0).
    const auto& unit = voice.subUnit;
    if (!(unit.phase == run.endPhase && unit.phaseIncrement == run.phaseIncrement &&
          unit.driftIncrements == run.driftIncrements && unit.controlsSettled))
        return false;

    --run.aheadFrames;
    ++run.usedFrames;
    return true;
}

} // namespace velmor
