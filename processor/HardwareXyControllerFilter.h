#pragma once

#include "processor/HardwareXyMatch.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace velmor::hardwarexy
{

/** Remembers a controller that is one half of a pair (0..63) with its value
    clamped to 0..127; true when the pair's other half has arrived on the
    channel (0..15) as well. */
inline bool rememberPairHalf (HardwareXyLearnTables& tables, int channelIndex, int controller, int clamped) noexcept
{
    constexpr int firstLeastSignificant = 32;
    const auto ch = (size_t) channelIndex;
    if (controller < firstLeastSignificant)
    {
        tables.mostSignificant[ch][(size_t) controller] = clamped;
        tables.mostSeen[ch] |= 1u << controller;
        return (tables.leastSeen[ch] & (1u << controller)) != 0;
    }

    const int pair = controller - firstLeastSignificant;
    tables.leastSignificant[ch][(size_t) pair] = clamped;
    tables.leastSeen[ch] |= 1u << pair;
    return (tables.mostSeen[ch] & (1u << pair)) != 0;
}

/** The controller numbers that one of the two axis words may hear on some
    channel: a 7-bit axis its controller, a pair axis both its halves. */
std::array<uint64_t, 2> controllersHeardBy (uint64_t xWord, uint64_t yWord) noexcept;

/** The short way of `match` for a dense controller stream, without a call
    for each message: tells whether a controller message can do no more than
    leave its half of a pair behind, and leaves it. It reads the learn word
    and the axis words with every message, as `match` does, and works out the
    controllers they hear again only when an axis word changed. Audio thread;
    one per block. */
class ControllerFilter
{
public:
    explicit ControllerFilter (const HardwareXyState& state) noexcept
        : xWord (state.axisWords[0].load())
        , yWord (state.axisWords[1].load())
        , heard (controllersHeardBy (xWord, yWord))
    {
    }

    /** True when `match` for this controller message (channel 1..16) would
        only remember its pair half: no learn armed and no axis that hears
        its number. That half is then remembered here; on false nothing is
        done and the message takes `match`. */
    bool tookQuietly (
        const HardwareXyState& state, HardwareXyLearnTables& tables, int channel, int controller, int value) noexcept
    {
        constexpr uint64_t learnAxisMask = 0x3;
        constexpr int firstUnpaired = 64, lastValue = 127, controllerCount = 128;
        const auto armedAxis = state.learnRequest.load() & learnAxisMask;
        if (armedAxis == 1 || armedAxis == 2)
            return false;

        const uint64_t x = state.axisWords[0].load();
        const uint64_t y = state.axisWords[1].load();
        if (x != xWord || y != yWord)
        {
            xWord = x;
            yWord = y;
            heard = controllersHeardBy (x, y);
        }

        if (controller >= 0 && controller < controllerCount &&
            ((heard[(size_t) controller >> 6] >> (controller & 63)) & 1u) != 0)
            return false;

        if (controller >= 0 && controller < firstUnpaired)
            rememberPairHalf (tables, channel - 1, controller, std::clamp (value, 0, lastValue));
        return true;
    }

private:
    uint64_t xWord;
    uint64_t yWord;
    std::array<uint64_t, 2> heard;
};

} // namespace velmor::hardwarexy
