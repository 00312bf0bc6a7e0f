#pragma once

#include "engine/modulation/ParameterModOffsets.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** The working state of a voice's control-rate update: the evaluated
    parameter routes, what changed since the last update, and the offsets
    the frames read until the next one. The countdown itself is the voice's
    `controlCountdown` and the interval its `controlBlock`. */
struct VoiceControlState
{
    static constexpr int liveOffsetCount = 101; ///< the destination-offset record, then the master tuning

    ParameterModOffsets routeOutput{};
    ParameterModOffsets previousRouteOutput{ {}, -1 }; ///< count -1: compare as changed
    bool hadRoutes = false;
    uint32_t classMask = 0;
    std::array<float, liveOffsetCount> liveOffsets{};
    int32_t heldUnisonCount = 1;
    bool heldUnisonValid = false;
    bool noteStartPending = false; ///< set by note start, cleared by the first update
    double driftPhase = 0.0;
    float driftValue = 0.0f;
    bool phaseOffsetsMoving = false;
};

} // namespace velmor
