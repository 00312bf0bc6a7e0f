#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 10 "Foundry": three oscillators (the second and third tuned
    -24..+24 semitones by P1 and P2, balanced by P3, LAYER BALANCE) summed
    through a fixed mixer low-pass on the finishing filter's states into a
    mixer drive (Character, MIXER DRIVE). */
extern const ModelEngineSteps foundryEngineSteps;

} // namespace velmor
