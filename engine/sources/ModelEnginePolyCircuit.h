#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 6 "Poly Circuit": two free-running oscillators, the second about
    2.7 cents sharp on the unit's offset phase, balanced by P1 (OSC
    BALANCE) and coupled by Character; its finish is a saturating low-pass
    with a bounded return (P2, REGEN). */
extern const ModelEngineSteps polyCircuitEngineSteps;

/** The regeneration weight g = e^2 (3 - 2 e) of P2, e = max((P2 - 0.12) / 0.88, 0):
    0 up to P2 = 0.12, 1 at P2 = 1. */
double polyCircuitRegeneration (double controlB) noexcept;

} // namespace velmor
