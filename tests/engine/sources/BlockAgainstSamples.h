#pragma once

#include "engine/sources/OscillatorUnit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

// A passage that plays one unit through renderBlock and its twin through
// renderSample, sample for sample, with the same events between blocks:
// the settings move and come back, the pitch glides, a new note starts and
// the note is released.
namespace blockpassage
{

using UnitEdit = std::function<void (velmor::OscillatorUnit&)>;

/** Plays the passage and expects every sample and, after each block, the
    state stateOf reads to be the same bit for bit. */
template <typename StateOf>
void expectBlocksRenderTheSamples (velmor::OscillatorUnit& byBlocks,
                                   velmor::OscillatorUnit& bySamples,
                                   const char* label,
                                   float position,
                                   const UnitEdit& moveSettings,
                                   const UnitEdit& restoreSettings,
                                   StateOf stateOf)
{
    constexpr int sizes[]{ 1, 7, 256, 3, 64, 31, 128, 2, 199 };
    std::vector<float> block (256);
    for (int b = 0; b < 40; ++b)
    {
        for (auto* unit : { &byBlocks, &bySamples })
        {
            if (b == 10)
                moveSettings (*unit);
            if (b == 12)
                unit->setFrequency (233.08);
            if (b == 18)
            {
                unit->setNoteAndVelocity (0.8f, false, 64);
                unit->setFrequency (329.63);
                unit->startNote (true);
            }
            if (b == 25)
                restoreSettings (*unit);
            if (b == 30)
                unit->releaseNote();
        }
        if (b >= 20)
            position = std::fmod (position + 0.037f, 1.0f);

        const int frames = sizes[static_cast<size_t> (b) % std::size (sizes)];
        byBlocks.renderBlock (block.data(), frames, position, 0.125, 0, 0.0f, 0, 0.0f);
        for (int k = 0; k < frames; ++k)
        {
            const float y = bySamples.renderSample (position, 0.125, 0, 0.0f, 0.0f, 0, 0.0f, false);
            ASSERT_EQ (std::bit_cast<uint32_t> (block[static_cast<size_t> (k)]), std::bit_cast<uint32_t> (y))
                << label << ": block " << b << ", frame " << k;
        }
        ASSERT_TRUE (stateOf (byBlocks) == stateOf (bySamples)) << label << ": after block " << b;
    }
}

} // namespace blockpassage
