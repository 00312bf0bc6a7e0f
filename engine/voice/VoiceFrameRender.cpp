#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::renderFrame (float&, float&) noexcept
{
    // The order of work of one frame runs here.
}

void Voice::runControlUpdate() noexcept
{
    // Route evaluation, classification and the refresh of derived state run here.
}

} // namespace velmor
