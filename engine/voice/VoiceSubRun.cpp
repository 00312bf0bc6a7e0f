#include "engine/voice/Voice.h"

#include "engine/sources/UnheardStateStep.h"
#include "engine/voice/SubUnheardRunFrame.h"

#include <algorithm>
#include <bit>

namespace velmor
{

// The unheard sub over a run of frames. While the sub is unheard its unit
// only steps its phase and drift phases (OscillatorUnit::advanceUnheard).
// Nothing but the voice's own frames can touch the unit or its inputs before
// the render horizon ends (the engine promises it), and inside the voice only
// the control update and a running glide move them (the pitch, the sub level
// ramp's target, the modulation) and only the amplitude envelope's end stops
// the frames: a run stays short of those (of the control updates only where
// they may move something: subRunCrossesControlUpdates). So the frames of a
// run are taken at once, exactly as one by one. A run cut all the same (a
// parameter application, quality change or note start inside the horizon) is
// found on its next frame and replayed.

namespace
{

uint64_t bits (double x) noexcept
{
    return std::bit_cast<uint64_t> (x);
}

/** Frames from the current one that no control update, no outside change
    and no end of the note can reach. */
int32_t undisturbedFrames (const Voice& voice) noexcept
{
    const int32_t horizonFrames = voice.horizonFrames();
    return voice.subRunCrossesControlUpdates() ? horizonFrames : std::min (voice.controlCountdown, horizonFrames);
}

} // namespace

bool Voice::subRunCrossesControlUpdates() const noexcept
{
    // Within the horizon such an update only samples the drift (+0 again),
    // restarts the countdown and stores a key equal to its own: it leaves
    // the pitch, the sub's increments, its level ramp and the filters as
    // they are (the ramps' countdown at rest now and at the last update).
    // An update of routes that write only the cutoffs runs in full, but
    // finds the pitch inputs as it left them (its pitch step returns at the
    // cache), refreshes no ramp target and touches the sub nowhere else: it
    // moves only the filters, which the unheard sub does not read.
    return ramps.countdown <= 0 && (controlUpdatesLeaveSourcesAlone() || cutoffRouteUpdatesLeaveSourcesAlone());
}

void Voice::startSubUnheardRun() noexcept
{
    if (frameOutputFullPath)
        return;

    // The verdict of advanceUnheard holds over the run while the controls are
    // settled (no smoothing step), the sub level ramp rests at 0 and no glide
    // moves the pitch; the run stays inside the frames that ENV 1 keeps the
    // voice sounding.
    const bool steady =
        subUnit.controlsSettled && subUnit.bank != nullptr && ramps.subLevel.stepsLeft == 0 && glideFramesLeft == 0;
    const int32_t frames = steady ? ampEnvelopeSoundingFramesAfter (undisturbedFrames (*this) - 1) : 0;
    if (frames <= 0)
        return;

    auto& run = outputState.subRun;
    run.startPhase = subUnit.phase;
    run.startDriftPhases = subUnit.driftPhases;
    run.startCycleWrapped = subUnit.cycleWrapped;
    run.phaseIncrement = subUnit.phaseIncrement;
    run.driftIncrements = subUnit.driftIncrements;

    // A run never ends on a zero phase: that is where a restart puts the
    // unit, and the run tells a restart by its phase.
    double phase = subUnit.phase;
    bool wrapped = subUnit.cycleWrapped;
    auto driftPhases = subUnit.driftPhases;
    const int32_t taken = stepUnheardRun (phase, wrapped, driftPhases, run.phaseIncrement, run.driftIncrements, frames);

    subUnit.phase = phase;
    subUnit.cycleWrapped = wrapped;
    subUnit.driftPhases = driftPhases;
    run.endPhase = phase;
    run.aheadFrames = taken;
    run.usedFrames = 0;
}

void Voice::cutSubUnheardRun() noexcept
{
    auto& run = outputState.subRun;
    const bool restarted = bits (subUnit.phase) != bits (run.endPhase);
    const int32_t used = run.usedFrames;
    run.aheadFrames = 0;
    run.usedFrames = 0;

    // A restart wrote the unit's whole running state: nothing of the run is left in it.
    if (restarted)
        return;

    double phase = run.startPhase;
    bool wrapped = run.startCycleWrapped;
    auto driftPhases = run.startDriftPhases;
    for (int32_t k = 0; k < used; ++k)
        stepUnheardState (phase, wrapped, driftPhases, run.phaseIncrement, run.driftIncrements);

    subUnit.phase = phase;
    subUnit.cycleWrapped = wrapped;
    subUnit.driftPhases = driftPhases;
}

float Voice::renderPlainSubSample (bool& unheard) noexcept
{
    const float level = ramps.subLevel.current;
    const bool silent = level == 0.0f && !crossModulationActive;

    // A frame of a run that the unheard advance already took, or the end of a cut run.
    if (takeUnheardSubFrame (*this))
    {
        unheard = true;
        return 0.0f;
    }
    if (outputState.subRun.aheadFrames > 0)
        cutSubUnheardRun();

    unheard = silent && subUnit.advanceUnheard();
    if (!unheard)
        return renderHeardSubSample (level);
    startSubUnheardRun();
    return 0.0f;
}

} // namespace velmor
