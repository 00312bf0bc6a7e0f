#include "fx/algorithms/FxCircuitControlMap.h"

#include <algorithm>
#include <cmath>

namespace velmor
{

// clang-format off
const std::array<float, kTankControlCount> tankControlCurves {
    3.0f,                   // PREDELAY
    0.0f, 0.0f,             // DECAY, DAMPING
    6.0f, 6.0f,             // HIGH CUT, LOW CUT
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
};

// Per band: BELOW, ABOVE, UP RATIO, DOWN RATIO, OUT; then the shared rows.
const std::array<float, kBandDynamicsControlCount> bandControlCurves {
    0.0f, 0.0f, 9.75f, 9.75f, 0.0f,
    0.0f, 0.0f, 9.75f, 9.75f, 0.0f,
    0.0f, 0.0f, 9.75f, 9.75f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
};

const std::array<float, kPeakCompressorControlCount> peakControlCurves {
    0.0f,  // THRESHOLD
    9.0f,  // RATIO
    10.0f, // ATTACK
    3.0f,  // RELEASE
    0.0f, 0.0f, 0.0f,
};
// clang-format on

float fxCurvedCircuitControlValue (float ramp, float offset, const FxControlSpec& row, float curve) noexcept
{
    const float span = row.maximum - row.minimum;
    const float e = std::expm1 (curve);
    const float position = std::clamp (std::log1p (e * (ramp - row.minimum) / span) / curve + offset, 0.0f, 1.0f);
    return row.minimum + span * std::expm1 (curve * position) / e;
}

} // namespace velmor
