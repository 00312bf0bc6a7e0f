#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The Hann windows of one grain length, by the grain's age (its length
    less its count): the weights GrainCloud's Hann grains of that length
    give their frames, each entry the value the grain would work out
    itself. One row serves every grain cloud state of an engine (all its
    voices render on one thread). Grains of the row's length fill it as
    they play and later ones read it; a grain born at another length takes
    the row over. Owned by GrainStateSlots; audio thread only, never
    allocates. */
struct GrainWindowRow
{
    /** The longest grain the row holds, in samples: 0.68 s at 48 kHz,
        256 KB of windows. Longer grains work out their own. */
    static constexpr int32_t capacity = 1 << 15;

    int32_t length = 0; ///< the grain length the row holds; 0 before the first grain
    int32_t filled = 0; ///< ages 0 .. filled - 1 hold their windows
    std::array<double, capacity> windows{};
};

} // namespace velmor
