#pragma once

#include "engine/modulation/ModulationRouteSet.h"
#include "engine/voice/RouteRest.h"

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

/** True when every route is a block route (no parameter routes) writing
    only destinations the control update alone reads: between updates the
    routes reach nothing the sources, outputs or envelopes read. */
inline bool routesReadOnlyAtControlUpdates (const ModulationRouteSet& routes) noexcept
{
    if (routes.parameterRouteCount != 0)
        return false;
    for (uint64_t k = 0; k < routes.blockRouteCount; ++k)
    {
        const auto& route = routes.routes[static_cast<size_t> (routes.routeList[static_cast<size_t> (k)])];
        if (route.rateTarget != 0 || !destinationReadOnlyAtControlUpdates (route.destination))
            return false;
    }
    return true;
}

/** True when, beyond that, no route smooths (its value is then a function
    of the frame's sources alone) and the routes read only MSEGs and the
    event-held values: a frame before the one that runs the control update
    needs no route value, and its modulators may advance unread. The MSEGs
    then take their counted frames one step a frame before a route reads them. */
inline bool routesWaitForControlUpdates (const ModulationRouteSet& routes) noexcept
{
    constexpr uint64_t msegSources = modSourceBit (modSourceMseg1) | modSourceBit (modSourceMseg2) |
                                     modSourceBit (modSourceMseg3) | modSourceBit (modSourceMseg4);
    if ((routes.usedSourceMask & ~(msegSources | eventHeldSourceMask)) != 0 || !routesReadOnlyAtControlUpdates (routes))
        return false;
    for (uint64_t k = 0; k < routes.blockRouteCount; ++k)
        if (routes.compiled[static_cast<size_t> (routes.routeList[static_cast<size_t> (k)])].smoothing)
            return false;
    return true;
}

} // namespace velmor
