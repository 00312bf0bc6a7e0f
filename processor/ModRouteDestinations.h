#pragma once

#include "processor/ParameterValueCache.h"

namespace velmor
{

/** The destinations of a matrix route from whichever generation of target ids
    a state stored; the newest generation that holds a usable value wins. Pure
    reads of the route's cached values: any thread, allocation-free. */

/** The synth destination 0..2026: "SynthTargetV2" when it rounds to 1..2026,
    else "SynthTargetWide" 1..80, else "SynthTargetCode" 1..3 as 45..47, else
    "Destination" 0..44; non-finite values are skipped. */
int modRouteSynthDestination (const ParameterValueCache::Route& route) noexcept;

/** The FX destination 0..496: "FxTargetWide" minus 1 when set (1 is an explicit
    none that hides the older ids), else "FxTargetCode" minus 1 when set, else
    "FxTarget"; anything outside 0..496 is 0. */
int modRouteFxDestination (const ParameterValueCache::Route& route) noexcept;

} // namespace velmor
