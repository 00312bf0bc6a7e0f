#pragma once

#include <cstdint>

namespace velmor
{

/** A compiled set of up to 72 modulation routes (one in the engine, one per
    voice). So far it reports what the block render tests: its route counts
    and the used-source mask (bit n for every source and via id n of an
    enabled route). Compilation and evaluation arrive with the modulation
    matrix; until then a set holds no route. */
struct ModulationRouteSet
{
    double sampleRate = 44100.0;
    bool active = false;
    int32_t namedRouteCount = 0;      ///< routes to named and FX destinations
    int32_t parameterRouteCount = 0;  ///< routes to parameter destinations
    uint64_t usedSourceMask = 0;

    bool holdsAnyRoute() const noexcept { return namedRouteCount > 0 || parameterRouteCount > 0; }
    bool usesSource (int sourceId) const noexcept
    {
        return sourceId > 0 && sourceId < 64 && (usedSourceMask >> sourceId & 1u) != 0;
    }

    /** Clears the evaluation state; the compiled routes stay. */
    void clearEvaluation() noexcept {}
};

} // namespace velmor
