#pragma once

#include "engine/sources/BinadeStretch.h"
#include "engine/sources/DriftPhaseStep.h"
#include "engine/sources/TableRead.h"

#include <array>
#include <cstdint>
#include <cstring>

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

/** Up to frames frames of stepUnheardState, stopping short of a frame whose
    phase would land on 0 (+0 or -0); returns the frames taken. The phase
    goes in binade stretches of one step each (binadeStretch: their phases
    lie inside one binade, so below 1 and above 0: they wrap nothing and
    never land on 0), with a frame outside them taken alone. The drift
    phases step apart from the phase: once the frames are counted they take
    that many steps at once. */
inline int32_t stepUnheardRun (double& phase,
                               bool& cycleWrapped,
                               std::array<double, 4>& driftPhases,
                               double phaseIncrement,
                               const std::array<double, 4>& driftIncrements,
                               int32_t frames) noexcept
{
    int32_t taken = 0;
    while (taken < frames)
    {
        const BinadeStretch stretch = binadeStretch (phase, phaseIncrement, frames - taken);
        if (stretch.steps > 0)
        {
            phase += static_cast<double> (stretch.steps) * stretch.step; // exact: BinadeStretch, step 4
            cycleWrapped = false;
            taken += static_cast<int32_t> (stretch.steps);
            continue;
        }

        double nextPhase = phase + phaseIncrement;
        bool nextWrapped = false;
        if (nextPhase >= 1.0)
        {
            nextPhase -= floorFast (nextPhase);
            nextWrapped = true;
        }
        if (nextPhase == 0.0)
            break;
        phase = nextPhase;
        cycleWrapped = nextWrapped;
        ++taken;
    }
    stepDriftPhasesBy (driftPhases, driftIncrements, taken);
    return taken;
}

} // namespace velmor
