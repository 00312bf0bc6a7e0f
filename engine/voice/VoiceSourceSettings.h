#pragma once

#include "engine/snapshot/SourceBlock.h"
#include "engine/sources/SourceModelSettings.h"

namespace velmor
{

/** The model settings that a source's units take over, derived from the
    source's block of the snapshot: engine, base wave, character, drift, the
    three model controls, partials, the Lumen switches, pitch quantiser, the
    sample player's Lumen grain controls, resonator values and switches, the
    tempo (BPM), Wave Circuit and Partial Structure controls and the grain
    phase-lock override. Every other field keeps the units' defaults. Audio
    thread; allocates nothing. */
SourceModelSettings makeSourceModelSettings (const SourceBlock& source, double tempoBpm) noexcept;

} // namespace velmor
