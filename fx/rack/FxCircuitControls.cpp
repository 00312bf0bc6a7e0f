/*
 * Defines the constant tables behind the optional FX circuits: the rows for the tank, the band
 * dynamics and the peak compressor, and the id suffixes for the tank. Each row gives label, unit,
 * minimum, maximum, default and parameter step, in that order. Code elsewhere finds a control by
 * its index, so the order of the rows is part of the contract. The header's extern declarations
 * must be included here, because a const object at namespace scope would otherwise be private to
 * this file.
 */
#include "fx/rack/FxCircuitControls.h"

namespace velmor
{

// The units of these controls are not shown anywhere yet, so the rows carry none.

// clang-format off
const std::array<FxControlSpec, kTankControlCount> tankControls { {
    FxControlSpec { "PREDELAY", "", 0.0f, 200.0f, 20.0f, 0.001f },
    FxControlSpec { "DECAY", "", 0.0f, 92.5f, 46.0f, 0.001f },
    FxControlSpec { "DAMPING", "", 0.0f, 99.95f, 60.0f, 0.001f },
    FxControlSpec { "HIGH CUT", "", 100.0f, 20000.0f, 15000.0f, 0.001f },
    FxControlSpec { "LOW CUT", "", 30.0f, 10000.0f, 200.0f, 0.001f },
    FxControlSpec { "SIZE", "", 0.1f, 1.9f, 1.0f, 0.001f },
    FxControlSpec { "WIDTH", "", 0.0f, 100.0f, 100.0f, 0.001f },
    FxControlSpec { "MOTION DEPTH", "", 0.0f, 2.0f, 0.27f, 0.001f },
    FxControlSpec { "MOTION RATE", "", 0.01f, 5.0f, 1.0f, 0.001f },
    FxControlSpec { "MOTION PHASE", "", 0.0f, 360.0f, 0.0f, 0.001f },
    FxControlSpec { "STEREO PHASE", "", 0.0f, 360.0f, 90.0f, 0.001f },
    FxControlSpec { "MOTION OFFSET", "", -1.0f, 1.0f, 0.0f, 0.001f },
    FxControlSpec { "RIGHT RATE", "", 0.5f, 2.0f, 1.0f, 0.001f },
} };

// Entry i belongs to row i of tankControls, so a row that is added or moved there needs the same
// change here. A list shorter than kTankControlCount still compiles and leaves null pointers at
// its end.
const std::array<const char*, kTankControlCount> tankParameterKeys { {
    "TankPredelayV42",
    "TankDecayV42",
    "TankDampingV42",
    "TankHighCutV42",
    "TankLowCutV42",
    "TankSizeV42",
    "TankWidthV42",
    "TankMotionDepthV42",
    "TankMotionRateV42",
    "TankMotionPhaseV42",
    "TankStereoPhaseV42",
    "TankMotionOffsetV42",
    "TankRightRateV42"
} };

// The first fifteen rows are three groups of five, so band b starts at index 5 * b: MID OUT is 5 *
// 1 + 4 = 9. The shared controls follow from index 15, AMOUNT, to 24, KNEE. The two band switches
// step by 1, the others by 0.001.
const std::array<FxControlSpec, kBandDynamicsControlCount> bandDynamicsControls { {
    FxControlSpec { "LOW BELOW", "", -80.0f, 0.0f, -36.0f, 0.001f },
    FxControlSpec { "LOW ABOVE", "", -80.0f, 0.0f, -6.0f, 0.001f },
    FxControlSpec { "LOW UP RATIO", "", 0.25f, 101.0f, 1.0f, 0.001f },
    FxControlSpec { "LOW DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 0.001f },
    FxControlSpec { "LOW OUT", "", -24.0f, 24.0f, 0.0f, 0.001f },
    FxControlSpec { "MID BELOW", "", -80.0f, 0.0f, -36.0f, 0.001f },
    FxControlSpec { "MID ABOVE", "", -80.0f, 0.0f, -6.0f, 0.001f },
    FxControlSpec { "MID UP RATIO", "", 0.25f, 101.0f, 1.0f, 0.001f },
    FxControlSpec { "MID DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 0.001f },
    FxControlSpec { "MID OUT", "", -24.0f, 24.0f, 0.0f, 0.001f },
    FxControlSpec { "HIGH BELOW", "", -80.0f, 0.0f, -36.0f, 0.001f },
    FxControlSpec { "HIGH ABOVE", "", -80.0f, 0.0f, -6.0f, 0.001f },
    FxControlSpec { "HIGH UP RATIO", "", 0.25f, 101.0f, 1.0f, 0.001f },
    FxControlSpec { "HIGH DOWN RATIO", "", 0.75f, 101.0f, 1.5f, 0.001f },
    FxControlSpec { "HIGH OUT", "", -24.0f, 24.0f, 0.0f, 0.001f },
    FxControlSpec { "AMOUNT", "", 0.0f, 100.0f, 100.0f, 0.001f },
    FxControlSpec { "LOW / MID", "", 30.0f, 3000.0f, 150.0f, 0.001f },
    FxControlSpec { "MID / HIGH", "", 300.0f, 15000.0f, 2500.0f, 0.001f },
    FxControlSpec { "ATTACK", "", 0.02f, 200.0f, 2.0f, 0.001f },
    FxControlSpec { "RELEASE", "", 1.0f, 5000.0f, 45.0f, 0.001f },
    FxControlSpec { "INPUT", "", -24.0f, 24.0f, 0.0f, 0.001f },
    FxControlSpec { "OUTPUT", "", -24.0f, 24.0f, 0.0f, 0.001f },
    FxControlSpec { "LOW BAND", "", 0.0f, 1.0f, 1.0f, 1.0f },
    FxControlSpec { "HIGH BAND", "", 0.0f, 1.0f, 1.0f, 1.0f },
    FxControlSpec { "KNEE", "", 0.0f, 40.0f, 20.0f, 0.001f },
} };

// AUTO GAIN at index 6 is a switch, with a step of 1 and off by default.
const std::array<FxControlSpec, kPeakCompressorControlCount> peakCompressorControls { {
    FxControlSpec { "THRESHOLD", "", -60.0f, 20.0f, -18.0f, 0.001f },
    FxControlSpec { "RATIO", "", 1.0f, 100.0f, 4.0f, 0.001f },
    FxControlSpec { "ATTACK", "", 0.01f, 1000.0f, 1.0f, 0.001f },
    FxControlSpec { "RELEASE", "", 1.0f, 2000.0f, 100.0f, 0.001f },
    FxControlSpec { "KNEE", "", 0.0f, 24.0f, 0.0f, 0.001f },
    FxControlSpec { "OUTPUT", "", -24.0f, 24.0f, 0.0f, 0.001f },
    FxControlSpec { "AUTO GAIN", "", 0.0f, 1.0f, 0.0f, 1.0f },
} };
// clang-format on

} // namespace velmor
