#pragma once

#include <array>
#include <cstdint>

namespace velmor
{

/** The graph's node destinations, as the node destination choice stores
    them; a value below Main counts as Main, one above Bus 2 as Bus 2. */
enum class GraphDestination : int32_t
{
    main = 0,
    filters = 1,
    direct = 2,
    bus1 = 3,
    bus2 = 4,
};

/** A level moved along the -70..+12 dB fader by a contour, cached on the
    exact (level, contour) pair it was computed for. */
struct LevelContourCache
{
    float level = 0.0f;
    float contour = 0.0f;
    float result = 1.0f;
    bool valid = false;
};

/** The derived gains of a voice's source graph, recomputed when marked
    dirty (parameter application and a moved modulation list). Channels:
    0 OSC A, 1 OSC B, 2 OSC C, 3 Noise, 4 Sub, 5 Filter 1, 6 Filter 2,
    7 OSC D; the filter gains are kept for the six source channels in the
    same order with the filter channels left out of use. Plain record;
    audio thread only. */
struct SourceGraphState
{
    static constexpr int channelCount = 8;
    static constexpr int filter1Channel = 5;
    static constexpr int filter2Channel = 6;
    static constexpr int oscDChannel = 7;

    float voiceSendInput = -1.0f; ///< the position of the cached voice send gain (-1: none)
    float voiceSend = 0.0f;
    float seriesToParallel = 0.0f;
    std::array<std::array<float, 2>, channelCount> sends{};
    std::array<std::array<float, 2>, channelCount> filterGains{}; ///< to filter 1, to filter 2
    std::array<LevelContourCache, 2> contours{};
    bool dirty = true;
};

} // namespace velmor
