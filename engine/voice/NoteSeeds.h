#pragma once

#include <cstdint>

namespace velmor::noteseeds
{

/** The per-note seeds and random draws of a voice. Every value is a pure
    function of note, channel and note-on stamp (plus the voice's running
    generator where stated), so that replaying the same notes with the same
    stamps reproduces every random decision of the voice. 32-bit integer
    arithmetic with wrap-around throughout. */

static constexpr uint32_t lcgMultiplier = 1664525u;
static constexpr uint32_t lcgIncrement = 1013904223u;
static constexpr uint32_t golden = 0x9e3779b9u;
static constexpr uint32_t stampHighMix = 0xc2b2ae35u;
static constexpr uint32_t noteMix = 0x85ebca6bu;
static constexpr uint32_t channelMix = 0x27d4eb2fu;
static constexpr uint32_t unitMix = 0x165667b1u;
static constexpr uint32_t excitationOffset = 0x1715609du;
static constexpr uint32_t excitationFallback = 0x45584349u; ///< 'EXCI', used when the hash is 0
static constexpr uint32_t nebulaOffset = 0x4e454255u;       ///< 'NEBU'

/** The published lowbias32 integer hash. */
constexpr uint32_t lowbias32 (uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

constexpr uint32_t stampLow (uint64_t stamp) noexcept
{
    return static_cast<uint32_t> (stamp);
}
constexpr uint32_t stampHigh (uint64_t stamp) noexcept
{
    return static_cast<uint32_t> (stamp >> 32);
}

/** One step of the voice's linear congruential generator. */
constexpr uint32_t nextLcg (uint32_t state) noexcept
{
    return state * lcgMultiplier + lcgIncrement;
}

/** The generator state as a value in -1..1. */
constexpr float lcgBipolar (uint32_t state) noexcept
{
    return static_cast<float> (static_cast<double> (state >> 8) * (1.0 / 16777216.0) * 2.0 - 1.0);
}

/** Seed of the noise generator of excitation stage e (0 or 1); never 0. */
constexpr uint32_t excitationSeed (int e, int note, int channel, uint64_t stamp) noexcept
{
    const uint32_t x = (stampHigh (stamp) * stampHighMix) ^ (static_cast<uint32_t> (e) * golden + excitationOffset) ^
                       (static_cast<uint32_t> (note) * noteMix) ^ (static_cast<uint32_t> (channel) * channelMix) ^
                       stampLow (stamp);
    const uint32_t h = lowbias32 (x ^ unitMix);
    return h != 0 ? h : excitationFallback;
}

/** Seed of unit u (0..15) of seed group g (a source index, or a wave-circuit group above 4). */
constexpr uint32_t unitSeed (int group, int unit, int note, int channel, uint64_t stamp) noexcept
{
    const uint32_t x = (static_cast<uint32_t> (group + 1) * golden) ^ (stampHigh (stamp) * stampHighMix) ^
                       (static_cast<uint32_t> (unit + 1) * unitMix) ^ (static_cast<uint32_t> (note) * noteMix) ^
                       (static_cast<uint32_t> (channel) * channelMix) ^ stampLow (stamp);
    return lowbias32 (x);
}

/** Generator state of the grain cloud of source k. */
constexpr uint32_t nebulaSeed (int k, int note, uint64_t stamp) noexcept
{
    return static_cast<uint32_t> (note) * 65537u + stampLow (stamp) * 17u + nebulaOffset +
           static_cast<uint32_t> (k) * 8191u;
}

} // namespace velmor::noteseeds
