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

} // namespace velmor
