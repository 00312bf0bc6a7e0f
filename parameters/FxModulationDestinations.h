#pragma once

#include <string_view>

namespace velmor
{

/** FX destination ids: 0 "None"; 1..240 the fixed per-slot controls of the 16
    slots (slots 1 to 8, then 9 to 16, in the same pattern); 241..496 the 16
    generic parameters of each slot. */
static constexpr int kNumFxModDestinations = 497;
static constexpr int kFirstFxParameterDestination = 241;

/** Text the editor prints behind an FX destination name. */
static constexpr std::string_view kFxTargetSuffix = " [global control-rate FX target]";

/** The name of an FX destination; any id outside 0..496 gives "None". The
    names of the generic parameters are built once, by the first call that asks
    for one of them (concurrent first callers wait); afterwards every name is
    read-only static storage, null-terminated. */
std::string_view fxModDestinationName (int fxDestinationId) noexcept;

/** FX destinations are global control-rate targets: ids 1..496 serve a route
    that is not per note; 0 ("None") and unknown ids serve no route. */
bool isFxModDestinationAvailable (int fxDestinationId, bool routeIsPerNote) noexcept;

} // namespace velmor
