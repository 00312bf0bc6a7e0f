#pragma once

#include "engine/filters/FilterUnit.h"
#include "engine/voice/VoiceFilterRoutes.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The frame path of filters 1 and 2. The voice chooses it whenever the main
    route settings or the capture flag change, so that a frame of a common
    routing runs straight through instead of deciding its mode, its mixes,
    its silenced branches and its capture slots again. Every planned path
    computes exactly what routeMainFilters computes for those settings, in
    the same float operations and order; the rest and twin shortcuts of the
    channels stay, as they depend on each frame's inputs. */
enum class MainRoutePlan : uint8_t
{
    general = 0,         ///< routeMainFilters itself (captured nodes, a mix of 0, a silenced branch, an unknown mode)
    parallel,            ///< parallel or split with both filters heard
    serialFirstToSecond, ///< filter 1 into filter 2, filter 2's inputs added after filter 1
    strictFirstToSecond, ///< filter 1 into filter 2, every input through filter 1
    serialSecondToFirst,
    strictSecondToFirst
};

/** The path that the settings allow. A planned path needs both mixes away
    from 0 and no capture; parallel also needs both balance gains away from 0. */
MainRoutePlan chooseMainRoutePlan (const FilterRouteSettings& settings, bool capture) noexcept;

/** Filters 1 and 2 along a plan that chooseMainRoutePlan gave for these
    settings: the same output and channel states as routeMainFilters. The
    capture slots are read by the general path only. Audio thread. */
std::array<float, 2> routeMainFiltersByPlan (MainRoutePlan plan,
                                             const FilterRouteSettings& settings,
                                             std::array<FilterUnit, 4>& channels,
                                             const std::array<float, 4>& inputs,
                                             std::array<float, 2> direct,
                                             const FilterCaptureSlots& capture) noexcept;

} // namespace velmor
