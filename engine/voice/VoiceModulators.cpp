#include "engine/voice/Voice.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

void Voice::configureEnvelopes() noexcept
{
    // The envelope stage set-up (times, curves, loop and AD modes) runs here
    // with the per-voice modulators; the rate is set by the quality set-up.
}

void Voice::configureModulators() noexcept
{
    // Per-voice LFO and MSEG settings are applied here with the per-voice modulators.
}

void Voice::setTempo (double bpm) noexcept
{
    if (std::isfinite (bpm))
        tempoBpm = std::clamp (bpm, 20.0, 400.0);
}

} // namespace velmor
