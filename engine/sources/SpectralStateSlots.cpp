/*
 * Points spectral states at the process-wide transform tables and their owner's one synthesis
 * buffer.
 */
#include "engine/sources/SpectralStateSlots.h"

#include "engine/sources/OscillatorSpectralState.h"
#include "engine/sources/SpectralTransformTables.h"
#include "engine/sources/UnitStateSlotsImpl.h"

namespace velmor
{

template class UnitStateSlots<OscillatorSpectralState>;

// The base receives `this` before synthesis exists, so prepare must not run until construction
// ends.
SpectralStateSlots::SpectralStateSlots()
    : UnitStateSlots<OscillatorSpectralState> (&SpectralStateSlots::prepare, this)
    , synthesis (std::make_unique<SpectralSynthesisBuffer>())
{
    // The transform tables are built here, off the audio thread.
    (void) getSpectralTransformTables();
}

// Defined here because unique_ptr's deleter needs the complete SpectralSynthesisBuffer, which the
// header only declares.
SpectralStateSlots::~SpectralStateSlots() = default;

void SpectralStateSlots::prepare (OscillatorSpectralState& state, void* owner) noexcept
{
    state.tables = &getSpectralTransformTables();
    // Borrowed pointer: the buffer dies with the owner.
    state.synthesis = static_cast<SpectralStateSlots*> (owner)->synthesis.get();
}

} // namespace velmor
