#pragma once

#include "engine/modulation/ModulationRouteSet.h"
#include "engine/modulation/ModulationTableFacts.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** What the route filter needs to know about the sound besides the routes:
    the scope setting of each LFO and MSEG (0 runs once for the instrument,
    any other value per voice) and whether the audio graph is on. */
struct GlobalRouteContext
{
    std::array<int32_t, 8> lfoScopes{};
    std::array<int32_t, 4> msegScopes{};
    bool audioGraphEnabled = false;
};

/** Leaves on only the routes that the engine evaluates once for the
    instrument: rate-position destinations become LFO rate routes, routes with
    an FX target lose their synth destination (and need a global source unless
    the audio graph is on), and a synth route stays on only when neither its
    source nor its via is per note and its destination is global. Every other
    route is switched off; the voices evaluate those. Returns whether an
    enabled route reaches an FX slot parameter. Pure; allocates nothing. */
bool filterGlobalRoutes (ModulationRouteSet::Routes& routes, const GlobalRouteContext& context) noexcept;

} // namespace velmor
