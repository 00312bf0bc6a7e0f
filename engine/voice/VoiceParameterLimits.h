#pragma once

#include "engine/snapshot/SynthParameterBlock.h"

namespace velmor
{

/** Pulls every value of a voice's parameter copy that the render reads into
    the voice's range, in place. A NaN passes unchanged except where a
    replacement is named (filter stereo spread and cutoff spreads become 0,
    envelope amounts 1). The coarse tuning of a source becomes its clamped
    coarse value plus its clamped reference transpose, so the copy must be
    refreshed from the snapshot before every call. Audio thread; allocates nothing. */
void clampToVoiceLimits (SynthParameterBlock& block) noexcept;

} // namespace velmor
