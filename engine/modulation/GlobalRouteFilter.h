#pragma once

#include "engine/modulation/ModulationRouteSet.h"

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

/** Which unit a parameter destination row belongs to, as the filter reads it. */
enum class ModDestinationUnit : int32_t
{
    voice = 0,
    engine = 1,
    lfo = 2,  ///< unitIndex names the LFO (0..3)
    mseg = 3, ///< unitIndex names the MSEG (0..3)
};

struct ModDestinationGroup
{
    ModDestinationUnit unit = ModDestinationUnit::voice;
    int32_t unitIndex = 0;
    bool fxSlotParameter = false; ///< the parameter id begins with "fxSlot"
};

/** The unit of parameter destination row 0..1933 (destination id minus 93);
    rows outside that range count as voice rows. */
ModDestinationGroup modDestinationGroup (int32_t row) noexcept;

/** The LFO (0..7) or MSEG (0..3) a source follows when its scope is the
    unit's own setting; -1 for every other source. */
int32_t modSourceLfoIndex (int32_t sourceId) noexcept;
int32_t modSourceMsegIndex (int32_t sourceId) noexcept;

/** Leaves on only the routes that the engine evaluates once for the
    instrument: rate-position destinations become LFO rate routes, routes with
    an FX target lose their synth destination (and need a global source unless
    the audio graph is on), and a synth route stays on only when neither its
    source nor its via is per note and its destination is global. Every other
    route is switched off; the voices evaluate those. Returns whether an
    enabled route reaches an FX slot parameter. Pure; allocates nothing. */
bool filterGlobalRoutes (ModulationRouteSet::Routes& routes, const GlobalRouteContext& context) noexcept;

} // namespace velmor
