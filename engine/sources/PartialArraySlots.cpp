/*
 * Explicitly instantiates UnitStateSlots for PartialEngineArrays, with the template's
 * implementation header included.
 */
#include "engine/sources/PartialArraySlots.h"

#include "engine/sources/PartialEngineArrays.h"
#include "engine/sources/UnitStateSlotsImpl.h"

namespace velmor
{

template class UnitStateSlots<PartialEngineArrays>;

} // namespace velmor
