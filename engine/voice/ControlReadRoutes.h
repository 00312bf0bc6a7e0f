#pragma once

#include "engine/modulation/ModulationRouteSet.h"
#include "engine/voice/RouteRest.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace velmor
{

/** Routes whose offsets only a voice's control update reads, and what that
    lets the frames between two updates leave out. Plain functions of the
    compiled route set; audio thread only. */

/** The named destinations read only by the control update: the filter 1
    and filter 2 cutoffs (offset slots 4 and 18), which reach the filters
    through the live block the update takes. */
constexpr bool destinationReadOnlyAtControlUpdates (int32_t destination) noexcept
{
    constexpr int32_t filter1Cutoff = 3;
    constexpr int32_t filter2Cutoff = 11;
    return destination == filter1Cutoff || destination == filter2Cutoff;
}

/** True when route i reads only event-held sources (as source and as via)
    and has taken its first value at +-0. While those sources hold still its
    value stays +-0, which evaluation skips: the route writes no slot. */
inline bool routeReadsOnlyHeldSources (const ModRoute& route) noexcept
{
    const auto held = [] (int32_t id)
    { return id == modSourceNone || (id > 0 && id < 64 && (eventHeldSourceMask >> id & 1u) != 0); };
    return held (route.source) && held (route.via);
}

inline bool routeRestsAtZero (const ModulationRouteSet& routes, size_t i) noexcept
{
    return routeReadsOnlyHeldSources (routes.routes[i]) && routes.smoothingStarted[i] &&
           (std::bit_cast<uint32_t> (routes.smoothedValue[i]) << 1) == 0u;
}

/** The block routes to judge: all of them, or with heldResting (their
    inputs unchanged since they were found at rest) those that move. */
template <typename Visit>
inline bool everyJudgedRoute (const ModulationRouteSet& routes, bool heldResting, Visit&& visit) noexcept
{
    for (uint64_t k = 0; k < routes.blockRouteCount; ++k)
    {
        const auto i = static_cast<size_t> (routes.routeList[static_cast<size_t> (k)]);
        if (!(heldResting && routeRestsAtZero (routes, i)) && !visit (i))
            return false;
    }
    return true;
}

/** True when every route is a block route (no parameter routes) writing
    only destinations the control update alone reads: between updates the
    routes reach nothing the sources, outputs or envelopes read. With
    heldResting, the routes resting at 0 write nothing and are passed over. */
inline bool routesReadOnlyAtControlUpdates (const ModulationRouteSet& routes, bool heldResting = false) noexcept
{
    if (routes.parameterRouteCount != 0)
        return false;
    return everyJudgedRoute (routes,
                             heldResting,
                             [&routes] (size_t i)
                             {
                                 const auto& route = routes.routes[i];
                                 return route.rateTarget == 0 && destinationReadOnlyAtControlUpdates (route.destination);
                             });
}

/** True when, beyond that, no route smooths (its value is then a function
    of the frame's sources alone) and the routes read only MSEGs and the
    event-held values: a frame before the one that runs the control update
    needs no route value, and its modulators may advance unread. The MSEGs
    then take their counted frames one step a frame before a route reads them.
    heldResting passes over the routes resting at 0, as above. */
inline bool routesWaitForControlUpdates (const ModulationRouteSet& routes, bool heldResting = false) noexcept
{
    constexpr uint64_t msegSources = modSourceBit (modSourceMseg1) | modSourceBit (modSourceMseg2) |
                                     modSourceBit (modSourceMseg3) | modSourceBit (modSourceMseg4);
    constexpr uint64_t readable = msegSources | eventHeldSourceMask;
    if (!heldResting && (routes.usedSourceMask & ~readable) != 0)
        return false;
    if (!routesReadOnlyAtControlUpdates (routes, heldResting))
        return false;
    return everyJudgedRoute (routes,
                             heldResting,
                             [&routes] (size_t i)
                             {
                                 if (routes.compiled[i].smoothing)
                                     return false;
                                 const auto& route = routes.routes[i];
                                 for (const int32_t id : { route.source, route.via })
                                     if (id != modSourceNone && (id < 1 || id > 63 || (readable >> id & 1u) == 0))
                                         return false;
                                 return true;
                             });
}

struct Voice;

/** Gives MSEG 1..4 their counted frames before a setter or a read: one step a
    frame where routes waiting for the control update counted them (as the
    frames evaluating those routes would have stepped them), else at once.
    VoiceRouteRest.cpp. */
void catchUpMsegsAsRoutesRead (Voice& voice) noexcept;

} // namespace velmor
