#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 13 "Overtone": a bank of independently running sine partials.
    The live bank: up to 256 partials (P2, PARTIALS) spaced by P1 (SPACING),
    tilted by Character, shaped by the Wave masks and Shape, optionally
    weighted by the 64 custom partial levels and decaying by P3 (RING
    TIME). The designer (partialStructureMode): up to 512 partials from the
    38 partial-structure controls, with its own modulator and a side output
    (overtoneSideOutput). */
extern const ModelEngineSteps overtoneEngineSteps;

struct OscillatorUnit;

/** frames samples of the Overtone engine into out and its side samples
    into side (0 for the live bank), as the unit's renderSample and
    sideSample give them one by one with these inputs; audio thread. */
void renderOvertoneBlock (OscillatorUnit& unit,
                          float* out,
                          float* side,
                          int frames,
                          float shape,
                          double phaseOffset,
                          int warpCode,
                          float warpAmount) noexcept;

} // namespace velmor
