#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::updateRampTargets() noexcept
{
    // The output stage, source and filter ramps take their targets from params here.
}

} // namespace velmor
