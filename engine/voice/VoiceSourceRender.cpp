#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::computeSourceValues() noexcept
{
    // Position, level law, vector gain, warp and blend of the four sources.
}

void Voice::renderSources() noexcept
{
    // The unison loop over the four sources runs here.
}

} // namespace velmor
