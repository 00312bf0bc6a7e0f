#pragma once

#include "engine/voice/Voice.h"

#include <cstdint>

namespace velmor
{

/** A run over which the unheard sub was already advanced
    (Voice::startSubUnheardRun) has frames left, the sub is still unheard and
    its unit still holds the state and the increments the run left. */
inline bool unheardSubRunHolds (const Voice& voice) noexcept
{
    const auto& run = voice.outputState.subRun;
    if (run.aheadFrames <= 0 || voice.ramps.subLevel.current != 0.0f || voice.crossModulationActive)
        return false;

    // Compared by value: a NaN only ends the run early (an ended run is
    // replayed exactly), and an increment of zero with the other sign steps
    // the same phases (they are never -0).
    const auto& unit = voice.subUnit;
    return unit.phase == run.endPhase && unit.phaseIncrement == run.phaseIncrement &&
           unit.driftIncrements == run.driftIncrements && unit.controlsSettled;
}

/** Takes one frame of a run over which the unheard sub was already advanced:
    true while unheardSubRunHolds; the sub's sample is then +0. False leaves
    the run as it is. Inline, as the frame output takes it on most frames.
    Audio thread. */
inline bool takeUnheardSubFrame (Voice& voice) noexcept
{
    if (!unheardSubRunHolds (voice))
        return false;

    auto& run = voice.outputState.subRun;
    --run.aheadFrames;
    ++run.usedFrames;
    return true;
}

/** Takes up to maxFrames frames of the run at once, exactly as that many
    takeUnheardSubFrame calls would: nothing they read but the run's own
    counts moves from one to the next. Returns the frames taken (0 while the
    run does not hold). Audio thread. */
inline int32_t takeUnheardSubFrames (Voice& voice, int32_t maxFrames) noexcept
{
    if (maxFrames <= 0 || !unheardSubRunHolds (voice))
        return 0;

    auto& run = voice.outputState.subRun;
    const int32_t taken = run.aheadFrames < maxFrames ? run.aheadFrames : maxFrames;
    run.aheadFrames -= taken;
    run.usedFrames += taken;
    return taken;
}

} // namespace velmor
