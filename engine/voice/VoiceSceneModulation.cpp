#include "engine/modulation/ModulationApplication.h"
#include "engine/modulation/SceneEvaluation.h"
#include "engine/voice/Voice.h"
#include "engine/voice/VoiceParameterLimits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmor
{

/* The scene at the voice's own position. The engine evaluates the scene once
   for the instrument (its snapshot, which note starts hand to the voices);
   a voice whose routes move Vector X, Y or Morph, or that plays while the
   vector motion moves the scene, evaluates the same scene input at its own
   position and writes the result into its own block.

   The write goes into the unmodulated block between frames: the control
   update that follows applies its routes on top of it, records what they
   replace and restores the scene's values afterwards, so neither undoes the
   other. Parameter application writes the engine's scene back, which starts
   the evaluation over. */

namespace
{

// Named destinations that move the voice's scene position.
constexpr int vectorXDestination = 27;
constexpr int vectorMorphDestination = 29;

/** At most one evaluation per this time, in frames of the render rate. */
constexpr double evaluationIntervalSeconds = 0.001;

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

bool routesWriteScenePosition (const Voice::RouteList& routes) noexcept
{
    // The destination is compared first: it rules out nearly every route, and
    // the activity test (a call into the route set) then runs only for routes
    // to the vector pad. Both are plain reads, so the order changes no result.
    return std::any_of (routes.begin(),
                        routes.end(),
                        [] (const ModulationRouteRecord& route)
                        {
                            return route.destination >= vectorXDestination &&
                                   route.destination <= vectorMorphDestination &&
                                   ModulationRouteSet::isActiveRoute (route);
                        });
}

} // namespace

void Voice::refreshSceneModulation() noexcept
{
    auto& state = sceneGraphState;
    const auto& scene = params.synth.scene;

    // The offsets move only a selected scene bank (as the engine's route does).
    state.offsetsMoveScene = scene.sceneMode != 0 && routesWriteScenePosition (params.synth.routes);
    state.motionMovesScene = vectorMotionMovesScene (scene);
    state.live = laneScene != nullptr && (state.offsetsMoveScene || state.motionMovesScene);

    // The block now holds the engine's scene: at rest, to be evaluated at once.
    state.atRest = true;
    state.valid = false;
    state.countdown = 0;
}

[[gnu::noinline]] void Voice::applySceneModulation() noexcept
{
    if (laneScene == nullptr)
        return;

    auto& state = sceneGraphState;
    const auto offset = [&] (int entry)
    { return state.offsetsMoveScene ? finiteOrZero (frame.offsets[static_cast<size_t> (entry)]) : 0.0f; };
    const float dx = offset (SourceOffsetEntries::vectorX);
    const float dy = offset (SourceOffsetEntries::vectorY);
    const float dd = offset (SourceOffsetEntries::vectorMorph);
    const float ox = state.motionMovesScene ? finiteOrZero (modulationContext.vectorX) : 0.0f;
    const float oy = state.motionMovesScene ? finiteOrZero (modulationContext.vectorY) : 0.0f;
    const bool atRest = dx == 0.0f && dy == 0.0f && dd == 0.0f && ox == 0.0f && oy == 0.0f;

    // Unmoved now and at the last evaluation: the block holds this scene. The
    // rest is remembered only where the block took it, so the evaluation
    // that returns a voice to rest is never lost to the throttle.
    if (atRest && state.atRest)
        return;

    if (--state.countdown > 0)
        return;
    state.countdown = std::max (1, static_cast<int32_t> (renderRate * evaluationIntervalSeconds));

    const std::array<float, SceneGraphState::keyCount> keys{ dx, dy, dd, ox, oy };
    if (state.valid && keys == state.keys)
    {
        state.atRest = atRest;
        return;
    }
    state.keys = keys;
    state.valid = true;
    state.atRest = atRest;
    ++state.evaluations;

    SceneState evaluated;
    evaluateGraphRoute (evaluated, *laneScene, dx, dy, dd, ox, oy);

    auto& block = params.synth;
    const auto& amp = block.noteHandling.ampEnvelope;
    const float attackBefore = amp.attackSeconds;
    const float releaseBefore = amp.releaseSeconds;

    // The scene input holds the snapshot's values as the processor set them:
    // they take the voice limits as parameter application gives them. The
    // coarse tuning, written afresh, takes its reference transpose again; every
    // other field of the block is within its limits already and stays as it is.
    writeSceneState (block, evaluated);
    clampToVoiceLimits (block);
    params.markWritten();
    sourceValueCache.markInputsMoved();
    const bool timesMoved = std::bit_cast<uint32_t> (attackBefore) != std::bit_cast<uint32_t> (amp.attackSeconds) ||
                            std::bit_cast<uint32_t> (releaseBefore) != std::bit_cast<uint32_t> (amp.releaseSeconds);
    rederiveSceneFields (timesMoved);
}

void Voice::rederiveSceneFields (bool envelopeTimesMoved) noexcept
{
    // 1. The ramp targets, from the unmodulated block as parameter application derives them.
    updateRampTargets();

    // 2. The last control update's routes on top, recorded in its override
    //    record, and the classes it re-derived from them derived again on the
    //    new scene: otherwise the scene's step 1 would undo, until the route
    //    output next changes, what the routes made of the output gain, the
    //    clouds or the other routed classes.
    const bool routed = control.hadRoutes && control.routeOutput.count > 0;
    if (routed)
    {
        applyModulationToLayerParameters (control.overrides, params.synth, control.routeOutput);
        refreshModClasses (control.classMask);
    }

    // 3. What else reads the scene's fields between control updates: the
    //    amplitude envelope's two times and the clouds, with the routes as the
    //    control update would apply them. Pitch, unison and filters follow at
    //    the next control update, which the write makes run in full.
    if (envelopeTimesMoved)
        configureEnvelopes();
    retargetNebulaClouds();

    // 4. The block returns to the scene's unmodulated values.
    if (routed)
    {
        applyPendingSlotCopies (control.overrides);
        params.markWritten();
    }
}

} // namespace velmor
