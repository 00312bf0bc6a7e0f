#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 7 "Reed": a shaped wave with an edge that bends its phase
    (Character, EDGE), a pulse layer (P3, PULSE BLEND) and subs one or two
    octaves down (P1, SUB LEVEL; P2, SUB RANGE: square -1 oct, square -2 oct,
    narrow pulse -2 oct), into a biased saturator. */
extern const ModelEngineSteps reedEngineSteps;

} // namespace velmor
