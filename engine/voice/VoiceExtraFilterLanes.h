#pragma once

#include "engine/voice/VoiceFilterRoutes.h"

#include <array>
#include <cstddef>

namespace velmor
{

/** routeExtraFilters (settings, channels, inputs[i], false) for the frames
    i < frames in turn, into outputs[i]: each filter's channels run over all
    the frames before the next stage, and a clean-model pair settled as twins
    runs its frames in one loop while its inputs allow. Every output and
    state is what the frames one by one give. Audio thread; allocates nothing. */
void routeExtraFilterLanes (const FilterRouteSettings& settings,
                            const FilterPairChannels& channels,
                            const std::array<float, 4>* inputs,
                            std::array<float, 2>* outputs,
                            size_t frames) noexcept;

/** One voice's filters 3 and 4 over a run of frames, as routeExtraFilterLanes takes them. */
struct ExtraFilterLaneJob
{
    const FilterRouteSettings* settings = nullptr;
    FilterPairChannels channels{};
    const std::array<float, 4>* inputs = nullptr;
    std::array<float, 2>* outputs = nullptr;
};

/** routeExtraFilterLanes for both jobs over the same frames, the two
    voices' filters apart: the leading frames where both take their chained
    twin pairs' summed lanes run both voices in one lane step, and each runs
    the rest alone. Every output and state is what each job alone gives.
    Returns the number of frames the two ran side by side. Audio thread;
    allocates nothing. */
size_t
routeExtraFilterLanesOfTwo (const ExtraFilterLaneJob& first, const ExtraFilterLaneJob& second, size_t frames) noexcept;

} // namespace velmor
