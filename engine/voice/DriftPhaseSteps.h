#pragma once

#include <algorithm>
#include <cstdint>

namespace velmor::steadyrun
{

/** The drift phase after the given frames of a steady run, bit for bit as
    the frame loop steps it: phase += step, less 1 where it reaches 1. */
inline double steppedDriftPhase (double phase, double step, int32_t frames) noexcept
{
    // phase += step, wrapping at 1, frame by frame. For a step of at least 0
    // the phase only grows between wraps, so a block of plain additions that
    // ends below 1 wrapped nowhere and equals the checked steps; a block that
    // ends at or above 1 is taken again step by step.
    constexpr int32_t block = 16;
    int32_t i = 0;
    while (i < frames)
    {
        if (step >= 0.0 && i + block <= frames)
        {
            double plain = phase;
#pragma GCC unroll 16
            for (int32_t k = 0; k < block; ++k)
                plain += step;
            if (plain < 1.0)
            {
                phase = plain;
                i += block;
                continue;
            }
        }

        const int32_t end = std::min (frames, i + block);
        for (; i < end; ++i)
        {
            phase += step;
            if (phase >= 1.0)
                phase -= 1.0;
        }
    }
    return phase;
}

} // namespace velmor::steadyrun
