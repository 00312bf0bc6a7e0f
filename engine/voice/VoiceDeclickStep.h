#pragma once

#include "engine/sources/FloatFlush.h"

#include <array>
#include <cmath>

namespace velmor::declick
{

/** The voice output's decaying de-click offset, one frame at a time: the
    frame output adds it and lets it decay, and so does the steady chunk's
    output stage, with these same steps. Plain functions; audio thread. */

constexpr float offsetFloor = 1.0e-12f; ///< an offset below this has decayed away and becomes 0

inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

inline float flushSmall (float x, float floor) noexcept
{
    return std::abs (x) < floor ? 0.0f : x;
}

/** One frame's output pair through the de-click: without an offset (its
    usual state) the output flushed, else each side plus its offset, which
    then decays. lastOutput keeps the pair for the next restart's offset. */
inline std::array<float, 2> addDecayingOffset (std::array<float, 2> out,
                                               std::array<float, 2>& offsets,
                                               std::array<float, 2>& lastOutput,
                                               float decay) noexcept
{
    if (offsets[0] == 0.0f && offsets[1] == 0.0f)
    {
        out = { flushFloat (out[0]), flushFloat (out[1]) };
        lastOutput = out;
        return out;
    }

    for (size_t side = 0; side < 2; ++side)
    {
        const float offset = finiteOrZero (offsets[side]);
        out[side] = flushFloat (out[side] + offset);
        offsets[side] = flushSmall (offset * decay, offsetFloor);
        lastOutput[side] = finiteOrZero (out[side]);
    }
    return out;
}

} // namespace velmor::declick
