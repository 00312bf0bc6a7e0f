/*
 * Instantiates UnitStateSlots for SamplePlayerState in one place, from the template's Impl header.
 */
#include "engine/sources/SamplePlayerSlots.h"

#include "engine/sources/SourcePlaybackStates.h"
#include "engine/sources/UnitStateSlotsImpl.h"

namespace velmor
{

template class UnitStateSlots<SamplePlayerState>;

} // namespace velmor
