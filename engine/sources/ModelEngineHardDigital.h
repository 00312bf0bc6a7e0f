#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 2 "Hard Digital": a phase bend (P2, PHASE BEND) that retreats
    toward Nyquist, the classic base wave on the bent phase, a second layer
    per wave blended by Character and an octave-and-fifth stack (P1,
    HARMONIC STACK). Its finish is the DC blocker alone. */
extern const ModelEngineSteps hardDigitalEngineSteps;

} // namespace velmor
