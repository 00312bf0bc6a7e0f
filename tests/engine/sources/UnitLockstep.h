#pragma once

// Two oscillator units rendered side by side, counting the samples whose
// bits differ: a unit under test against a reference unit.

#include "engine/sources/OscillatorUnit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velmor::test
{

/** Samples whose bits differ, and the reference's largest magnitude. */
struct UnitComparison
{
    int differing = 0;
    float peak = 0.0f;

    void same (float reference, float other) noexcept
    {
        if (std::bit_cast<uint32_t> (reference) != std::bit_cast<uint32_t> (other))
            ++differing;
        peak = std::max (peak, std::abs (reference));
    }
};

/** frames calls of renderSample (table position 0.3, no offset, warp or FM) and sideSample on both units. */
inline void renderSamplesOfBoth (OscillatorUnit& reference, OscillatorUnit& other, int frames, UnitComparison& c)
{
    for (int i = 0; i < frames; ++i)
    {
        c.same (reference.renderSample (0.3f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false),
                other.renderSample (0.3f, 0.0, 0, 0.0f, 0.0f, 0, 0.0f, false));
        c.same (reference.sideSample(), other.sideSample());
    }
}

/** frames samples of both units in blocks of 64, each block by
    renderBlock (unit, out, side, 64). */
template <typename RenderBlock>
void renderBlocksOfBoth (
    OscillatorUnit& reference, OscillatorUnit& other, int frames, UnitComparison& c, const RenderBlock& renderBlock)
{
    constexpr int block = 64;
    float outA[block], sideA[block], outB[block], sideB[block];
    for (int done = 0; done < frames; done += block)
    {
        renderBlock (reference, outA, sideA, block);
        renderBlock (other, outB, sideB, block);
        for (int i = 0; i < block; ++i)
        {
            c.same (outA[i], outB[i]);
            c.same (sideA[i], sideB[i]);
        }
    }
}

} // namespace velmor::test
