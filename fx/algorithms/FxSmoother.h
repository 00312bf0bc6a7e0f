#pragma once

#include "engine/sources/LinearRamp.h"

namespace velmor
{

/** The parameter smoother of an effect slot: a linear ramp that starts at
    44100 Hz with a ramp time of 15 ms. */
struct FxSmoother : LinearRamp
{
    FxSmoother() noexcept
    {
        sampleRate = 44100.0;
        rampSeconds = 0.015;
    }
};

} // namespace velmor
