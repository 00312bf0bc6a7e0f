#pragma once

#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/TableRead.h"

#include <array>

namespace velmor
{

/** One frame of an unheard unit's state with settled controls: the drift
    phases, then the phase with its wrap. The unit's unheard advance and the
    voice's runs of unheard frames take the same step. */
inline void stepUnheardState (double& phase,
                              bool& cycleWrapped,
                              std::array<double, 4>& driftPhases,
                              double phaseIncrement,
                              const std::array<double, 4>& driftIncrements) noexcept
{
    stepDriftPhases (driftPhases, driftIncrements);
    cycleWrapped = false;
    phase += phaseIncrement;
    if (phase >= 1.0)
    {
        phase -= floorFast (phase);
        cycleWrapped = true;
    }
}

} // namespace velmor
