#pragma once

#include "engine/voice/ExtraInputSums.h"
#include "engine/voice/Voice.h"

#include <array>
#include <cstdint>

namespace velmor::mainInputs
{

using Pair = std::array<float, 2>;

// Route values.
inline constexpr int routeFilter1 = 0;
inline constexpr int routeFilter2 = 1;
inline constexpr int routeBoth = 2;
inline constexpr int routeDirect = 3;
inline constexpr int splitRouting = 3;

/** The main filter inputs: filter 1 pair, filter 2 pair, direct pair. Each
    starts at +0, and a sum is -0 only when both of its terms are -0, so an
    input is never -0. */
struct MainInputs
{
    Pair filter1{};
    Pair filter2{};
    Pair direct{};

    /** Adds a pair by a main route; "Both" gives half to each filter, or all to filter 1 in Split. */
    void add (const Pair& x, int route, bool split) noexcept
    {
        switch (route)
        {
            case routeFilter1:
                accumulate (filter1, x, 1.0f);
                break;
            case routeFilter2:
                accumulate (filter2, x, 1.0f);
                break;
            case routeBoth:
                if (split)
                {
                    accumulate (filter1, x, 1.0f);
                }
                else
                {
                    accumulate (filter1, x, 0.5f);
                    accumulate (filter2, x, 0.5f);
                }
                break;
            case routeDirect:
                accumulate (direct, x, 1.0f);
                break;
            default:
                break; // any other route drops the signal
        }
    }

    static void accumulate (Pair& target, const Pair& x, float gain) noexcept
    {
        target[0] += x[0] * gain;
        target[1] += x[1] * gain;
    }
};

/** The target of a main route that sends the whole signal to one filter
    input, or null for "Both" outside Split (it halves the signal) and for a
    dropped route. */
inline Pair* singleTarget (MainInputs& inputs, int route, bool split) noexcept
{
    switch (route)
    {
        case routeFilter1:
            return &inputs.filter1;
        case routeFilter2:
            return &inputs.filter2;
        case routeBoth:
            return split ? &inputs.filter1 : nullptr;
        case routeDirect:
            return &inputs.direct;
        default:
            return nullptr;
    }
}

/** Sources A..D by their main routes. All four on one route that sends the
    whole signal to one input (the usual state) take the same steps in the
    same order as one straight sum. */
inline void mixSourcePairs (MainInputs& inputs,
                            const std::array<Pair, 4>& pairs,
                            const std::array<int32_t, 4>& routes,
                            bool split) noexcept
{
    const int route = routes[0];
    if (routes[1] == route && routes[2] == route && routes[3] == route)
    {
        if (Pair* target = singleTarget (inputs, route, split))
        {
            for (const auto& pair : pairs)
                MainInputs::accumulate (*target, pair, 1.0f);
            return;
        }
    }

    for (size_t s = 0; s < pairs.size(); ++s)
        inputs.add (pairs[s], routes[s], split);
}

/** Filters 3 and 4's inputs: filter 3 left and right, filter 4 left and right. */
using ExtraInputs = extrasums::ExtraInputs;

/** The signals filters 3 and 4 may take: sources A..D, the sub and the noise. */
inline constexpr int extraRoutedSignals = FilterRoutingBlock::routedInputs;

/** The route of a signal to filters 3 and 4 (1 filter 3, 2 filter 4, 3 both),
    or 0 where it keeps to its main route alone. */
inline int extraRouteOf (const FilterRoutingBlock& routing, size_t signal) noexcept
{
    constexpr int extraRouteBoth = 3;
    const int route = routing.bothFilters34[signal] ? extraRouteBoth : routing.sourceFilter34Routes[signal];
    return route >= 1 && route <= extraRouteBoth ? route : 0;
}

/** Adds a pair to filters 3 and 4's inputs by its route (extraRouteOf, not
    0): "Both" gives half to each, or all to filter 3 in split routing. Both
    filters take the product, a gain of 0 included, so that an infinite input
    reaches the other filter as NaN wherever it does. */
inline void addExtraInput (ExtraInputs& inputs, const Pair& x, int route, bool extraSplit) noexcept
{
    const auto [toFilter3, toFilter4] = extrasums::gainsOf (route, extraSplit);
    inputs[0] += x[0] * toFilter3;
    inputs[1] += x[1] * toFilter3;
    inputs[2] += x[0] * toFilter4;
    inputs[3] += x[1] * toFilter4;
}

/** A sub or noise route ramp still moves (a route change fades). */
inline bool anyRouteRampMoving (const std::array<LinearRamp, 6>& ramps) noexcept
{
    bool moving = false;
    for (const auto& ramp : ramps)
        moving |= ramp.isSmoothing();
    return moving;
}

/** Advances the six sub and noise route ramps into gains; true while one still moves. */
inline bool stepRouteRamps (std::array<LinearRamp, 6>& ramps, std::array<float, 6>& gains) noexcept
{
    bool moving = false;
    for (size_t k = 0; k < gains.size(); ++k)
    {
        gains[k] = ramps[k].getNextValue();
        moving = moving || ramps[k].isSmoothing();
    }
    return moving;
}

/** The sub and noise by the six route ramps while a route change fades or
    a route is not "Both", then the ring pair; true while a ramp still moves. */
inline bool addLayersByRamps (std::array<LinearRamp, 6>& ramps,
                              MainInputs& inputs,
                              const Pair& sub,
                              const Pair& noise,
                              const Pair& ring,
                              bool split) noexcept
{
    // Ramps that have arrived (the usual state) hold their gains: a step would only read them.
    std::array<float, 6> gains;
    bool moving = false;
    if (anyRouteRampMoving (ramps))
    {
        moving = stepRouteRamps (ramps, gains);
    }
    else
    {
        for (size_t k = 0; k < gains.size(); ++k)
            gains[k] = ramps[k].current;
    }

    MainInputs::accumulate (inputs.filter1, sub, gains[0]);
    MainInputs::accumulate (inputs.filter2, sub, gains[1]);
    MainInputs::accumulate (inputs.direct, sub, gains[2]);
    MainInputs::accumulate (inputs.filter1, noise, gains[3]);
    MainInputs::accumulate (inputs.filter2, noise, gains[4]);
    MainInputs::accumulate (inputs.direct, noise, gains[5]);
    inputs.add (ring, routeBoth, split);
    return moving;
}

/** The sub, the noise and the ring pair onto the main inputs after the
    sources: as one sum by "Both" while both layer routes are "Both" and no
    route change fades, else by the route ramps (which then clear the
    route-ramp flag once they rest with both routes on "Both"). */
inline void addLayerInputs (
    Voice& voice, MainInputs& inputs, const Pair& sub, const Pair& noise, const Pair& ring, bool split) noexcept
{
    const auto& routing = voice.params.synth.filterRouting;
    const bool bothRoutes = routing.subFilterRoute == routeBoth && routing.noiseFilterRoute == routeBoth;
    if (bothRoutes && !voice.routeRampsActive)
    {
        inputs.add ({ sub[0] + noise[0] + ring[0], sub[1] + noise[1] + ring[1] }, routeBoth, split);
        return;
    }

    const bool moving = addLayersByRamps (voice.routeRamps, inputs, sub, noise, ring, split);
    if (!moving && bothRoutes)
        voice.routeRampsActive = false;
}

/** Filters 3 and 4 after filters 1 and 2: in series (modes 1 and 2) or half to each. */
inline Pair cascadeExtraFilters (Voice& voice, const Pair& filtered) noexcept
{
    const int mode = voice.params.synth.filterRouting.filter34Routing;
    const bool serial = mode == 1 || mode == 2;
    return serial ? voice.processExtraFilters ({ filtered[0], filtered[1], 0.0f, 0.0f })
                  : voice.processExtraFilters (
                        { filtered[0] * 0.5f, filtered[1] * 0.5f, filtered[0] * 0.5f, filtered[1] * 0.5f });
}

} // namespace velmor::mainInputs
