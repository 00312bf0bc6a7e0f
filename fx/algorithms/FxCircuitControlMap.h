#pragma once

#include "fx/rack/FxCircuitControls.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmor
{

/** How the circuit blocks' controls respond to modulation: the curve of each
    row (0 linear), so that a modulated time or ratio moves evenly through its
    useful range instead of racing through the low end. Constant tables. */
extern const std::array<float, kTankControlCount> tankControlCurves;
extern const std::array<float, kBandDynamicsControlCount> bandControlCurves;
extern const std::array<float, kPeakCompressorControlCount> peakControlCurves;

/** A circuit control's value for its smoothed value `ramp` and a normalised
    modulation `offset` (an offset of 1 spans the row). A linear row adds the
    offset across the range; a curved row adds it to the ramp's position on
    its expm1 curve, and without modulation returns the ramp. The result is
    within the row's range. */
inline float fxCircuitControlValue (float ramp, float offset, const FxControlSpec& row, float curve) noexcept;

/** The curved branch of fxCircuitControlValue, for a finite, non-zero offset. */
float fxCurvedCircuitControlValue (float ramp, float offset, const FxControlSpec& row, float curve) noexcept;

// Inline: the circuit paths map every control on every sample, and without
// modulation (the usual case) this is a clamp.
inline float fxCircuitControlValue (float ramp, float offset, const FxControlSpec& row, float curve) noexcept
{
    if (!std::isfinite (offset))
        offset = 0.0f;
    if (curve == 0.0f || offset == 0.0f)
        return std::clamp (ramp + offset * (row.maximum - row.minimum), row.minimum, row.maximum);
    return fxCurvedCircuitControlValue (ramp, offset, row, curve);
}

} // namespace velmor
