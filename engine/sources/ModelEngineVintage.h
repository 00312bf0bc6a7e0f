#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 1 "Vintage": the classic base wave with a touch of triangle, an
    independent-width pulse layer (P2, PULSE BLEND) and a square one octave
    down from the unit's sub phase (P1, SUB LEVEL); finished by a low-pass
    around the played pitch into a biased saturator. */
extern const ModelEngineSteps vintageEngineSteps;

} // namespace velmor
