#pragma once

#include "engine/sources/UnitStateSlots.h"

namespace velmor
{

struct PartialEngineArrays;

/** The partial engines' arrays of an engine's voice units (16 KB each,
    held on demand as UnitStateSlots describes). The processor fills a
    source's units in use while the source plays a partial engine; a unit
    that reaches one later asks for its own and plays silence until the
    next memory service. */
using PartialArraySlots = UnitStateSlots<PartialEngineArrays>;

} // namespace velmor
