#pragma once

#include "engine/filters/FilterUnit.h"

#include <array>
#include <cstdint>

namespace velmor
{

/** Routing mode of a filter pair (main: `filterRouting`, extra: `filter34Routing`
    with its split switch). Stored as a 32-bit signed value; anything outside
    0..3 silences the filters and passes only the direct pair. */
enum class FilterRouting : int32_t
{
    parallel = 0,
    serialFirstToSecond = 1,
    serialSecondToFirst = 2,
    split = 3
};

/** The settings of one filter of a pair as the routing reads them per frame. */
struct FilterRouteChannelSettings
{
    float drive = 1.0f; ///< linear gain
    int32_t driveStyle = 2;
    float mix = 1.0f; ///< 0 dry .. 1 filtered
    float inputGain = 1.0f;
    float outputGain = 1.0f;
    bool inUse = true;
};

/** Everything one frame of a pair's routing needs besides its channels and inputs. */
struct FilterRouteSettings
{
    int32_t mode = 0;          ///< a FilterRouting value
    bool strictSerial = false; ///< the second filter of a chain takes both inputs through the first
    float balance = 0.5f;      ///< 0 first filter only .. 1 second filter only
    float pan = 0.0f;          ///< -1..1; positive moves the first filter left, the second right
    std::array<FilterRouteChannelSettings, 2> filters{};
};

/** The four channels of a pair in the order first left, first right, second left, second right. */
using FilterPairChannels = std::array<FilterUnit*, 4>;

/** Capture slots of the four channels' mixed outputs (null: no capture). */
using FilterCaptureSlots = std::array<float*, 4>;

/** Moves part of one channel of (a, b) into the other: a negative amount
    moves b towards the left, a positive one a towards the right. The sum of
    the two channels stays the same; a non-finite amount counts as 0. */
std::array<float, 2> shiftStereoBalance (float a, float b, float amount) noexcept;

/** Filters 1 and 2: inputs (filter 1 left, right, filter 2 left, right), plus
    the direct pair that bypasses both. Audio thread; allocates nothing. */
std::array<float, 2> routeMainFilters (const FilterRouteSettings& settings,
                                       const FilterPairChannels& channels,
                                       const std::array<float, 4>& inputs,
                                       std::array<float, 2> direct,
                                       const FilterCaptureSlots& capture) noexcept;

/** Filters 3 and 4: like the main pair, with input and output gains per
    filter, no direct pair and no capture; a filter that is not in use is not
    run and contributes 0. cascaded turns Split into Parallel and makes the
    serial modes take the full chain. */
std::array<float, 2> routeExtraFilters (const FilterRouteSettings& settings,
                                        const FilterPairChannels& channels,
                                        const std::array<float, 4>& inputs,
                                        bool cascaded) noexcept;

/** The drive gain of a smoothed linear drive and an offset in dB, limited to 0..30 dB. */
float driveGainFromOffset (float drive, float offsetDb) noexcept;

} // namespace velmor
