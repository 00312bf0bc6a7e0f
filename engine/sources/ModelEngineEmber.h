#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 8 "Ember": a bent shaped wave with a velocity accent that
    decays (P1, ACCENT DECAY; P2, ACCENT), an edge harmonic (Character, BITE)
    and a glide between overlapping legato notes (P3, SLIDE), into a
    saturator. */
extern const ModelEngineSteps emberEngineSteps;

} // namespace velmor
