#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 11 "Prism": three clocks spread up and down by up to 50 cents
    (P1, STACK SPREAD), cross-modulated by the upper clock (P2, CROSS MOD),
    each a shaped wave blended with the unit's bank (P3, TABLE BLEND), and a
    spectral tilt (Character) between a one-pole low-pass and its high part. */
extern const ModelEngineSteps prismEngineSteps;

} // namespace velmor
