#pragma once

#include "FilterRunPassage.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

/** What the filter chain tests share: the settings that put either main
    filter held in bypass or fully wet, the inputs of a passage (mono signals
    with frames that turn zero, subnormal, NaN, infinite or stereo, or that
    make the second filter's input stop while the first one's does not), and
    the voice edits made between runs. */
namespace voicetest
{

enum class ChainRole
{
    held, ///< in bypass: the dry mix settles at exactly 1 and the post filter only advances
    wet   ///< a low-pass with the dry mix settled at exactly 0
};

inline void setRole (velmor::FilterSettings& f, ChainRole role, float cutoffHz)
{
    f.mode = role == ChainRole::held ? 3 : 0;
    f.cutoffHz = cutoffHz;
}

/** The routing and both filters' roles (the held filters keep a cutoff their post filters run at). */
inline FilterRunEdit chainSetting (int mode, bool strict, ChainRole first, ChainRole second, float mix1 = 1.0f, float mix2 = 1.0f)
{
    return [=] (velmor::EngineParameterSnapshot& s)
    {
        routing (mode, strict) (s);
        setRole (filter1 (s), first, 2400.0f);
        setRole (filter2 (s), second, 5100.0f);
        filter1 (s).mix = mix1;
        filter2 (s).mix = mix2;
    };
}

/** How the inputs of a chain passage look. */
enum class ChainInputs
{
    monoFirst, ///< the default sound: a mono signal into filter 1 only
    monoBoth,  ///< mono signals into both filters and the direct pair
    eventful,  ///< monoBoth with one frame in 23 turned (see chainEventAt)
    loud       ///< monoBoth at a level where the tanh saturates, with the events
};

/** Frame n's turned values: which input of the frame and the values put there. */
struct ChainEvent
{
    int target = -1; ///< 0 filter 1, 1 filter 2, 2 direct, 3 filter 2 the negated filter 1 input; -1 none
    float left = 0.0f;
    float right = 0.0f;
};

inline ChainEvent chainEventAt (int n)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float smallestNormal = std::numeric_limits<float>::min();
    switch ((n / 23) % 16)
    {
        case 0: return { 0, 0.0f, 0.0f };
        case 1: return { 0, -0.0f, -0.0f };
        case 2: return { 0, 1.0e-40f, 1.0e-40f };
        case 3: return { 0, nan, nan };
        case 4: return { 0, inf, inf };
        case 5: return { 0, 0.25f, std::nextafter (0.25f, 1.0f) }; // stereo by one step
        case 6: return { 3 };                                      // the second filter's serial input sums to 0
        case 7: return { 1, nan, nan };
        case 8: return { 1, -inf, -inf };
        case 9: return { 1, -0.99e-38f, -0.99e-38f }; // with filter 1 at 1e-38 the serial sum turns subnormal
        case 10: return { 2, nan, nan };
        case 11: return { 2, inf, -inf };
        case 12: return { 0, smallestNormal, smallestNormal };
        case 13: return { 0, std::bit_cast<float> (0xffc04321u), std::bit_cast<float> (0xffc04321u) };
        case 14: return { 1, 0.5f, -0.5f }; // stereo into filter 2 only
        default: return {};
    }
}

inline FilterRunFrame chainFrameAt (ChainInputs kind, int n)
{
    const float level = kind == ChainInputs::loud ? 9.0f : 1.0f;
    const float x = level * (filterRunTone (n, 196.0) + 0.3f * filterRunTone (n, 2093.0));
    const float y = level * filterRunTone (n, 293.0);
    const float d = 0.1f * filterRunTone (n, 97.0);
    if (kind == ChainInputs::monoFirst)
        return { { x, x }, { 0.0f, 0.0f }, { 0.0f, 0.0f } };
    FilterRunFrame frame{ { x, x }, { y, y }, { d, d } };
    if (kind == ChainInputs::monoBoth || n % 23 != 11)
        return frame;
    const auto event = chainEventAt (n);
    switch (event.target)
    {
        case 0: frame.filter1 = { event.left, event.right }; break;
        case 1:
            frame.filter2 = { event.left, event.right };
            if (event.left == -0.99e-38f)
                frame.filter1 = { 1.0e-38f, 1.0e-38f };
            break;
        case 2: frame.direct = { event.left, event.right }; break;
        case 3: frame.filter2 = { -x, -x }; break;
        default: break;
    }
    return frame;
}

/** Something done to the voice before the run of a given chunk. */
using ChainBetweenRuns = std::function<void (FilterRunVoice&, int chunk)>;

/** Parameter changes in the middle of the note: the held filter's cutoff, a
    filter entering and leaving bypass, a mix near 1. */
inline void chainParameterChanges (FilterRunVoice& rig, int chunk)
{
    if (chunk == 9)
        rig.change ([] (velmor::EngineParameterSnapshot& s) { filter1 (s).cutoffHz = 700.0f; });
    if (chunk == 21)
        rig.change ([] (velmor::EngineParameterSnapshot& s) { filter2 (s).mode = 0; });
    if (chunk == 33)
        rig.change ([] (velmor::EngineParameterSnapshot& s) { filter2 (s).mix = std::nextafter (1.0f, 0.0f); });
    if (chunk == 45)
        rig.change ([] (velmor::EngineParameterSnapshot& s) { filter1 (s).mode = 0; });
    if (chunk == 57)
        rig.change (
            [] (velmor::EngineParameterSnapshot& s)
            {
                filter1 (s).mode = 3;
                filter2 (s).mode = 3;
            });
}

/** The chunk lengths a chain passage cycles through: the steady run's, one
    frame, and lengths around the blocks and register widths. */
inline constexpr std::array<int, 10> chainChunkLengths{ 125, 1, 3, 16, 17, 33, 128, 2, 64, 31 };

/** The bits of every main filter channel's states, the routing fade's last pair and the captured nodes. */
inline std::vector<uint32_t> filterStageBits (const velmor::Voice& voice)
{
    std::vector<uint32_t> bits;
    for (const auto& unit : voice.mainFilters)
    {
        const auto unitBits = channelStateBits (unit);
        bits.insert (bits.end(), unitBits.begin(), unitBits.end());
    }
    for (const float x : voice.routingChangeOver.lastPair)
        bits.push_back (std::bit_cast<uint32_t> (x));
    for (const auto& node : voice.outputState.nodes.pairs)
        for (const float x : node)
            bits.push_back (std::bit_cast<uint32_t> (x));
    return bits;
}

} // namespace voicetest
