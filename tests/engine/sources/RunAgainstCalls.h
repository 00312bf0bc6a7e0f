#pragma once

// A run of a grain player against one call per sample on a twin: blocks of
// the given lengths across the run's chunks, every mid and side compared
// bit for bit, the lasting state after every block, and after some blocks
// a stretch of calls on both twins.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sampletest
{

inline uint32_t bitsOf (float x)
{
    return std::bit_cast<uint32_t> (x);
}

template <typename Player>
struct RunAgainstCalls
{
    std::function<void (Player&, float* mid, float* side, int frames)> run;
    std::function<float (Player&)> call; ///< one sample's mid; the side is then sideOf's
    std::function<float (const Player&)> sideOf;
    std::function<std::string (const Player&, const Player&)> firstDifference; ///< empty when alike
    std::function<void (Player&)> between; ///< before every third block; may be empty
};

/** Plays the blocks on both twins and raises a failure at the first
    difference; peak and sidePeak take the loudest mid and side. */
template <typename Player>
void playRunAgainstCalls (Player& byRun,
                          Player& byCall,
                          const RunAgainstCalls<Player>& p,
                          const std::vector<int>& blockFrames,
                          float& peak,
                          float& sidePeak)
{
    std::vector<float> mid, side;
    int b = 0;
    for (const int frames : blockFrames)
    {
        if (p.between && b % 3 == 2)
        {
            p.between (byRun);
            p.between (byCall);
        }
        mid.assign (static_cast<size_t> (frames), 99.0f);
        side.assign (static_cast<size_t> (frames), 99.0f);
        p.run (byRun, mid.data(), side.data(), frames);
        for (int k = 0; k < frames; ++k)
        {
            const auto i = static_cast<size_t> (k);
            const float y = p.call (byCall);
            const float s = p.sideOf (byCall);
            ASSERT_EQ (bitsOf (mid[i]), bitsOf (y))
                << "block " << b << ", sample " << k << ": " << mid[i] << " against " << y;
            ASSERT_EQ (bitsOf (side[i]), bitsOf (s)) << "block " << b << ", side " << k;
            peak = std::max (peak, std::abs (y));
            sidePeak = std::max (sidePeak, std::abs (s));
        }
        const auto difference = p.firstDifference (byRun, byCall);
        ASSERT_TRUE (difference.empty()) << difference << " after block " << b;
        if (b % 4 == 1)
            for (int k = 0; k < 23; ++k)
            {
                ASSERT_EQ (bitsOf (p.call (byRun)), bitsOf (p.call (byCall))) << "call " << k << " after block " << b;
                ASSERT_EQ (bitsOf (p.sideOf (byRun)), bitsOf (p.sideOf (byCall)))
                    << "side " << k << " after block " << b;
            }
        ++b;
    }
}

} // namespace sampletest
