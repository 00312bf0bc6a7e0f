#pragma once

#include "engine/modulation/ModulationRouteSet.h"
#include "engine/voice/RouteRest.h"

#include <array>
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
                                 return route.rateTarget == 0 &&
                                        destinationReadOnlyAtControlUpdates (route.destination);
                             });
}

/** The source bits of MSEG 1..4 whose lanes are set in `lanes` (bit k: MSEG k + 1). */
constexpr uint64_t msegSourceBits (uint32_t lanes) noexcept
{
    constexpr std::array<int32_t, 4> ids{ modSourceMseg1, modSourceMseg2, modSourceMseg3, modSourceMseg4 };
    uint64_t bits = 0;
    for (size_t k = 0; k < ids.size(); ++k)
        if ((lanes >> k & 1u) != 0)
            bits |= modSourceBit (ids[k]);
    return bits;
}

/** True when route i reads a source or via outside `sources` (none aside). */
inline bool routeReadsOutside (const ModRoute& route, uint64_t sources) noexcept
{
    for (const int32_t id : { route.source, route.via })
        if (id != modSourceNone && (id < 1 || id > 63 || (sources >> id & 1u) == 0))
            return true;
    return false;
}

/** True when, beyond that, the routes read only MSEGs and the event-held
    values, and every route that smooths reads only sources in
    smoothedSources (the MSEGs and held values whose frame values the voice
    can give it, sourcesSmoothedRoutesWaitOn): a frame before the one that runs the control update needs no
    route value, and its modulators may advance unread. The MSEGs then take
    their counted frames one step a frame before a route reads them, and a
    smoothing route takes its step in each of those frames with them (an
    unsmoothed route's value is a function of the frame's sources alone).
    heldResting passes over the routes resting at 0, as above. onJudged sees
    each judged route's index before it is judged. */
template <typename OnJudged = void (*) (size_t) noexcept>
inline bool routesWaitForControlUpdates (
    const ModulationRouteSet& routes,
    bool heldResting = false,
    uint64_t smoothedSources = 0,
    bool* anySmoothing = nullptr,
    OnJudged&& onJudged = [] (size_t) noexcept {}) noexcept
{
    constexpr uint64_t msegSources = msegSourceBits (0xfu);
    constexpr uint64_t readable = msegSources | eventHeldSourceMask;
    if (routes.parameterRouteCount != 0 || (!heldResting && (routes.usedSourceMask & ~readable) != 0))
        return false;
    // routesReadOnlyAtControlUpdates and the sources, in one pass; with
    // anySmoothing, whether a judged route smooths too.
    bool smoothing = false;
    const bool wait =
        everyJudgedRoute (routes,
                          heldResting,
                          [&routes, smoothedSources, &smoothing, &onJudged] (size_t i)
                          {
                              onJudged (i);
                              const auto& route = routes.routes[i];
                              if (route.rateTarget != 0 || !destinationReadOnlyAtControlUpdates (route.destination))
                                  return false;
                              if (routes.compiled[i].smoothing)
                              {
                                  if (routeReadsOutside (route, smoothedSources))
                                      return false;
                                  smoothing = true;
                              }
                              return !routeReadsOutside (route, readable);
                          });
    if (anySmoothing != nullptr)
        *anySmoothing = smoothing;
    return wait;
}

struct Voice;

/** Writes the event-held sources of the voice's present inputs (the note's
    values and the channel's controls) into values, as a frame evaluating
    its sources writes them. VoiceModulationSources.cpp. */
void evaluateHeldSources (const Voice& voice, ModSources& values) noexcept;

/** The sources a waiting route that smooths may read: the MSEGs (the
    voice's own replay their values in the counted frames' catch-up, a route
    on the engine's steps in each counted frame), and while the voice holds a
    note the event-held values, which stand still between the render entries
    that move them (refreshHeldSourcesOfWaitingRoutes). A route may not read
    an engine MSEG beside one of the voice's own. */
uint64_t sourcesSmoothedRoutesWaitOn (const Voice& voice) noexcept;

/** At a render entry, before any frame reads the inputs an event moved:
    where waiting routes smooth and the event-held values moved, the frames
    counted so far step as the routes read them (with the values those
    frames saw), and control.sources takes the new values, which the
    frames counted from here on step with. */
void refreshHeldSourcesOfWaitingRoutes (Voice& voice) noexcept;

/** Gives MSEG 1..4 their counted frames before a setter or a read: one step a
    frame where routes waiting for the control update counted them (as the
    frames evaluating those routes would have stepped them), else at once.
    VoiceRouteRest.cpp. */
void catchUpMsegsAsRoutesRead (Voice& voice) noexcept;

/** MSEG 1..4 that are the voice's own ("Poly"), as lane bits; of those, the
    lanes a frame reads (for a route or the display). VoiceRouteRest.cpp. */
uint32_t perVoiceMsegLanes (const Voice& voice) noexcept;
uint32_t msegLanesRead (const Voice& voice, uint32_t perVoice) noexcept;

/** Where waiting routes smooth, steps each one on an engine MSEG `frames`
    one-sample steps with the engine's values this frame holds (they stand
    through a run of counted frames): such routes take their steps in the
    frames that count them, not with the MSEGs' catch-up. VoiceRouteRest.cpp. */
void stepRoutesOnEngineMsegs (Voice& voice, uint64_t frames) noexcept;

/** Completes a frame's MSEG values after the lanes' step: the engine's value
    for a lane that is not the voice's own, 0 for one of its own left unread. */
void fillMsegFrameValues (const Voice& voice, uint32_t perVoice, uint32_t read, float* values) noexcept;

/** Whether the voice's routes wait for the control update (as
    routesWaitForControlUpdates judges them, a smoothing route reading only
    sourcesSmoothedRoutesWaitOn; routesLive aside), whether one of them then
    smooths, and the routes a counted MSEG frame steps. perVoice is
    perVoiceMsegLanes (voice). Judged again only when the routes compile or
    clear, their held rest, the note or the voice's own MSEGs change. */
const RouteWaitMemo& routeWaitVerdict (const Voice& voice, uint32_t perVoice) noexcept;

/** routesReadOnlyAtControlUpdates for the voice's routes and their held
    rest, taken from the kept verdict where the routes wait (waiting
    routes write only what the control update alone reads). */
bool voiceRoutesReadOnlyAtControlUpdates (const Voice& voice) noexcept;

/** The voice's live routes wait for the control update (as
    routesWaitForControlUpdates judges them, a smoothing route reading only
    sourcesSmoothedRoutesWaitOn). */
bool voiceRoutesWait (const Voice& voice) noexcept;

/** Where the voice's routes wait (voiceRoutesWait): steps MSEG 1..4 until
    `left` counted frames remain, one frame at a time with its values, and
    in each frame every route that reads only the voice's own MSEGs, as the
    frames evaluating the routes would have done.
    The slots stay untouched: only the control update reads what such routes
    write, and its frame evaluates them again. */
void stepCountedMsegFramesWithRoutes (Voice& voice, uint64_t left) noexcept;

/** The same where a waiting route smooths (a route then steps state of its
    own in every frame, so its counted MSEG frames must step with their
    values), judged in the same pass over the routes; false, with nothing
    stepped, where no waiting route smooths. */
bool stepCountedMsegFramesWhereRoutesSmooth (Voice& voice, uint64_t left) noexcept;

/** Before anything changes what the routes compile to, or which MSEGs are
    the voice's own: the frames counted while the routes waited take their
    steps as those routes read them, and the last of them evaluates the
    routes into frame.offsets (which the frames between control updates
    leave at 0), as the frame would have. */
void settleWaitingRoutes (Voice& voice) noexcept;

} // namespace velmor
