#pragma once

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

namespace unheardrun
{

/** True when n frames of stepUnheardState provably neither wrap the phase
    nor a drift phase and never land the phase on 0: every frame is then the
    additions alone, and wraps nothing. A phase in [0, 1) stepped by an
    increment in [0, 1) never falls, so it stays above 0 once one step leaves
    it there. */
inline bool staysInside (double phase,
                         const std::array<double, 4>& driftPhases,
                         double increment,
                         const std::array<double, 4>& driftIncrements,
                         int32_t n) noexcept
{
    return unitPhaseStaysBelowOne (phase, increment, n) && phase + increment > 0.0 &&
           driftPhasesStayBelowOne (driftPhases, driftIncrements, n);
}

/** n frames of stepUnheardState where staysInside (n) holds: the phase's and
    the drift phases' additions, three chains apart from each other in one
    loop, so that they overlap. */
inline void addSteps (double& phase,
                      std::array<double, 4>& driftPhases,
                      double increment,
                      const std::array<double, 4>& driftIncrements,
                      int32_t n) noexcept
{
#if defined(__GNUC__)
    using DoublePair = double __attribute__ ((vector_size (16)));
    DoublePair low, high, stepLow, stepHigh;
    std::memcpy (&low, &driftPhases[0], sizeof low);
    std::memcpy (&high, &driftPhases[2], sizeof high);
    std::memcpy (&stepLow, &driftIncrements[0], sizeof stepLow);
    std::memcpy (&stepHigh, &driftIncrements[2], sizeof stepHigh);
    double p = phase;
#pragma GCC unroll 4
    for (int32_t k = 0; k < n; ++k)
    {
        p += increment;
        low += stepLow;
        high += stepHigh;
    }
    phase = p;
    std::memcpy (&driftPhases[0], &low, sizeof low);
    std::memcpy (&driftPhases[2], &high, sizeof high);
#else
    for (int32_t k = 0; k < n; ++k)
        phase += increment;
    addDriftSteps (driftPhases, driftIncrements, n);
#endif
}

/** The longest stretch, up to n frames, that staysInside proves: all n, or
    where the value nearest its wrap is guessed to reach it; 0 when neither
    is proven. */
inline int32_t provenStretch (double phase,
                              const std::array<double, 4>& driftPhases,
                              double increment,
                              const std::array<double, 4>& driftIncrements,
                              int32_t n) noexcept
{
    if (staysInside (phase, driftPhases, increment, driftIncrements, n))
        return n;
    const int32_t guess =
        driftStepsBelowOneGuess (driftPhases, driftIncrements, stepsBelowOneGuess (phase, increment, n - 1));
    return guess > 0 && staysInside (phase, driftPhases, increment, driftIncrements, guess) ? guess : 0;
}

} // namespace unheardrun

/** Up to frames frames of stepUnheardState, stopping short of a frame whose
    phase would land on 0 (+0 or -0); returns the frames taken. The frames go
    in stretches that provably wrap nothing and stay off 0 (the additions
    alone), with a frame that may wrap taken alone between them. */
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
        const int32_t stretch =
            unheardrun::provenStretch (phase, driftPhases, phaseIncrement, driftIncrements, frames - taken);
        if (stretch > 0)
        {
            unheardrun::addSteps (phase, driftPhases, phaseIncrement, driftIncrements, stretch);
            cycleWrapped = false;
            taken += stretch;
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
        stepDriftPhases (driftPhases, driftIncrements);
        phase = nextPhase;
        cycleWrapped = nextWrapped;
        ++taken;
    }
    return taken;
}

} // namespace velmor
