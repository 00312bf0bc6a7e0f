#pragma once

#include "engine/snapshot/SourceBlock.h"
#include "engine/sources/SourceModelSettings.h"

namespace velmor
{

/** The model settings that a source's units take over, derived from the
    source's block of the snapshot: engine, base wave, character, drift, the
    three model controls, partials, the Lumen switches, pitch quantiser, the
    sample player's Lumen grain controls, resonator values and switches, the
    tempo (BPM), Wave Circuit and Partial Structure controls, the grain
    phase-lock override, the sample transport, spectral and grain cloud
    settings. Every other field keeps the units' defaults. Audio thread;
    allocates nothing. */
SourceModelSettings makeSourceModelSettings (const SourceBlock& source, double tempoBpm) noexcept;

/** The transport, spectral band and mask settings of a source block, as the block holds them. */
SampleSourceSettings makeSampleSourceSettings (const SourceBlock& source) noexcept;

/** The grain cloud settings of a source block, as the block holds them. */
GrainCloudSettings makeGrainCloudSettings (const SourceBlock& source) noexcept;

} // namespace velmor
