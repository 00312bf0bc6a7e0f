#pragma once

#include "engine/sources/UnitStateSlots.h"

namespace velmor
{

struct GrainCloudState;

/** The grain cloud states of an engine's voice units (64 grains, about
    2 KB each, held on demand as UnitStateSlots describes). The processor
    fills a source's units in use when it installs a sample in the grain
    clock mode; a unit the cloud reaches later asks for its own. */
using GrainStateSlots = UnitStateSlots<GrainCloudState>;

} // namespace velmor
