#pragma once

#include "engine/sources/ModelEngineSteps.h"

namespace velmor
{

/** Engine 9 "Crosswind": a master and a second oscillator tuned -24..+24
    semitones (P1, SECOND TUNE) with a hard-synced copy of the second (P3,
    SYNC), balanced by Character (OSC BALANCE) and ring-modulated by P2
    (RING). The sync step is smoothed over two samples. */
extern const ModelEngineSteps crosswindEngineSteps;

} // namespace velmor
