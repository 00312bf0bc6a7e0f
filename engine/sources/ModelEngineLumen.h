#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 12 "Lumen": a shaped wave with a slow motion (P3, MOTION) on
    its phase, Shape and pulse width, a pulse layer (P2, PULSE BLEND), a square
    sub one octave down (P1, SUB LEVEL) and a second-harmonic body
    (Character, DCO BODY), into a saturator. */
extern const ModelEngineSteps lumenArchitectureEngineSteps;

} // namespace velmor
