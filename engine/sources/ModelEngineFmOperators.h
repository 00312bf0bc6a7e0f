#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 4 "FM Operators": the unit's FmOperatorBank inside the frame of
    the modelled engines. The engine phase is not warped and the finishing
    stage leaves the bank's output (which has its own DC blocker) as it is. */
extern const ModelEngineSteps fmOperatorsEngineSteps;

} // namespace velmor
