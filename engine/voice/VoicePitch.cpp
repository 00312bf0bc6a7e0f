#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::updatePitch() noexcept
{
    // Recomputes the per-source base frequencies and unit detunes from the glide pitch.
}

void Voice::restartOscillators() noexcept
{
    // Restarts the units at their note-start phases.
}

} // namespace velmor
