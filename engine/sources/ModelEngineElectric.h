#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 3 "Electric": the classic base wave among low harmonics whose
    upper ones grow with Character (BRIGHTNESS), a ring colour of its second
    harmonic (P2, RING COLOR), and a resonant band in the finish that P1
    (FORMANT) moves up the spectrum. */
extern const ModelEngineSteps electricEngineSteps;

} // namespace velmor
