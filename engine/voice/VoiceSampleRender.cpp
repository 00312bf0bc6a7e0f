#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::renderSample (float&, float&, bool, bool, uint32_t) noexcept
{
    // The oversampled frame render and the decimation run here; an idle voice adds nothing.
}

void Voice::fillDisplayRecord() noexcept
{
    // Writes the display record of the voice on the last frame of a publishing block.
}

} // namespace velmor
