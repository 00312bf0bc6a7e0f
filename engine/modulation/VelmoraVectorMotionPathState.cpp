#include "engine/modulation/VelmoraVectorMotionPathState.h"

VelmoraVectorMotionPathState::VelmoraVectorMotionPathState (juce::ValueTree stateRoot)
    : root (std::move (stateRoot)), lock (std::make_unique<std::mutex>())
{
    root.addListener (this);
    republish();
}

VelmoraVectorMotionPathState::~VelmoraVectorMotionPathState()
{
    root.removeListener (this);
    lock.reset();
}

void VelmoraVectorMotionPathState::republish()
{
    const std::lock_guard<std::mutex> guard (*lock);
    sequence.fetch_add (1);
    sequence.fetch_add (1);
}
