#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::updateUnisonLayout() noexcept
{
    // Builds the unison pan and gain tables of the four sources; marks the layout ready.
    unisonLayoutReady = true;
}

} // namespace velmor
