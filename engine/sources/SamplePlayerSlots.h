#pragma once

#include "engine/sources/UnitStateSlots.h"

namespace velmor
{

struct SamplePlayerState;

/** The sample player states of an engine's voice units (about 6 KB each,
    held on demand as UnitStateSlots describes). The processor fills a
    source's units in use when it installs a bank with sample data on it; a
    unit that plays a sample later asks for its own and plays silence until
    the next memory service. */
using SamplePlayerSlots = UnitStateSlots<SamplePlayerState>;

} // namespace velmor
