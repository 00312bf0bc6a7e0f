#include "engine/FinishStage.h"

#include <algorithm>

namespace velmor
{

FinishStage::FinishStage() noexcept
{
    for (auto& ramp : ramps)
        ramp.prepare (44100.0, 0.015);
}

void FinishStage::prepare (double sampleRate) noexcept
{
    rate = std::clamp (sampleRate, 8000.0, 768000.0);

    for (auto& ramp : ramps)
        ramp.prepare (std::max (rate, 1.0), rampSeconds);
}

void FinishStage::reset() noexcept
{
    for (auto& ramp : ramps)
        ramp.setCurrentAndTargetValue (ramp.target);

    automaticLevelGain = 1.0f;
}

void FinishStage::configure (const FinishBlock&) noexcept
{
    // The finish settings retarget the eight ramps here once the finish
    // processing exists; the pass-through needs none of them.
}

void FinishStage::processSample (float&, float&) noexcept
{
    // Pass-through until the finish processing exists.
}

} // namespace velmor
