#include "engine/sources/GrainStateSlots.h"

#include "engine/sources/SourcePlaybackStates.h"
#include "engine/sources/UnitStateSlotsImpl.h"

namespace velmor
{

template class UnitStateSlots<GrainCloudState>;

} // namespace velmor
