#pragma once

#include "engine/sources/BuiltInWaveSets.h"
#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 5 "Voltage": the built-in wave sets of two oscillator profiles,
    read with register, band, position and profile blends. Shape moves
    through the Wave's family of waves, Character blends the profiles (and
    above 0.35 drives), P1 is the drive ("VCO DRIVE"), P2 bends the phase
    ("CONTOUR"). */
extern const ModelEngineSteps voltageEngineSteps;

/** The per-frame half of the engine's read: the register, band and
    position choice of the pitch, Wave, Shape and P2, with everything but
    the place in the cycle. */
struct VoltageRead
{
    BuiltInWaveContext context;
    double bend = 0.0;         ///< the contour's phase bend depth
    float profileBlend = 0.0f; ///< toward profile 1
    double gain = 0.0;         ///< the output gain with its fade below h = 0.49
};

/** The read of a frame's values; any thread. */
VoltageRead voltageReadOf (const ModelSampleFrame& frame) noexcept;

} // namespace velmor
