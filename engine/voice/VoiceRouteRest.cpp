#include "engine/voice/Voice.h"

#include "engine/voice/ControlReadRoutes.h"
#include "engine/voice/EnvelopeTriggerRuns.h"

#include <bit>

namespace velmor
{

// A sound's routes often read controls that sit at 0 (the wheel, the macros):
// each then adds exactly 0, frame after frame. Such a voice renders as one
// without routes, so it keeps the paths of a route-free voice (steady runs,
// unread modulator runs, repeated control updates) until an event moves
// what the routes read. Beside a route that moves, such resting routes write
// no slot either: the voice then takes the paths its moving routes alone
// would allow.

RouteRestInputs Voice::routeRestInputs() const noexcept
{
    RouteRestInputs inputs;
    inputs.expression = expressionInputs;
    inputs.macros = noteState.macros;
    inputs.randoms = noteState.randomValues;
    inputs.pitchBendSemitones = noteState.pitchBendSemitones;
    inputs.memberPressure = noteState.memberPressure;
    inputs.velocity = velocity;
    inputs.releaseVelocity = releaseVelocity;
    inputs.noteStamp = noteStamp;
    inputs.parameterGeneration = params.generation;
    inputs.note = note;
    inputs.held = (keyHeld ? 1u : 0u) | (sustained ? 2u : 0u);
    return inputs;
}

bool Voice::routesSettledAtZero() const noexcept
{
    // Parameter routes run on the control updates with their own smoothing;
    // a voice holding one stays on the full path.
    if (routes.parameterRouteCount != 0 || (routes.usedSourceMask & ~eventHeldSourceMask) != 0 || note < 0)
        return false;

    // Every route has taken its first value and smooths at +-0: with the
    // same inputs its target is what it was, and the smoothing stays at 0.
    for (uint64_t k = 0; k < routes.blockRouteCount; ++k)
    {
        const auto i = static_cast<size_t> (routes.routeList[static_cast<size_t> (k)]);
        if (!routes.smoothingStarted[i] || (std::bit_cast<uint32_t> (routes.smoothedValue[i]) << 1) != 0u)
            return false;
    }
    return true;
}

bool Voice::heldRoutesSettledAtZero() const noexcept
{
    if (routes.parameterRouteCount != 0 || note < 0)
        return false;

    // Every route that reads only event-held sources has settled at +-0 and
    // adds nothing; at least one such route sits beside the moving ones.
    bool any = false;
    for (uint64_t k = 0; k < routes.blockRouteCount; ++k)
    {
        const auto i = static_cast<size_t> (routes.routeList[static_cast<size_t> (k)]);
        if (!routeReadsOnlyHeldSources (routes.routes[i]))
            continue;
        if (!routeRestsAtZero (routes, i))
            return false;
        any = true;
    }
    return any;
}

void Voice::evaluateVoiceRoutes() noexcept
{
    // Routes found at rest beside moving ones keep their +-0 unevaluated
    // until an event wakes them (checkRouteRest).
    routes.evaluateVoice (control.sources, frame.offsets, heldRoutesResting ? eventHeldSourceMask : 0);
    routesResting = routesSettledAtZero();
    heldRoutesResting = !routesResting && heldRoutesSettledAtZero();
    if (routesResting || heldRoutesResting)
        routeRestMemo = routeRestInputs();
}

void Voice::checkRouteRest() noexcept
{
    if ((routesResting || heldRoutesResting) && !(routeRestInputs() == routeRestMemo))
        wakeRestingRoutes();
}

void Voice::wakeRestingRoutes() noexcept
{
    // The moving routes may have waited for the control update with MSEG
    // frames counted: those step one by one, as every frame evaluating the
    // routes steps them, before the woken routes are judged with the others.
    if (heldRoutesResting)
        catchUpMsegsAsRoutesRead (*this);
    routesResting = false;
    heldRoutesResting = false;
}

void catchUpMsegsAsRoutesRead (Voice& voice) noexcept
{
    if (voice.msegUnreadFrames != 0 && voice.routesLive() &&
        routesWaitForControlUpdates (voice.routes, voice.heldRoutesResting))
        stepCountedMsegFramesOneByOne (voice);
    voice.catchUpMsegs();
}

} // namespace velmor
