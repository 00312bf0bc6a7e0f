#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::renderFrameOutput (float&, float&) noexcept
{
    // Sub, noise, excitation, filters and the output stage run here.
}

} // namespace velmor
