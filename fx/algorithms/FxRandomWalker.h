#pragma once

#include <cstdint>

namespace velmor
{

/** A smoothed random walk of the delay models' wow and drift: it glides
    towards a target by `coefficient` of the way each sample, and the slot
    engine draws a new target from its noise generator whenever the
    countdown runs out. Plain record; audio thread. */
struct FxRandomWalker
{
    float value = 0.0f, target = 0.0f;
    int32_t countdown = 0;
    float coefficient = 0.0f;
};

} // namespace velmor
