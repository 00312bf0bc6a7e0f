#pragma once

#include "fx/rack/FxCircuitControls.h"

#include <array>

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
float fxCircuitControlValue (float ramp, float offset, const FxControlSpec& row, float curve) noexcept;

} // namespace velmor
