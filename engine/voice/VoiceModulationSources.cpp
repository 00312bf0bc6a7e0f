#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::evaluateModulationSources() noexcept
{
    // The per-voice modulators of the frame fill frame.offsets here.
}

void Voice::applySceneModulation() noexcept
{
    // The scene graph's per-voice contribution lands in frame.offsets here.
}

} // namespace velmor
