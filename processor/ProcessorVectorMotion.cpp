/*
 * Answers questions about the vector motion from cached parameter values and gathers the pad and
 * path state for the audio thread. The query methods each take a fresh reading of the cache and
 * pass it to the free function of the same name, so two successive queries may see different
 * parameter values. readVectorMotionInputs() instead reads the shared path state.
 */
#include "engine/modulation/VelmoraVectorMotionPathState.h"
#include "processor/VectorMotionAccessors.h"
#include "processor/VelmoraAudioProcessor.h"

namespace
{
velmor::VectorMotionParameterValues motionValues (const velmor::ParameterValueCache& cache) noexcept
{
    return velmor::VectorMotionParameterValues::read (cache.vectorMotion);
}
} // namespace

int VelmoraAudioProcessor::effectiveVectorMotionShape() const noexcept
{
    return velmor::effectiveVectorMotionShape (motionValues (*valueCache));
}

int VelmoraAudioProcessor::vectorMotionStepCount() const noexcept
{
    return velmor::vectorMotionStepCount (motionValues (*valueCache));
}

velmor::VectorMotionWindow VelmoraAudioProcessor::vectorMotionWindowSettings() const noexcept
{
    return velmor::vectorMotionWindowSettings (motionValues (*valueCache));
}

velmor::VectorMotionTransform VelmoraAudioProcessor::vectorMotionTransform() const noexcept
{
    return velmor::vectorMotionTransform (motionValues (*valueCache));
}

bool VelmoraAudioProcessor::isVectorMotionBoundaryMirror() const noexcept
{
    return velmor::isVectorMotionBoundaryMirror (motionValues (*valueCache));
}

bool VelmoraAudioProcessor::isVectorMotionStepped() const noexcept
{
    return velmor::isVectorMotionStepped (motionValues (*valueCache));
}

velmor::SnapshotFillContext::VectorMotionInputs VelmoraAudioProcessor::readVectorMotionInputs() noexcept
{
    auto& pathState = *vectorMotionPathState;
    const auto& path = pathState.readPathForAudio();

    velmor::SnapshotFillContext::VectorMotionInputs inputs;
    // The struct points at the path instead of copying it, so it depends on the path state
    // outliving its use.
    inputs.path = &path;
    inputs.pathRevision = path.revision;
    // The pad writes its position before it sets `live`: one seen set brings a position of that drag.
    inputs.live = pathState.live.load (std::memory_order_acquire);
    inputs.liveX = pathState.liveX.load (std::memory_order_relaxed);
    inputs.liveY = pathState.liveY.load (std::memory_order_relaxed);
    inputs.restartRequest = pathState.restartRequest.load (std::memory_order_acquire);
    // The acquire load keeps the position load below from moving ahead of it. In the opposite
    // order, a new seek request could be paired with an older position.
    inputs.seekRequest = pathState.seekRequest.load (std::memory_order_acquire);
    inputs.seekPosition = pathState.seekPosition.load (std::memory_order_relaxed);
    return inputs;
}
