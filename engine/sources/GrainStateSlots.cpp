/*
 * Gives the base class a hook that points a grain state at the single window row owned here.
 */
#include "engine/sources/GrainStateSlots.h"

#include "engine/sources/GrainWindowRow.h"
#include "engine/sources/SourcePlaybackStates.h"
#include "engine/sources/UnitStateSlotsImpl.h"

namespace velmor
{

template class UnitStateSlots<GrainCloudState>;

// The base is constructed before windowRow exists, so prepare must not run during base
// construction.
GrainStateSlots::GrainStateSlots()
    : UnitStateSlots<GrainCloudState> (&GrainStateSlots::prepare, this)
    , windowRow (std::make_unique<GrainWindowRow>())
{
}

// Defaulted here because unique_ptr's deleter needs the complete GrainWindowRow, which the header
// only forward-declares.
GrainStateSlots::~GrainStateSlots() = default;

void GrainStateSlots::prepare (GrainCloudState& state, void* owner) noexcept
{
    state.windowRow = static_cast<GrainStateSlots*> (owner)->windowRow.get();
}

} // namespace velmor
