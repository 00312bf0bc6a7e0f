#pragma once

#include "fx/rack/FxControlRecord.h"

#include <array>

namespace velmor
{

/** Control tables of the optional FX circuits that some types can switch to:
    the diffusion-tank reverb (type 14), the up/down band dynamics (type 27) and
    the peak-range compressor (type 28). `curve` holds each control's parameter
    step, as in the catalogue's own rows. Constant data, readable from any thread. */

inline constexpr int kTankControlCount = 13;
inline constexpr int kBandDynamicsControlCount = 25;
inline constexpr int kPeakCompressorControlCount = 7;

/** The diffusion-tank controls, "PREDELAY" to "RIGHT RATE". */
extern const std::array<FxControlSpec, kTankControlCount> tankControls;

/** The id suffixes of the tank controls, "TankPredelayV42" to "TankRightRateV42". */
extern const std::array<const char*, kTankControlCount> tankParameterKeys;

/** The band dynamics controls, "LOW BELOW" to "KNEE". */
extern const std::array<FxControlSpec, kBandDynamicsControlCount> bandDynamicsControls;

/** The peak compressor controls, "THRESHOLD" to "AUTO GAIN". */
extern const std::array<FxControlSpec, kPeakCompressorControlCount> peakCompressorControls;

} // namespace velmor
